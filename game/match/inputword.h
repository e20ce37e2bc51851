// The 32-bit controller input word that net play exchanges (little-endian on
// the wire). Bit set = true:
//   0/1 up held/pressed      2/3 down held/pressed
//   4/5 left held/pressed    6/7 right held/pressed
//   8 dash left pressed      9 dash right pressed
//   10/11 Front held/pressed 12/13 Back held/pressed
//   14/15 Jump held/pressed  16/17 Special held/pressed
//   27 player absent (no machine behind the slot); every other bit is 0.
// The absent word is 0x08000000. Decoding ignores every bit not listed.
#ifndef KS_GAME_MATCH_INPUTWORD_H
#define KS_GAME_MATCH_INPUTWORD_H

#include <cstdint>

class CController;

constexpr uint32_t kInputAbsent = 0x08000000u;
constexpr uint32_t kInputBitsUsed = 0x0003FFFFu;  // bits 0-17

// The word of a controller's flags (bits 0-17; never bit 27).
uint32_t inputWordOf(const CController& controller);

// Sets the controller's flags from the word. Held flags always; pressed flags
// only with presses (the one frame of an exchange cycle that made the word
// current), false otherwise. Dashes are never held.
void inputWordApply(uint32_t word, bool presses, CController& controller);

#endif
