// The engine's side of the script machine (Windows).
#include "engine/enginevm.h"

#include <windows.h>

#include <cstring>

#include "base/dstr.h"
#include "engine/engine.h"
#include "engine/mainwindow.h"
#include "framework/dapplication.h"
#include "framework/dwindow.h"
#include "hostapi/hostregister.h"
#include "vm/vmbuiltin.h"
#include "vm/vmbuiltinregs.h"
#include "vm/vmhost.h"
#include "vm/vmsched.h"
#include "vm/vmsignal.h"
#include "vm/vmtask.h"

namespace kevra {

namespace {

// The pump between the slices of a task: at most one pass a millisecond. A
// pass costs tens of microseconds under Wine and a slice ends every few
// hundred instructions, so pumping after each slice would take most of a busy
// frame; a close request or an input message still waits at most about a
// millisecond. Waits pump through their own hooks every time.
bool Pump()
{
    static const int64_t ticksPerMillisecond = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart / 1000 > 0 ? f.QuadPart / 1000 : 1;
    }();
    static int64_t last = 0;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    if (last != 0 && now.QuadPart - last < ticksPerMillisecond)
        return true;
    last = now.QuadPart;
    return DwndPumpMessages();
}
void Beep() { MessageBeep(MB_ICONHAND); }

const VmHostHooks kHostHooks = {&Pump,           &EngineMessageBox,   &Beep,
                                 &HostCreateDefaults, &HostResetRegisters, &HostReleaseDefaults};
const CMainWindowClose kWindowClose = {&EngineVmRaiseClose};

}  // namespace

bool EngineVmStart()
{
    VmSetHostHooks(&kHostHooks);
    if (g_application)
        VmSetProgramFolder(g_application->GetModuleFolder().GetChars());
    VmSetTaskHostCall(&VmCallBuiltin);
    VmSetTssMode((Engine().options & ENGINE_OPTION_TSS) != 0);
    HostRegisterBuiltins();
    g_mainWindowClose.Set(&kWindowClose);
    return VmInitialize();
}

void EngineVmStop()
{
    g_mainWindowClose.Set(nullptr);
    VmFinalize();
    VmSetHostHooks(nullptr);
}

bool EngineVmRunMain(const uint8_t* image, uint32_t length, const char* path)
{
    if (!VmStartMain(image, length, path))
        return false;
    VmRunScheduler();
    return true;
}

bool EngineVmIsExitRequested() { return VmIsExitRequested(); }

void EngineVmRequestExit() { VmRequestExit(); }

void EngineVmRaiseClose() { VmRaiseSignal(EVTSIG_CLOSE); }

bool EngineVmTaskFolder(char* out, uint32_t size)
{
    const VmTask& task = VmGetRunningTask();
    if (!task || size == 0)
        return false;
    DStrCopyN(out, task->folder, size - 1);
    return true;
}

int32_t EngineVmExecuteScript(const char* path, int32_t exportIndex, const char* method)
{
    return VmExecuteScript(path, exportIndex, method);
}

}  // namespace kevra
