// TSS sprites: state, the sprite tree, wipe attachment, vertex building and
// drawing into the batch; the sprite lists that images and wipes keep.
#include "graphics/tssmanager.h"

#include <algorithm>

#include "base/dcomrelease.h"
#include "base/ddebuglog.h"
#include "blit/dimgblt.h"

namespace kevra {

namespace {

// pi / 180, converting the degree angles that Rotate takes.
constexpr float kDegToRad = 0.017453292f;

}  // namespace

// Release checks manager_, so a sprite that is already released does nothing here.
DtssSprite::~DtssSprite() { Release(); }

bool DtssSprite::Create(DtssManager* manager, const DRefPtr<DtssImage>& image, int32_t level) {
    // A sprite is made only once: a second Create is refused while it has a manager.
    if (manager_ != nullptr || !image) return false;
    if (level < -1 || level > DtssLevelTable::kMaxLevel) return false;
    manager_ = manager;
    image_ = image;
    const DPoint ws = image->WindowSize();
    // The map and the screen rectangle both start as the image's whole window size at the origin.
    map_ = DRect(0, 0, ws.x, ws.y);
    parent_ = nullptr;
    level_ = level;
    // Only DIRTY is set, not SHOWN, so SetSpriteLevel below keeps the new sprite out of the level
    // table until SetDraw(true).
    flags_ = DIRTY;
    rect_ = DRect(0, 0, ws.x, ws.y);
    pivot_[0] = pivot_[1] = 0.0f;
    D3DXMatrixIdentity(&matrix_);
    for (DtssColor& c : colors_) c = {1.0f, 1.0f, 1.0f, 1.0f};
    blend_ = 0;
    alphaRef_ = 0;
    // The node fields start cleared so that the unlink inside SetSpriteLevel finds the sprite in
    // no chain and does nothing.
    chainLevel = -1;
    prev = next = nullptr;
    if (!manager->SetSpriteLevel(this, level)) {
        // On failure the manager and image are dropped again, leaving the sprite as it was so that
        // Create can be tried again.
        manager_ = nullptr;
        image_.Release();
        return false;
    }
    // The image lists the sprite only after creation has succeeded.
    image->AddSprite(this);
    return true;
}

void DtssSprite::DetachWipe() {
    if (wipe_) {
        // Marked dirty so that the next Draw rebuilds the mesh without the wipe grid.
        flags_ |= DIRTY;
        wipe_->RemoveSprite(this);
        wipe_.Release();
    }
}

void DtssSprite::Release() {
    // A sprite that was never created, or is already released, has nothing to undo, so a second
    // call does nothing.
    if (manager_ == nullptr) return;
    DetachWipe();
    DetachChildren();
    SetParent(nullptr);
    // image_ is moved out first, so the sprite no longer holds the image while the image list and
    // level chain are left.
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
        // Showing relinks the sprite at its stored level, at the end of that chain. Hiding keeps
        // level_ for later.
        manager_->SetSpriteLevel(this, level_);
    } else {
        flags_ &= ~static_cast<uint32_t>(SHOWN);
        manager_->UnlinkSprite(this);
    }
}

bool DtssSprite::SetLevel(int32_t level) {
    if (manager_ == nullptr) return false;
    // Keeping the same level preserves the sprite's place in its chain instead of moving it to the
    // end.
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
        // The first step of the walk also catches parent == this.
        if (p == this) return false;
    }
    // Setting the same parent again moves the sprite to the end of the children list.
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
    // Children keep their rect_, which from now on is their absolute position, because AbsPos no
    // longer adds this sprite's offset.
    for (DtssSprite* child : children_) child->parent_ = nullptr;
    children_.clear();
}

void DtssSprite::SetWipe(const DRefPtr<DtssWipe>& wipe, int32_t mode) {
    DetachWipe();
    flags_ |= DIRTY;
    // The old wipe is already detached, so a refused wipe (one the manager does not list) leaves
    // the sprite with none.
    if (!wipe || manager_ == nullptr || !manager_->HasWipe(wipe.Get())) return;
    wipe_ = wipe;
    wipe_->AddSprite(this);
    wipeMode_ = mode;
    // -1 matches no wipe level, so the colour path applies the wipe on the next Draw.
    appliedLevel_ = -1;
}

void DtssSprite::MarkTreeDirty() {
    // Marks the whole subtree, since descendants' absolute positions include this sprite's. The
    // recursion ends because SetParent refuses cycles.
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
    // Rotations accumulate: each new one is multiplied onto the right of those before it. Axis 0
    // is X, 1 is Y, and any other value is Z.
    D3DXMatrixMultiply(&matrix_, &matrix_, &r);
    flags_ |= ROTATED | DIRTY;
}

