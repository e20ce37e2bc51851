// The course screens' net steps, frame tail and guide frame.
#include "game/scenes/common/scenecommon.h"

#include "game/frame/hostapi.h"
#include "game/match/bgm.h"
#include "game/match/courseinfo.h"
#include "game/match/inputword.h"
#include "game/match/netseam.h"
#include "game/match/segroup.h"
#include "game/scenes/menu/menuresources.h"

// Always false outside a net course.
bool sceneNetDown() { return courseNetMode && netSeamSessionDown(); }

void sceneNetResync()
{
    if (!courseNetMode)
        return;
    // The barrier runs twice around one input exchange, so every machine has the same input word
    // before the screen's first frame.
    netSeamSyncStart();
    netSeamUpdateInput();
    netSeamSyncStart();
}

bool sceneNetAbsent(int32_t player)
{
    // Only the absent bit of the current input word is tested.
    return courseNetMode && (netSeamCurrentWord(player) & kInputAbsent) != 0;
}

void scenePlaySe(int32_t n)
{
    // Does nothing while the sound group is not loaded.
    if (CSeGroup* se = menuSe())
        se->Play(n);
}

void sceneFrameTail(CMenuBars& bars)
{
    // The shared background moves only when one is loaded. The bars always do.
    if (CMenuBack* back = menuBack())
        back->Update();
    bars.Update();
    menuFrame();
}

CGuideScreen::CGuideScreen(const CourseInfo& course, const char* barName, int32_t bgm)
{
    guide.Create(barName);
    menuCreateControllers(pads, course.playerType);
    menuAcquireSe();
    if (bgmGetCurrent() != bgm)
        bgmPlay(bgm, true);
}

bool CGuideScreen::FrontPressed()
{
    if (!menuAnyButtonPressed(pads, 0))
        return false;
    scenePlaySe(1);
    return true;
}

CGuideScreen::~CGuideScreen() { menuReleaseControllers(pads); }

void CGuideScreen::Begin()
{
    // Resync comes before the first controller update, so the first input is read after the net
    // barrier.
    sceneNetResync();
    menuUpdateControllers(pads);
    menuStartClock();
}
