// TSS images: the picture in a system-memory surface, its window in a
// texture, dirty-rectangle uploads with edge extension, fills, dynamic
// images copied from the back buffer, restore and release.
#include "graphics/tssmanager.h"

#include <algorithm>
#include <cstdint>

#include "base/dcomrelease.h"
#include "blit/dimgblt.h"

namespace kevra {

DtssImage::~DtssImage() { Release(); }

// Refuses an image that is already bound. A width or height of 0 or less takes the source's size.
// manager_ is set before LoadFrom, so the image stays bound even when loading fails.
bool DtssImage::Create(const DImage& source, DtssManager* manager, int32_t width, int32_t height) {
    if (manager_ != nullptr) return false;
    manager_ = manager;
    texture_ = system_ = nullptr;
    flags_ = 0;
    dynamic_ = false;
    windowSize_ = DPoint(width > 0 ? width : source.GetWidth(), height > 0 ? height : source.GetHeight());
    windowPos_ = pictureSize_ = textureSize_ = DPoint();
    dirty_ = DRect();
    return LoadFrom(source);
}

// A dynamic image has no system surface; flags_ starts with bit 0 set, so the first IsLost call
// reports that the contents still need filling.
bool DtssImage::CreateDynamic(DtssManager* manager, int32_t width, int32_t height) {
    if (manager_ != nullptr) return false;
    manager_ = manager;
    texture_ = system_ = nullptr;
    flags_ = 1;
    dynamic_ = true;
    windowSize_ = DPoint(width, height);
    windowPos_ = pictureSize_ = textureSize_ = DPoint();
    dirty_ = DRect();
    return true;
}

// The old system surface is released first, so after a failure the image has none, and Upload then
// does nothing and returns true.
bool DtssImage::LoadFrom(const DImage& source) {
    SafeRelease(system_);
    if (dynamic_ || manager_ == nullptr) return false;
    const int32_t w = source.GetWidth(), h = source.GetHeight();
    system_ = DtssCreateSystemSurface(manager_->DirectDraw(), w, h, manager_->texturePixelFormat_);
    if (system_ == nullptr) return false;
    DDSURFACEDESC2 sd = {};
    sd.dwSize = sizeof sd;
    if (FAILED(system_->Lock(nullptr, &sd, DDLOCK_WAIT, nullptr))) return false;
    DImageView view;
    const bool ok = view.Attach(DRefPtr<uint8_t>::Unowned(static_cast<uint8_t*>(sd.lpSurface)),
                                static_cast<uint32_t>(w), static_cast<uint32_t>(h),
                                static_cast<uint32_t>(sd.lPitch),
                                static_cast<uint32_t>(manager_->TextureFormat()));
    if (ok) {
        DimgBltConvert(view, source, 0, 0, static_cast<uint32_t>(w), static_cast<uint32_t>(h), 0, 0,
                       static_cast<uint32_t>(w), static_cast<uint32_t>(h));
    }
    // Unlocked on both paths, including when Attach failed.
    system_->Unlock(nullptr);
    if (!ok) return false;
    pictureSize_ = DPoint(w, h);
    // A window larger than the picture is held to it, so that no upload reads
    // outside the system surface.
    windowSize_.x = std::min(windowSize_.x, w);
    windowSize_.y = std::min(windowSize_.y, h);
    windowPos_ = DPoint();
    // The dirty rectangle is in window coordinates; a new picture makes the whole window dirty and
    // resets the window to the picture's top-left.
    dirty_ = DRect(0, 0, windowSize_.x, windowSize_.y);
    manager_->MarkImagesNeedUpload();
    return true;
}

// Only locks. Changes made through the pointer reach the texture only after a later AddDirtyRect
// covers them.
uint8_t* DtssImage::Lock(int32_t* pitch) {
    if (system_ == nullptr) return nullptr;
    DDSURFACEDESC2 sd = {};
    sd.dwSize = sizeof sd;
    if (FAILED(system_->Lock(nullptr, &sd, DDLOCK_WAIT, nullptr))) return nullptr;
    if (pitch != nullptr) *pitch = static_cast<int32_t>(sd.lPitch);
    return static_cast<uint8_t*>(sd.lpSurface);
}

void DtssImage::Unlock() {
    if (system_ != nullptr) system_->Unlock(nullptr);
}

namespace {

// A 64-bit coordinate held to the int32 range.
int32_t Held(int64_t v) {
    return static_cast<int32_t>(std::max<int64_t>(std::min<int64_t>(v, INT32_MAX), INT32_MIN));
}

}  // namespace

// The arguments come in the order x, width, y, height, in picture coordinates. Subtracting
// windowPos_ makes them window coordinates. A dirty_ of width 0 counts as empty; otherwise the
// result is the bounding box of both. For example, with windowPos (10,0), dirty (0,0,5,5) and a
// new area x=20,w=4,y=2,h=3, the result is (0,0,14,5). Nothing is clipped here; Upload clips.
void DtssImage::AddDirtyRect(int32_t x, int32_t width, int32_t y, int32_t height) {
    // In 64 bits: positions from a script may lie anywhere in the int32
    // range, and the window offset and the far edges could leave it.
    int64_t left = int64_t(x) - windowPos_.x, top = int64_t(y) - windowPos_.y;
    int64_t right = left + width, bottom = top + height;
    if (dirty_.width != 0) {
        left = std::min<int64_t>(dirty_.x, left);
        top = std::min<int64_t>(dirty_.y, top);
        right = std::max(int64_t(dirty_.x) + dirty_.width, right);
        bottom = std::max(int64_t(dirty_.y) + dirty_.height, bottom);
    }
    const int32_t l = Held(left), t = Held(top);
    dirty_ = DRect(l, t, Held(int64_t(Held(right)) - l), Held(int64_t(Held(bottom)) - t));
    if (manager_ != nullptr) manager_->MarkImagesNeedUpload();
}

void DtssImage::Fill(int32_t x, int32_t y, int32_t width, int32_t height, float r, float g,
                     float b, float a) {
    if (system_ == nullptr ||
        !DimgClipRectSigned(pictureSize_.x, pictureSize_.y, x, y, width, height))
        return;
    // Turns 0.0..1.0 into a channel of 0..scale by truncation; NaN and negatives give 0, so r=0.5
    // in format 5 gives 7.
    auto part = [](float v, float scale) -> uint32_t {
        const float s = v * scale;
        if (!(s > 0.0f)) return 0;
        if (s >= scale) return static_cast<uint32_t>(scale);
        return static_cast<uint32_t>(s);
    };
    DDBLTFX fx = {};
    fx.dwSize = sizeof fx;
    const int32_t format = manager_->TextureFormat();
    // Format 2 packs 8-bit ARGB and format 5 packs 4-bit ARGB; any other format fills with 0.
    if (format == 2) {
        fx.dwFillColor = (part(a, 255) << 24) | (part(r, 255) << 16) | (part(g, 255) << 8) | part(b, 255);
    } else if (format == 5) {
        fx.dwFillColor = (part(a, 15) << 12) | (part(r, 15) << 8) | (part(g, 15) << 4) | part(b, 15);
    }
    RECT rc = {x, y, x + width, y + height};
    DtssBltWait(system_, nullptr, &rc, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
    // The system surface changed, so the same area, in picture coordinates, is marked for upload.
    AddDirtyRect(x, width, y, height);
}

void DtssImage::SetPos(int32_t x, int32_t y) {
    // min comes before max, so when the picture is smaller than the window the position is 0, not
    // negative.
    x = std::max(std::min(x, pictureSize_.x - windowSize_.x), 0);
    y = std::max(std::min(y, pictureSize_.y - windowSize_.y), 0);
    windowPos_ = DPoint(x, y);
    // Moving the window changes every shown texel, so the whole window is uploaded again.
    dirty_ = DRect(0, 0, windowSize_.x, windowSize_.y);
    if (manager_ != nullptr) manager_->MarkImagesNeedUpload();
}

// For dynamic images only: reports once that the texture was created, recreated or restored since
// the last call, and clears the flag. Static images always return false.
bool DtssImage::IsLost() {
    if (!dynamic_) return false;
    const bool lost = (flags_ & 1) != 0;
    flags_ &= ~1u;
    return lost;
}

bool DtssImage::CreateTexture() {
    if (texture_ != nullptr) return true;
    if (manager_ == nullptr) return false;
    DPoint size;
    if (!DtssTextureSizeFor(manager_, windowSize_.x, windowSize_.y, size)) return false;
    // A dynamic texture uses the back buffer's pixel format, because it is filled by blits from
    // the back buffer.
    const DDPIXELFORMAT& format =
        dynamic_ ? manager_->backPixelFormat_ : manager_->texturePixelFormat_;
    texture_ = DtssCreateTexture(manager_, size.x, size.y, format, 0);
    if (texture_ == nullptr) return false;
    textureSize_ = size;
    // A new texture's contents are undefined, so the flag is set and the whole window is marked
    // dirty.
    flags_ |= 1;
    dirty_ = DRect(0, 0, windowSize_.x, windowSize_.y);
    return true;
}

// Dynamic images have no system surface and return true at once. The texture is created on first
// use. Source positions are the dirty rectangle offset by the window position.
bool DtssImage::Upload() {
    if (system_ == nullptr) return true;
    if (!CreateTexture()) return false;
    int32_t dx = dirty_.x, dy = dirty_.y;
    int32_t sx = windowPos_.x + dirty_.x, sy = windowPos_.y + dirty_.y;
    int32_t w = dirty_.width, h = dirty_.height;
    // The copy stays inside the window as well as inside both surfaces.
    if (DimgClipCopySigned(windowSize_.x, windowSize_.y, dx, dy, w, h, sx, sy, pictureSize_.x,
                           pictureSize_.y)) {
        RECT dst = {dx, dy, dx + w, dy + h};
        RECT src = {sx, sy, sx + w, sy + h};
        // On a failed blit dirty_ is kept, so the same area is tried again on the next upload.
        if (FAILED(DtssBltWait(texture_, system_, &dst, &src, DDBLT_WAIT, nullptr))) return false;
        ExtendEdges(dx + w, dy + h);
    }
    // Cleared even when clipping left nothing to copy.
    dirty_ = DRect();
    return true;
}

// When the copy reached the window's right or bottom edge and the texture is larger, the last
// column, the last row and then the corner texel are repeated one texel outward, so filtering at
// the edge samples image colours and not leftover texels.
void DtssImage::ExtendEdges(int32_t right, int32_t bottom) {
    const int32_t ww = windowSize_.x, wh = windowSize_.y;
    const bool column = right == ww && textureSize_.x > ww;
    const bool row = bottom == wh && textureSize_.y > wh;
    if (column) {
        RECT src = {ww - 1, 0, ww, wh}, dst = {ww, 0, ww + 1, wh};
        DtssBltWait(texture_, texture_, &dst, &src, DDBLT_WAIT, nullptr);
    }
    if (row) {
        RECT src = {0, wh - 1, ww, wh}, dst = {0, wh, ww, wh + 1};
        DtssBltWait(texture_, texture_, &dst, &src, DDBLT_WAIT, nullptr);
    }
    if (column && row) {
        RECT src = {ww - 1, wh - 1, ww, wh}, dst = {ww, wh, ww + 1, wh + 1};
        DtssBltWait(texture_, texture_, &dst, &src, DDBLT_WAIT, nullptr);
    }
}

// Copies the back buffer's top-left window-sized area into the texture at (0,0), clipped to the
// back buffer's size.
void DtssImage::CopyFromBackBuffer(DtssManager* manager) {
    if (!dynamic_ || manager == nullptr || manager->BackBuffer() == nullptr) return;
    if (!CreateTexture()) return;
    DDSURFACEDESC2 sd = {};
    sd.dwSize = sizeof sd;
    if (FAILED(manager->BackBuffer()->GetSurfaceDesc(&sd))) return;
    int32_t dx = 0, dy = 0, sx = 0, sy = 0;
    uint32_t w = static_cast<uint32_t>(windowSize_.x), h = static_cast<uint32_t>(windowSize_.y);
    DimgClipCopy(windowSize_.x, windowSize_.y, dx, dy, w, h, sx, sy, static_cast<int32_t>(sd.dwWidth),
                 static_cast<int32_t>(sd.dwHeight));
    if (w == 0 || h == 0) return;
    RECT dst = {dx, dy, dx + static_cast<LONG>(w), dy + static_cast<LONG>(h)};
    RECT src = {sx, sy, sx + static_cast<LONG>(w), sy + static_cast<LONG>(h)};
    DtssBltWait(texture_, manager->BackBuffer(), &dst, &src, DDBLT_WAIT, nullptr);
}

// The next Upload or CreateTexture rebuilds the texture, and the whole window is re-sent with it.
void DtssImage::ReleaseTexture() {
    SafeRelease(texture_);
    flags_ |= 1;
    dirty_ = DRect(0, 0, windowSize_.x, windowSize_.y);
}

// A restored surface keeps no contents, so the flag and dirty_ are set first. If Restore fails,
// the texture is dropped and recreated on the next upload.
void DtssImage::Restore() {
    flags_ |= 1;
    dirty_ = DRect(0, 0, windowSize_.x, windowSize_.y);
    if (texture_ != nullptr && SUCCEEDED(texture_->Restore())) return;
    ReleaseTexture();
}

// Sprites are released from the back until the list is empty, so the loop ends only when each
// Release call takes that sprite out of sprites_. Setting manager_ to null last makes a second
// Release do nothing and lets Create bind the image again.
void DtssImage::Release() {
    if (manager_ == nullptr) return;
    // The sprites' references keep the image alive until this returns, even
    // when they were the last ones.
    std::vector<DRefPtr<DtssImage>> keep;
    for (DtssSprite* s : sprites_) keep.push_back(s->Image());
    while (!sprites_.empty()) sprites_.back()->Release();
    manager_->RemoveImage(this);
    sprites_.clear();
    SafeRelease(texture_);
    SafeRelease(system_);
    manager_ = nullptr;
}

void DtssImage::AddSprite(DtssSprite* sprite) {
    // Marks uploads needed only when DtssAddSprite returns true.
    if (DtssAddSprite(sprites_, sprite) && manager_ != nullptr) manager_->MarkImagesNeedUpload();
}

void DtssImage::RemoveSprite(DtssSprite* sprite) { DtssRemoveSprite(sprites_, sprite); }

}  // namespace kevra
