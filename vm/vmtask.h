// Script tasks: one method of one script file running in its own execution
// context, and the two task lists that hold them.
//
// List 0 holds the tasks the scheduler runs (the main task, started tasks,
// executed scripts); list 1 holds the signal-handler tasks, which only run to
// their end on demand (vmsignal.h). Tasks are counted references
// (VmTask = DRefPtr<CScriptTask>); the lists, task values (kind 12) and the
// registers below each hold one.
//
// Tasks of one script file (same absolute path, ASCII case ignored) share the
// program and the global slots: a new task on a path that a listed task
// already runs gets a clone of that task's context.
//
// A running context is never destroyed. Ending a task that runs (a turn or
// a run to the end under way, pumps included: its own built-in, a handler
// replacing itself, the end of every task) sets its stop bit, takes it out of
// its list and marks it; the run that is under way ends it for good when it
// returns (vmsched.cpp).
//
// Everything runs on the main thread.
#ifndef KS_VM_VMTASK_H
#define KS_VM_VMTASK_H

#include <cstdint>
#include <vector>

#include "base/dlist.h"
#include "base/dobject.h"
#include "base/dpath.h"
#include "base/drefptr.h"
#include "vm/vmcontext.h"
#include "vm/vmvalue.h"

namespace kevra {

// Status bits of a task.
constexpr int32_t VM_TASK_YIELD = 1;  // the turn ends after this instruction
constexpr int32_t VM_TASK_STOP = 2;   // the task ends at the end of its turn

// Growth step of the variable slots of task contexts.
constexpr int32_t VM_TASK_GROWTH = 1024;

class CScriptTask : public DObject {
public:
    CScriptTask();
    // Releases the two cells and leaves its list. A context still held (only
    // a task that was never ended can hold one) is destroyed when it does not
    // run.
    ~CScriptTask() override;

    int32_t listIndex = 0;                  // 0 or 1
    DListIter<CScriptTask> listPosition;    // empty when in no list
    char path[DPATH_BUFFER];                // absolute, "/" separators
    char folder[DPATH_BUFFER];              // the path's folder, ending in "/"
    CVmContext* context = nullptr;          // owned; null once ended
    char methodName[DPATH_BUFFER];          // empty: the export index is used
    int32_t exportIndex = 0;
    int32_t status = 0;                     // VM_TASK_YIELD | VM_TASK_STOP
    CValue argument;                        // read and written by built-ins
    CValue result;                          // slot 0 when the task ended
    bool endPending = false;                // ended while running (see above)
    int32_t runDepth = 0;                   // turns and runs to the end under way

    // Whether the task has ended or is stopping (no context, or the stop bit).
    bool IsEnding() const { return !context || (status & VM_TASK_STOP) != 0; }
    // Whether a turn or a run to the end of the task is under way.
    bool IsRunning() const { return runDepth > 0 || (context && context->GetRunDepth() > 0); }
};

using VmTask = DRefPtr<CScriptTask>;
using VmTaskList = DList<CScriptTask>;

// The two task lists.
VmTaskList& VmTaskLists(int32_t index);

#ifdef KS_VM_TRACK_ARRAYS
// Every live task (fuzz builds: lets a harness break reference cycles that go
// through task cells).
std::vector<CScriptTask*> VmLiveTasks();
#endif

// --- registers -----------------------------------------------------------------------------
// The task whose instructions execute (empty between turns).
const VmTask& VmGetRunningTask();
void VmSetRunningTask(const VmTask& task);
// The task the scheduler must run next (set by the switch built-ins).
const VmTask& VmGetDesignatedTask();
void VmSetDesignatedTask(const VmTask& task);
// How many times a task was designated; the scheduler compares it to see
// whether a designation was made during a walk.
uint32_t VmGetDesignationCount();
// The current task register of the task built-ins.
const VmTask& VmGetCurrentTask();
void VmSetCurrentTask(const VmTask& task);

// The task of a task value (kind 12), or empty.
VmTask VmTaskOfValue(const CValue& value);
// Stores a task value in a cell (kind 12, VmDestroyTask); an empty task
// stores the integer 0.
void VmSetTaskValue(CValue& cell, const VmTask& task);

// --- creation --------------------------------------------------------------------------------
// A new task in list listIndex on the script file `name` (resolved against
// the running task's folder, or the program folder when none runs), or on
// the image in memory when image is not null. With a non-empty method name
// the task runs that method, else the export index. Empty on failure; with
// showErrors the box "スクリプトを読み込めません。\n\"name\"" is shown and exit
// is requested.
VmTask VmCreateTask(const char* name, const uint8_t* image, size_t length, int32_t exportIndex,
                    const char* methodName, int32_t listIndex, bool showErrors);
VmTask VmCreateTaskByExport(int32_t listIndex, const char* name, int32_t exportIndex, bool showErrors);
VmTask VmCreateTaskByName(int32_t listIndex, const char* name, const char* methodName, bool showErrors);
// A new task on the program and globals of source (its path and folder), in
// list listIndex. On failure the load box is shown with the source's path
// and exit is requested.
VmTask VmCloneTask(const VmTask& source, int32_t exportIndex, const char* methodName, int32_t listIndex);
VmTask VmCloneTaskByExport(const VmTask& source, int32_t listIndex, int32_t exportIndex);
VmTask VmCloneTaskByName(const VmTask& source, int32_t listIndex, const char* methodName);

// --- starting and ending ---------------------------------------------------------------------
// Starts the task's method; on success the status becomes 0. On failure
// (no such method or export, a context still started, no context) the
// message goes to VmRuntimeError with the task's context.
bool VmStartTask(const VmTask& task);
// Copies slot 0 into the result cell, destroys the context and takes the
// task out of its list. A task whose context runs is only marked (above).
void VmEndTask(const VmTask& task);
// Ends every task of list 0, then of list 1.
void VmEndAllTasks();

// A task started for a built-in: on the file (resolved against the running
// task's folder, with the ".mei" retry and its box) or, for an empty name, a
// second task of the running script. On success slot 0 of the calling
// context receives the task value. Empty when nothing could be started.
VmTask VmSpawnTask(const char* fileName, CVmContext* context, int32_t exportIndex, const char* methodName);

// --- exit requests ---------------------------------------------------------------------------
// Sets the stop bit of every task of list 0 (handlers of list 1 run on).
void VmRequestExit();
// True when every task of list 0 has the stop bit, or list 0 is empty.
bool VmIsExitRequested();

// The absolute form of a script name against a base folder, "\" turned into
// "/", in a DPATH_BUFFER buffer. A name that does not fit a path (see
// DpathResolve) gives false and an empty out: cut, it could name another
// script. An empty name gives the base folder.
bool VmResolveScriptPath(char* out, const char* name, const char* base);
// The path with ".mei" appended, uncut, in a buffer of VM_MEI_BUFFER bytes:
// a result too long for a path is refused when it is resolved.
constexpr int VM_MEI_BUFFER = DPATH_BUFFER + 4;
void VmAppendMeiExtension(char* out, const char* path);
// VmCreateTask on a resolved script path, retried with ".mei" appended when
// the path itself gives no task; only the retry may show the load error box.
VmTask VmCreateTaskOrMei(const char* path, int32_t exportIndex, const char* methodName, int32_t listIndex,
                         bool retryShowsErrors);
// The box saying a script cannot be loaded, then an exit request.
void VmShowLoadError(const char* name);

}  // namespace kevra

#endif
