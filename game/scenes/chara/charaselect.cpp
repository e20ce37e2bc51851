// The character select (menuChara): the screen around CCharaSelect.
#include <cmath>
#include <cstdio>

#include "game/frame/factories.h"
#include "game/frame/gametimes.h"
#include "game/frame/hostapi.h"
#include "game/match/bgm.h"
#include "game/scenes/chara/charalogic.h"
#include "game/scenes/chara/charaselect.h"
#include "game/scenes/common/scenecommon.h"
#include "game/scenes/menu/menucontrollers.h"
#include "game/scenes/menu/menuresources.h"
#include "game/scenes/menu/menusprite.h"

namespace {

// Which characters the select offers, by id: all eight.
constexpr bool kOffered[9] = {false, true, true, true, true, true, true, true, true};

// Label centres by player slot: slots 0 and 2 on the left (x 67), slots 1 and 3 on the right (x
// 572), slots 0 and 1 at the top (y 30), slots 2 and 3 lower down (y 270). The team pictures in
// ShowTeam use the same left/right and top/bottom split.
constexpr int32_t kLabelX[4] = {67, 572, 67, 572};
constexpr int32_t kLabelY[4] = {30, 30, 270, 270};

// "data/menu/<stem><n>".
CImageRef LoadNumbered(const char* stem, int32_t n)
{
    // snprintf cuts a longer name at 63 characters. For example, stem "chara_list" with n 3 loads
    // "data/menu/chara_list3".
    char name[64];
    std::snprintf(name, sizeof name, "data/menu/%s%d", stem, static_cast<int>(n));
    return sysLoadImage(name, 0, 0);
}

// The standing pictures of a player's team: one sprite per shown member,
// rebuilt only when the ids shown change.
struct TeamPictures {
    // The ids in the order the caller passed them, kept so the next call can tell whether anything
    // changed.
    int32_t shown[kCourseMaxTeam] = {};  // ids, last member first
    int32_t count = 0;
    CMenuSprite sprites[kCourseMaxTeam];
};

void ShowTeam(TeamPictures& pics, int32_t p, const int32_t ids[], int32_t n, CImageRef tachi[9])
{
    // Unchanged means the same count and the same id at every position. The return then keeps the
    // sprites as they are instead of rebuilding them every frame.
    bool same = n == pics.count;
    for (int32_t i = 0; same && i < n; ++i)
        same = pics.shown[i] == ids[i];
    if (same)
        return;
    // Every sprite is released, including those past the new count, so a shorter team leaves no
    // stale picture behind.
    for (CMenuSprite& s : pics.sprites)
        s.Release();
    pics.count = n;
    for (int32_t i = 0; i < n; ++i) {
        pics.shown[i] = ids[i];
        CMenuSprite& s = pics.sprites[i];
        s.SetImage(tachi[ids[i]], 6 - i, true);
        KsSize size = {};
        g_host.kstsGetSpriteSize(&size, s.Sprite());
        // Each later picture is 0.8 times the size of the one before. A 200-pixel-wide image is
        // drawn 200, 160 and then 128 wide.
        const float scale = std::pow(0.8f, static_cast<float>(i));
        const int32_t w = static_cast<int32_t>(std::nearbyint(size.width * scale));
        const int32_t h = static_cast<int32_t>(std::nearbyint(size.height * scale));
        g_host.kstsSetSpriteSize(s.Sprite(), w, h);
        // Right-hand slots (1 and 3) are turned 180 degrees about the vertical axis through the
        // sprite's centre, which mirrors them.
        if (p == 1 || p == 3) {
            g_host.kstsSetSpritePivot(s.Sprite(), 0.5f, 0.5f);
            g_host.kstsRotateSpriteY(s.Sprite(), 180.0f);
        }
        // Left slots step leftwards from x 120 and right slots step rightwards from x 520, 30
        // pixels per picture. With i 1, player 0 gets cx 90 and player 1 gets cx 550.
        const int32_t cx = (p == 0 || p == 2) ? 120 - 30 * i : 520 + 30 * i;
        const int32_t bottom = p < 2 ? 240 : 480;
        // The sprite's bottom centre sits on (cx, bottom): half the width to the left, the full
        // height up.
        s.SetPos(cx - (w >> 1), bottom - h);
    }
}

}  // namespace

