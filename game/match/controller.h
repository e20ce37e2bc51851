// Controllers: one player's input as the same ten-flag picture every frame,
// whatever its source. Directions 0 up, 1 down, 2 left, 3 right, 4 dash left,
// 5 dash right (dashes are only ever pressed, never held); buttons 0 Front,
// 1 Back, 2 Jump, 3 Special. Characters read only these flags.
//
// Kinds (GetType): 1 pad (keyboard and joystick, padcontroller.h), 2 net (the
// word the lock-step exchange delivered, netcontroller.h), 3 CPU
// (cpucontroller.h). A controller lives in a DRefPtr<CController>; the pad
// and net controllers of a match keep a CPU controller as their fallback,
// which steers while the player is returning to play (match state 5).
//
// Per match: Create -> Begin -> Update once per updated frame -> End ->
// Release / destruction.
#ifndef KS_GAME_MATCH_CONTROLLER_H
#define KS_GAME_MATCH_CONTROLLER_H

#include <cstdint>

#include "base/dobject.h"
#include "base/drefptr.h"

class CMatch;

constexpr int kDirCount = 6;
constexpr int kButtonCount = 4;
enum ControllerType : int32_t { ControllerPad = 1, ControllerNet = 2, ControllerCpu = 3 };

class CController : public kevra::DObject {
public:
    // Drops the fallback (and, for a pad, closes its devices).
    virtual void Release() {}
    virtual int32_t GetType() const = 0;
    // Once before and once after a match's frame loop; the pad and net
    // controllers pass them to their fallback.
    virtual void Begin();
    virtual void End();
    // Once per updated frame: fills the flags.
    virtual void Update() = 0;

    bool IsDirHeld(int32_t k) const { return k >= 0 && k < kDirCount && dirHeld[k]; }
    bool IsDirPressed(int32_t k) const { return k >= 0 && k < kDirCount && dirPressed[k]; }
    bool IsButtonHeld(int32_t k) const { return k >= 0 && k < kButtonCount && buttonHeld[k]; }
    bool IsButtonPressed(int32_t k) const { return k >= 0 && k < kButtonCount && buttonPressed[k]; }

    bool dirHeld[kDirCount] = {};
    bool dirPressed[kDirCount] = {};
    bool buttonHeld[kButtonCount] = {};
    bool buttonPressed[kButtonCount] = {};
    CMatch* match = nullptr;  // none for menu controllers
    int32_t player = 0;

protected:
    // Copies every flag of the other controller through its queries.
    void CopyFlags(const CController& other);
    // While the player is returning to play and a fallback exists: updates
    // the fallback, copies its flags and returns true.
    bool SteerByFallback();

    kevra::DRefPtr<CController> fallback;
};

using CControllerRef = kevra::DRefPtr<CController>;

#endif
