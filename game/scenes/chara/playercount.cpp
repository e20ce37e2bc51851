// The player-count screen and the team size.
#include "game/frame/config.h"
#include "game/frame/factories.h"
#include "game/frame/gametimes.h"
#include "game/frame/hostapi.h"
#include "game/scenes/chara/charalogic.h"
#include "game/scenes/chara/charaselect.h"
#include "game/scenes/common/scenecommon.h"
#include "game/scenes/menu/menucontrollers.h"
#include "game/scenes/menu/menuresources.h"
#include "game/scenes/menu/menusprite.h"

namespace {

// A rectangle within the player_char image.
struct Part {
    int32_t x, y, w, h;
};
constexpr Part kHeading = {0, 0, 282, 28};
// The four choices share one centre (430, 260). The loop shows only the chosen one, so they take
// turns in one place.
constexpr Part kChoices[4] = {{2, 39, 54, 23}, {66, 39, 51, 23}, {128, 39, 51, 23}, {188, 39, 52, 23}};

}  // namespace

bool menuPlayer(int32_t playerType[4])
{
    CMenuGuide guide;
    guide.Create("data/menu/player_bar");
    CImageRef chars = sysLoadImage("data/menu/player_char", 0, 0);
    CMenuSprite heading, choices[4];
    heading.SetImagePart(chars, kHeading.x, kHeading.y, kHeading.w, kHeading.h, 3, false);
    heading.SetCentre(430, 220);
    for (int32_t k = 0; k < 4; ++k) {
        choices[k].SetImagePart(chars, kChoices[k].x, kChoices[k].y, kChoices[k].w, kChoices[k].h, 3, true);
        choices[k].SetCentre(430, 260);
    }
    CMenuControllers pads;
    menuCreatePlayerControllers(pads);
    menuAcquireSe();
    menuPlayBgm2();
    const int32_t inputs = g_host.ksGetInputCount();
    // The limit for the choice is worked out once when the screen opens, from the configured pad
    // device and the host's input count.
    const int32_t most = playerCountMax(g_config.padDevice, inputs);
    sceneNetResync();
    menuUpdateControllers(pads);
    menuStartClock();
    int32_t choice = 0;
    gameTimesMark("scene-player");
    bool result = false;
    for (;;) {
        menuUpdateControllers(pads);
        // Directions 0 and 3 count as up and 1 and 2 as down, from any controller.
        const bool up = menuAnyDirPressed(pads, 0) || menuAnyDirPressed(pads, 3);
        const bool down = menuAnyDirPressed(pads, 1) || menuAnyDirPressed(pads, 2);
        choice = playerCountStep(choice, up, down, most);
        // The move sound plays on any direction press, even when playerCountStep leaves the choice
        // where it was.
        if (up || down)
            scenePlaySe(0);
        // Front is tested before Back, so Front wins when both are pressed in the same frame.
        // playerType is written only on this path.
        if (menuAnyButtonPressed(pads, 0)) {
            scenePlaySe(1);
            playerCountAssign(choice, g_config.padDevice, inputs, playerType);
            result = true;
            break;
        }
        // Back leaves with false and playerType untouched.
        if (menuAnyButtonPressed(pads, 1)) {
            scenePlaySe(2);
            break;
        }
        for (int32_t k = 0; k < 4; ++k)
            choices[k].Show(k == choice);
        sceneFrameTail(guide.bars);
    }
    menuReleaseControllers(pads);
    return result;
}

bool menuTeamSize(CourseInfo& course)
{
    // Fixed at 1. Always true, so the course flow never returns to the player screen from here.
    course.teamSize = 1;
    return true;
}
