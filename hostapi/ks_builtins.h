// The built-in slots of the families the engine core builds (window,
// application and system; time; events; plug-ins).
#ifndef KS_HOSTAPI_KS_BUILTINS_H
#define KS_HOSTAPI_KS_BUILTINS_H

namespace kevra {

// Puts the slots into the built-in table (called when the VM unit starts).
void HostRegisterBuiltins();
// The slots of script files and of paths (ks_file.cpp, ks_path.cpp).
void HostRegisterFileBuiltins();
void HostRegisterPathBuiltins();
// The slots of net connections (ks_net.cpp).
void HostRegisterNetBuiltins();
// The slots of the input family (ks_input.cpp).
void HostRegisterInputBuiltins();
void HostRegisterTextBuiltins();
void HostRegisterDrawBuiltins();
void HostRegisterAlphaBuiltins();
void HostRegisterAttrBuiltins();
void HostRegisterSpriteBuiltins();
// The host's part of a VM reset: the keyboard becomes the current input
// device and the key map gets its defaults.
void HostResetInput();

}  // namespace kevra

#endif
