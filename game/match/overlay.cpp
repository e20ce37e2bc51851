// The battle overlay: set-up and the per-frame drawing.
#include "game/match/overlay.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "base/dmath.h"
#include "game/frame/assetnames.h"
#include "game/frame/factories.h"
#include "game/frame/gamemath.h"
#include "game/match/charadata.h"
#include "game/match/match.h"

namespace {

constexpr int32_t kLevelStatus = 80, kLevelBurst = 81, kLevelNumber = 82;
constexpr int32_t kColumn = 140;   // width of a player's column
constexpr int32_t kStatusX = 92;   // the status area inside the column
constexpr int32_t kStatusY = 440;
constexpr int32_t kNumberX = 47, kNumberY = 410;

int32_t Round(float v) { return kevra::DRoundToInt(v); }

// The hit points of player i's character (none loaded: an empty gauge).
void PlayerHp(const CMatch& match, int32_t i, float& hp, float& maxHp)
{
    const CChara* c = match.GetChara(i);
    hp = c ? c->hp : 0;
    maxHp = c ? c->maxHp : 0;
}

// Makes the sprite of the panel at the level when it has none (blend 1).
void Ensure(CSpriteRef& sprite, const CImageRef& image, int32_t level)
{
    if (sprite)
        return;
    sprite = sysCreateSprite(image, level, 0);
    g_host.kstsSetSpriteBlend(hostHandle(sprite), 1);
}

// Positions add offsets read from the layout file: summed in 64 bits and
// held to the int32 range, so no value of the file can overflow them.
int32_t Clamp(int64_t v) { return static_cast<int32_t>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, v))); }

// The sprite shows the rectangle at the size with its top-left at (x, y).
void Place(const CSpriteRef& sprite, const HudRect& source, int32_t w, int32_t h, int64_t x, int64_t y)
{
    const ksHandle s = hostHandle(sprite);
    g_host.kstsSetSpriteMap(s, source.x, source.y, source.w, source.h);
    g_host.kstsSetSpriteSize(s, w, h);
    g_host.kstsSetSpritePos(s, Clamp(x), Clamp(y));
}

// Draws the piece with its pivot at (x, y), at its own size.
void DrawPiece(CSpriteRef& sprite, const CImageRef& panel, int32_t level, const HudPiece& p, int64_t x, int64_t y)
{
    Ensure(sprite, panel, level);
    Place(sprite, p.rect, p.rect.w, p.rect.h, x - p.pivotX, y - p.pivotY);
}

void SetAlpha(const CSpriteRef& sprite, float a)
{
    for (int32_t corner = 0; corner < 4; ++corner)
        g_host.kstsSetSpriteColorA(hostHandle(sprite), corner, a);
}

// A message centred on the screen while its timer runs (frames 1..length),
// its alpha timer / length; released otherwise.
void Message(CSpriteRef& sprite, const CImageRef& panel, const HudPiece& p, int32_t& timer, int32_t length)
{
    if (timer >= 1 && timer <= length) {
        DrawPiece(sprite, panel, kLevelStatus, p, 320, 240);
        SetAlpha(sprite, static_cast<float>(timer) / static_cast<float>(length));
        --timer;
    } else {
        sprite = nullptr;
    }
}

// The white full-screen flash while the timer is above the message's
// length (the first three frames), then gone.
void Flash(CSpriteRef& sprite, CImageRef& image, int32_t& timer, int32_t length)
{
    if (timer > length) {
        if (!image) {
            image = sysCreateImage(1, 1);
            g_host.kstsFillImage(hostHandle(image), 1, 1, 1, 1);
        }
        if (!sprite) {
            sprite = sysCreateSprite(image, kLevelStatus, 0);
            g_host.kstsSetSpriteSize(hostHandle(sprite), 640, 480);
        }
        --timer;
    } else {
        sprite = nullptr;
    }
}

}  // namespace

