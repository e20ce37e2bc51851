// The built-in slots of the host families: each family's file (ks_<family>.cpp)
// holds its host functions and its slot table, and registers the table with
// VmRegisterBuiltins from its HostRegister<Family>Builtins. HostRegisterBuiltins
// (hostregister.h) registers every family, in the order of its table
// (hostregister.cpp).
#ifndef KS_HOSTAPI_KS_BUILTINS_H
#define KS_HOSTAPI_KS_BUILTINS_H

#include "hostapi/hostregister.h"

namespace kevra {

// One family's slots each.
void HostRegisterWindowBuiltins();
void HostRegisterSystemBuiltins();
void HostRegisterTimeBuiltins();
void HostRegisterEventBuiltins();
void HostRegisterPluginBuiltins();
void HostRegisterFileBuiltins();
void HostRegisterPathBuiltins();
void HostRegisterNetBuiltins();
void HostRegisterInputBuiltins();
void HostRegisterTextBuiltins();
void HostRegisterDrawBuiltins();
void HostRegisterAlphaBuiltins();
void HostRegisterAttrBuiltins();
void HostRegisterSpriteBuiltins();
void HostRegisterImageBuiltins();
void HostRegisterMidiBuiltins();
void HostRegisterSoundBuiltins();
void HostRegisterMovieBuiltins();

// The host's part of a VM reset: the keyboard becomes the current input
// device and the key map gets its defaults.
void HostResetInput();

}  // namespace kevra

#endif
