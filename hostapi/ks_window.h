// The routines that the window family's host functions share with its
// built-in slots.
#ifndef KS_HOSTAPI_KS_WINDOW_H
#define KS_HOSTAPI_KS_WINDOW_H

#include <cstdint>

namespace kevra {

// TSS mode: counted per call, never below the calls that turned it on;
// Draw mode: the main window's single reference.
void WindowUseGdi(bool on);
int32_t WindowUseGdiCount();
// True exactly when the answer was No.
int32_t WindowMessage(const char* text, const char* caption, bool yesNo);

}  // namespace kevra

#endif
