// TSS sprites and wipes: sprite state, tree, wipe attachment, vertex
// building and drawing into the batch; wipe grey surfaces, masks per level,
// mask textures, restore and release.
#include "graphics/tssmanager.h"

#include <algorithm>

#include "base/dcomrelease.h"
#include "base/ddebuglog.h"
#include "blit/dimgblt.h"

namespace kevra {

IDirectDrawSurface7* DtssCreateTexture(DtssManager* m, int32_t width, int32_t height,
                                       const DDPIXELFORMAT& format, DWORD stage);
bool DtssTextureSizeFor(const DtssManager* m, int32_t width, int32_t height, DPoint& size);

namespace {

constexpr float kDegToRad = 0.017453292f;

IDirectDrawSurface7* CreateWipeSurface(IDirectDraw7* dd, int32_t width, int32_t height,
                                       const DDPIXELFORMAT& format) {
    DDSURFACEDESC2 sd = {};
    sd.dwSize = sizeof sd;
    sd.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    sd.dwWidth = static_cast<DWORD>((static_cast<int64_t>(width) + 3) & ~int64_t{3});
    sd.dwHeight = static_cast<DWORD>(height);
    sd.ddpfPixelFormat = format;
    sd.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    IDirectDrawSurface7* s = nullptr;
    if (FAILED(dd->CreateSurface(&sd, &s, nullptr))) return nullptr;
    return s;
}

}  // namespace

// ---- sprites ----

DtssSprite::~DtssSprite() { Release(); }

bool DtssSprite::Create(DtssManager* manager, const DRefPtr<DtssImage>& image, int32_t level) {
    if (manager_ != nullptr || !image) return false;
    if (level < -1 || level > DtssLevelTable::kMaxLevel) return false;
    manager_ = manager;
    image_ = image;
    const DPoint ws = image->WindowSize();
    map_ = DRect(0, 0, ws.x, ws.y);
    parent_ = nullptr;
    level_ = level;
    flags_ = DIRTY;
    rect_ = DRect(0, 0, ws.x, ws.y);
    pivot_[0] = pivot_[1] = 0.0f;
    D3DXMatrixIdentity(&matrix_);
    for (DtssColor& c : colors_) c = {1.0f, 1.0f, 1.0f, 1.0f};
    blend_ = 0;
    alphaRef_ = 0;
    chainLevel = -1;
    prev = next = nullptr;
    if (!manager->SetSpriteLevel(this, level)) {
        manager_ = nullptr;
        image_.Release();
        return false;
    }
    image->AddSprite(this);
    return true;
}

void DtssSprite::DetachWipe() {
    if (wipe_) {
        flags_ |= DIRTY;
        wipe_->RemoveSprite(this);
        wipe_.Release();
    }
}

void DtssSprite::Release() {
    if (manager_ == nullptr) return;
    DetachWipe();
    DetachChildren();
    SetParent(nullptr);
    DRefPtr<DtssImage> image = std::move(image_);
    if (image) image->RemoveSprite(this);
    manager_->UnlinkSprite(this);
    manager_ = nullptr;
    // Dropping the image last: it may be the image's last reference.
    image.Release();
}

void DtssSprite::SetDraw(bool shown) {
    if (manager_ == nullptr) return;
    if (shown) {
        flags_ |= SHOWN;
        manager_->SetSpriteLevel(this, level_);
    } else {
        flags_ &= ~static_cast<uint32_t>(SHOWN);
        manager_->UnlinkSprite(this);
    }
}

bool DtssSprite::SetLevel(int32_t level) {
    if (manager_ == nullptr) return false;
    if (level == level_) return true;
    // Levels below -1 or past the table's maximum are refused and change
    // nothing.
    if (level < -1 || level > DtssLevelTable::kMaxLevel) return false;
    level_ = level;
    return manager_->SetSpriteLevel(this, level);
}

bool DtssSprite::SetParent(DtssSprite* parent) {
    // A parent inside this sprite's own subtree would make a cycle that the
    // position walk and the tree marking never leave: refused before anything
    // changes, so the sprite keeps its old parent.
    for (DtssSprite* p = parent; p != nullptr; p = p->parent_) {
        if (p == this) return false;
    }
    if (parent_ != nullptr) {
        DtssRemoveSprite(parent_->children_, this);
        parent_ = nullptr;
    }
    if (parent != nullptr) {
        parent_ = parent;
        parent->children_.push_back(this);
    }
    return true;
}

void DtssSprite::DetachChildren() {
    for (DtssSprite* child : children_) child->parent_ = nullptr;
    children_.clear();
}

void DtssSprite::SetWipe(const DRefPtr<DtssWipe>& wipe, int32_t mode) {
    DetachWipe();
    flags_ |= DIRTY;
    if (!wipe || manager_ == nullptr || !manager_->HasWipe(wipe.Get())) return;
    wipe_ = wipe;
    wipe_->AddSprite(this);
    wipeMode_ = mode;
    appliedLevel_ = -1;
}

void DtssSprite::MarkTreeDirty() {
    flags_ |= DIRTY;
    for (DtssSprite* child : children_) child->MarkTreeDirty();
}

void DtssSprite::ResetRotation() {
    flags_ = (flags_ & ~static_cast<uint32_t>(ROTATED)) | DIRTY;
    D3DXMatrixIdentity(&matrix_);
}

void DtssSprite::Rotate(int axis, float degrees) {
    const float radians = degrees * kDegToRad;
    D3DXMATRIX r;
    if (axis == 0) {
        D3DXMatrixRotationX(&r, radians);
    } else if (axis == 1) {
        D3DXMatrixRotationY(&r, radians);
    } else {
        D3DXMatrixRotationZ(&r, radians);
    }
    D3DXMatrixMultiply(&matrix_, &matrix_, &r);
    flags_ |= ROTATED | DIRTY;
}

void DtssSprite::SetAlphaTest(float x) { alphaRef_ = DtssAlphaRefFromFloat(x); }

void DtssSprite::SetPos(int32_t x, int32_t y) {
    rect_.x = x;
    rect_.y = y;
    MarkTreeDirty();
}

void DtssSprite::SetSize(int32_t width, int32_t height) {
    rect_.width = width;
    rect_.height = height;
    flags_ |= DIRTY;
}

void DtssSprite::SetMap(int32_t x, int32_t y, int32_t width, int32_t height) {
    const DPoint ws = image_ ? image_->WindowSize() : DPoint();
    auto clip = [](int32_t& pos, int32_t& size, int32_t limit) {
        if (pos < 0) {
            const int64_t s = static_cast<int64_t>(size) + pos;
            size = s < 0 ? 0 : static_cast<int32_t>(s);
            pos = 0;
        }
        if (static_cast<int64_t>(pos) + size > limit) {
            const int64_t s = static_cast<int64_t>(limit) - pos;
            size = s < 0 ? 0 : static_cast<int32_t>(s);
        }
    };
    clip(x, width, ws.x);
    clip(y, height, ws.y);
    map_ = DRect(x, y, width, height);
    flags_ |= DIRTY;
}

void DtssSprite::SetPivot(float px, float py) {
    pivot_[0] = px;
    pivot_[1] = py;
    flags_ |= DIRTY;
}

void DtssSprite::SetColor(int32_t corner, const float* rgba, int first, int count) {
    if (corner < 0 || corner > 3) return;
    float* c = &colors_[corner].r;
    for (int i = 0; i < count; ++i) c[first + i] = rgba[i];
    flags_ |= DIRTY;
}

void DtssSprite::SetBlend(int32_t mode) {
    if (mode >= 0 && mode <= 7) blend_ = mode;
}

void DtssSprite::SetFreeCorner(bool on) {
    flags_ = on ? (flags_ | FREE_CORNER) : (flags_ & ~static_cast<uint32_t>(FREE_CORNER));
    flags_ |= DIRTY;
}

void DtssSprite::SetCornerPos(int32_t corner, float x, float y) {
    if (corner < 0 || corner > 3) return;
    cornerX_[corner] = x;
    cornerY_[corner] = y;
    flags_ |= DIRTY;
}

void DtssSprite::SetCornerTexel(int32_t corner, int32_t u, int32_t v) {
    if (corner < 0 || corner > 3) return;
    cornerU_[corner] = u;
    cornerV_[corner] = v;
    flags_ |= DIRTY;
}

DPoint DtssSprite::AbsPos() const {
    int64_t x = 0, y = 0;
    for (const DtssSprite* s = this; s != nullptr; s = s->parent_) {
        x += s->rect_.x;
        y += s->rect_.y;
    }
    // Held to the int32 range rather than wrapped.
    x = std::max<int64_t>(std::min<int64_t>(x, INT32_MAX), INT32_MIN);
    y = std::max<int64_t>(std::min<int64_t>(y, INT32_MAX), INT32_MIN);
    return DPoint(static_cast<int32_t>(x), static_cast<int32_t>(y));
}

void DtssSprite::BuildVertices() {
    DtssSpriteGeom g;
    const DPoint abs = AbsPos();
    g.absX = abs.x;
    g.absY = abs.y;
    g.width = rect_.width;
    g.height = rect_.height;
    g.mapX = map_.x;
    g.mapY = map_.y;
    g.mapWidth = map_.width;
    g.mapHeight = map_.height;
    const DPoint ts = image_ ? image_->TextureSize() : DPoint();
    g.texWidth = ts.x;
    g.texHeight = ts.y;
    std::copy(colors_, colors_ + 4, g.colors);
    g.rotated = (flags_ & ROTATED) != 0;
    g.pivotX = pivot_[0];
    g.pivotY = pivot_[1];
    g.matrix = matrix_;
    g.freeCorner = (flags_ & FREE_CORNER) != 0;
    std::copy(cornerX_, cornerX_ + 4, g.cornerX);
    std::copy(cornerY_, cornerY_ + 4, g.cornerY);
    std::copy(cornerU_, cornerU_ + 4, g.cornerU);
    std::copy(cornerV_, cornerV_ + 4, g.cornerV);
    if (wipe_ && manager_->IsMultitexture()) {
        g.wipeGrid = true;
        g.wipeWidth = wipe_->Size().x;
        g.wipeHeight = wipe_->Size().y;
        g.wipeTexWidth = wipe_->TextureSize().x;
        g.wipeTexHeight = wipe_->TextureSize().y;
    }
    g.halfPixel = !(manager_->Flags() & TSS_NO_HALF_PIXEL);
    wipeFaded_ = false;
    if (!DtssBuildVertices(g, mesh_) && g.wipeGrid) {
        // A wipe whose period is tiny against the sprite needs more vertices
        // than one sprite may have: the sprite is drawn without the grid, its
        // colours faded by the wipe level as on a single-texture device.
        static bool logged = false;
        if (!logged) {
            logged = true;
            g_debugLog << "[DtssSprite::_BuildVertices] wipe grid past "
                       << static_cast<unsigned long>(kDtssMaxSpriteVertices)
                       << " vertices: sprite faded as a whole.\n";
        }
        g.wipeGrid = false;
        wipeFaded_ = DtssBuildVertices(g, mesh_);
    }
    oneToOne_ = DtssMapsTexelsOneToOne(g);
    flags_ &= ~static_cast<uint32_t>(DIRTY);
    appliedLevel_ = -1;
}

void DtssSprite::ApplyWipeColor() {
    DtssApplyWipeColor(mesh_, wipe_->Level(), wipeMode_);
    appliedLevel_ = wipe_->Level();
}

void DtssSprite::Draw() {
    if (flags_ & DIRTY) BuildVertices();
    void* stage1 = nullptr;
    if (wipe_) {
        if (manager_->IsMultitexture() && !(flags_ & FREE_CORNER) && !wipeFaded_) {
            stage1 = wipe_->MaskTexture(wipeMode_ == 1 ? 1 : 0);
        } else if (appliedLevel_ != wipe_->Level()) {
            ApplyWipeColor();
        }
    }
    manager_->Batch().Add(mesh_.vertices.data(), mesh_.vertexCount, mesh_.indices.data(),
                          mesh_.indexCount, image_ ? image_->Texture() : nullptr, stage1, blend_,
                          alphaRef_, oneToOne_);
}

// ---- wipes ----

DtssWipe::~DtssWipe() { Release(); }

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
        const DDPIXELFORMAT& pf = manager->texturePixelFormat_;
        grey_ = CreateWipeSurface(dd, w, h, pf);
        maskSources_[0] = grey_ ? CreateWipeSurface(dd, w, h, pf) : nullptr;
        maskSources_[1] = maskSources_[0] ? CreateWipeSurface(dd, w, h, pf) : nullptr;
        if (maskSources_[1] == nullptr) {
            SafeRelease(grey_);
            SafeRelease(maskSources_[0]);
            manager_ = nullptr;
            return false;
        }
        DDBLTFX fx = {};
        fx.dwSize = sizeof fx;
        DtssBltWait(grey_, nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
        DDSURFACEDESC2 sd = {};
        sd.dwSize = sizeof sd;
        if (SUCCEEDED(grey_->Lock(nullptr, &sd, DDLOCK_WAIT, nullptr))) {
            DImageView view;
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
    level_ = 255;
    SetLevel(0);
    return true;
}

void DtssWipe::SetLevel(int32_t level) {
    if (static_cast<uint32_t>(level) > 255) level = 255;
    if (level == level_) return;
    level_ = level;
    if (manager_ == nullptr || !manager_->IsMultitexture()) return;
    dirty_ = true;
    manager_->MarkWipesNeedUpload();
    RebuildMasks();
}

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

void DtssWipe::ReleaseMasks() {
    if (manager_ == nullptr || !manager_->IsMultitexture()) return;
    SafeRelease(maskTextures_[0]);
    SafeRelease(maskTextures_[1]);
    dirty_ = true;
}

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
    if (DtssAddSprite(sprites_, sprite) && manager_ != nullptr) manager_->MarkWipesNeedUpload();
}

void DtssWipe::RemoveSprite(DtssSprite* sprite) { DtssRemoveSprite(sprites_, sprite); }

bool DtssAddSprite(std::vector<DtssSprite*>& sprites, DtssSprite* sprite) {
    const bool first = sprites.empty();
    DtssRemoveSprite(sprites, sprite);
    sprites.push_back(sprite);
    return first;
}

void DtssRemoveSprite(std::vector<DtssSprite*>& sprites, DtssSprite* sprite) {
    sprites.erase(std::remove(sprites.begin(), sprites.end(), sprite), sprites.end());
}

}  // namespace kevra