// No DIRTY flag here: the alpha reference and the blend mode go to the batch on each Draw and are
// not built into the mesh.
void DtssSprite::SetAlphaTest(float x) { alphaRef_ = DtssAlphaRefFromFloat(x); }

void DtssSprite::SetPos(int32_t x, int32_t y) {
    rect_.x = x;
    rect_.y = y;
    // A move shifts every descendant, so the whole subtree is rebuilt.
    MarkTreeDirty();
}

void DtssSprite::SetSize(int32_t width, int32_t height) {
    rect_.width = width;
    rect_.height = height;
    // The size affects only this sprite's quad, so children are not marked.
    flags_ |= DIRTY;
}

void DtssSprite::SetMap(int32_t x, int32_t y, int32_t width, int32_t height) {
    const DPoint ws = image_ ? image_->WindowSize() : DPoint();
    // Clips one axis to 0..limit in 64 bits so that pos + size cannot overflow. With limit 100:
    // pos -10, size 50 gives 0, 40; pos 80, size 50 gives 80, 20; pos 150 gives size 0.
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
    // Writes count floats, starting at component first of the corner's colour, treating it as
    // consecutive floats from r.
    for (int i = 0; i < count; ++i) c[first + i] = rgba[i];
    flags_ |= DIRTY;
}

void DtssSprite::SetBlend(int32_t mode) {
    // Modes outside 0..7 are ignored and the old mode is kept.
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
    // Sums the offsets of this sprite and every ancestor in 64 bits. Example: a parent at x =
    // INT32_MAX with a child at 10 gives INT32_MAX, not a negative x.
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
    // The wipe grid is built only on multitexture devices; otherwise the wipe is applied to the
    // vertex colours at draw time.
    if (wipe_ && manager_->IsMultitexture()) {
        g.wipeGrid = true;
        g.wipeWidth = wipe_->Size().x;
        g.wipeHeight = wipe_->Size().y;
        g.wipeTexWidth = wipe_->TextureSize().x;
        g.wipeTexHeight = wipe_->TextureSize().y;
    }
    // Vertices are shifted by half a pixel unless TSS_NO_HALF_PIXEL was given.
    g.halfPixel = !(manager_->Flags() & TSS_NO_HALF_PIXEL);
    // Becomes true only when the grid build fails and the retry without the grid succeeds.
    wipeFaded_ = false;
    if (!DtssBuildVertices(g, mesh_) && g.wipeGrid) {
        // A wipe whose period is tiny against the sprite needs more vertices
        // than one sprite may have: the sprite is drawn without the grid, its
        // colours faded by the wipe level as on a single-texture device.
        static bool logged = false;
        // Logged once per process, not once per sprite or frame.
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
    // The fresh mesh carries unfaded colours, so the wipe level has to be reapplied; -1 forces
    // that.
    appliedLevel_ = -1;
}

void DtssSprite::ApplyWipeColor() {
    // Records the level it applied, so Draw skips fading again while the wipe level is unchanged.
    DtssApplyWipeColor(mesh_, wipe_->Level(), wipeMode_);
    appliedLevel_ = wipe_->Level();
}

void DtssSprite::Draw() {
    if (flags_ & DIRTY) BuildVertices();
    void* stage1 = nullptr;
    if (wipe_) {
        // The mask goes to stage 1 only when the device has a second stage and the mesh carries
        // the grid; free corners and faded meshes take the colour path instead. Mode 1 picks mask
        // 1, and every other mode picks mask 0.
        if (manager_->IsMultitexture() && !(flags_ & FREE_CORNER) && !wipeFaded_) {
            stage1 = wipe_->MaskTexture(wipeMode_ == 1 ? 1 : 0);
        } else if (appliedLevel_ != wipe_->Level()) {
            ApplyWipeColor();
        }
    }
    // The blend mode and alpha reference travel with each draw, which is why changing them needs
    // no rebuild.
    manager_->Batch().Add(mesh_.vertices.data(), mesh_.vertexCount, mesh_.indices.data(),
                          mesh_.indexCount, image_ ? image_->Texture() : nullptr, stage1, blend_,
                          alphaRef_, oneToOne_);
}

bool DtssAddSprite(std::vector<DtssSprite*>& sprites, DtssSprite* sprite) {
    // Returns whether the list was empty before the call. Re-adding the only sprite returns false,
    // and the sprite is still listed once, now at the end.
    const bool first = sprites.empty();
    DtssRemoveSprite(sprites, sprite);
    sprites.push_back(sprite);
    return first;
}

void DtssRemoveSprite(std::vector<DtssSprite*>& sprites, DtssSprite* sprite) {
    // Drops every copy; nothing happens when the sprite is absent.
    sprites.erase(std::remove(sprites.begin(), sprites.end(), sprite), sprites.end());
}

}  // namespace kevra
