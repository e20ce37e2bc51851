// The ranking screen (menuRank): the event's places one line a second, then
// the disqualified players; Front ends it.
#include <string>

#include "game/frame/gametimes.h"
#include "game/frame/hostapi.h"
#include "game/match/bgm.h"
#include "game/scenes/common/scenecommon.h"
#include "game/scenes/event/eventscreens.h"
#include "game/scenes/event/ranklogic.h"
#include "game/scenes/guide/guides.h"
#include "game/scenes/menu/menucontrollers.h"
#include "game/scenes/menu/menuresources.h"
#include "game/scenes/menu/menusprite.h"
#include "game/scenes/menu/menuwidgets.h"

void menuRank(const CourseInfo& course, const int32_t places[4])
{
    CMenuGuide guide;
    guide.Create("data/menu/rank_bar");
    menuAcquireSe();
    // BGM 2 is restarted only when another track is playing, so a running BGM 2 carries on.
    if (bgmGetCurrent() != 2)
        bgmPlay(2, true);
    CMenuControllers pads;
    menuCreateControllers(pads, course.playerType);
    // The guide shares this screen's bars and controllers. If the net ends during it, the
    // controllers are released here before returning.
    menuRankGuide(guide.bars, pads);
    if (sceneNetDown()) {
        menuReleaseControllers(pads);
        return;
    }
    CMenuSprite mes, text;
    mes.Load("data/menu/rank_mes", 3, true);
    mes.SetCentre(420, 140);
    text.CreateFilled(256, 256, 0, 0, 0, 0, 3, true);
    text.SetCentre(420, 305);
    CCharRef font = menuCreateFont(-26, 6, 0, 1, 36);
    sceneNetResync();
    menuUpdateControllers(pads);
    menuStartClock();
    gameTimesMark("scene-rank");
    // f counts frames from 0, so lines appear at f = 59, 119, 179 and so on.
    CRankReveal reveal(places);
    int32_t y = 0;
    for (int32_t f = 0;; ++f) {
        if (sceneNetDown())
            break;
        menuUpdateControllers(pads);
        if (reveal.Done()) {
            // Front is read only after every line has been revealed.
            if (menuAnyButtonPressed(pads, 0)) {
                scenePlaySe(1);
                break;
            }
        } else {
            std::string line;
            if (reveal.Step(f, &line)) {
                // Each line is drawn 42 pixels below the previous one in the text image.
                menuDrawText(text.Image(), y, font, line.c_str(), 0);
                y += 42;
                scenePlaySe(0);
            }
        }
        sceneFrameTail(guide.bars);
    }
    menuReleaseControllers(pads);
}
