// The window family: the main window, its title, size, full-screen and GDI
// modes, message boxes and plug-in window hooks; its host functions and its
// built-in slots.
#include <windows.h>

#include "engine/display.h"
#include "engine/engine.h"
#include "engine/enginevm.h"
#include "engine/mainwindow.h"
#include "hostapi/hostguard.h"
#include "hostapi/ks_builtins.h"
#include "hostapi/ks_hostapi.h"
#include "hostapi/ks_window.h"
#include "vm/vmbuiltin.h"

using namespace kevra;

namespace kevra {

namespace {
// ksUseGDI's own references to the TSS display's GDI mode: an "off" without
// an earlier "on" would drive the display's count below 0 and keep later
// message boxes hidden behind a full-screen display.
int32_t g_tssGdiCount = 0;

// TSS is read from the engine's option bit alone. Unlike the TSS host functions, this does not ask
// whether the TSS manager exists.
bool IsTss() { return (Engine().options & ENGINE_OPTION_TSS) != 0; }
}  // namespace

int32_t WindowUseGdiCount() { return g_tssGdiCount; }

void WindowUseGdi(bool on)
{
    // The local count changes before the display hook is called. An unmatched "off" returns early,
    // so the display never sees it. For example, the calls on, on, off, off, off take the count to
    // 1, 2, 1 and 0, and the third "off" is dropped. A display without a useGdi hook still has its
    // count kept.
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
        // Draw mode passes the request straight to the main window, with no counting here.
        TheMainWindow().UseGdi(on);
    }
}

int32_t WindowMessage(const char* text, const char* caption, bool yesNo)
{
    // A null text becomes an empty string, while the caption is passed as given.
    int answer =
        TheMainWindow().ShowMessageBox(text ? text : "", caption, yesNo ? MB_YESNO : MB_OK);
    // Yes, OK and any other answer all give 0.
    return answer == IDNO ? 1 : 0;
}

namespace {

void SetTitleSlot(CVmContext* c)
{
    VmArgText text(c, 1);
    ksSetTitle(text);
}
// Script arguments are read by position: 1 is the text, 2 the caption and 3 the yes/no flag. The
// answer goes back as the built-in's integer result.
void MessageSlot(CVmContext* c)
{
    VmArgText caption(c, 2);
    VmArgText text(c, 1);
    int32_t yesNo = VmArgInt(c, 3);
    int32_t answer = WindowMessage(text, caption, yesNo != 0);
    VmResult(c)->SetInt(answer);
}
void UseGdiSlot(CVmContext* c) { WindowUseGdi(VmArgInt(c, 1) != 0); }
void IsFullscreenSlot(CVmContext* c) { VmResult(c)->SetInt(ksIsFullscreen()); }
void SetWindowSizeSlot(CVmContext* c)
{
    // A refused size raises a built-in error in the script rather than returning a value.
    if (!ksSetWindowSize(VmArgInt(c, 1), VmArgInt(c, 2)))
        VmBuiltinError(c, "スクリーンサイズを変更できませんでした。");
}
void SetFullscreenSlot(CVmContext* c) { ksSetFullscreen(VmArgInt(c, 1)); }
void SetFlipscreenSlot(CVmContext* c) { ksSetFlipscreen(VmArgInt(c, 1)); }
void ShowMouseSlot(CVmContext* c) { TheMainWindow().ShowMouse(VmArgInt(c, 1) != 0); }
void CheckFullscreenSizeSlot(CVmContext* c)
{
    VmResult(c)->SetInt(ksCheckFullscreenSize(VmArgInt(c, 1), VmArgInt(c, 2)));
}
void GetWindowSizeSlot(CVmContext* c)
{
    // The two variables receive the display's screen size; without a display
    // they keep their values.
    int32_t width = -1, height = -1;
    ksGetWindowSize(&width, &height);
    // The −1 values act as markers: ksGetWindowSize writes nothing when there is no display hook.
    // Both sides must come back non-negative before either script variable is written.
    if (width >= 0 && height >= 0) {
        c->SetArgInt(1, width);
        c->SetArgInt(2, height);
    }
}

// Each entry pairs a built-in number with its slot function and name. HostRegisterWindowBuiltins
// hands the whole table over at once.
const VmBuiltinSlot kSlots[] = {
    {72, &SetTitleSlot, "SetTitle"},
    {130, &MessageSlot, "Message"},
    {174, &UseGdiSlot, "UseGDI"},
    {240, &IsFullscreenSlot, "IsFullscreen"},
    {241, &SetWindowSizeSlot, "SetWindowSize"},
    {242, &SetFullscreenSlot, "SetFullscreen"},
    {243, &SetFlipscreenSlot, "SetFlipscreen"},
    {245, &ShowMouseSlot, "ShowMouse"},
    {302, &CheckFullscreenSizeSlot, "CheckFullscreenSize"},
    {355, &GetWindowSizeSlot, "GetWindowSize"},
};

}  // namespace

