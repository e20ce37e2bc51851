// The rules of the event screens.
#include "game/scenes/event/ranklogic.h"

#include <cstdio>

CRankReveal::CRankReveal(const int32_t places[4])
{
    for (int32_t p = 0; p < 4; ++p)
        places_[p] = places[p];
}

// k_ 0-3 walk the places, and k_ 4-7 check players 0-3 for disqualification.
bool CRankReveal::Step(int32_t f, std::string* line)
{
    if (f % 60 != 59 || k_ >= 8)
        return false;
    char text[64];
    if (k_ < 4) {
        static constexpr int32_t kPoints[4] = {150, 100, 50, 10};
        // For example, with places {1, 0, -1, 2}, the fourth line finds nobody at place 3. k_
        // jumps to 4, skips players 1 and 2, and in the same call prints the disqualification of
        // player 3 at k_ 6.
        for (int32_t j = 0; j < 4; ++j)
            if (places_[j] == k_) {
                std::snprintf(text, sizeof text, "%2d位 %dPlayer %3d点", static_cast<int>(k_ + 1),
                              static_cast<int>(j + 1), static_cast<int>(kPoints[k_]));
                ++k_;
                *line = text;
                return true;
            }
        k_ = 4;  // no player in this place: the disqualifications follow now
    }
    while (k_ < 8 && places_[k_ - 4] >= 0)
        ++k_;
    if (k_ >= 8)
        return false;
    std::snprintf(text, sizeof text, "失格 %dPlayer %3d点", static_cast<int>(k_ - 3), -50);
    ++k_;
    *line = text;
    return true;
}

int32_t CMemberChoice::Step(const CController& c, int32_t teamSize)
{
    // While confirmed, only Back has an effect.
    if (confirmed) {
        if (!c.IsButtonPressed(1))
            return kNone;
        confirmed = false;
        return kCancelled;
    }
    int32_t events = kNone;
    const int32_t before = index;
    // Back and on pressed in one frame cancel out and give no kMoved.
    if (c.IsDirPressed(2) || c.IsDirPressed(1))
        index = index - 1 < 0 ? teamSize - 1 : index - 1;
    if (c.IsDirPressed(3) || c.IsDirPressed(0))
        index = index + 1 >= teamSize ? 0 : index + 1;
    if (index != before)
        events |= kMoved;
    // Front on the same frame as a move confirms the new index.
    if (c.IsButtonPressed(0)) {
        confirmed = true;
        events |= kConfirmed;
    }
    return events;
}
