// The plain guide screens and the ranking's guide.
#include "game/scenes/guide/guides.h"

#include <cstdio>

#include "game/frame/gametimes.h"
#include "game/frame/hostapi.h"
#include "game/scenes/common/scenecommon.h"
#include "game/scenes/guide/guidelogic.h"
#include "game/scenes/menu/menusprite.h"

namespace {

// "data/menu/proglist_<stage type>_<count>".
void ProgPicture(CMenuSprite& s, int32_t stageType, int32_t count)
{
    // For example, stage type 1 and count 3 give "data/menu/proglist_1_3".
    char name[64];
    std::snprintf(name, sizeof name, "data/menu/proglist_%d_%d", static_cast<int>(stageType),
                  static_cast<int>(count));
    s.Load(name, 3, true);
}

// A guide with one message picture centred at (420, 240) and BGM 7.
void CentredGuide(const CourseInfo& course, const char* picture)
{
    CGuideScreen screen(course, "data/menu/elapse_bar", 7);
    CMenuSprite mes;
    mes.Load(picture, 3, true);
    mes.SetCentre(420, 240);
    screen.Run();
}

// The event start and play-character guides: a message and the event's
// program picture; the timing mark as the screen starts.
void EventGuide(const CourseInfo& course, const char* bar, const char* message, int32_t stageType,
                int32_t eventIndex, const char* mark)
{
    // The event guides play BGM 2, unlike the centred guides.
    CGuideScreen screen(course, bar, 2);
    CMenuSprite mes, prog;
    mes.Load(message, 3, true);
    mes.SetPos(280, 215);
    // The picture number is eventIndex + 1, so event index 0 shows picture 1.
    ProgPicture(prog, stageType, eventIndex + 1);
    prog.SetPos(282, 213);
    gameTimesMark(mark);
    screen.Run();
}

}  // namespace

void menuProgList(const CourseInfo& course)
{
    CGuideScreen screen(course, "data/menu/proglist_bar", 2);
    CMenuSprite mes;
    mes.Load("data/menu/proglist_mes", 3, true);
    mes.SetPos(270, 130);
    // There is one sprite per program slot, but only the first n are loaded; the rest stay empty.
    CMenuSprite entries[kCourseProgramSize];
    const int32_t n = progListCount(course);
    for (int32_t i = 0; i < n; ++i) {
        ProgPicture(entries[i], course.program[i].stageType, course.program[i].eventCount);
        // Entries are 30 pixels apart from y 205. For example, the third entry is at y 265.
        entries[i].SetPos(300, 205 + 30 * i);
    }
    gameTimesMark("scene-proglist");
    screen.Run();
}

void menuShowStart(const CourseInfo& course, int32_t stageType, int32_t eventIndex)
{
    EventGuide(course, "data/menu/showstart_bar", "data/menu/showstart_mes", stageType, eventIndex,
               "scene-showstart");
}

void menuGuidePlayChara(const CourseInfo& course, int32_t stageType, int32_t eventIndex)
{
    EventGuide(course, "data/menu/playchara_bar", "data/menu/guideplaychara_mes", stageType, eventIndex,
               "scene-guideplaychara");
}

void menuGuideCourse(const CourseInfo& course) { CentredGuide(course, "data/menu/guidecourse_mes"); }
void menuGuideTotal(const CourseInfo& course) { CentredGuide(course, "data/menu/guidetotal_mes"); }
void menuGuideFinal(const CourseInfo& course) { CentredGuide(course, "data/menu/guidefinal_mes"); }

void menuGuideWinner(const CourseInfo& course)
{
    char name[64];
    // The winner number 0-3 selects the picture guidewinner_mes0 to guidewinner_mes3.
    std::snprintf(name, sizeof name, "data/menu/guidewinner_mes%d", static_cast<int>(guideWinner(course)));
    CentredGuide(course, name);
}

// The bars and controllers belong to the caller, which releases the controllers. The loop ends on
// any Front press, with sound 1, or when the net session ends.
void menuRankGuide(CMenuBars& bars, CMenuControllers& pads)
{
    CMenuSprite picture;
    picture.Load("data/menu/rank_guide", 3, true);
    picture.SetPos(325, 190);
    sceneNetResync();
    for (;;) {
        if (sceneNetDown())
            return;
        menuUpdateControllers(pads);
        if (menuAnyButtonPressed(pads, 0)) {
            scenePlaySe(1);
            return;
        }
        sceneFrameTail(bars);
    }
}
