// The stand-in engine without its last export: ksSendNetString is defined
// under another name, so the program exports 278 of the 279 host functions.
#define ksSendNetString ksSendNetString_notExported
#include "tests/game/frame/hoststub.cpp"
