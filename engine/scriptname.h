// Names that scripts and plug-ins give (files, sounds, movies, images, data
// files, programs), resolved against the script folder.
#ifndef KS_ENGINE_SCRIPTNAME_H
#define KS_ENGINE_SCRIPTNAME_H

#include <cstdint>

#include "base/dstring.h"

namespace kevra {

// The folder against which scripts' relative names are resolved: the running
// task's script folder, else the folder of the main script image ("/" form,
// ending in "/").
void EngineScriptFolder(char* out, uint32_t size);

// The name made absolute against the script folder, for a call that opens,
// makes or runs what it names. False (out emptied) for a null or empty name,
// which names nothing, and for a name or result that does not fit a path: cut,
// it could name another file (DpathResolve).
bool EngineResolveScriptName(const char* name, DString* out);

}  // namespace kevra

#endif
