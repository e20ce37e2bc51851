// The race and battle camera steps and the stage's camera operations.
#include "game/match/camera.h"

#include <algorithm>
#include <cmath>

#include "game/match/match.h"
#include "game/match/stage.h"

namespace {

// Rounds in the current floating-point rounding mode, which by default sends halves to the even
// neighbour, so 2.5 gives 2 and 3.5 gives 4.
int32_t RoundSingle(float v) { return static_cast<int32_t>(std::nearbyint(v)); }

}  // namespace

void cameraRaceStep(int32_t maxX, bool climb, int32_t& scrollX, int32_t& scrollY)
{
    // The sums run in 64 bits so that 380 - m cannot overflow for a very large x. For example, a
    // leader at x 500 caps scrollX at 380 - 500 = -120, and a later leader further back leaves it
    // there.
    const int64_t m = std::max(maxX, 0);
    if (climb) {
        scrollX = static_cast<int32_t>(std::min<int64_t>(scrollX, 380 - m));
        // Here the rise follows the scroll: scrollX -120 gives t = round(90) = 90, so scrollY may
        // not fall below 90 - 480 = -390.
        const int32_t t = RoundSingle(static_cast<float>(scrollX) * -0.75f);
        scrollY = static_cast<int32_t>(std::max<int64_t>(scrollY, int64_t(t) - 480));
    } else {
        // Outside the climb the scroll is also capped at 0, so a leader left of x 380 keeps the
        // view at its start.
        scrollX = static_cast<int32_t>(std::min<int64_t>(std::min<int64_t>(scrollX, 380 - m), 0));
    }
}

void cameraBattleStep(int32_t mx, int32_t my, bool snap, int32_t& scrollX, int32_t& scrollY)
{
    // The target grows over mx 200 to 600 at 0.4 pixel per pixel. For example, mx 400 gives
    // round(200 * 0.4) = 80, so x heads for -80.
    const int32_t tx = mx < 200 ? 0 : mx < 600 ? RoundSingle(static_cast<float>(mx - 200) * 0.4f) : 160;
    const int32_t ty = my < 250 ? 0 : my < 370 ? my - 250 : 120;
    int32_t x = -tx, y = -ty;
    if (!snap) {
        // Each step moves at most 4 pixels from the last scroll. From scrollX 0 towards -80, x
        // becomes -4 on this step.
        x = std::clamp(x, scrollX - 4, scrollX + 4);
        y = std::clamp(y, scrollY - 3, scrollY + 3);
    }
    scrollX = x;
    scrollY = y;
}

void CStage::UpdateCamera()
{
    if (!owner)
        return;
    if (stageType == 4)
        return UpdateBattleCamera();
    int32_t maxX = 0;
    for (int32_t i = 0; i < 4; ++i)
        if (owner->HasChara(i))
            maxX = std::max(maxX, owner->BodyOf(i).x);
    cameraRaceStep(maxX, stageType == 1 && currentArea == 6, scrollX, scrollY);
    owner->SetScroll(scrollX, scrollY);
}

void CStage::UpdateBattleCamera()
{
    int64_t sumX = 0, sumY = 0;
    int32_t n = 0;
    for (int32_t i = 0; i < 4; ++i) {
        if (!owner->HasChara(i))
            continue;
        const CBodyView b = owner->BodyOf(i);
        // States 61, 62 and 68 are left out of the centre; 67, which charaStateIsOut also counts,
        // still takes part.
        if (b.state == 61 || b.state == 62 || b.state == 68)
            continue;
        sumX += b.x, sumY += b.y, ++n;
    }
    // With nobody counted the scroll is left alone and snapCamera stays set, so the first step
    // that does find a body still jumps straight to it.
    if (n == 0)
        return;
    // The average divides with truncation towards zero, e.g. a sum of -7 over 2 bodies gives -3.
    cameraBattleStep(static_cast<int32_t>(sumX / n), static_cast<int32_t>(sumY / n), decor.snapCamera, scrollX,
                     scrollY);
    decor.snapCamera = false;
    owner->SetScroll(scrollX, scrollY);
}
