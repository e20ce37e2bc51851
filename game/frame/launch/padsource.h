// Where the pad dialog reads its pads: one small interface, chosen in one
// place (padSetSource). By default the engine's own input devices through the
// host (ksGetInputCount, ksGetInputName, ksGetInputDevice, ksClearInput,
// ksGetInputState), so the dialog and the engine number the pads alike and
// the dialog never competes with the engine for a device; tests install
// scripted pads.
//
// Pad i of a source is the engine's input device i + 1 (device 0 is the
// keyboard). Buttons are numbered from 0; button j is the host's logical
// button j + 4.
#ifndef KS_GAME_FRAME_LAUNCH_PADSOURCE_H
#define KS_GAME_FRAME_LAUNCH_PADSOURCE_H

#include <cstdint>

class CPadSource {
public:
    virtual ~CPadSource() = default;
    // The attached pads.
    virtual int32_t Count() = 0;
    // The pad's name into a buffer of size bytes (always terminated).
    virtual void Name(int32_t pad, char* buffer, int32_t size) = 0;
    // The pad's buttons (at most 32).
    virtual int32_t ButtonCount(int32_t pad) = 0;
    // Takes a fresh reading of the pad; false when it cannot be read.
    virtual bool Poll(int32_t pad) = 0;
    // Whether the button was down at the last reading.
    virtual bool IsDown(int32_t pad, int32_t button) = 0;
    // Lets go of what the readings hold (the dialog closes).
    virtual void Release() {}
};

// The source the pad dialog uses; null restores the engine's devices.
void padSetSource(CPadSource* source);
CPadSource& padSource();

#endif
