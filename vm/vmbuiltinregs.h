// The current-object registers of the built-in functions.
//
// One register per object kind that has one (image, input device, text,
// sound, movie, profile, file, net connection, plug-in function, stream, char
// set; none for arrays and wipes), each empty or holding one reference. The
// current task is the task unit's register (VmGetCurrentTask, vmtask.h), and
// its select and get slots (255, 253) are the task unit's built-ins.
// The built-ins of a family act on their register; a select slot sets it from
// argument 1 and a get slot returns it in slot 0:
//
//   select: the register is emptied first; a value of the register's kind
//           gives it a new reference to the value's object; another kind
//           leaves it empty and, for images (149), input devices (131) and
//           texts (154) only, raises the type-mismatch code of the kind.
//   get:    slot 0 becomes a value of the register's kind referring to the
//           register's object. With an empty register the get slots of
//           sounds, movies, profiles, nets, streams, files and plug-in
//           functions store the integer 0; those of input devices, images,
//           texts and char sets store a value of their kind with no object.
//
// The select and get slots of every register are in the built-in table from
// the start (a family may replace them). Units reach a register through
// VmCurrentObject. VmReset empties the registers of char sets, sounds,
// streams, movies, profiles, files, nets and plug-in functions
// (VmResetRegisters); the host's reset then makes the default input device
// and text object current, and the screen image in Draw mode (in TSS mode the
// current image stays as it is).
#ifndef KS_VM_VMBUILTINREGS_H
#define KS_VM_VMBUILTINREGS_H

#include <cstdint>

#include "base/dobject.h"
#include "base/drefptr.h"
#include "vm/vmcontext.h"

namespace kevra {

// Whether a kind has a register.
bool VmHasRegister(int32_t kind);
// The register of a kind; null for a kind without one.
DRefPtr<DObject>* VmCurrentObject(int32_t kind);
// Sets a register (an empty reference empties it); false for a kind without one.
bool VmSetCurrentObject(int32_t kind, const DRefPtr<DObject>& object);
// Empties every register (shut-down, tests).
void VmClearRegisters();
// Empties the registers that VmReset clears: every one but those of images,
// input devices and texts, which the host's reset sets.
void VmResetRegisters();

// The select and get conventions, for families that build their own select
// or get slot: select from argument 1 of the context, get into slot 0.
void VmSelectCurrentObject(CVmContext* context, int32_t kind);
void VmGetCurrentObject(CVmContext* context, int32_t kind);

// Puts the select and get slots of every register into the built-in table.
void VmRegisterRegisterBuiltins();

}  // namespace kevra

#endif
