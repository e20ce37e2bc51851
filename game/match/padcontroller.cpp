// The pad controller: devices, edges and double-tap dashes.
#include "game/match/padcontroller.h"

#include "game/frame/config.h"
#include "game/frame/ui/uikit.h"
#include "game/match/cpucontroller.h"

CControllerRef CPadController::Create(CMatch* match, int32_t i)
{
    kevra::DRefPtr<CPadController> pad;
    pad.Create(1);
    pad->Init(match, i);
    return pad;
}

CPadController::~CPadController() { CloseDevices(); }

void CPadController::Init(CMatch* m, int32_t i)
{
    match = m;
    player = i;
    g_host.ksMapInputKey(0x2E, 6);
    g_host.ksMapInputKey(0x1E, 7);
    keyboard = i == 0 ? g_host.ksGetInputKeyboard() : nullptr;
    const int32_t device = i >= 0 && i < 4 ? g_config.padDevice[i] : 0;
    // Device 0 and numbers at or past the host's input count give no joystick; a player outside
    // 0-3 reads device 0 and so gets none.
    joystick = device >= 1 && device < g_host.ksGetInputCount() ? g_host.ksGetInputDevice(device) : nullptr;
    // No side has been tapped yet, so the first tap after creation can't complete a dash.
    lastTap = 6;
    framesSinceTap = 0;
    if (match)
        fallback = CCpuController::Create(match, i, false);
    for (int n = 0; n < 5; ++n)
        Update();
}

void CPadController::CloseDevices()
{
    if (keyboard)
        g_host.ksDestroyInput(keyboard);
    if (joystick)
        g_host.ksDestroyInput(joystick);
    // Both handles are cleared after closing, so Release followed by the destructor closes each
    // device only once.
    keyboard = joystick = nullptr;
}

void CPadController::Release()
{
    fallback = nullptr;
    CloseDevices();
}

void CPadController::Update()
{
    if (SteerByFallback())
        return;
    bool dir[4] = {}, button[4] = {};
    // An edit box of the UI kit that takes text owns the keyboard.
    if (keyboard && !uiIsTextInputOn()) {
        // The keyboard counts a state only when it reads exactly 1, while the joystick counts any
        // non-zero state.
        g_host.ksClearInput(keyboard);
        for (int k = 0; k < 4; ++k) {
            dir[k] = dir[k] || g_host.ksGetInputState(keyboard, k) == 1;
            button[k] = button[k] || g_host.ksGetInputState(keyboard, 4 + k) == 1;
        }
    }
    if (joystick) {
        g_host.ksClearInput(joystick);
        for (int k = 0; k < 4; ++k) {
            dir[k] = dir[k] || g_host.ksGetInputState(joystick, k) != 0;
            button[k] = button[k] || g_host.ksGetInputState(joystick, g_config.padButton[player & 3][k]) != 0;
        }
    }
    for (int k = 0; k < 4; ++k) {
        // A press is down now but not held on the previous update.
        dirPressed[k] = dir[k] && !dirHeld[k];
        dirHeld[k] = dir[k];
        buttonPressed[k] = button[k] && !buttonHeld[k];
        buttonHeld[k] = button[k];
    }
    // Entries 4 and 5 are the dash flags; they are cleared on each update and set below only on
    // the update that completes a double tap, so a dash lasts one update.
    dirHeld[4] = dirHeld[5] = dirPressed[4] = dirPressed[5] = false;

    // Double taps: the counter grows every update; a second tap of the same
    // side within 20 of them is a dash, and a dash starts a new pair.
    ++framesSinceTap;
    const int32_t side = dirPressed[3] ? 3 : dirPressed[2] ? 2 : 6;
    if (side != 6) {
        // The counter grows before this test, so the second tap must come 1 to 20 updates after
        // the first; for example, right tapped, then tapped again 12 updates later, reads 12 and
        // sets dirPressed[5].
        if (lastTap == side && framesSinceTap <= kDashFrames) {
            dirPressed[side == 3 ? 5 : 4] = true;
            lastTap = 6;
        } else {
            lastTap = side;
            framesSinceTap = 0;
        }
    }
}
