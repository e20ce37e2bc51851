// The scheduler: task turns, running a task to its end, the main loop, script
// execution for the host, and the machine's start-up, reset and shut-down.
//
// Turns pump the window messages through the host table (vmhost.h): a turn
// after every 100 instructions that set no status bit, a run to the end after
// every instruction (the engine's pump hook passes at most once a
// millisecond, as a pass costs far more than 100 instructions). A pump may raise a signal, whose handler then runs to its
// end nested inside the turn; the running-task register is saved and restored
// around every run.
#ifndef KS_VM_VMSCHED_H
#define KS_VM_VMSCHED_H

#include <cstddef>
#include <cstdint>

#include "vm/vmtask.h"

namespace kevra {

// Instructions of a turn between two message pumps.
constexpr int32_t VM_SLICE_INSTRUCTIONS = 100;

// One scheduler turn of a task: runs until a status bit is set, pumping
// after every 100 instructions; ends the task when its stop bit is set (or
// its method ended); clears the status.
void VmRunTaskSlice(const VmTask& task);

// Starts the task and runs its method to the end (or until its stop bit is
// set), pumping after every instruction; then stops the context so that the
// task can run again. The task stays in its list. False when it could not be
// started.
bool VmRunTaskToEnd(const VmTask& task);

// The main loop: walks list 0 again and again, giving every task a turn,
// until list 0 is empty. A designated task is run next: the tasks in front
// of it are skipped. A designation that a whole walk did not meet (the task
// is not in list 0) is dropped at the end of that walk.
void VmRunScheduler();

// Runs the method of a script file to its end as a task of list 0 (the name
// is resolved against the program folder, with the ".mei" retry; no load
// box). 1 when it ran, 0 when it could not be loaded or started.
int32_t VmExecuteScript(const char* name, int32_t exportIndex, const char* methodName);

// VmReset, then the main task on the image ("main", list 0, load box shown)
// and its start. True when both succeed.
bool VmStartMain(const uint8_t* image, size_t length, const char* name);

// Clears the running, designated and current task registers and the signal
// table, ends every task, then runs the host's reset.
void VmReset();
// The host's start-up of the machine's default objects.
bool VmInitialize();
// VmReset, the host's shut-down, then both task lists are emptied and their
// sentinels freed.
bool VmFinalize();

}  // namespace kevra

#endif
