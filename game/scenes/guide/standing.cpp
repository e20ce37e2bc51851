// The standing (menuElapse): the players' course points, one row a second.
#include <cstdio>

#include "game/frame/gametimes.h"
#include "game/scenes/common/scenecommon.h"
#include "game/scenes/guide/guidelogic.h"
#include "game/scenes/guide/guides.h"
#include "game/scenes/menu/menuresources.h"
#include "game/scenes/menu/menusprite.h"

// Mode 0 passes 2 to the guide screen and modes 1 and 2 pass 7; the heading picture follows the
// mode, so mode 1 loads data/menu/elapse_mes1.
void menuElapse(const CourseInfo& course, int32_t mode)
{
    CGuideScreen screen(course, "data/menu/elapse_bar", mode == 0 ? 2 : 7);
    char name[64];
    std::snprintf(name, sizeof name, "data/menu/elapse_mes%d", static_cast<int>(mode));
    CMenuSprite mes, text;
    mes.Load(name, 3, true);
    mes.SetCentre(420, 140);
    // A transparent 512 x 256 canvas at level 3 that the rows are written into, 42 pixels apart.
    text.CreateFilled(512, 256, 0, 0, 0, 0, 3, true);
    text.SetCentre(548, 305);
    CCharRef font = menuCreateFont(-26, 6, 0, 1, 36);
    int32_t order[4];
    elapseOrder(course, order);
    int32_t n = 0, rows = 0;
    gameTimesMark("scene-elapse");
    screen.Run([&] {
        if (rows < 4) {
            // n counts only the frames before the fourth row; old values 59, 119, 179 and 239 add
            // rows 1 to 4, on the 60th, 120th, 180th and 240th frames.
            if (n++ % 60 == 59) {
                const int32_t p = order[rows];
                menuDrawText(text.Image(), 42 * rows, font, elapseRowText(rows, p, course.points[p]).c_str(), 0);
                scenePlaySe(0);
                ++rows;
            }
            return false;
        }
        // Front is looked at only after all four rows are drawn, so an early press is ignored.
        return screen.FrontPressed();
    });
}