void CMatchHud::Load(CMatch* m)
{
    match = m;
    readyTimer = goTimer = finishTimer = 0;
    for (HudPlayer& p : player)
        p.popupTimer = p.burstTimer = 0;
    for (int32_t i = 0; i < 4; ++i) {
        char name[kSysPathSize];
        std::snprintf(name, sizeof name, "data/chara/%s/guide_face", charaName(match->charaId[i]));
        faceImage[i] = sysLoadImage(name);
        faceSprite[i] = sysCreateSprite(faceImage[i], kLevelStatus, 0);
        g_host.kstsSetSpritePos(hostHandle(faceSprite[i]), 32 + kColumn * i, 416);
        g_host.kstsSetSpriteBlend(hostHandle(faceSprite[i]), 1);
    }
    panelImage = sysLoadImage("data/guide/img0");
    guideLoadLayout(layout);
    for (HudPlayer& p : player) {
        p.shownState = 0;
        p.shownRank = -1;
    }
}

void CMatchHud::ShowScore(int32_t i, int32_t d)
{
    if (i < 0 || i > 3)
        return;
    player[i].popupValue = d;
    player[i].popupTimer = 60;
    player[i].burstTimer = 30;
}

void CMatchHud::ClearPopups()
{
    for (HudPlayer& p : player)
        p.popupTimer = p.burstTimer = 0;
}

void CMatchHud::StartGo()
{
    goTimer = 33;
    if (match)
        match->seGame.Play(4);
}

void CMatchHud::StartFinish()
{
    finishTimer = 93;
    if (match)
        match->seGame.Play(4);
}

void CMatchHud::Update()
{
    HudInput in;
    for (int32_t i = 0; i < 4; ++i) {
        in.state[i] = match->state[i];
        in.rank[i] = match->rank[i];
        PlayerHp(*match, i, in.hp[i], in.maxHp[i]);
    }
    Draw(in);
}

