// The single-instance guard: a named mutex that ksCheckSystemName takes.
#ifndef KS_ENGINE_SINGLEINSTANCE_H
#define KS_ENGINE_SINGLEINSTANCE_H

namespace kevra {

// Holds the mutex "BRIMVALE_Kestrune_" + name; false (with a message) when
// the name is empty, the mutex cannot be made or another instance holds it.
bool EngineCheckSystemName(const char* name);
// Closes the mutex when one is held.
void EngineReleaseSystemName();

}  // namespace kevra

#endif
