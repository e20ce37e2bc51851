// The hardening of the DLL search order, done first thing at start-up.
#ifndef KS_ENGINE_DLLSEARCH_H
#define KS_ENGINE_DLLSEARCH_H

namespace kevra {

// Removes the current folder from the DLL search order before anything else
// is loaded: plug-ins load by full path, their dependencies beside them.
void EngineHardenDllSearch();

}  // namespace kevra

#endif
