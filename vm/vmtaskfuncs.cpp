// Built-in functions of tasks, signals and the exit request.
#include "vm/vmtaskfuncs.h"

#include <string>

#include "base/dpath.h"
#include "base/dstr.h"
#include "vm/vmsched.h"
#include "vm/vmsignal.h"
#include "vm/vmtask.h"

namespace kevra {

namespace {

// The text of argument n, copied out of the context's number buffer.
std::string TextArg(CVmContext* c, int32_t n) { return c->ValueToText(*c->GetArg(n)); }

int32_t IntArg(CVmContext* c, int32_t n) { return c->GetArg(n)->ToInt(); }

// Starts a task on (file, export or method) and hands it the value of
// argument `valueArg` (0: none) before it first runs.
void Start(CVmContext* c, bool byName, int32_t valueArg)
{
    std::string file = TextArg(c, 1);
    int32_t exportIndex = 0;
    std::string method;
    if (byName)
        method = TextArg(c, 2);
    else
        exportIndex = IntArg(c, 2);
    CValue value;
    if (valueArg)
        value.Assign(*c->GetArg(valueArg));
    char name[DPATH_BUFFER];
    DStrCopyN(name, file.c_str(), DPATH_BUFFER);
    VmTask task = VmSpawnTask(name, c, exportIndex, byName ? method.c_str() : nullptr);
    if (task && valueArg)
        task->argument.Assign(value);
}

// 138: start a task on an export.
void StartByExport(CVmContext* c) { Start(c, false, 0); }
// 272: the same with a value for its argument cell.
void StartByExportWithValue(CVmContext* c) { Start(c, false, 3); }
// 156: start a task on a method.
void StartByName(CVmContext* c) { Start(c, true, 0); }
// 273: the same with a value for its argument cell.
void StartByNameWithValue(CVmContext* c) { Start(c, true, 3); }

// 234: yield: the running task's turn ends after this instruction.
void YieldTurn(CVmContext*)
{
    if (const VmTask& running = VmGetRunningTask())
        running->status |= VM_TASK_YIELD;
}

// 254: the running task.
void GetRunningTask(CVmContext* c) { VmSetTaskValue(*c->GetArg(0), VmGetRunningTask()); }

// 255: selects the current task; any other kind empties the register.
void SelectTask(CVmContext* c) { VmSetCurrentTask(VmTaskOfValue(*c->GetArg(1))); }

// 253: the current task, or 0.
void GetCurrentTask(CVmContext* c) { VmSetTaskValue(*c->GetArg(0), VmGetCurrentTask()); }

// 258: 1 when the current task has ended or is stopping.
void IsTaskEnded(CVmContext* c)
{
    const VmTask& current = VmGetCurrentTask();
    c->GetArg(0)->SetBool(current && current->IsEnding());
}

// 259: the current task's result cell, or 0.
void GetTaskResult(CVmContext* c)
{
    VmTask current = VmGetCurrentTask();
    if (current)
        c->GetArg(0)->Assign(current->result);
    else
        c->GetArg(0)->SetInt(0);
}

// 268: the current task's argument cell, or 0.
void GetTaskArgument(CVmContext* c)
{
    VmTask current = VmGetCurrentTask();
    if (current)
        c->GetArg(0)->Assign(current->argument);
    else
        c->GetArg(0)->SetInt(0);
}

// 269: the running task's argument cell.
void GetOwnArgument(CVmContext* c)
{
    VmTask running = VmGetRunningTask();
    if (running)
        c->GetArg(0)->Assign(running->argument);
}

// 270: a value into the current task's argument cell.
void SetTaskArgument(CVmContext* c)
{
    VmTask current = VmGetCurrentTask();
    if (current)
        current->argument.Assign(*c->GetArg(1));
}

// 271: a value into the running task's argument cell.
void SetOwnArgument(CVmContext* c)
{
    VmTask running = VmGetRunningTask();
    if (running)
        running->argument.Assign(*c->GetArg(1));
}

// Ends a task with a value: into its slot 0 and its result cell, stop bit.
void EndWithValue(const VmTask& task, const CValue& source)
{
    CValue value;
    value.Assign(source);
    task->context->Slot(0)->Assign(value);
    task->result.Assign(value);
    task->status |= VM_TASK_STOP;
}

// 256: ends the current task with a value (nothing when none or ended).
void EndCurrentTask(CVmContext* c)
{
    VmTask current = VmGetCurrentTask();
    if (current && current->context)
        EndWithValue(current, *c->GetArg(1));
}

// 257: ends the running task with a value, after this instruction.
void EndRunningTask(CVmContext* c)
{
    VmTask running = VmGetRunningTask();
    if (running && running->context)
        EndWithValue(running, *c->GetArg(1));
}

// 276: switches to the current task when it can run: the running task yields
// and the current task is run next.
void SwitchTask(CVmContext*)
{
    VmTask current = VmGetCurrentTask();
    if (!current || !current->context || (current->status & VM_TASK_STOP))
        return;
    if (const VmTask& running = VmGetRunningTask())
        running->status |= VM_TASK_YIELD;
    VmSetDesignatedTask(current);
}

// 283: ends the running task with a value, then switches.
void EndAndSwitch(CVmContext* c)
{
    EndRunningTask(c);
    SwitchTask(c);
}

// 152: registers a signal handler by method name.
void RegisterHandlerByName(CVmContext* c)
{
    int32_t signal = IntArg(c, 1);
    std::string file = TextArg(c, 2);
    std::string method = TextArg(c, 3);
    VmRegisterSignalHandler(c, signal, file.c_str(), 0, method.c_str());
}

// 139: registers a signal handler by export index.
void RegisterHandlerByExport(CVmContext* c)
{
    int32_t signal = IntArg(c, 1);
    std::string file = TextArg(c, 2);
    int32_t exportIndex = IntArg(c, 3);
    VmRegisterSignalHandler(c, signal, file.c_str(), exportIndex, nullptr);
}

// 140: raises a signal.
void RaiseSignal(CVmContext* c) { VmRaiseSignal(IntArg(c, 1)); }

// 136: requests exit.
void RequestExit(CVmContext*) { VmRequestExit(); }

const VmBuiltinSlot kTaskBuiltins[] = {
    {136, RequestExit, "exit"},
    {138, StartByExport, "start task by export"},
    {139, RegisterHandlerByExport, "set signal handler by export"},
    {140, RaiseSignal, "raise signal"},
    {152, RegisterHandlerByName, "set signal handler"},
    {156, StartByName, "start task"},
    {234, YieldTurn, "yield"},
    {253, GetCurrentTask, "current task"},
    {254, GetRunningTask, "running task"},
    {255, SelectTask, "select task"},
    {256, EndCurrentTask, "end task"},
    {257, EndRunningTask, "end own task"},
    {258, IsTaskEnded, "task ended"},
    {259, GetTaskResult, "task result"},
    {268, GetTaskArgument, "task argument"},
    {269, GetOwnArgument, "own argument"},
    {270, SetTaskArgument, "set task argument"},
    {271, SetOwnArgument, "set own argument"},
    {272, StartByExportWithValue, "start task by export with value"},
    {273, StartByNameWithValue, "start task with value"},
    {276, SwitchTask, "switch task"},
    {283, EndAndSwitch, "end own task and switch"},
};

}  // namespace

const VmBuiltinSlot* VmTaskBuiltins(size_t* count)
{
    *count = sizeof(kTaskBuiltins) / sizeof(kTaskBuiltins[0]);
    return kTaskBuiltins;
}

VmBuiltinFunction VmTaskBuiltin(int32_t slot)
{
    for (const VmBuiltinSlot& e : kTaskBuiltins)
        if (e.slot == slot)
            return e.function;
    return nullptr;
}

}  // namespace kevra
