// The configuration file in the native build: no ini profile of its own (a
// test installs one) and no library folder.
#include "game/frame/config.h"

std::unique_ptr<CConfigProfile> (*configMakeProfile)() = nullptr;

const char* configDefaultFolder() { return ""; }
