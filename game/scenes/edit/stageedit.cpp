// The course program editor and the stage-type menu: the screens around
// CStageEdit and stageTypeStep.
#include "game/scenes/edit/stageedit.h"

#include <cstdio>

#include "game/frame/factories.h"
#include "game/frame/hostapi.h"
#include "game/scenes/common/scenecommon.h"
#include "game/scenes/edit/editlogic.h"
#include "game/scenes/menu/menucontrollers.h"
#include "game/scenes/menu/menuresources.h"
#include "game/scenes/menu/menusprite.h"
#include "game/scenes/menu/menuwidgets.h"

namespace {

// Which stage types the editor offers: stage type 1 only.
constexpr bool kOffered[5] = {false, true, false, false, false};

// A rectangle cut from an image: top-left x, y and size w, h, passed as such to SetImagePart.
struct Part {
    int32_t x, y, w, h;
};
// Cells of the count picture. Entry d is the digit for count d + 1, since digit d is shown only
// while Count() equals d + 1.
constexpr Part kDigits[9] = {{0, 38, 45, 25},   {65, 38, 45, 25}, {131, 38, 44, 25},
                             {196, 38, 46, 25}, {264, 38, 44, 25}, {0, 73, 47, 26},
                             {69, 73, 44, 26},  {133, 73, 45, 26}, {198, 73, 45, 26}};
// Cells of the stage-type picture. Entry k is drawn while the choice is k.
constexpr Part kOptions[2] = {{0, 37, 73, 28}, {106, 37, 40, 28}};

// The common start of both screens: controllers, sound effects, BGM 2, the
// net resync, one update and the clock.
void Begin(CMenuControllers& pads, const CourseInfo& course)
{
    menuCreateControllers(pads, course.playerType);
    menuAcquireSe();
    menuPlayBgm2();
    sceneNetResync();
    menuUpdateControllers(pads);
    menuStartClock();
}

// True when direction a or direction b was pressed on any controller. Each screen folds two
// directions into one move this way.
bool AnyDir(const CMenuControllers& pads, int32_t a, int32_t b)
{
    return menuAnyDirPressed(pads, a) || menuAnyDirPressed(pads, b);
}

}  // namespace

