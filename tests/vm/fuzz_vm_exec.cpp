// Fuzzer: runs arbitrary code as the main task of a script under the
// scheduler, within a budget of instructions and built-in calls. The task,
// signal and exit built-ins are the real ones, so programs spawn, switch,
// yield and end tasks, register and raise close handlers; a file name given to
// them is replaced by one that cannot be loaded, so nothing outside is read.
// So are the language built-ins and the select and get slots of the current-
// object registers. Every other slot reads and writes its arguments or makes
// engine objects of the kinds engine slots give (never a task).
// Every seventh message pump delivers a close request; message boxes are
// recorded to nowhere.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/vm/fuzz_vm_common.h"
#include "tests/vm/vm_support.h"
#include "vm/vmbuiltin.h"
#include "vm/vmhost.h"
#include "vm/vmsched.h"
#include "vm/vmsignal.h"
#include "vm/vmtask.h"
#include "vm/vmtaskfuncs.h"

using namespace kevra;
using namespace vmtest;

namespace {

long g_budget = 0;
long g_pumps = 0;

// Past the budget every task is told to stop, the running one included (a
// handler running to its end is not reached by the exit request).
bool Spend(long cost)
{
    g_budget -= cost;
    if (g_budget > 0)
        return true;
    VmRequestExit();
    if (const VmTask& running = VmGetRunningTask())
        running->status |= VM_TASK_STOP;
    return false;
}

// The kinds of engine object a stand-in slot makes: every kind an engine slot
// gives, but never a task (only the task built-ins make those, and they take
// any object of that kind for one of theirs).
constexpr int32_t kSlotObjectKinds[] = {VALUE_IMAGE, VALUE_INPUT, VALUE_TEXT,   VALUE_SOUND,  VALUE_MOVIE, VALUE_PROFILE,
                                        VALUE_FILE,  VALUE_NET,   VALUE_PLUGIN, VALUE_STREAM, VALUE_WIPE,  VALUE_CHAR};

void FuzzBuiltin(CVmContext* c, int32_t index)
{
    constexpr int32_t kinds = int32_t(sizeof kSlotObjectKinds / sizeof kSlotObjectKinds[0]);
    switch (index % 8) {
    case 0: c->GetArg(1)->SetInt(c->GetArg(2)->ToInt()); break;
    case 1: SetNewObject(*c->GetArg(0), kSlotObjectKinds[index % kinds]); break;
    case 2: c->GetArgCell(1, c->GetArg(2)->ToInt())->SetInt(index); break;
    case 3: {
        std::string key = c->ValueToText(*c->GetArg(2));
        c->GetArgItem(1, key.c_str())->Assign(*c->GetArg(3));
        break;
    }
    case 4: c->GetArg(0)->Assign(*c->GetArg(1)); break;
    case 5: c->SetArgInt(3, 1); break;
    case 6: c->SetArgElementInt(1, index, 2); break;
    default: {
        std::string text = c->ValueToText(*c->GetArg(1));
        c->GetArg(0)->SetString(text.c_str());
        break;
    }
    }
}

// The argument that names a script file, for the slots that take one.
int32_t FileArgument(int32_t slot)
{
    switch (slot) {
    case 138: case 156: case 272: case 273: return 1;
    case 139: case 152: return 2;
    default: return 0;
    }
}

void Host(CVmContext* c, int32_t index)
{
    int32_t slot = index + VM_BUILTIN_BASE;
    // A new task costs a context with its slots: far more than an instruction
    // (a budget of 1 let a spawning loop run for seconds).
    if (!Spend(FileArgument(slot) ? 1000 : 1))
        return;
    if (VmBuiltinFunction f = VmTaskBuiltin(slot)) {
        if (int32_t n = FileArgument(slot)) {
            if (c->ValueToText(*c->GetArg(n))[0])
                c->GetArg(n)->SetString("missing");
        }
        f(c);
        return;
    }
    // The language built-ins and the select and get slots of the registers
    // are the real ones.
    if (const VmBuiltinInfo* b = VmGetBuiltin(slot); b && b->built) {
        VmCallBuiltin(c, index);
        return;
    }
    FuzzBuiltin(c, index);
}

bool Pump()
{
    if (Spend(100) && ++g_pumps % 7 == 3)
        VmRaiseSignal(EVTSIG_CLOSE);
    return true;
}

// Breaks the reference cycles that scripts can make through task cells and
// array elements (a task whose argument holds itself), so that the leak
// check sees only real leaks: every such reference is moved out first, then
// all of them are dropped at once.
void BreakCycles()
{
    ReferenceKeeper keep;
    for (CScriptTask* task : VmLiveTasks()) {
        keep.Take(task->argument);
        keep.Take(task->result);
    }
    for (CValueArray* array : VmLiveArrays())
        for (int32_t i = 0; i < array->GetCount(); ++i)
            keep.Take(array->Entry(i).value);
    keep.Clear();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("KESTRUNE_TEST_UI", "/dev/null", 1);
    VmSetProgramFolder("/nonexistent-kestrune-fuzz/");
    VmSetTaskHostCall(Host);
    VmHostHooks hooks;
    hooks.pumpMessages = Pump;
    VmSetHostHooks(&hooks);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kvmtool::Bytes image = vmfuzz::ExecImage(data, size);
    if (image.empty())
        return 0;
    g_budget = 20000;
    g_pumps = 0;
    if (!VmStartMain(image.data(), image.size(), "main.mei"))
        __builtin_trap();  // every built image must load and start
    VmRunScheduler();
    VmFinalize();
    BreakCycles();
    return 0;
}
