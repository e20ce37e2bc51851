// The display as the engine core sees it: what the Draw screen or the TSS
// manager (whichever the option `tss` selects) provides to the window and to
// the window functions. A seam (base/dseam.h): the Draw or TSS unit sets its
// table when it starts and clears it when it stops; for a null entry the
// callers do nothing and report failure where they have a result.
#ifndef KS_ENGINE_DISPLAY_H
#define KS_ENGINE_DISPLAY_H

#include <cstdint>

#include "base/dseam.h"

namespace kevra {

struct CEngineDisplay {
    // GDI mode for message boxes and dialogs; the display counts its users.
    void (*useGdi)(bool on) = nullptr;
    // After a resume in Draw mode the whole screen is presented again.
    void (*markDirty)() = nullptr;
    void (*getScreenSize)(int32_t* width, int32_t* height) = nullptr;
    bool (*setWindowSize)(int32_t width, int32_t height) = nullptr;
    int32_t (*setFullscreen)(bool on) = nullptr;
    bool (*isFullscreen)() = nullptr;
    void (*setFlipscreen)(bool on) = nullptr;
    bool (*checkFullscreenSize)(int32_t width, int32_t height) = nullptr;
};
extern DSeam<CEngineDisplay> g_engineDisplay;

}  // namespace kevra

#endif