void CMatchHud::Draw(const HudInput& in)
{
    const CImageRef& panel = panelImage;
    // 1. The status area of each player.
    for (int32_t i = 0; i < 4; ++i) {
        HudPlayer& p = player[i];
        const int32_t x = kColumn * i;
        if (in.state[i] != p.shownState || in.rank[i] != p.shownRank) {
            p.shownState = in.state[i];
            p.shownRank = in.rank[i];
            for (CSpriteRef& s : p.status)
                s = nullptr;
            const int32_t r = in.rank[i];
            if (r >= 0) {
                // The place: its digit, then the place mark right after it.
                const HudPiece& digit = layout.digit[r + 1 <= 9 ? r + 1 : 9];
                const HudPiece& mark = layout.piece[kHudPlaceMark];
                DrawPiece(p.status[0], panel, kLevelStatus, digit, x + kStatusX, kStatusY);
                const int64_t markX = int64_t(x) + kStatusX - digit.pivotX + digit.rect.w - mark.pivotX;
                Ensure(p.status[1], panel, kLevelStatus);
                Place(p.status[1], mark.rect, mark.rect.w, mark.rect.h, markX, int64_t(kStatusY) - mark.pivotY);
            } else if (in.state[i] >= PlayerRetired && in.state[i] <= PlayerReturning) {
                const HudPiece& label = layout.piece[kHudStateLabel2 + in.state[i] - PlayerRetired];
                DrawPiece(p.status[0], panel, kLevelStatus, label, x + kStatusX, kStatusY);
            }
        }
        if (in.rank[i] < 0 && in.state[i] == PlayerPlaying) {
            // The HP gauge: the frame, with the filled and the empty bar in it.
            const HudRect& area = layout.gaugeArea;
            int32_t filled = 0;
            if (in.maxHp[i] > 0)  // no maximum: an empty gauge
                filled = Round(static_cast<float>(area.w) * in.hp[i] / in.maxHp[i]);
            if (filled > area.w)
                filled = area.w;
            if (filled < 0)
                filled = 0;
            if (!p.status[0]) {
                Ensure(p.status[0], panel, kLevelStatus);
                g_host.kstsSetSpriteAlphaTest(hostHandle(p.status[0]), 0.5f);
                Ensure(p.status[1], panel, kLevelStatus);
                Ensure(p.status[2], panel, kLevelStatus);
                g_host.kstsConnectSprite(hostHandle(p.status[1]), hostHandle(p.status[0]));
                g_host.kstsConnectSprite(hostHandle(p.status[2]), hostHandle(p.status[0]));
            }
            const HudRect& frame = layout.gaugeFrame;
            Place(p.status[0], frame, frame.w, frame.h, kStatusX + kColumn * i, kStatusY);
            Place(p.status[1], layout.gaugeFill, filled, area.h, area.x, area.y);
            Place(p.status[2], layout.gaugeEmpty, area.w - filled, area.h, int64_t(area.x) + filled, area.y);
        }
    }

    // 2.-4. The ready, start and finish messages; start and finish open with
    // a white flash.
    Message(readySprite, panel, layout.piece[kHudReady], readyTimer, 30);
    Flash(flashSprite, flashImage, goTimer, 30);
    Message(goSprite, panel, layout.piece[kHudStart], goTimer, 30);
    Flash(finishFlashSprite, finishFlashImage, finishTimer, 90);
    Message(finishSprite, panel, layout.piece[kHudFinish], finishTimer, 90);

    // 5. Score pop-ups: a burst that shrinks (loss) or grows (gain), and the
    // signed number with the points mark (the last two digits).
    for (int32_t i = 0; i < 4; ++i) {
        HudPlayer& p = player[i];
        const int32_t x = kColumn * i;
        const bool loss = p.popupValue < 0;
        if (p.burstTimer > 0) {
            const float t = static_cast<float>(p.burstTimer) / 30.0f;
            --p.burstTimer;
            const HudPiece& b = layout.piece[loss ? kHudLossBurst : kHudGainBurst];
            const float s = loss ? t : 1.0f - t;
            const float alpha = loss ? (t > 0.7f ? 1.0f : t / 0.7f) : (t > 0.3f ? 1.0f : t / 0.3f);
            const int64_t top = loss ? 470 - Round(30.0f * t) : 500 - Round(60.0f * s);
            Ensure(p.burst, panel, kLevelBurst);
            Place(p.burst, b.rect, Round(static_cast<float>(b.rect.w) * s), Round(static_cast<float>(b.rect.h) * s),
                  int64_t(x) + kStatusX - Round(static_cast<float>(b.pivotX) * s),
                  top - Round(static_cast<float>(b.pivotY) * s));
            SetAlpha(p.burst, alpha);
        } else {
            p.burst = nullptr;
        }
        if (p.popupTimer > 0) {
            const float t = static_cast<float>(p.popupTimer) / 60.0f;
            --p.popupTimer;
            const float alpha = t > 0.3f ? 1.0f : t / 0.3f;
            const float r = loss ? 0.51f : 0.95f, g = loss ? 0.58f : 0.43f, b = loss ? 0.79f : 0.49f;
            const int64_t magnitude = std::llabs(static_cast<int64_t>(p.popupValue));
            const int32_t tens = static_cast<int32_t>(magnitude / 10 % 10), units = static_cast<int32_t>(magnitude % 10);
            const HudPiece& sign = layout.piece[loss ? kHudMinus : kHudPlus];
            DrawPiece(p.sign, panel, kLevelNumber, sign, x + kNumberX, kNumberY);
            spriteSetColor(p.sign, r, g, b, alpha);
            int64_t nx = int64_t(x) + kNumberX + sign.rect.w;
            if (tens != 0) {
                DrawPiece(p.tens, panel, kLevelNumber, layout.digit[tens], nx, kNumberY);
                spriteSetColor(p.tens, r, g, b, alpha);
                nx += layout.digit[tens].rect.w;
            } else {
                p.tens = nullptr;
            }
            DrawPiece(p.units, panel, kLevelNumber, layout.digit[units], nx, kNumberY);
            spriteSetColor(p.units, r, g, b, alpha);
            nx += layout.digit[units].rect.w;
            DrawPiece(p.mark, panel, kLevelNumber, layout.piece[kHudPointsMark], nx, kNumberY);
            spriteSetColor(p.mark, r, g, b, alpha);
        } else {
            p.sign = p.tens = p.units = p.mark = nullptr;
        }
    }
}

void CMatchHud::Release()
{
    for (int32_t i = 0; i < 4; ++i) {
        faceSprite[i] = nullptr;
        faceImage[i] = nullptr;
        HudPlayer& p = player[i];
        for (CSpriteRef& s : p.status)
            s = nullptr;
        p.burst = p.sign = p.tens = p.units = p.mark = nullptr;
    }
    readySprite = goSprite = flashSprite = finishSprite = finishFlashSprite = nullptr;
    flashImage = finishFlashImage = nullptr;
    panelImage = nullptr;
}
