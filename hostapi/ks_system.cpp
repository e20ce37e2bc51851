// The system family: random numbers, programs and URLs, other script images,
// the data archive and the single-instance name; its host functions and its
// built-in slots.
#include <windows.h>
#include <shellapi.h>

#include "base/darchive.h"
#include "base/dmath.h"
#include "base/dpath.h"
#include "base/dstr.h"
#include "engine/engine.h"
#include "engine/enginevm.h"
#include "engine/mainwindow.h"
#include "engine/scriptname.h"
#include "engine/singleinstance.h"
#include "hostapi/hostguard.h"
#include "hostapi/ks_builtins.h"
#include "hostapi/ks_hostapi.h"
#include "hostapi/ks_system.h"
#include "vm/vmbuiltin.h"
#include "vm/vmtask.h"

using namespace kevra;

namespace kevra {

int32_t SystemRandom(int32_t a, int32_t b)
{
    // The bounds may come in either order: (7, 3) and (3, 7) both give lo 3 and hi 7.
    int32_t lo = a < b ? a : b;
    int32_t hi = a < b ? b : a;
    // An empty range gives its bound rather than a value outside it.
    if (lo == hi)
        return lo;
    // The larger bound less one goes first and the smaller bound second. For lo 3 and hi 7,
    // DRandom gets 6 and 3, which matches the header's range that stops short of the larger bound.
    // hi is above lo here, so hi − 1 stays within int32.
    return DRandom(static_cast<int32_t>(static_cast<int64_t>(hi) - 1), lo);
}

int32_t SystemShellOpen(const char* path, const char* parameters)
{
    // An empty path opens the script folder itself.
    char absolute[DPATH_BUFFER] = {};
    // Holds the resolved name only until it is copied into absolute, and DStrCopyN bounds that
    // copy at DPATH_BUFFER.
    DString resolved;
    // A name that EngineResolveScriptName cannot resolve returns 0 before the shell is ever
    // called.
    if (!path || !*path)
        EngineScriptFolder(absolute, sizeof absolute);
    else if (EngineResolveScriptName(path, &resolved))
        DStrCopyN(absolute, resolved.GetChars(), DPATH_BUFFER);
    else
        return 0;
    char folder[DPATH_BUFFER] = {};
    // Only the folder part is kept. It becomes the working directory, so the opened program starts
    // in the file's own folder.
    DpathSplit(absolute, folder, nullptr, nullptr);
    char file[DPATH_BUFFER];
    DpathCopyConvYen(file, absolute);
    char directory[DPATH_BUFFER];
    DpathCopyConvYen(directory, folder);
    // Empty parameters are passed as null rather than as an empty string. The main window's handle
    // is the owner of any window the shell shows.
    HINSTANCE result = ShellExecuteA(TheMainWindow().GetHandle(), "open", file,
                                     (parameters && *parameters) ? parameters : nullptr, directory,
                                     SW_SHOWNORMAL);
    // ShellExecuteA reports success with a value above 32 and an error with 32 or less, so the
    // result is reduced to 1 or 0.
    return reinterpret_cast<INT_PTR>(result) > 32 ? 1 : 0;
}

int32_t SystemSetDataFile(const char* path)
{
    CEngineGlobals& engine = Engine();
    // The old archive is released first, so a failed mount leaves no archive mounted rather than
    // the previous one.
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
    // Assigned only after OpenPath succeeds, so engine.archive never holds an archive that failed
    // to open.
    engine.archive = archive;
    return 1;
}

int32_t SystemExecuteName(const char* path, const char* method)
{
    // An empty name is refused: resolved to the script folder, it would run
    // the file ".mei" in it.
    DString absolute;
    if (!EngineResolveScriptName(path, &absolute))
        return 0;
    // Export number 0 is used, and a null method becomes an empty string.
    return EngineVmExecuteScript(absolute.GetChars(), 0, method ? method : "");
}

namespace {

void RandomSlot(CVmContext* c)
{
    // Script arguments 1 and 2 are the two bounds, in either order.
    int32_t a = VmArgInt(c, 1);
    int32_t b = VmArgInt(c, 2);
    VmResult(c)->SetInt(SystemRandom(a, b));
}
void CommandSlot(CVmContext* c)
{
    VmArgText path(c, 1);
    VmArgText parameters(c, 2);
    int32_t ok = SystemShellOpen(path, parameters);
    VmResult(c)->SetInt(ok);
}
void UrlSlot(CVmContext* c)
{
    VmArgText file(c, 1);
    // Calls the exported ksUrl, so the shell call goes through its HostGuard. The slot leaves the
    // VM result unset.
    ksUrl(file);
}
void SetCopyrightSlot(CVmContext* c)
{
    VmArgText text(c, 1);
    TheMainWindow().SetCopyright(text);
}
void CheckSystemNameSlot(CVmContext* c)
{
    VmArgText name(c, 1);
    // A failed check asks the VM to exit instead of returning a value to the script.
    if (!EngineCheckSystemName(name))
        VmRequestExit();
}

// Each entry pairs a slot number with its handler and name. HostRegisterSystemBuiltins hands the
// whole table to VmRegisterBuiltins.
const VmBuiltinSlot kSlots[] = {
    {93, &RandomSlot, "Random"},
    {210, &CommandSlot, "Command"},
    {213, &UrlSlot, "Url"},
    {249, &SetCopyrightSlot, "SetCopyright"},
    {284, &CheckSystemNameSlot, "CheckSystemName"},
};

}  // namespace

void HostRegisterSystemBuiltins() { VmRegisterBuiltins(kSlots); }

}  // namespace kevra

extern "C" {

int32_t KSAPI ksCheckSystemName(const char* name)
{
    return HostGuard("ksCheckSystemName", 0, [&] { return EngineCheckSystemName(name) ? 1 : 0; });
}

int32_t KSAPI ksCommand(const char* path, const char* parameters)
{
    return HostGuard("ksCommand", 0, [&] { return SystemShellOpen(path, parameters); });
}

int32_t KSAPI ksExecute(const char* path, int32_t exportNumber)
{
    // Unlike ksExecuteName, the path goes to EngineVmExecuteScript without being resolved, and the
    // caller picks the export number. A null path becomes an empty string.
    return HostGuard("ksExecute", 0,
                     [&] { return EngineVmExecuteScript(path ? path : "", exportNumber, nullptr); });
}

int32_t KSAPI ksExecuteName(const char* path, const char* method)
{
    return HostGuard("ksExecuteName", 0, [&] { return SystemExecuteName(path, method); });
}

int32_t KSAPI ksRandom(int32_t a, int32_t b)
{
    return HostGuard("ksRandom", 0, [&] { return SystemRandom(a, b); });
}

void KSAPI ksSetCopyright(const char* text)
{
    HostGuardVoid("ksSetCopyright", [&] { TheMainWindow().SetCopyright(text); });
}

int32_t KSAPI ksSetDataFile(const char* path)
{
    return HostGuard("ksSetDataFile", 0, [&] { return SystemSetDataFile(path); });
}

HINSTANCE KSAPI ksUrl(const char* file)
{
    // Unlike ksCommand, the name is not resolved and no working directory is given. The raw shell
    // result is returned rather than 1 or 0.
    return HostGuard("ksUrl", static_cast<HINSTANCE>(nullptr), [&] {
        return ShellExecuteA(TheMainWindow().GetHandle(), "open", file ? file : "", nullptr, nullptr,
                             SW_SHOWNORMAL);
    });
}

}  // extern "C"
