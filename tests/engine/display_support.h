// Test support for the host functions of the displays (Windows): 2D images
// held in host image cells as a script's images are, and the engine's TSS
// manager started on a window in TSS mode with point sampling (exact
// texels), a black opaque sprite under everything over the whole back buffer,
// and rendered frames read back from the back buffer.
#ifndef KS_TESTS_ENGINE_DISPLAY_SUPPORT_H
#define KS_TESTS_ENGINE_DISPLAY_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>

#include "framework/dwindow.h"
#include "graphics/cimage.h"
#include "image/dimage.h"
#include "graphics/dspriteimage.h"
#include "graphics/tssmanager.h"
#include "hostapi/hostcell.h"
#include "hostapi/ks_hostapi.h"
#include "vm/vmbuiltin.h"

namespace enginetest {

// A new image cell holding the 2D image as a script image (a CImage, also
// given in *object when asked); the test fails when the image is missing or
// cannot be attached.
inline ksHandle NewImageCell(const kevra::DRefPtr<kevra::DSpriteImage>& sprite,
                             kevra::DRefPtr<kevra::CImage>* object = nullptr) {
    EXPECT_TRUE(sprite);
    kevra::DRefPtr<kevra::CImage> image;
    image.Create(1);
    EXPECT_TRUE(image->Attach(sprite));
    if (object)
        *object = image;
    return kevra::HostNewCell(kevra::KS_CELL_IMAGE, kevra::DRefPtr<kevra::DObject>(image));
}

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