void HostRegisterWindowBuiltins() { VmRegisterBuiltins(kSlots); }

}  // namespace kevra

extern "C" {

void KSAPI ksAddWndProc(KsWndProcHook hook)
{
    HostGuardVoid("ksAddWndProc", [&] {
        // A null hook is ignored here, while ksDelWndProc passes its argument on unchecked.
        if (hook)
            TheMainWindow().AddWndProc(hook);
    });
}

int32_t KSAPI ksCheckFullscreenSize(int32_t width, int32_t height)
{
    return HostGuard("ksCheckFullscreenSize", 0, [&] {
        const CEngineDisplay& display = g_engineDisplay.Get();
        // Returns 0 when the display has no checkFullscreenSize hook.
        return (display.checkFullscreenSize && display.checkFullscreenSize(width, height)) ? 1 : 0;
    });
}

void KSAPI ksDelWndProc(KsWndProcHook hook)
{
    HostGuardVoid("ksDelWndProc", [&] { TheMainWindow().DelWndProc(hook); });
}

void KSAPI ksExit() { HostGuardVoid("ksExit", [&] { EngineVmRequestExit(); }); }

// This is the only export in the file that is not wrapped in a guard.
HWND KSAPI ksGetWindow() { return TheMainWindow().GetHandle(); }

void KSAPI ksGetWindowSize(int32_t* width, int32_t* height)
{
    HostGuardVoid("ksGetWindowSize", [&] {
        // Nothing is written unless both pointers are non-null and the display has a getScreenSize
        // hook.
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
    return HostGuard("ksMessage", 0, [&] { return WindowMessage(text, caption, yesNo != 0); });
}

int32_t KSAPI ksSetFlipscreen(int32_t on)
{
    return HostGuard("ksSetFlipscreen", 1, [&] {
        // Returns 1 even when the display has no setFlipscreen hook and nothing changed.
        if (g_engineDisplay.Get().setFlipscreen)
            g_engineDisplay.Get().setFlipscreen(on != 0);
        return 1;
    });
}

int32_t KSAPI ksSetFullscreen(int32_t on)
{
    return HostGuard("ksSetFullscreen", 0, [&] {
        // Returns the hook's own result, or 0 when the display has no hook.
        return g_engineDisplay.Get().setFullscreen ? g_engineDisplay.Get().setFullscreen(on != 0) : 0;
    });
}

int32_t KSAPI ksSetTitle(const char* text)
{
    return HostGuard("ksSetTitle", 0, [&] {
        HWND hwnd = TheMainWindow().GetHandle();
        // Returns the nonzero-or-zero result of SetWindowTextA. When there is no window handle, it
        // returns 0 and nothing is set.
        return hwnd ? static_cast<int32_t>(SetWindowTextA(hwnd, text ? text : "")) : 0;
    });
}

int32_t KSAPI ksSetWindowSize(int32_t width, int32_t height)
{
    return HostGuard("ksSetWindowSize", 0, [&] {
        const CEngineDisplay& display = g_engineDisplay.Get();
        return (display.setWindowSize && display.setWindowSize(width, height)) ? 1 : 0;
    });
}

void KSAPI ksUseGDI(int32_t on)
{
    // Shares WindowUseGdi with the UseGDI slot, so host and script calls are balanced against a
    // single count.
    HostGuardVoid("ksUseGDI", [&] { WindowUseGdi(on != 0); });
}

}  // extern "C"
