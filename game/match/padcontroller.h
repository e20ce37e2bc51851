// The pad controller (type 1): the keyboard (player 0 only) and the player's
// configured joystick, with edge detection and double-tap dashes.
//
// Keyboard: the host's default map gives the arrows as directions 0-3, and
// this controller maps C (scan code 0x2E) to logical state 6 and A (0x1E) to
// state 7, so Front is Return/Space/Z, Back Escape/X, Jump C and Special A.
// Joystick: directions are states 0-3, buttons the player's configured
// button numbers (game configuration). A dash is a second press of left or
// right at most 20 updates after the first (right wins when both are pressed
// at once). The keyboard is not read while a text input of the UI kit owns it.
#ifndef KS_GAME_MATCH_PADCONTROLLER_H
#define KS_GAME_MATCH_PADCONTROLLER_H

#include "game/frame/hostapi.h"
#include "game/match/controller.h"

class CPadController : public CController {
public:
    // A pad controller for player i; with a match it keeps a CPU fallback
    // (seeded by the player, so every machine computes the same). Updates
    // five times, so keys held at creation never count as pressed.
    static CControllerRef Create(CMatch* match, int32_t i);
    ~CPadController() override;

    void Release() override;
    int32_t GetType() const override { return ControllerPad; }
    void Update() override;

    ksHandle keyboard = nullptr;
    ksHandle joystick = nullptr;
    int32_t lastTap = 6;  // 2 left, 3 right, 6 none
    int32_t framesSinceTap = 0;

private:
    void Init(CMatch* match, int32_t i);
    void CloseDevices();
};

constexpr int32_t kDashFrames = 20;

#endif
