// The input layout of fuzz_match, shared by the fuzzer and its seed generator:
// a 14-byte header, the input words, then the prop.prp of player 0's
// character.
//   0      the stage: low 3 bits mod 5 choose the race's start area (its
//          start rule), the race's goal area 12 (the goal rule), a race area
//          1-11 (1 + (byte >> 3) % 11), a sandbox area ((byte >> 3) % 4) or
//          the battle arena (its start and battle rules)
//   1      frames run beyond the first 16 (16-271)
//   2-5    player 0-3's character: 1 + byte % 8
//   6-9    the item player 0-3 holds from the start: byte % 9 (8 none)
//   10     players 1-3: bit i - 1 set, the CPU; clear, the words. Bit 7: a
//          net game (player 0 and the word players are net players fed
//          through a scripted lock-step exchange)
//   11-12  the match's random seed (little-endian)
//   13     W, the count of input words that follow (4 bytes each,
//          little-endian); frame f uses word f % W (none: 0), player i the
//          word rotated by 5 i bits, bits 0-17 only
//   then   the prop.prp given to player 0's character (the rest)
#ifndef KS_TESTS_GAME_MATCH_FUZZ_MATCH_H
#define KS_TESTS_GAME_MATCH_FUZZ_MATCH_H

#include <cstddef>
#include <cstdint>

namespace fuzzmatch {

constexpr size_t kHeaderBytes = 14;
constexpr int32_t kMinFrames = 16;

enum Stage : uint8_t { RaceStart = 0, RaceGoal = 1, RaceMiddle = 2, Sandbox = 3, Battle = 4 };
constexpr uint8_t kNetGame = 0x80;

}  // namespace fuzzmatch

#endif
