// The implementation routines that the window, system, time and event host
// functions share with their built-in slots.
#ifndef KS_HOSTAPI_KS_SYSTEM_H
#define KS_HOSTAPI_KS_SYSTEM_H

#include <cstdint>

namespace kevra {

// TSS mode: counted per call, never below the calls that turned it on;
// Draw mode: the main window's single reference.
void KsUseGdi(bool on);
int32_t KsUseGdiCount();
// From the smaller bound up to, not including, the larger; equal bounds give
// that bound.
int32_t KsRandom(int32_t a, int32_t b);
// True exactly when the answer was No.
int32_t KsMessage(const char* text, const char* caption, bool yesNo);
int32_t KsCommand(const char* path, const char* parameters);
int32_t KsSetDataFile(const char* path);
int32_t KsExecuteName(const char* path, const char* method);

}  // namespace kevra

#endif
