// The opening and the title scenes.
#include "game/scenes/title/title.h"

#include <cmath>

#include "game/frame/factories.h"
#include "game/frame/gametimes.h"
#include "game/frame/hostapi.h"
#include "game/match/bgm.h"
#include "game/match/segroup.h"
#include "game/scenes/menu/menucontrollers.h"
#include "game/scenes/menu/menuresources.h"
#include "game/scenes/menu/menusprite.h"
#include "game/scenes/title/titlelogic.h"

namespace {

// std::nearbyint follows the current rounding mode, so in the default mode halves go to the even
// neighbour: Round(116.5) is 116 and Round(117.5) is 118.
int32_t Round(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

// Takes the mouse events of the frame: whether the left button was pressed
// (and where), whether the mouse moved.
struct MouseFrame {
    bool pressed = false;
    bool moved = false;
    int32_t x = 0, y = 0;
};

// Drains every queued event of the frame. Only the first left press keeps its position, so later
// presses are ignored. Type 3 counts as a move, and other types are dropped.
MouseFrame TakeMouse()
{
    MouseFrame m;
    g_host.ksClearMouse();
    int32_t type = 0, x = 0, y = 0;
    while (g_host.ksGetMouse(&type, &x, &y)) {
        if (type == 0 && !m.pressed) {
            m.pressed = true;
            m.x = x;
            m.y = y;
        } else if (type == 3) {
            m.moved = true;
        }
    }
    return m;
}

// The title entries: their part of "data/menu/title_char" and centres.
struct Entry {
    int32_t x, y, w, h;
    int32_t cy;
};
constexpr Entry kEntries[4] = {
    {0, 0, 296, 53, 290}, {12, 56, 272, 52, 340}, {71, 117, 155, 52, 390}, {97, 173, 103, 47, 440}};
constexpr int32_t kHiddenEntry = kTitleHiddenEntry;

void PlaySe(int32_t n)
{
    if (CSeGroup* se = menuSe())
        se->Play(n);
}

// The rectangle is half-open: with x 10 and w 5, columns 10 to 14 are inside and 15 is not, so
// neighbouring entries never both claim a point.
bool Inside(CMenuSprite& s, int32_t px, int32_t py)
{
    int32_t x, y, w, h;
    s.GetRect(&x, &y, &w, &h);
    return px >= x && px < x + w && py >= y && py < y + h;
}

}  // namespace

void menuCredit()
{
    CMenuSprite bg0, bg1, logo0, logo1;
    bg0.Load("data/menu/credit_bg0", 0, true);
    bg0.SetPos(0, 0);
    bg1.Load("data/menu/credit_bg1", 0, true);
    bg1.SetPos(512, 0);
    logo0.Load("data/menu/credit_brimvale", 1, true);
    logo0.SetCentre(80, 210);
    logo1.Load("data/menu/credit_ferrowin", 1, true);
    logo1.SetCentre(550, 270);
    logo0.SetAlpha(0);
    logo1.SetAlpha(0);
    CMenuControllers pads;
    menuCreatePlayerControllers(pads);
    menuUpdateControllers(pads);
    menuStartClock();
    g_host.ksClearMouse();
    gameTimesMark("opening-start");
    int32_t t = 0;
    for (; t < 180; ++t) {
        // The alpha rises over frames 0-59 (t 30 gives 0.5), holds at 1 over 60-119, then falls
        // back (t 150 gives 0.5, t 179 gives 1/60).
        float a = t < 60 ? t / 60.0f : t < 120 ? 1.0f : 1.0f - (t - 120) / 60.0f;
        logo0.SetAlpha(a);
        logo1.SetAlpha(a);
        // Both skips break before menuFrame, so the frame that skips is never drawn. A click also
        // ends the loop before the pads are read.
        if (TakeMouse().pressed)
            break;
        menuUpdateControllers(pads);
        if (menuAnyButtonPressed(pads, 0))
            break;
        menuFrame();
        // The mark comes after the first menuFrame, so it times the first drawn frame rather than
        // the loop's start.
        if (t == 0)
            gameTimesMark("opening-frame");
    }
    // The fade's end (t is 180 unless a press cut it short).
    gameTimesMark(t == 180 ? "opening-end" : "opening-cut");
    menuReleaseControllers(pads);
}

int32_t menuTitle()
{
    CMenuSprite ground, bg0, bg1, red, blue, yellow, plenar, sub, white;
    ground.CreateFilled(1, 1, 0, 0, 0, 1, 0, false);
    g_host.kstsSetSpriteSize(ground.Sprite(), 640, 480);
    bg0.Load("data/menu/title_bg0", 1, true);
    bg0.SetPos(0, 0);
    bg1.Load("data/menu/title_bg1", 1, true);
    bg1.SetPos(512, 0);
    red.Load("data/menu/title_red", 4, true);
    blue.Load("data/menu/title_blue", 3, true);
    yellow.Load("data/menu/title_yellow", 4, true);
    plenar.Load("data/menu/title_plenar", 5, true);
    sub.Load("data/menu/title_sub", 5, true);
    white.Load("data/menu/title_white", 2, true);
    white.SetCentre(321, 125);
    bgmPlay(1, true);
    menuStartClock();

    // The build-up: 100 frames.
    for (int32_t t = 0; t < 100; ++t) {
        if (t < 60) {
            bg0.SetAlpha(t / 60.0f);
            bg1.SetAlpha(t / 60.0f);
        } else if (t == 60) {
            // The black ground is dropped once the backgrounds are fully opaque, and their
            // blending is switched off from then on.
            ground.Release();
            g_host.kstsSetSpriteBlend(bg0.Sprite(), 0);
            g_host.kstsSetSpriteBlend(bg1.Sprite(), 0);
        }
        // p runs from 0 at t 30 to 29/30 at t 59. It is negative earlier, but it is only used
        // while spinning.
        double p = (t - 30) / 30.0;
        auto turn = [&](CMenuSprite& s, bool on) {
            g_host.kstsSetSpritePivot(s.Sprite(), 0.5f, 0.5f);
            g_host.kstsRotateSpriteNone(s.Sprite());
            if (on)
                g_host.kstsRotateSpriteZ(s.Sprite(), static_cast<float>(360.0 * p));
        };
        bool spinning = t >= 30 && t < 60;
        // The red piece falls from -95 towards 138 during the spin (t 45: Round(116.5) - 95 = 21).
        // At t 60 it lands on 138, which is 233 - 95, so the last step is small.
        red.SetCentre(113, t < 30 ? -95 : spinning ? Round(233 * p) - 95 : 138);
        turn(red, spinning);
        blue.SetCentre(t < 30 ? -88 : spinning ? Round(297 * p) - 88 : 209, 104);
        turn(blue, spinning);
        // Yellow slides left from 838 to 430 over t 50-69 (t 60: 838 - 204 = 634) and lands
        // exactly on 838 - 408 at t 70. Plenar and sub follow the same pattern at later frames.
        yellow.SetCentre(t < 50 ? 838 : t < 70 ? 838 + Round(-408 * (t - 50) * 0.05) : 430, 156);
        plenar.SetCentre(t < 56 ? 821 : t < 76 ? 821 + Round(-375 * (t - 56) * 0.05) : 446, 107);
        sub.SetCentre(t < 70 ? 863 : t < 90 ? 863 + Round(-365 * (t - 70) * 0.05) : 498, 180);
        white.Show(t >= 80);
        menuFrame();
        if (t == 0)
            gameTimesMark("title-frame");
    }

    // The entries slide in.
    CImageRef chars = sysLoadImage("data/menu/title_char", 0, 0);
    CMenuSprite entries[4];
    for (int32_t k = 0; k < 4; ++k) {
        const Entry& e = kEntries[k];
        entries[k].SetImagePart(chars, e.x, e.y, e.w, e.h, 6, true);
        entries[k].SetCentre(320, e.cy);
        entries[k].Zoom(0.8f, 0.8f);
    }
    // The hidden entry is built and moved like the others so that the indices match kEntries, but
    // it is never drawn.
    entries[kHiddenEntry].Show(false);
    menuStartClock();
    for (int32_t j = 0; j < 20; ++j) {
        // The offset o steps by 24 from 0 to 456, and entry k sits at o - 190 + 50k. Entry 0 thus
        // runs from -190 to 266, and the loop after this one snaps each entry 24 lower onto its
        // cy.
        int32_t o = Round(480 * 0.05 * j);
        for (int32_t k = 0; k < 4; ++k) {
            entries[k].SetCentre(320, o - 190 + 50 * k);
            entries[k].Zoom(0.8f, 0.8f);
        }
        menuFrame();
    }
    for (int32_t k = 0; k < 4; ++k) {
        entries[k].SetCentre(320, kEntries[k].cy);
        entries[k].Zoom(0.8f, 0.8f);
    }

    // The choice.
    int32_t selected = 0, pulse = 0;
    bool chosen = false;
    float scale = 0.8f;
    CMenuControllers pads;
    menuCreatePlayerControllers(pads);
    menuAcquireSe();
    g_host.ksClearMouse();
    menuUpdateControllers(pads);
    g_host.ksClearTime();
    gameTimesMark("title-choice");
    while (!chosen) {
        bool moved = false;
        MouseFrame m = TakeMouse();
        // A press on an entry chooses that entry (even when a move of the
        // same frame has not selected it yet).
        if (m.pressed)
            for (int32_t k = 0; k < 4 && !chosen; ++k)
                if (k != kHiddenEntry && Inside(entries[k], m.x, m.y)) {
                    PlaySe(1);
                    selected = k;
                    chosen = true;
                }
        // Reads the current pointer position rather than the event's. The selection changes only
        // when the pointer has left the selected entry and lies on another visible one.
        if (m.moved && !chosen) {
            int32_t x = 0, y = 0;
            g_host.ksGetMousePos(&x, &y);
            if (!Inside(entries[selected], x, y))
                for (int32_t k = 0; k < 4; ++k)
                    if (k != selected && k != kHiddenEntry && Inside(entries[k], x, y)) {
                        selected = k;
                        moved = true;
                        break;
                    }
        }
        menuUpdateControllers(pads);
        if (!chosen) {
            bool padMoved = false;
            selected = titleMoveSelection(selected, menuAnyDirPressed(pads, 0), menuAnyDirPressed(pads, 1), &padMoved);
            moved = moved || padMoved;
            // A button press chooses whatever is selected after this frame's pad move, so a
            // direction and Front on the same frame choose the new entry.
            if (menuAnyButtonPressed(pads, 0)) {
                PlaySe(1);
                chosen = true;
            }
        }
        if (moved) {
            PlaySe(0);
            // Any move restarts the pulse at scale 0.8.
            pulse = 0;
        }
        // Every entry is reset to 0.8 first, so an entry that has just lost the selection does not
        // keep its swollen zoom.
        for (int32_t k = 0; k < 4; ++k)
            entries[k].Zoom(0.8f, 0.8f);
        scale = titlePulseScale(pulse);
        entries[selected].Zoom(scale, scale);
        pulse = (pulse + 1) % 40;
        menuFrame();
    }
    // The chosen entry grows by 0.1 a frame from its last pulse scale, so from 0.8 it reaches 2.3
    // after 15 frames.
    for (int32_t f = 0; f < 15; ++f) {
        scale += 0.1f;
        entries[selected].Zoom(scale, scale);
        menuFrame();
    }
    menuReleaseControllers(pads);
    return selected;
}
