// Where the pad dialog reads its pads: one small interface, chosen in one
// place (padSetSource). By default, on Windows, the attached joysticks read
// by the dialog itself through the base library's DirectInput wrapper on the
// dialog's own window (the engine's Input unit cannot serve it: its joysticks
// are acquired for the engine's window, which is hidden while the launch
// menu is up); natively no pads. Tests install scripted pads.
//
// The pads are numbered in DirectInput's enumeration order, as the engine
// numbers its devices: pad i is the engine's input device i + 1 (device 0 is
// the keyboard). Buttons are numbered from 0; button j is the host's logical
// button j + 4.
#ifndef KS_GAME_FRAME_LAUNCH_PADSOURCE_H
#define KS_GAME_FRAME_LAUNCH_PADSOURCE_H

#include <cstdint>

class CPadSource {
public:
    virtual ~CPadSource() = default;
    // The attached pads: before Open the pads attached now, after it the
    // pads it took hold of.
    virtual int32_t Count() = 0;
    // Takes hold of the pads attached now for the dialog's window (an HWND
    // on Windows); false when there is none or one cannot be opened.
    virtual bool Open(void* window)
    {
        (void)window;
        return Count() > 0;
    }
    // The pad's name into a buffer of size bytes (always terminated).
    virtual void Name(int32_t pad, char* buffer, int32_t size) = 0;
    // The pad's buttons (at most 32).
    virtual int32_t ButtonCount(int32_t pad) = 0;
    // Takes a fresh reading of the pad; false when it cannot be read.
    virtual bool Poll(int32_t pad) = 0;
    // Whether the button was down at the last reading.
    virtual bool IsDown(int32_t pad, int32_t button) = 0;
    // Lets go of what Open and the readings hold (the dialog closes).
    virtual void Release() {}
};

// The source the pad dialog uses; null restores the default.
void padSetSource(CPadSource* source);
CPadSource& padSource();
// The default source (padsource_win.cpp, padsource_none.cpp).
CPadSource& padDefaultSource();

#endif
