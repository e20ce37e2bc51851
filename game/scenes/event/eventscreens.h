// The screens around every event of a course: before it, each player chooses
// which member of their team plays (menuPlayChara, after its guide); after
// it, the places are revealed one line a second (menuRank, after its guide).
// Both run in lockstep in net play and return early when the session ends.
#ifndef KS_GAME_SCENES_EVENT_EVENTSCREENS_H
#define KS_GAME_SCENES_EVENT_EVENTSCREENS_H

#include <cstdint>

#include "game/match/courseinfo.h"

// eventsLeft counts the current event (1 for the last of its program entry).
// On return every course.current[p] points at a member of course.team[p],
// unless the net session ended. Computer players choose at once, one random
// number each, before the first frame.
void menuPlayChara(CourseInfo& course, int32_t stageType, int32_t eventsLeft, int32_t eventIndex);

// places[p]: the place of player p in the event, 0 first, negative
// disqualified. The points shown are display only.
void menuRank(const CourseInfo& course, const int32_t places[4]);

#endif