void menuChara(CourseInfo& course)
{
    CCharaSelect select(course, kOffered);
    CMenuControllers pads;
    // Only active slots get a controller. The loop below touches pads[p] only for active players.
    for (int32_t p = 0; p < 4; ++p)
        if (select.Active(p))
            menuCreateController(course.playerType[p], p, pads[p]);

    CMenuBars bars;
    bars.Load("data/menu/chara_bar", 1, 20, 0.6f);
    CMenuSprite vert, hori, base;
    KsSize size = {};
    vert.Load("data/menu/chara_vert", 7, true);
    g_host.kstsGetSpriteSize(&size, vert.Sprite());
    // The vertical bar is stretched to the full 480 height and the horizontal bar to the full 640
    // width, both centred at (320, 240).
    g_host.kstsSetSpriteSize(vert.Sprite(), size.width, 480);
    vert.SetCentre(320, 240);
    hori.Load("data/menu/chara_hori", 7, true);
    g_host.kstsGetSpriteSize(&size, hori.Sprite());
    g_host.kstsSetSpriteSize(hori.Sprite(), 640, size.height);
    hori.SetCentre(320, 240);
    base.Load("data/menu/chara_base", 8, true);
    base.SetCentre(320, 240);
    CImageRef labelImage = sysLoadImage("data/menu/chara_player", 0, 0);
    CMenuSprite labels[4];
    for (int32_t p = 0; p < 4; ++p) {
        // The label image has one 41-pixel row per player and two 135-pixel columns. Active slots
        // take the left column and inactive slots the right one.
        labels[p].SetImagePart(labelImage, select.Active(p) ? 0 : 135, 41 * p, 135, 41, 2, true);
        labels[p].SetCentre(kLabelX[p], kLabelY[p]);
    }
    // Listed characters are laid out four to a row on an 80-pixel grid from (200, 200). Index 5
    // falls in column 1, row 1, so its centre is (280, 280).
    const int32_t k = select.Count();
    CMenuSprite list[8];
    for (int32_t i = 0; i < k; ++i) {
        list[i].SetImage(LoadNumbered("chara_list", select.ListId(i)), 9, true);
        list[i].SetCentre(200 + 80 * (i % 4), 200 + 80 * (i / 4));
    }
    CImageRef cursorImage = sysLoadImage("data/menu/chara_cursor", 0, 0);
    CMenuSprite cursors[4];
    for (int32_t p = 0; p < 4; ++p)
        cursors[p].SetImagePart(cursorImage, 0, 80 * p, 80, 80, 10, true);
    // Indexed by character id. Only the ids in the list get loaded, so other entries, including
    // index 0, stay empty.
    CImageRef tachi[9];
    for (int32_t i = 0; i < k; ++i)
        tachi[select.ListId(i)] = LoadNumbered("chara_tachi", select.ListId(i));
    TeamPictures teams[4];

    menuAcquireBack();
    menuAcquireSe();
    // BGM 3 is started only when another track is playing, so it carries on unbroken from a screen
    // that already plays it.
    if (bgmGetCurrent() != 3)
        bgmPlay(3, true);
    sceneNetResync();
    menuStartClock();
    gameTimesMark("scene-chara");

    for (;;) {
        // Leaving by break still reaches menuReleaseControllers.
        if (sceneNetDown())
            break;
        // Input is read only in phase 0; later phases run through StepPhase alone.
        if (select.Phase() == 0)
            for (int32_t p = 0; p < 4; ++p) {
                if (!select.Active(p))
                    continue;
                pads[p]->Update();
                // An active player who is absent in the net input, or whose session has gone down,
                // is deactivated instead of stepped.
                if (sceneNetAbsent(p) || sceneNetDown()) {
                    select.Deactivate(p);
                    continue;
                }
                select.StepPlayer(p, *pads[p]);
            }
        for (int32_t n : select.Sounds())
            scenePlaySe(n);
        // Cleared once played, so no effect plays again on the next frame.
        select.Sounds().clear();
        // Cursors, each on its list cell, a column per player on one cell.
        for (int32_t p = 0; p < 4; ++p) {
            // The cursor is hidden for an inactive player, a player whose team is full, or an
            // empty list.
            const bool on = select.Active(p) && !select.Full(p) && k > 0;
            cursors[p].Show(on);
            if (!on)
                continue;
            const int32_t n = select.CursorColumn(p);
            g_host.kstsSetSpriteMap(cursors[p].Sprite(), 80 * n, 80 * p, 80, 80);
            const float z = select.CursorZoom(p);
            cursors[p].Zoom(z, z);
            const int32_t c = select.Cursor(p);
            cursors[p].SetCentre(200 + 80 * (c % 4), 200 + 80 * (c / 4));
        }
        // StepPhase runs after the players' steps. Its sounds play in the same frame.
        const bool over = select.StepPhase();
        for (int32_t n : select.Sounds())
            scenePlaySe(n);
        select.Sounds().clear();
        // Team pictures, from the last member to the first.
        for (int32_t p = 0; p < 4; ++p) {
            int32_t ids[kCourseMaxTeam] = {}, n = 0;
            // In phase 0 only active players show a team. After phase 0 every slot shows its
            // members.
            if (select.Active(p) || select.Phase() > 0) {
                const int32_t size = static_cast<int32_t>(course.team[p].size());
                for (int32_t m = size - 1; m >= 0; --m) {
                    int32_t id = course.team[p][m].charaId;
                    // An empty last member of an active player in phase 0 is previewed as the
                    // character under that player's cursor.
                    if (id == 0 && m == size - 1 && select.Phase() == 0 && select.Active(p) && k > 0)
                        id = select.ListId(select.Cursor(p));
                    // Zero ids are skipped, and at most kCourseMaxTeam ids are kept.
                    if (id != 0 && n < kCourseMaxTeam)
                        ids[n++] = id;
                }
            }
            ShowTeam(teams[p], p, ids, n, tachi);
        }
        // Leaving happens after the pictures are updated but before the frame tail, so that last
        // state is not drawn.
        if (over)
            break;
        sceneFrameTail(bars);
    }
    menuReleaseControllers(pads);
}
