// The scheduler, task turns and runs to the end, script execution, and the
// machine's start-up, reset and shut-down.
#include "vm/vmsched.h"

#include "vm/vmbuiltinregs.h"
#include "vm/vmhost.h"
#include "vm/vmsignal.h"

namespace kevra {

namespace {

// Makes the task the running one and marks it as running for the whole
// turn, pumps included (a handler raised in a pump may try to end it); both
// are restored on the way out.
class RunScope {
public:
    explicit RunScope(const VmTask& task) : task_(task), previous_(VmGetRunningTask())
    {
        VmSetRunningTask(task_);
        ++task_->runDepth;
    }
    ~RunScope()
    {
        --task_->runDepth;
        VmSetRunningTask(previous_);
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

private:
    VmTask task_;
    VmTask previous_;
};

constexpr int32_t kStatusBits = VM_TASK_YIELD | VM_TASK_STOP;

// The next position of a walk that is still in the list (a task erased
// during its turn still leads to the one that followed it).
DListIter<CScriptTask> NextListed(VmTaskList& list, const DListIter<CScriptTask>& position)
{
    DListIter<CScriptTask> next = position.Next();
    while (next != list.End() && !next.IsEmpty() && !next.GetNode()->linked)
        next = next.Next();
    return next;
}

}  // namespace

void VmRunTaskSlice(const VmTask& taskRef)
{
    if (!taskRef)
        return;
    VmTask task = taskRef;
    CVmContext* context = task->context;
    if (!context || !context->IsStarted()) {
        // Never started (or already ended): nothing to run.
        task->status |= VM_TASK_STOP;
    } else {
        RunScope scope(task);
        // A bit set by an instruction ends the turn at once, without a pump;
        // one set by the pump (an exit request, a handler) ends it before the
        // next instruction.
        while (!(task->status & kStatusBits)) {
            CVmContext::RunResult r = context->Run(VM_SLICE_INSTRUCTIONS, &task->status, kStatusBits);
            if (r == CVmContext::RUN_END)
                task->status |= VM_TASK_STOP;
            else if (r == CVmContext::RUN_BUDGET && !(task->status & kStatusBits))
                VmPumpMessages();
        }
    }
    if ((task->status & VM_TASK_STOP) || task->endPending)
        VmEndTask(task);
    task->status = 0;
}

bool VmRunTaskToEnd(const VmTask& taskRef)
{
    if (!taskRef || !VmStartTask(taskRef))
        return false;
    VmTask task = taskRef;
    CVmContext* context = task->context;
    {
        RunScope scope(task);
        for (;;) {
            if (context->Step())
                break;
            VmPumpMessages();
            if (task->status & VM_TASK_STOP)
                break;
        }
    }
    if (task->endPending)
        VmEndTask(task);
    else
        context->Stop();
    return true;
}

void VmRunScheduler()
{
    VmTaskList& list = VmTaskLists(0);
    while (!list.IsEmpty()) {
        uint32_t designationsAtStart = VmGetDesignationCount();
        // An empty position ends the walk too: the list was destroyed under
        // it (shut-down from inside a turn).
        for (auto it = list.Begin(); !it.IsEmpty() && it != list.End(); it = NextListed(list, it)) {
            VmTask task = it.Get();
            if (!task)
                continue;
            if (const VmTask& designated = VmGetDesignatedTask()) {
                if (designated != task)
                    continue;
                VmSetDesignatedTask(VmTask());
            }
            VmRunTaskSlice(task);
        }
        // A designation that was in force for the whole walk and never met
        // names a task outside list 0: drop it, or every walk would skip
        // every task.
        if (VmGetDesignatedTask() && VmGetDesignationCount() == designationsAtStart)
            VmSetDesignatedTask(VmTask());
    }
}

int32_t VmExecuteScript(const char* name, int32_t exportIndex, const char* methodName)
{
    char path[DPATH_BUFFER];
    if (!VmResolveScriptPath(path, name, VmGetProgramFolder()))
        return 0;
    VmTask task = VmCreateTaskOrMei(path, exportIndex, methodName, 0, false);
    if (!task)
        return 0;
    bool ran = VmRunTaskToEnd(task);
    VmEndTask(task);
    return ran ? 1 : 0;
}

bool VmStartMain(const uint8_t* image, size_t length, const char* name)
{
    VmReset();
    VmTask task = VmCreateTask(name, image, length, 0, "main", 0, true);
    return task && VmStartTask(task);
}

void VmReset()
{
    VmSetRunningTask(VmTask());
    VmSetDesignatedTask(VmTask());
    VmClearSignalTable();
    VmEndAllTasks();
    VmSetCurrentTask(VmTask());
    VmResetRegisters();  // the other current-object registers (vmbuiltinregs.h)
    if (VmGetHostHooks().reset)
        VmGetHostHooks().reset();
}

bool VmInitialize()
{
    return !VmGetHostHooks().initialize || VmGetHostHooks().initialize();
}

bool VmFinalize()
{
    VmReset();
    if (VmGetHostHooks().finalize)
        VmGetHostHooks().finalize();
    VmTaskLists(0).Destroy();
    VmTaskLists(1).Destroy();
    return true;
}

}  // namespace kevra
