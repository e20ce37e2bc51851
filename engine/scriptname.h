// Names that scripts and plug-ins give (files, sounds, movies, images, data
// files, programs), resolved against the script folder.
#ifndef KS_ENGINE_SCRIPTNAME_H
#define KS_ENGINE_SCRIPTNAME_H

#include <cstdint>

namespace kevra {

// The folder against which scripts' relative names are resolved: the running
// task's script folder, else the folder of the main script image ("/" form,
// ending in "/").
void EngineScriptFolder(char* out, uint32_t size);

}  // namespace kevra

#endif
