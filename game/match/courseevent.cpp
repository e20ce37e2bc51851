// One event of a course as a match: built, set up and run, its results read
// back, destroyed.
//
// Stand-in until the match's set-up and frame loop join the game: the event
// is logged and ends at once with no places and the HP it started with.
#include "base/ddebuglog.h"
#include "game/match/course.h"

void courseRunEvent(CourseEvent& event) { courseRunEventWatched(event, CCourseWatch()); }

bool courseRunEventWatched(CourseEvent& event, const CCourseWatch&)
{
    kevra::g_debugLog.Write("[courseRunEvent] the match is not built yet\n");
    for (int32_t p = 0; p < 4; ++p) {
        event.score[p] = 0;
        event.rank[p] = -1;
        event.hpAfter[p] = event.hp[p];
        event.itemAfter[p] = event.item[p];
    }
    return true;
}
