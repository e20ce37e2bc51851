// Built-in functions of tasks, signals and the exit request (slots 136, 138,
// 139, 140, 152, 156, 234, 253..259, 268..273, 276 and 283).
//
// The built-in table registers them from VmTaskBuiltins() (with
// VmRegisterBuiltins); they follow the shared calling convention (argument 1
// nearest the top, results in slot 0).
// The *running task* is the task whose instruction calls the built-in, the
// *current task* the task register (slot 255 selects it).
#ifndef KS_VM_VMTASKFUNCS_H
#define KS_VM_VMTASKFUNCS_H

#include <cstddef>
#include <cstdint>

#include "vm/vmbuiltin.h"
#include "vm/vmcontext.h"

namespace kevra {

// The slots of this family and their functions; count receives their number.
const VmBuiltinSlot* VmTaskBuiltins(size_t* count);

// The function of one slot of this family, or null.
VmBuiltinFunction VmTaskBuiltin(int32_t slot);

}  // namespace kevra

#endif
