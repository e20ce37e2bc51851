// The routines that the system family's host functions share with its
// built-in slots.
#ifndef KS_HOSTAPI_KS_SYSTEM_H
#define KS_HOSTAPI_KS_SYSTEM_H

#include <cstdint>

namespace kevra {

// From the smaller bound up to, not including, the larger; equal bounds give
// that bound.
int32_t SystemRandom(int32_t a, int32_t b);
// Opens the named file through the shell, in its own folder (an empty name:
// the script folder itself); 1 when the shell took it.
int32_t SystemShellOpen(const char* path, const char* parameters);
// Mounts the named data archive (an empty name unmounts); 1 on success.
int32_t SystemSetDataFile(const char* path);
// Runs the named script image to its end; 0 when it could not be run.
int32_t SystemExecuteName(const char* path, const char* method);

}  // namespace kevra

#endif
