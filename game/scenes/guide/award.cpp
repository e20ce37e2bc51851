// The award ceremony (menuAward): the awards are given once, then revealed
// one part a second between two Front presses.
#include "game/frame/factories.h"
#include "game/frame/gametimes.h"
#include "game/frame/hostapi.h"
#include "game/scenes/common/scenecommon.h"
#include "game/scenes/guide/guidelogic.h"
#include "game/scenes/guide/guides.h"
#include "game/scenes/menu/menusprite.h"

namespace {

// Where each shown phase puts its part (top-left).
struct PhasePlace {
    int32_t x, y;
};
// Indexed by the phase number 1-9 that Shown() returns.
constexpr PhasePlace kPlaces[10] = {{0, 0},     {280, 175}, {300, 200}, {500, 200}, {280, 230},
                                    {300, 255}, {500, 255}, {280, 285}, {300, 310}, {500, 310}};

}  // namespace

void menuAward(CourseInfo& course)
{
    CGuideScreen screen(course, "data/menu/elapse_bar", 7);
    CMenuSprite heading;
    heading.Load("data/menu/award_mes", 3, true);
    g_host.kstsSetSpriteMap(heading.Sprite(), 0, 0, 280, 24);
    g_host.kstsSetSpriteSize(heading.Sprite(), 280, 24);
    heading.SetPos(260, 133);
    CImageRef names = sysLoadImage("data/menu/award_name", 0, 0);
    CImageRef players = sysLoadImage("data/menu/award_player", 0, 0);

    // The awards are picked and applied once, before the screen runs, so the points change however
    // the screen ends.
    const Awards awards = awardPick(course);
    awardApply(course, awards);
    // Phases 1-3 belong to award a, 4-6 to b and 7-9 to c, through (phase - 1) / 3.
    const AwardWinner* winners[3] = {&awards.a, &awards.b, &awards.c};

    CMenuSprite parts[10];
    CAwardReveal reveal(awards);
    gameTimesMark("scene-award");
    // The lambda returns true only on kEnded.
    screen.Run([&] {
        switch (reveal.Step(menuAnyButtonPressed(screen.pads, 0))) {
        case CAwardReveal::kStarted: scenePlaySe(1); return false;
        case CAwardReveal::kEnded: scenePlaySe(1); return true;
        case CAwardReveal::kNone: return false;
        case CAwardReveal::kShown: break;
        }
        scenePlaySe(0);
        const int32_t phase = reveal.Shown();
        const AwardWinner& who = *winners[(phase - 1) / 3];
        CMenuSprite& part = parts[phase];
        switch ((phase - 1) % 3) {
        case 0:
            // Award lines are 30-pixel strips of the heading picture below its title strip. For
            // example, phase 1 takes y 30, phase 4 y 60 and phase 7 y 90.
            part.SetImagePart(heading.Image(), 0, 30 * ((phase + 2) / 3), 317, 24, 3, true);
            break;
        case 1: {
            // An award given to nobody still shows a name phase, using character id 0.
            const int32_t id = who.Given() ? course.team[who.player][who.member].charaId : 0;
            const CellRect c = awardNameCell(id);
            part.SetImagePart(names, c.x, c.y, c.w, c.h, 3, true);
            break;
        }
        default: {
            const CellRect c = awardPlayerCell(who.player);
            part.SetImagePart(players, c.x, c.y, c.w, c.h, 3, true);
            break;
        }
        }
        part.SetPos(kPlaces[phase].x, kPlaces[phase].y);
        // Phase 10 is reached after phase 9, or after phase 8 when award c went to nobody.
        if (reveal.Phase() == 10)
            gameTimesMark("award-shown");
        return false;
    });
}
