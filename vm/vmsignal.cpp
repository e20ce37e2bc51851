// Script signals: the handler table, registration and raising.
#include "vm/vmsignal.h"

#include <cstdio>

#include "vm/vmerror.h"
#include "vm/vmhost.h"
#include "vm/vmsched.h"

namespace kevra {

namespace {

// The table is allocated on first use, and signal must lie in [0, VM_SIGNAL_COUNT):
// VmGetSignalHandler checks the number, and every other caller passes EVTSIG_CLOSE or a loop index
// below the count.
VmTask& Handler(int32_t signal)
{
    static VmTask* table = new VmTask[VM_SIGNAL_COUNT];
    return table[signal];
}

// Whether a handler's method is running now (its context started).
bool IsRunning(const VmTask& task)
{
    // Either test counts: the task reporting itself running, or a started context, which a handler
    // has while inside VmRunTaskToEnd.
    return task->IsRunning() || (task->context && task->context->IsStarted());
}

}  // namespace

const VmTask& VmGetSignalHandler(int32_t signal)
{
    // Numbers out of range get a reference to this static empty task, so the result is always a
    // valid reference.
    static const VmTask none;
    return signal >= 0 && signal < VM_SIGNAL_COUNT ? Handler(signal) : none;
}

void VmClearSignalTable()
{
    for (int32_t s = 0; s < VM_SIGNAL_COUNT; ++s)
        Handler(s).Release();
}

void VmRegisterSignalHandler(CVmContext* context, int32_t signal, const char* fileName, int32_t exportIndex,
                             const char* methodName)
{
    if (signal != EVTSIG_CLOSE) {
        char message[64];
        std::snprintf(message, sizeof(message), "存在しないイベント [%d] です。", signal);
        VmRuntimeError(message, context);
        return;
    }
    VmTask task;
    if (fileName && *fileName) {
        char path[DPATH_BUFFER];
        if (!VmResolveScriptPath(path, fileName,
                                 VmGetRunningTask() ? VmGetRunningTask()->folder : VmGetProgramFolder())) {
            VmShowLoadError(fileName);
            return;
        }
        task = VmCreateTaskOrMei(path, exportIndex, methodName, 1, true);
    } else {
        task = VmCloneTask(VmGetRunningTask(), exportIndex, methodName, 1);
    }
    if (!task)
        return;
    // The old handler is kept in a local reference while the new one is stored, and only then
    // ended, so a handler replacing itself from its own run is ended while the table already names
    // its successor.
    VmTask old = Handler(signal);
    Handler(signal) = task;
    VmEndTask(old);
}

void VmRaiseSignal(int32_t signal)
{
    if (signal != EVTSIG_CLOSE)
        return;
    VmTask handler = Handler(signal);
    if (!handler) {
        if (VmMessageBox("終了しますか？", "Kestrune", MB_YESNO) == IDYES)
            VmRequestExit();
        return;
    }
    if (IsRunning(handler)) {
        VmBeep();
        return;
    }
    if (!VmRunTaskToEnd(handler)) {
        VmMessageBox("EVTSIG_CLOSEで指定されたメソッドが存在しません。", VM_ERROR_CAPTION, MB_OK | MB_ICONERROR);
        VmRequestExit();
    }
}

}  // namespace kevra
