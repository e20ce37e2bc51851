// Sound-effect groups: a numbered set of effects, each a small pool of voices
// of one sound, so that an effect can overlap itself a few times; when all
// its voices are busy it restarts the one that started first.
//
// Groups: 0 "game" (30 effects, the match's), 1 "menu" (6 effects). Voices
// per effect come from "data/se/prop.txt": key "count" of the section
// "@<group>" is the group's default (3 when absent), key "count" of
// "@<group><n>" that of effect n; counts are held to 0..16 (a count outside
// is logged). The sound of effect n is "data/se/<group><n>" (resolved as a
// sound); a missing file makes a silent effect.
#ifndef KS_GAME_MATCH_SEGROUP_H
#define KS_GAME_MATCH_SEGROUP_H

#include <cstdint>

#include "base/drefptr.h"
#include "game/frame/holders.h"

constexpr int32_t kSeMaxVoices = 16;
constexpr int32_t kSeDefaultVoices = 3;

struct SeVoice {
    CSoundRef sound;
    uint32_t sequence = 0;  // 0 idle, else its play order number
};

struct SeEntry {
    int32_t voiceCount = 0;  // 0: silent
    kevra::DRefPtr<SeVoice> voices;
};

class CSeGroup {
public:
    // Fills the group of the id (0 game, 1 menu; any other id gives an empty
    // group) from the data files. A missing "data/se/prop.txt" is fatal.
    void Load(int32_t groupId);
    // Plays effect n once, from the start; nothing for a silent effect or a
    // number outside the group.
    void Play(int32_t n);
    // Once per frame: frees the voices whose sound has finished.
    void Update();
    // Stops every voice still playing.
    void StopAll();
    // Releases every effect and its sounds.
    void Release();

    int32_t effectCount = 0;
    kevra::DRefPtr<SeEntry> effects;
    uint32_t sequence = 0;  // the next play order number (0 is skipped)
};

#endif
