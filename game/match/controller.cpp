// What every controller shares: the flag copy from a fallback and the input
// word's encoding.
#include "game/match/controller.h"

#include "game/match/inputword.h"
#include "game/match/match.h"

void CController::Begin()
{
    // Begin and End only forward to the fallback; a controller without one does nothing here.
    if (fallback)
        fallback->Begin();
}

void CController::End()
{
    if (fallback)
        fallback->End();
}

void CController::CopyFlags(const CController& other)
{
    for (int k = 0; k < kDirCount; ++k) {
        dirHeld[k] = other.IsDirHeld(k);
        dirPressed[k] = other.IsDirPressed(k);
    }
    for (int k = 0; k < kButtonCount; ++k) {
        buttonHeld[k] = other.IsButtonHeld(k);
        buttonPressed[k] = other.IsButtonPressed(k);
    }
}

bool CController::SteerByFallback()
{
    // Only players 0-3 in PlayerReturning are steered. The fallback is updated on each such call,
    // and a false return leaves this controller's flags untouched.
    if (!match || !fallback || player < 0 || player > 3 || match->state[player] != PlayerReturning)
        return false;
    fallback->Update();
    CopyFlags(*fallback);
    return true;
}

uint32_t inputWordOf(const CController& c)
{
    uint32_t word = 0;
    for (int k = 0; k < 4; ++k) {
        // Bits 0-7 hold up, down, left and right as held/pressed pairs, bits 8 and 9 hold the dash
        // presses, and bits 10-17 hold the buttons. Jump held and pressed set bits 14 and 15.
        word |= c.IsDirHeld(k) ? 1u << (2 * k) : 0;
        word |= c.IsDirPressed(k) ? 1u << (2 * k + 1) : 0;
        word |= c.IsButtonHeld(k) ? 1u << (10 + 2 * k) : 0;
        word |= c.IsButtonPressed(k) ? 1u << (11 + 2 * k) : 0;
    }
    word |= c.IsDirPressed(4) ? 1u << 8 : 0;
    word |= c.IsDirPressed(5) ? 1u << 9 : 0;
    return word;
}

void inputWordApply(uint32_t word, bool presses, CController& c)
{
    // With presses false, every pressed flag is cleared and only held flags remain; dashes are
    // never held.
    auto bit = [word](int n) { return ((word >> n) & 1u) != 0; };
    for (int k = 0; k < 4; ++k) {
        c.dirHeld[k] = bit(2 * k);
        c.dirPressed[k] = presses && bit(2 * k + 1);
        c.buttonHeld[k] = bit(10 + 2 * k);
        c.buttonPressed[k] = presses && bit(11 + 2 * k);
    }
    c.dirHeld[4] = c.dirHeld[5] = false;
    c.dirPressed[4] = presses && bit(8);
    c.dirPressed[5] = presses && bit(9);
}
