// The language built-ins of every group, put into the table together. The
// task, signal and exit slots are the task unit's functions (vmtaskfuncs.h);
// the table registers them here under their names.
#include "vm/vmbuiltinlang.h"

#include "vm/vmbuiltin.h"
#include "vm/vmtaskfuncs.h"

namespace kevra {

void VmRegisterLanguageBuiltins()
{
    VmRegisterMathBuiltins();
    VmRegisterConvBuiltins();
    VmRegisterTextBuiltins();
    VmRegisterDateBuiltins();
    size_t count = 0;
    const VmBuiltinSlot* tasks = VmTaskBuiltins(&count);
    VmRegisterBuiltins(tasks, count);
}

}  // namespace kevra
