// TSS wipes: the grey surface made from a picture's green channel, the two
// mask surfaces rebuilt for each level, their textures, restore and release.
#include "graphics/tssmanager.h"

#include "base/dcomrelease.h"
#include "blit/dimgblt.h"

namespace kevra {

// Release is a no-op for a wipe never loaded or already released.
DtssWipe::~DtssWipe() { Release(); }

// Fails when already loaded, since manager_ doubles as the loaded flag. On a multitexture device
// it makes the grey surface and two mask sources; any failure releases what was made and unbinds.
// Without multitexture only the size is kept.
bool DtssWipe::Load(DtssManager* manager, const DImage& source) {
    if (manager_ != nullptr) return false;
    manager_ = manager;
    dirty_ = false;
    if (manager->IsMultitexture()) {
        const int32_t w = source.GetWidth(), h = source.GetHeight();
        size_ = DPoint(w, h);
        if (w <= 0 || h <= 0) {
            manager_ = nullptr;
            return false;
        }
        IDirectDraw7* dd = manager->DirectDraw();
        // Rows of the grey and mask surfaces are whole groups of 4 pixels.
        const int32_t width4 = static_cast<int32_t>((int64_t{w} + 3) & ~int64_t{3});
        const DDPIXELFORMAT& pf = manager->texturePixelFormat_;
        grey_ = DtssCreateSystemSurface(dd, width4, h, pf);
        // Each surface is made only if the one before exists, so the single null check of
        // maskSources_[1] covers all three.
        maskSources_[0] = grey_ ? DtssCreateSystemSurface(dd, width4, h, pf) : nullptr;
        maskSources_[1] = maskSources_[0] ? DtssCreateSystemSurface(dd, width4, h, pf) : nullptr;
        if (maskSources_[1] == nullptr) {
            SafeRelease(grey_);
            SafeRelease(maskSources_[0]);
            manager_ = nullptr;
            return false;
        }
        DDBLTFX fx = {};
        fx.dwSize = sizeof fx;
        // A zeroed DDBLTFX fills the whole grey surface with 0, so the padding columns beyond w
        // hold defined values.
        DtssBltWait(grey_, nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
        DDSURFACEDESC2 sd = {};
        sd.dwSize = sizeof sd;
        if (SUCCEEDED(grey_->Lock(nullptr, &sd, DDLOCK_WAIT, nullptr))) {
            DImageView view;
            // The view borrows the locked memory without owning it. If Attach fails, the grey
            // surface stays filled with 0.
            if (view.Attach(DRefPtr<uint8_t>::Unowned(static_cast<uint8_t*>(sd.lpSurface)),
                            sd.dwWidth, sd.dwHeight, static_cast<uint32_t>(sd.lPitch),
                            static_cast<uint32_t>(manager->TextureFormat()))) {
                DimgBltAlphaFromGreen(view, source, 0, 0, static_cast<uint32_t>(w),
                                      static_cast<uint32_t>(h), 0, 0, static_cast<uint32_t>(w),
                                      static_cast<uint32_t>(h));
            }
            grey_->Unlock(nullptr);
        }
    } else {
        size_ = DPoint(source.GetWidth(), source.GetHeight());
    }
    // Starting at 255 makes SetLevel(0) differ from level_, so the masks are built once here.
    level_ = 255;
    SetLevel(0);
    return true;
}

void DtssWipe::SetLevel(int32_t level) {
    // The unsigned cast sends negatives past 255 as well: -1 and 300 both become 255.
    if (static_cast<uint32_t>(level) > 255) level = 255;
    if (level == level_) return;
    level_ = level;
    // Only a multitexture device has masks. The rebuild fills the system-memory sources; the
    // textures get them at the manager's next upload.
    if (manager_ == nullptr || !manager_->IsMultitexture()) return;
    dirty_ = true;
    manager_->MarkWipesNeedUpload();
    RebuildMasks();
}

// Locks grey, then both sources. A failed lock unlocks those already held in reverse order and
// leaves the masks as they were.
void DtssWipe::RebuildMasks() {
    if (grey_ == nullptr || maskSources_[0] == nullptr || maskSources_[1] == nullptr) return;
    DDSURFACEDESC2 g = {}, a = {}, b = {};
    g.dwSize = a.dwSize = b.dwSize = sizeof g;
    if (FAILED(grey_->Lock(nullptr, &g, DDLOCK_WAIT, nullptr))) return;
    if (FAILED(maskSources_[0]->Lock(nullptr, &a, DDLOCK_WAIT, nullptr))) {
        grey_->Unlock(nullptr);
        return;
    }
    if (FAILED(maskSources_[1]->Lock(nullptr, &b, DDLOCK_WAIT, nullptr))) {
        maskSources_[0]->Unlock(nullptr);
        grey_->Unlock(nullptr);
        return;
    }
    DtssBuildWipeMasks(manager_->TextureFormat(), level_, static_cast<int32_t>(g.dwWidth),
                       static_cast<int32_t>(g.dwHeight), static_cast<const uint8_t*>(g.lpSurface),
                       static_cast<int32_t>(g.lPitch), static_cast<uint8_t*>(a.lpSurface),
                       static_cast<int32_t>(a.lPitch), static_cast<uint8_t*>(b.lpSurface),
                       static_cast<int32_t>(b.lPitch));
    maskSources_[1]->Unlock(nullptr);
    maskSources_[0]->Unlock(nullptr);
    grey_->Unlock(nullptr);
}

// Succeeds trivially without multitexture. A missing texture makes both be recreated at the
// device's size, after any leftover is released. If the second can't be made, the first stays and
// false lets the manager evict and retry.
bool DtssWipe::Upload() {
    if (manager_ == nullptr || !manager_->IsMultitexture()) return true;
    if (maskTextures_[0] == nullptr || maskTextures_[1] == nullptr) {
        ReleaseMasks();
        DPoint size;
        if (!DtssTextureSizeFor(manager_, size_.x, size_.y, size)) return false;
        for (int i = 0; i < 2; ++i) {
            maskTextures_[i] =
                DtssCreateTexture(manager_, size.x, size.y, manager_->texturePixelFormat_, 1);
            if (maskTextures_[i] == nullptr) return false;
        }
        textureSize_ = size;
        dirty_ = true;
    }
    if (dirty_) {
        const int32_t w = size_.x, h = size_.y;
        for (int i = 0; i < 2; ++i) {
            IDirectDrawSurface7* t = maskTextures_[i];
            RECT r = {0, 0, w, h};
            if (FAILED(DtssBltWait(t, maskSources_[i], &r, &r, DDBLT_WAIT, nullptr))) return false;
            // When the texture is larger than the wipe, the last column, row and corner texel are
            // copied one texel outward. For example, 100x60 in 128x64 copies column 99 to 100, row
            // 59 to 60 and (99,59) to (100,60).
            const bool column = textureSize_.x > w, row = textureSize_.y > h;
            if (column) {
                RECT s = {w - 1, 0, w, h}, d = {w, 0, w + 1, h};
                DtssBltWait(t, maskSources_[i], &d, &s, DDBLT_WAIT, nullptr);
            }
            if (row) {
                RECT s = {0, h - 1, w, h}, d = {0, h, w, h + 1};
                DtssBltWait(t, maskSources_[i], &d, &s, DDBLT_WAIT, nullptr);
            }
            if (column && row) {
                RECT s = {w - 1, h - 1, w, h}, d = {w, h, w + 1, h + 1};
                DtssBltWait(t, maskSources_[i], &d, &s, DDBLT_WAIT, nullptr);
            }
        }
        dirty_ = false;
    }
    return true;
}

// Marks the wipe dirty so the next upload recopies the masks. A missing texture or a failed
// restore drops both textures, and Upload recreates them.
void DtssWipe::Restore() {
    if (manager_ == nullptr || !manager_->IsMultitexture()) return;
    dirty_ = true;
    for (IDirectDrawSurface7* t : maskTextures_) {
        if (t == nullptr || FAILED(t->Restore())) {
            ReleaseMasks();
            return;
        }
    }
}

// Frees only the textures, keeping grey and sources; dirty_ makes Upload rebuild them.
void DtssWipe::ReleaseMasks() {
    if (manager_ == nullptr || !manager_->IsMultitexture()) return;
    SafeRelease(maskTextures_[0]);
    SafeRelease(maskTextures_[1]);
    dirty_ = true;
}

// Swapping empties sprites_ first. Each sprite is marked dirty and its wipe reference moved into
// keep, so the last reference can only drop when keep is destroyed at return. Clearing manager_
// makes a second call a no-op.
void DtssWipe::Release() {
    if (manager_ == nullptr) return;
    // The sprites' references keep the wipe alive until this returns.
    std::vector<DRefPtr<DtssWipe>> keep;
    std::vector<DtssSprite*> sprites;
    sprites.swap(sprites_);
    for (DtssSprite* s : sprites) {
        s->flags_ |= DtssSprite::DIRTY;
        keep.push_back(std::move(s->wipe_));
    }
    ReleaseMasks();
    SafeRelease(maskTextures_[0]);
    SafeRelease(maskTextures_[1]);
    manager_->RemoveWipe(this);
    SafeRelease(maskSources_[0]);
    SafeRelease(maskSources_[1]);
    SafeRelease(grey_);
    manager_ = nullptr;
}

void DtssWipe::AddSprite(DtssSprite* sprite) {
    // The manager is told only when the first sprite starts using the wipe, because that is when
    // the upload is needed again.
    if (DtssAddSprite(sprites_, sprite) && manager_ != nullptr) manager_->MarkWipesNeedUpload();
}

// The textures stay; the manager's eviction frees them when memory runs short and no sprite uses
// the wipe.
void DtssWipe::RemoveSprite(DtssSprite* sprite) { DtssRemoveSprite(sprites_, sprite); }

}  // namespace kevra
