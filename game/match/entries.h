// Entry numbers shared by the hit, draw and effect code of a match: who a hit
// came from, what a draw-list entry is, who owns an effect.
#ifndef KS_GAME_MATCH_ENTRIES_H
#define KS_GAME_MATCH_ENTRIES_H

#include <cstdint>

constexpr int32_t kEntryPlayerFirst = 0;  // 0-3: players
constexpr int32_t kEntryItemFirst = 4;    // 4-67: item slot + 4
constexpr int32_t kEntryExtraFirst = 68;  // 68 + k: stage object k (draw list) or special slot k (hits, effects)

inline bool entryIsPlayer(int32_t e) { return e >= kEntryPlayerFirst && e < kEntryItemFirst; }
inline bool entryIsItem(int32_t e) { return e >= kEntryItemFirst && e < kEntryExtraFirst; }

#endif
