// Test support for the TSS host functions (Windows): the engine's TSS manager
// started on a window in TSS mode with point sampling (exact texels), a black
// opaque sprite under everything over the whole back buffer, and rendered
// frames read back from the back buffer.
#ifndef KS_TESTS_ENGINE_TSS_STAGE_H
#define KS_TESTS_ENGINE_TSS_STAGE_H

#include <cstdint>

#include "framework/dwindow.h"
#include "graphics/dimage.h"
#include "graphics/tssmanager.h"
#include "hostapi/ks_hostapi.h"
#include "vm/vmbuiltin.h"

namespace enginetest {

class TssStage {
public:
    // Starts the manager and the background of width x height; false when
    // either cannot be made (Stop still undoes what was made).
    bool Start(kevra::DWindow& window, int width, int height) {
        if (!kevra::TheTssManager().Create(window, kevra::TSS_POINT_SAMPLING))
            return false;
        kevra::VmSetTssMode(true);
        bgImage_ = kstsCreateImage(8, 8);
        if (!bgImage_)
            return false;
        kstsFillImage(bgImage_, 0.0f, 0.0f, 0.0f, 1.0f);
        bg_ = kstsCreateSprite(bgImage_, 0, 0);
        if (!bg_)
            return false;
        kstsSetSpriteSize(bg_, width, height);
        return true;
    }

    // Destroys the background, leaves TSS mode and destroys the manager.
    void Stop() {
        kstsDestroySprite(bg_);
        kstsDestroyImage(bgImage_);
        bg_ = bgImage_ = nullptr;
        kevra::VmSetTssMode(false);
        kevra::TheTssManager().Destroy();
    }

    // Renders a frame and reads the back buffer back; false when either fails.
    bool Render() { return kstsRender() == 1 && kevra::TheTssManager().ReadBackBuffer(back_); }

    // The colour (0xRRGGBB) at (x, y) of the frame read back last.
    uint32_t Px(int x, int y) const {
        return *reinterpret_cast<const uint32_t*>(back_.GetPixelAddress(x, y)) & 0xFFFFFFu;
    }

private:
    ksHandle bgImage_ = nullptr, bg_ = nullptr;
    kevra::DMemImage back_;
};

}  // namespace enginetest

#endif