// Each frame runs in this order: net check, controller update, edit.Step with two direction pairs
// plus Front (button 0) and Back (button 1), the queued sounds, and then the drawing. Nothing is
// drawn on the frame whose result ends the loop.
bool menuStageEdit(CourseInfo& course)
{
    CMenuGuide guide;
    guide.Create("data/menu/stageedit_bar");
    CMenuSprite heading, pictures[5], label, digits[9];
    heading.Load("data/menu/stageedit_mes", 3, true);
    CImageRef lists[5];
    for (int32_t t = 0; t < 5; ++t) {
        char name[64];
        std::snprintf(name, sizeof name, "data/menu/stageedit_list%d", static_cast<int>(t));
        // A list picture is loaded for every stage type 0-4. The picture sprite indexes this array
        // with CursorType(), so that value must stay within 0-4.
        lists[t] = sysLoadImage(name, 0, 0);
    }
    CImageRef countImage = sysLoadImage("data/menu/stageedit_count", 0, 0);
    label.SetImagePart(countImage, 0, 0, 308, 27, 3, true);
    label.SetCentre(430, 335);
    for (int32_t d = 0; d < 9; ++d) {
        digits[d].SetImagePart(countImage, kDigits[d].x, kDigits[d].y, kDigits[d].w, kDigits[d].h, 3, true);
        // Each digit is aligned by its bottom-right corner at (560, 348). For example, digit 0 (45
        // by 25) gets its top-left at (515, 323).
        digits[d].SetPos(560 - kDigits[d].w, 348 - kDigits[d].h);
    }
    CMenuControllers pads;
    Begin(pads, course);
    CStageEdit edit(course, kOffered);
    CMenuSprite picture;
    int32_t pictureType = -1;
    CStageEdit::Result result = CStageEdit::kGoOn;
    while (result == CStageEdit::kGoOn) {
        if (sceneNetDown()) {
            result = CStageEdit::kCancelled;
            break;
        }
        menuUpdateControllers(pads);
        result = edit.Step(AnyDir(pads, 2, 0), AnyDir(pads, 3, 1), menuAnyButtonPressed(pads, 0),
                           menuAnyButtonPressed(pads, 1));
        // Step queues sound numbers. They are played and cleared on the same frame, so each plays
        // once.
        for (int32_t n : edit.Sounds())
            scenePlaySe(n);
        edit.Sounds().clear();
        if (result != CStageEdit::kGoOn)
            break;
        // Fixed() selects a 36-pixel strip of the heading picture, and values of 5 and above share
        // strip 4. For example, Fixed() = 2 maps rows 72-107.
        const int32_t strip = edit.Fixed() < 5 ? edit.Fixed() : 4;
        g_host.kstsSetSpriteMap(heading.Sprite(), 0, 36 * strip, 313, 36);
        g_host.kstsSetSpriteSize(heading.Sprite(), 313, 36);
        heading.SetCentre(430, 150);
        // pictureType starts at -1, so the first frame always sets the picture. After that, the
        // image is rebuilt only when the cursor moves to another type.
        if (pictureType != edit.CursorType()) {
            pictureType = edit.CursorType();
            picture.SetImage(lists[pictureType], 3, true);
            picture.SetPos(260, 174);
        }
        // At most one digit shows: only in mode 1, and only for a Count() within 1-9.
        for (int32_t d = 0; d < 9; ++d)
            digits[d].Show(edit.Mode() == 1 && edit.Count() == d + 1);
        label.Show(edit.Mode() == 1);
        sceneFrameTail(guide.bars);
    }
    menuReleaseControllers(pads);
    // Only kDone counts as success. A net break is reported as kCancelled.
    return result == CStageEdit::kDone;
}

// Up is directions 0 or 3 and down is 1 or 2, which differs from the editor's pairing. Front is
// checked before Back, so pressing both in one frame confirms.
bool menuStageType(const CourseInfo& course, int32_t* choice)
{
    CMenuGuide guide;
    guide.Create("data/menu/stagetype_bar");
    CImageRef chars = sysLoadImage("data/menu/stagetype_char", 0, 0);
    CMenuSprite heading, options[2];
    heading.SetImagePart(chars, 0, 0, 321, 29, 3, true);
    heading.SetCentre(430, 220);
    for (int32_t k = 0; k < 2; ++k) {
        options[k].SetImagePart(chars, kOptions[k].x, kOptions[k].y, kOptions[k].w, kOptions[k].h, 3, true);
        options[k].SetCentre(430, 260);
    }
    CMenuControllers pads;
    Begin(pads, course);
    *choice = 0;
    bool confirmed = false;
    for (;;) {
        if (sceneNetDown())
            break;
        menuUpdateControllers(pads);
        const bool up = AnyDir(pads, 0, 3), down = AnyDir(pads, 1, 2);
        *choice = stageTypeStep(*choice, up, down);
        // The move sound plays on any up or down press, whether or not stageTypeStep changed the
        // choice.
        if (up || down)
            scenePlaySe(0);
        if (menuAnyButtonPressed(pads, 0)) {
            scenePlaySe(1);
            confirmed = true;
            break;
        }
        if (menuAnyButtonPressed(pads, 1)) {
            scenePlaySe(2);
            break;
        }
        // Both options share the centre (430, 260), and only the chosen one is shown.
        for (int32_t k = 0; k < 2; ++k)
            options[k].Show(k == *choice);
        sceneFrameTail(guide.bars);
    }
    menuReleaseControllers(pads);
    // When the net breaks off, choice keeps its last value but false comes back.
    return confirmed;
}
