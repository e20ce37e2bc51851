// Window and application, and system host functions.
#include <windows.h>
#include <shellapi.h>

#include <cstring>

#include "base/dmath.h"
#include "base/dpath.h"
#include "base/dstr.h"
#include "engine/display.h"
#include "engine/engine.h"
#include "engine/enginevm.h"
#include "engine/mainwindow.h"
#include "engine/scriptname.h"
#include "engine/singleinstance.h"
#include "hostapi/hostguard.h"
#include "hostapi/ks_hostapi.h"
#include "hostapi/ks_system.h"

using namespace kevra;

namespace kevra {

namespace {
// ksUseGDI's own references to the TSS display's GDI mode: an "off" without
// an earlier "on" would drive the display's count below 0 and keep later
// message boxes hidden behind a full-screen display.
int32_t g_tssGdiCount = 0;

bool IsTss() { return (Engine().options & ENGINE_OPTION_TSS) != 0; }
}  // namespace

int32_t KsUseGdiCount() { return g_tssGdiCount; }

void KsUseGdi(bool on)
{
    if (IsTss()) {
        if (on) {
            ++g_tssGdiCount;
        } else {
            if (g_tssGdiCount <= 0)
                return;
            --g_tssGdiCount;
        }
        if (g_engineDisplay.Get().useGdi)
            g_engineDisplay.Get().useGdi(on);
    } else {
        TheMainWindow().UseGDI(on);
    }
}

int32_t KsRandom(int32_t a, int32_t b)
{
    int32_t lo = a < b ? a : b;
    int32_t hi = a < b ? b : a;
    // An empty range gives its bound rather than a value outside it.
    if (lo == hi)
        return lo;
    return DRandom(static_cast<int32_t>(static_cast<int64_t>(hi) - 1), lo);
}

int32_t KsMessage(const char* text, const char* caption, bool yesNo)
{
    int answer = TheMainWindow().MessageBox(text ? text : "", caption, yesNo ? MB_YESNO : MB_OK);
    return answer == IDNO ? 1 : 0;
}

int32_t KsCommand(const char* path, const char* parameters)
{
    // An empty path opens the script folder itself.
    char absolute[DPATH_BUFFER] = {};
    DString resolved;
    if (!path || !*path)
        EngineScriptFolder(absolute, sizeof absolute);
    else if (EngineResolveScriptName(path, &resolved))
        DStrCopyN(absolute, resolved.GetChars(), DPATH_BUFFER);
    else
        return 0;
    char folder[DPATH_BUFFER] = {};
    DpathSplit(absolute, folder, nullptr, nullptr);
    char file[DPATH_BUFFER];
    DpathCopyConvYen(file, absolute);
    char directory[DPATH_BUFFER];
    DpathCopyConvYen(directory, folder);
    HINSTANCE result = ShellExecuteA(TheMainWindow().GetHandle(), "open", file,
                                     (parameters && *parameters) ? parameters : nullptr, directory,
                                     SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(result) > 32 ? 1 : 0;
}

int32_t KsSetDataFile(const char* path)
{
    CEngineGlobals& engine = Engine();
    engine.archive.Release();
    if (!path || !*path)
        return 1;
    DString absolute;
    if (!EngineResolveScriptName(path, &absolute))
        return 0;
    DRefPtr<DArchive> archive;
    archive.Create(1);
    if (!archive->OpenPath(absolute.GetChars()))
        return 0;
    engine.archive = archive;
    return 1;
}

int32_t KsExecuteName(const char* path, const char* method)
{
    // An empty name is refused: resolved to the script folder, it would run
    // the file ".mei" in it.
    DString absolute;
    if (!EngineResolveScriptName(path, &absolute))
        return 0;
    return EngineVmExecuteScript(absolute.GetChars(), 0, method ? method : "");
}

}  // namespace kevra

extern "C" {

void KSAPI ksAddWndProc(KsWndProcHook hook)
{
    HostGuardVoid("ksAddWndProc", [&] {
        if (hook)
            TheMainWindow().AddWndProc(hook);
    });
}

int32_t KSAPI ksCheckFullscreenSize(int32_t width, int32_t height)
{
    return HostGuard("ksCheckFullscreenSize", 0, [&] {
        return (g_engineDisplay.Get().checkFullscreenSize && g_engineDisplay.Get().checkFullscreenSize(width, height))
                   ? 1
                   : 0;
    });
}

void KSAPI ksDelWndProc(KsWndProcHook hook)
{
    HostGuardVoid("ksDelWndProc", [&] { TheMainWindow().DelWndProc(hook); });
}

void KSAPI ksExit() { HostGuardVoid("ksExit", [&] { EngineVmRequestExit(); }); }

HWND KSAPI ksGetWindow() { return TheMainWindow().GetHandle(); }

void KSAPI ksGetWindowSize(int32_t* width, int32_t* height)
{
    HostGuardVoid("ksGetWindowSize", [&] {
        if (!width || !height || !g_engineDisplay.Get().getScreenSize)
            return;
        g_engineDisplay.Get().getScreenSize(width, height);
    });
}

int32_t KSAPI ksIsExit()
{
    return HostGuard("ksIsExit", 1, [&] { return EngineVmIsExitRequested() ? 1 : 0; });
}

int32_t KSAPI ksIsFullscreen()
{
    return HostGuard("ksIsFullscreen", 0, [&] {
        return (g_engineDisplay.Get().isFullscreen && g_engineDisplay.Get().isFullscreen()) ? 1 : 0;
    });
}

int32_t KSAPI ksMessage(const char* text, const char* caption, int32_t yesNo)
{
    return HostGuard("ksMessage", 0, [&] { return KsMessage(text, caption, yesNo != 0); });
}

int32_t KSAPI ksSetFlipscreen(int32_t on)
{
    return HostGuard("ksSetFlipscreen", 1, [&] {
        if (g_engineDisplay.Get().setFlipscreen)
            g_engineDisplay.Get().setFlipscreen(on != 0);
        return 1;
    });
}

int32_t KSAPI ksSetFullscreen(int32_t on)
{
    return HostGuard("ksSetFullscreen", 0, [&] {
        return g_engineDisplay.Get().setFullscreen ? g_engineDisplay.Get().setFullscreen(on != 0) : 0;
    });
}

int32_t KSAPI ksSetTitle(const char* text)
{
    return HostGuard("ksSetTitle", 0, [&] {
        HWND hwnd = TheMainWindow().GetHandle();
        return hwnd ? static_cast<int32_t>(SetWindowTextA(hwnd, text ? text : "")) : 0;
    });
}

int32_t KSAPI ksSetWindowSize(int32_t width, int32_t height)
{
    return HostGuard("ksSetWindowSize", 0, [&] {
        return (g_engineDisplay.Get().setWindowSize && g_engineDisplay.Get().setWindowSize(width, height)) ? 1 : 0;
    });
}

void KSAPI ksUseGDI(int32_t on)
{
    HostGuardVoid("ksUseGDI", [&] { KsUseGdi(on != 0); });
}

int32_t KSAPI ksCheckSystemName(const char* name)
{
    return HostGuard("ksCheckSystemName", 0, [&] { return EngineCheckSystemName(name) ? 1 : 0; });
}

int32_t KSAPI ksCommand(const char* path, const char* parameters)
{
    return HostGuard("ksCommand", 0, [&] { return KsCommand(path, parameters); });
}

int32_t KSAPI ksExecute(const char* path, int32_t exportNumber)
{
    return HostGuard("ksExecute", 0,
                     [&] { return EngineVmExecuteScript(path ? path : "", exportNumber, nullptr); });
}

int32_t KSAPI ksExecuteName(const char* path, const char* method)
{
    return HostGuard("ksExecuteName", 0, [&] { return KsExecuteName(path, method); });
}

int32_t KSAPI ksRandom(int32_t a, int32_t b)
{
    return HostGuard("ksRandom", 0, [&] { return KsRandom(a, b); });
}

void KSAPI ksSetCopyright(const char* text)
{
    HostGuardVoid("ksSetCopyright", [&] { TheMainWindow().SetCopyright(text); });
}

int32_t KSAPI ksSetDataFile(const char* path)
{
    return HostGuard("ksSetDataFile", 0, [&] { return KsSetDataFile(path); });
}

HINSTANCE KSAPI ksUrl(const char* file)
{
    return HostGuard("ksUrl", static_cast<HINSTANCE>(nullptr), [&] {
        return ShellExecuteA(TheMainWindow().GetHandle(), "open", file ? file : "", nullptr, nullptr,
                             SW_SHOWNORMAL);
    });
}

}  // extern "C"
