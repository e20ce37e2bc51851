// The title's selection rules, apart from its drawing: the pads move the
// selection over entries 0, 1 and 3 (entry 2 is hidden and never selected),
// wrapping at both ends; up and down on the same frame cancel out. The
// selected entry swells between 0.8 and 1.0 over a 40-frame pulse.
#ifndef KS_GAME_SCENES_TITLE_TITLELOGIC_H
#define KS_GAME_SCENES_TITLE_TITLELOGIC_H

#include <cstdint>

constexpr int32_t kTitleHiddenEntry = 2;

// The selection after one frame of the pads; *moved tells whether it moved.
inline int32_t titleMoveSelection(int32_t selected, bool up, bool down, bool* moved)
{
    *moved = false;
    if (up) {
        if (down)
            return selected;
        *moved = true;
        const int32_t next = selected - 1 < 0 ? 3 : selected - 1;
        return next == kTitleHiddenEntry ? 1 : next;
    }
    if (down) {
        *moved = true;
        const int32_t next = selected + 1 > 3 ? 0 : selected + 1;
        return next == kTitleHiddenEntry ? 3 : next;
    }
    return selected;
}

// The selected entry's zoom at a pulse count 0-39.
inline float titlePulseScale(int32_t pulse)
{
    return pulse < 20 ? 0.8f + 0.2f * 0.05f * static_cast<float>(pulse)
                      : 1.0f - 0.2f * 0.05f * static_cast<float>(pulse - 20);
}

#endif
