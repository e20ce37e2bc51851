// The language built-ins of every group, put into the table together. The
// task, signal and exit slots are the task unit's functions (vmtaskfuncs.h);
// the table registers them here under their names.
#include "vm/vmbuiltinlang.h"

#include "vm/vmbuiltin.h"
#include "vm/vmtaskfuncs.h"

namespace kevra {

namespace {

struct SlotName {
    int32_t slot;
    const char* name;
};

constexpr SlotName kTaskNames[] = {
    {136, "exit"},          {138, "start task"},         {139, "set signal handler by export"},
    {140, "raise signal"},  {152, "set signal handler"}, {156, "start task by name"},
    {234, "yield"},         {253, "current task"},       {254, "running task"},
    {255, "select task"},   {256, "end current task"},   {257, "end running task"},
    {258, "task ended"},    {259, "task result"},        {268, "task argument"},
    {269, "own argument"},  {270, "set task argument"},  {271, "set own argument"},
    {272, "start task with value"}, {273, "start task by name with value"},
    {276, "switch task"},   {283, "end and switch task"},
};

const char* TaskName(int32_t slot)
{
    for (const SlotName& n : kTaskNames)
        if (n.slot == slot)
            return n.name;
    return "task";
}

}  // namespace

void VmRegisterLanguageBuiltins()
{
    VmRegisterMathBuiltins();
    VmRegisterConvBuiltins();
    VmRegisterTextBuiltins();
    VmRegisterDateBuiltins();
    size_t count = 0;
    const VmBuiltinEntry* tasks = VmTaskBuiltins(&count);
    for (size_t i = 0; i < count; ++i)
        VmRegisterBuiltin(tasks[i].slot, tasks[i].function, TaskName(tasks[i].slot));
}

}  // namespace kevra
