// The pre-event screen (menuPlayChara): each player chooses the member of
// their team who plays the event.
#include <cstdio>

#include "game/frame/assetnames.h"
#include "game/frame/factories.h"
#include "game/frame/gamerand.h"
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

namespace {

// The status picture of character id i when its file exists.
CImageRef LoadStatus(int32_t id)
{
    // name is resolved to a file path in file. The image is loaded only when that file exists;
    // otherwise an empty reference comes back and the status sprite stays unset.
    char name[64], file[300];
    std::snprintf(name, sizeof name, "data/menu/playchara_stat%d", static_cast<int>(id));
    sysFindImageFile(name, file, sizeof file);
    return g_host.ksIsFileExist(file) ? sysLoadImage(name, 0, 0) : CImageRef();
}

TeamMember* Member(CourseInfo& course, int32_t p, int32_t index)
{
    std::vector<TeamMember>& team = course.team[p];
    // Null for an index outside the team, including negative indices and an empty team.
    return index >= 0 && index < static_cast<int32_t>(team.size()) ? &team[index] : nullptr;
}

}  // namespace

void menuPlayChara(CourseInfo& course, int32_t stageType, int32_t eventsLeft, int32_t eventIndex)
{
    // The guide runs first. If the net session ended during it, return before any controller is
    // made, leaving course.current untouched.
    menuGuidePlayChara(course, stageType, eventIndex);
    if (sceneNetDown())
        return;
    CMenuControllers pads;
    for (int32_t p = 0; p < 4; ++p) {
        // A null current[p] means player p has not chosen yet, and the main loop runs until none
        // is null.
        course.current[p] = nullptr;
        menuCreateController(course.playerType[p], p, pads[p]);
        if (pads[p])
            pads[p]->Update();
    }

    CMenuBars bars;
    bars.Load("data/menu/playchara_bar", 1, 20, 0.6f);
    CMenuSprite title, stage, count, labels[4], marks[4], hp[4], status[4];
    CMenuFrame frames[4];
    title.Load("data/menu/playchara_title", 2, true);
    title.SetCentre(320, 20);
    // A stageType outside 0-4 falls back to row 0, and each row is a 17-pixel strip.
    const int32_t row = stageType >= 0 && stageType <= 4 ? stageType : 0;
    stage.Load("data/menu/playchara_stage", 2, true);
    g_host.kstsSetSpriteMap(stage.Sprite(), 0, row * 17, 90, 17);
    g_host.kstsSetSpriteSize(stage.Sprite(), 90, 17);
    stage.SetPos(635 - 90, 5);
    // Cells of the count picture run in columns of five. For example, eventsLeft 8 gives n 7,
    // which is cell x 65, y 36.
    const int32_t n = eventsLeft >= 1 && eventsLeft <= 9 ? eventsLeft - 1 : 0;
    count.Load("data/menu/playchara_count", 2, true);
    g_host.kstsSetSpriteMap(count.Sprite(), (n / 5) * 65, (n % 5) * 18, 49, 18);
    g_host.kstsSetSpriteSize(count.Sprite(), 49, 18);
    count.SetPos(635 - 49, 20);
    CImageRef labelImage = sysLoadImage("data/menu/menu_player", 0, 0);
    CImageRef markImage = sysLoadImage("data/menu/playerchara_ok", 0, 0);
    CImageRef statusImages[9];
    for (int32_t id = 0; id <= 8; ++id)
        statusImages[id] = LoadStatus(id);
    CCharRef font = menuCreateFont(-18, 6, 0, 1, 36);
    for (int32_t p = 0; p < 4; ++p) {
        frames[p].Create(608, 110, 2);
        // Each player's row sits 110 pixels below the previous one, so player 2's frame is at y
        // 260.
        g_host.kstsSetSpritePos(frames[p].Anchor(), 20, 40 + 110 * p);
        labels[p].SetImagePart(labelImage, 0, 41 * p, 135, 41, 3, true);
        labels[p].SetPos(0, 40 + 110 * p);
        marks[p].SetImage(markImage, 5, true);
        KsSize size = {};
        g_host.kstsGetSpriteSize(&size, marks[p].Sprite());
        marks[p].SetPos(620 - size.width, 65 + 110 * p);
        hp[p].CreateFilled(128, 64, 1, 1, 1, 0, 5, true);
        hp[p].SetPos(45, 95 + 110 * p);
    }
    menuAcquireBack();
    menuAcquireSe();
    bgmPlay(3, true);

    CMemberChoice choice[4];
    for (int32_t p = 0; p < 4; ++p)
        if (!pads[p]) {
            // The product is taken in 64 bits before dividing by 32768. For example, 20000 with
            // teamSize 3 gives index 1.
            choice[p].index = static_cast<int32_t>(static_cast<int64_t>(gameRand()) * course.teamSize / 32768);
            choice[p].confirmed = true;
            course.current[p] = Member(course, p, choice[p].index);
        }
    // Redraws player p's HP image for the highlighted member. Nothing is drawn when the index is
    // outside the team.
    auto drawHp = [&](int32_t p) {
        if (const TeamMember* m = Member(course, p, choice[p].index))
            menuDrawHp(m->hp, m->hpMax, hp[p].Image(), font);
    };
    for (int32_t p = 0; p < 4; ++p)
        drawHp(p);
    sceneNetResync();
    menuStartClock();
    gameTimesMark("scene-playchara");

    for (bool running = true; running;) {
        if (sceneNetDown())
            return;
        for (int32_t p = 0; p < 4; ++p) {
            if (!pads[p])
                continue;
            // A net player who has left is handled like a computer: its controller is released and
            // its highlighted member counts as chosen.
            if (courseNetMode && (sceneNetDown() || sceneNetAbsent(p))) {
                pads[p]->Release();
                pads[p] = CControllerRef();
                choice[p].confirmed = true;
                course.current[p] = Member(course, p, choice[p].index);
                continue;
            }
            pads[p]->Update();
            const int32_t events = choice[p].Step(*pads[p], course.teamSize);
            // A cancel clears current[p], which keeps the loop running until that player confirms
            // again.
            if (events & CMemberChoice::kCancelled) {
                scenePlaySe(2);
                course.current[p] = nullptr;
                continue;
            }
            if (events & CMemberChoice::kMoved) {
                drawHp(p);
                scenePlaySe(0);
            }
            if (events & CMemberChoice::kConfirmed) {
                scenePlaySe(1);
                course.current[p] = Member(course, p, choice[p].index);
            }
        }
        // The status sprite is rebuilt every frame from the highlighted member. Without a member,
        // or for an id outside 0-8, picture 0 is used, and a missing picture leaves the sprite
        // released.
        for (int32_t p = 0; p < 4; ++p) {
            status[p].Release();
            const TeamMember* m = Member(course, p, choice[p].index);
            const int32_t id = m && m->charaId >= 0 && m->charaId <= 8 ? m->charaId : 0;
            if (statusImages[id]) {
                status[p].SetImage(statusImages[id], 4, true);
                status[p].SetPos(28, 48 + 110 * p);
            }
            marks[p].Show(course.current[p] != nullptr);
        }
        running = false;
        for (int32_t p = 0; p < 4; ++p)
            running = running || course.current[p] == nullptr;
        if (CMenuBack* back = menuBack())
            back->Update();
        bars.Update();
        // The resync happens only on the last frame, after all four players have chosen.
        if (!running)
            sceneNetResync();
        menuFrame();
    }
    menuReleaseControllers(pads);
}
