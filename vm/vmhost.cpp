// The host table of the script machine and the calls through it.
#include "vm/vmhost.h"

#include "base/dpath.h"
#include "base/dstr.h"
#include "vm/vmbuiltin.h"

namespace kevra {

namespace {

// Holds the process-wide host state: the installed hook table, the program folder and the host
// callback for task contexts. Each wrapper below calls its hook only when that pointer is set and
// otherwise does nothing, except VmMessageBox, which falls back to DMessageBox with no owner
// window.
DSeam<VmHostHooks> g_hooks;
char g_programFolder[DPATH_BUFFER] = "";
VmHostCallback g_taskHostCall = VmCallBuiltin;  // the built-in table

}  // namespace

void VmSetHostHooks(const VmHostHooks* hooks) { g_hooks.Set(hooks); }

const VmHostHooks& VmGetHostHooks() { return g_hooks.Get(); }

void VmSetProgramFolder(const char* folder)
{
    DStrCopyN(g_programFolder, folder ? folder : "", DPATH_BUFFER);
}

const char* VmGetProgramFolder() { return g_programFolder; }

// A null call puts back VmCallBuiltin, so VmGetTaskHostCall never returns null.
void VmSetTaskHostCall(VmHostCallback call) { g_taskHostCall = call ? call : VmCallBuiltin; }

VmHostCallback VmGetTaskHostCall() { return g_taskHostCall; }

void VmPumpMessages()
{
    if (g_hooks.Get().pumpMessages)
        g_hooks.Get().pumpMessages();
}

void VmBeep()
{
    if (g_hooks.Get().beep)
        g_hooks.Get().beep();
}

int VmMessageBox(const char* text, const char* caption, UINT type)
{
    if (g_hooks.Get().messageBox)
        return g_hooks.Get().messageBox(text, caption, type);
    return DMessageBox(nullptr, text, caption, type);
}

}  // namespace kevra
