// One event of a course as a match: built, set up and run, its results read
// back, destroyed.
#include "game/match/match.h"
#include "game/scenes/course/course.h"
#include "game/scenes/menu/menuresources.h"

void courseRunEvent(CourseEvent& event) { courseRunEventWatched(event, CCourseWatch()); }

bool courseRunEventWatched(CourseEvent& event, const CCourseWatch& watch)
{
    CMatch match;
    match.Reset();
    for (int32_t p = 0; p < 4; ++p) {
        match.SetPlayer(p, event.charaId[p], event.hp[p], event.item[p]);
        match.SetPlayerType(p, event.playerType[p]);
    }
    match.SetStage(event.stageType, 0);
    match.Setup();
    menuReleaseAll();  // the menus' pictures, music and sounds go for the match
    match.RunBegin(event.netMode);
    bool over = false;
    for (int32_t frame = 0; watch.frameCap <= 0 || frame < watch.frameCap; ++frame) {
        if (!match.RunFrame()) {
            over = true;
            break;
        }
        if (watch.frame)
            watch.frame(match, frame, watch.context);
    }
    match.RunEnd();
    if (watch.end)
        watch.end(match, over, watch.context);
    for (int32_t p = 0; p < 4; ++p) {
        event.score[p] = match.score[p];
        event.rank[p] = match.rank[p];
        event.hpAfter[p] = match.HasChara(p) ? match.BodyOf(p).hp : event.hp[p];
        event.itemAfter[p] = match.HeldItemKind(p);
    }
    return over;
}
