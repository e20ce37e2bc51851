// What the engine knows of the host API: the one header of hostapi/ that
// engine/ includes (beside the host API's own types, ks_hostapi_types.h).
//
// The VM unit registers every family's built-in slots and hands the host API
// its part of the machine's start-up, reset and shut-down; the Draw unit hands
// the image functions its screen through the image display seam. Everything
// else of the host families stays behind this line: the families call into
// the engine's units, never the other way round.
#ifndef KS_HOSTAPI_HOSTREGISTER_H
#define KS_HOSTAPI_HOSTREGISTER_H

#include "base/drefptr.h"
#include "base/dseam.h"
#include "graphics/cimage.h"

namespace kevra {

class DScreenImageList;
class DSpriteScreen;

// Puts every family's built-in slots into the table (the VM unit's start).
void HostRegisterBuiltins();

// The host's part of VmInitialize: the default objects (in Draw mode the
// screen image, the keyboard, the default text object); false without any
// of them.
bool HostCreateDefaults();
// The host's part of VmReset: the keyboard, the default text object and (in
// Draw mode) the screen image, its text state reset, become current.
void HostResetRegisters();
// The host's part of VmFinalize: the default objects are let go and their
// registers emptied, before the Draw, Input and Text units stop.
void HostReleaseDefaults();

// What the image functions need of the Draw unit: a seam (base/dseam.h) that
// the Draw unit sets when it starts and clears when it stops. Until then, and
// in TSS mode, every image function fails.
struct KsImageDisplay {
    DScreenImageList* images = nullptr;  // makes every 2D image
    DSpriteScreen* sprites = nullptr;    // registers images at levels; null: none
    DRefPtr<CImage> screen;              // the image object of the back buffer
};
extern DSeam<KsImageDisplay> g_imageDisplay;

}  // namespace kevra

#endif
