// The Draw unit's display (Windows only): the 2D screen with the compositor
// that draws into its back buffer. It joins the screen (presentation), the
// screen's image list (every image made for it), the screen image (the back
// buffer seen as a sprite image) and the sprite screen (levels, dirty map).
// A frame is Update, Render, Present, then the dirty map cleared.
#ifndef KS_GRAPHICS_DDRAWSCREEN_H
#define KS_GRAPHICS_DDRAWSCREEN_H

#include <cstdint>

#include "framework/dwindow.h"
#include "graphics/dscreen.h"
#include "graphics/dscreenimages.h"
#include "graphics/dspriteimage.h"
#include "graphics/dspritescreen.h"

namespace kevra {

class DDrawScreen : public DScreenCompositor {
public:
    DDrawScreen() = default;
    ~DDrawScreen() override;
    DDrawScreen(const DDrawScreen&) = delete;
    DDrawScreen& operator=(const DDrawScreen&) = delete;

    // Hooks the window, makes the black 640 × 480 back buffer and the sprite
    // screen over it. False, with everything undone, on any failure.
    bool Create(DWindow& window);
    bool Destroy();
    bool IsCreated() const { return screen_.IsCreated(); }

    // Update, Render and Present, then every cell clean.
    void Frame();

    DScreen& GetScreen() { return screen_; }
    DScreenImageList& GetImages() { return images_; }
    DSpriteScreen& GetSpriteScreen() { return sprites_; }
    DRefPtr<DSpriteImage> GetScreenImage() { return DRefPtr<DSpriteImage>::Unowned(&screenImage_); }

    const uint8_t* GetDirtyMap(int32_t& columns, int32_t& rows, int32_t& cellSize) override;
    void MarkAllDirty() override;
    bool SetTarget(DImage& backBuffer) override;

private:
    DScreen screen_;
    DScreenImageList images_;
    DScreenImage screenImage_;
    DSpriteScreen sprites_;
};

}  // namespace kevra

#endif
