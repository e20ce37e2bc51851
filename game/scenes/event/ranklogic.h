// The rules of the event screens, apart from their drawing: the ranking's
// reveal (one line a second: the places with their points, then the
// disqualified players) and the pre-event member choice.
#ifndef KS_GAME_SCENES_EVENT_RANKLOGIC_H
#define KS_GAME_SCENES_EVENT_RANKLOGIC_H

#include <cstdint>
#include <string>

#include "game/match/controller.h"

// The ranking's reveal over the four places of an event (0 first, negative
// disqualified; places are given densely from 0).
class CRankReveal {
public:
    explicit CRankReveal(const int32_t places[4]);
    // One frame (f counts from 0): on frames with f mod 60 = 59 the next line
    // (Shift-JIS) goes to line and true comes back.
    //   places:  "%2d位 %dPlayer %3d点" (place + 1, player + 1, 150/100/50/10)
    //   then:    "失格 %dPlayer %3d点" (player + 1, -50) per disqualified player
    bool Step(int32_t f, std::string* line);
    // Every line shown: Front may end the screen.
    bool Done() const { return k_ >= 8; }

private:
    int32_t places_[4];
    int32_t k_ = 0;
};

// The pre-event choice of one player's member: the highlighted index moves
// with the directions (left/down back, right/up on, wrapping in the team),
// Front confirms, Back takes the confirmation back.
struct CMemberChoice {
    enum Event { kNone = 0, kMoved = 1, kConfirmed = 2, kCancelled = 4 };
    int32_t index = 0;
    bool confirmed = false;
    // One frame; returns the Event bits (kMoved with sound 0, kConfirmed
    // sound 1, kCancelled sound 2).
    int32_t Step(const CController& c, int32_t teamSize);
};

#endif
