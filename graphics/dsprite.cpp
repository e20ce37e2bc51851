// The 2D sprite: tree, state and the do-nothing blits of the base kind.
#include "graphics/dsprite.h"

#include <new>

#include "graphics/dspritescreen.h"
#include "image/dimage.h"

namespace kevra {

// Release does nothing for a sprite whose kInUse bit is clear (for example after SetFlags cleared
// it), so the anchor is cut here as well; handles that outlive the sprite then see null.
DSprite::~DSprite() {
    Release();
    if (anchor_) {
        anchor_->sprite = nullptr;
        anchor_.Release();
    }
}

// The base kind holds no pixels: zero width and height give InitState an empty source rectangle,
// and the blits below draw nothing.
int32_t DSprite::GetFormat() const { return DPF_RGB565; }
int32_t DSprite::GetWidth() const { return 0; }
int32_t DSprite::GetHeight() const { return 0; }
void DSprite::Blt(int32_t, int32_t, int32_t, int32_t, DSprite*, int32_t, int32_t, uint32_t) {}
void DSprite::BeginBlt(DSprite*, uint32_t) {}
void DSprite::BltRect(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void DSprite::EndBlt() {}

bool DSprite::InitState() {
    // A fresh anchor each time: saved states that named this sprite before a
    // release do not find it again after it is made anew.
    DRefPtr<DSpriteAnchor> anchor;
    // Create may throw bad_alloc; it is caught so that InitState reports the failure with false
    // while the old anchor, flags and tree links stay untouched.
    try {
        anchor.Create(1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    anchor->sprite = this;
    // The old anchor is cut only after the new one exists.
    if (anchor_)
        anchor_->sprite = nullptr;
    anchor_ = std::move(anchor);
    flags_ = kInUse | kDraw | kOnGrid;
    parent_ = nullptr;
    pos_ = DPoint(0, 0);
    screen_.lastScreenPos = DPoint(0, 0);
    rect_ = DRect(0, 0, GetWidth(), GetHeight());
    screen_.lastRect = DRect(0, 0, 0, 0);
    // Reaches a screen only when the sprite is still registered at one; InitState does not change
    // the registration.
    NoteDrawChange();
    return true;
}

bool DSprite::Release() {
    if ((flags_ & kInUse) == 0)
        return false;
    // Unregistering comes first, while the screen record still holds the area drawn last, which
    // Unregister marks dirty.
    if (screen_.screen)
        Unregister(screen_.screen);
    LeaveParent();
    DetachChildren();
    flags_ = 0;
    NoteDrawChange();
    parent_ = nullptr;
    parentNode_ = DListIter<DSprite>();
    children_.Clear();
    if (anchor_) {
        anchor_->sprite = nullptr;
        anchor_.Release();
    }
    return true;
}

bool DSprite::SetLevel(DSpriteScreen* screen, int32_t level) {
    return screen && screen->Register(*this, level);
}

void DSprite::Unregister(DSpriteScreen* screen) {
    if (screen)
        screen->Unregister(*this);
}

void DSprite::NoteDrawChange() {
    if (screen_.screen)
        screen_.screen->NoteSpriteChanged();
}

// Example: pos_.x 1 under a parent at 2147483647 sums to 0x80000000, returned as -2147483648.
DPoint DSprite::GetAbsPos() const {
    // Script positions may be anything: the sums wrap instead of overflowing.
    uint32_t x = uint32_t(pos_.x);
    uint32_t y = uint32_t(pos_.y);
    for (const DSprite* p = parent_; p; p = p->parent_) {
        x += uint32_t(p->pos_.x);
        y += uint32_t(p->pos_.y);
    }
    return DPoint(int32_t(x), int32_t(y));
}

bool DSprite::IsSelfOrAncestor(const DSprite* other) const {
    // The walk starts at this sprite, so passing the sprite itself also yields true.
    for (const DSprite* p = this; p; p = p->parent_) {
        if (p == other)
            return true;
    }
    return false;
}

bool DSprite::SetParent(const DRefPtr<DSprite>& parent) {
    DSprite* newParent = parent.Get();
    // The new parent must not lie in this sprite's subtree.
    if (newParent && newParent->IsSelfOrAncestor(this))
        return false;
    LeaveParent();
    if (!newParent)
        return true;
    // The child list holds an unowned reference, and the returned node is kept so LeaveParent
    // erases it without a search.
    parentNode_ = newParent->children_.PushBack(DRefPtr<DSprite>::Unowned(this));
    parent_ = newParent;
    return true;
}

void DSprite::LeaveParent() {
    if (!parent_)
        return;
    parent_->children_.Erase(parentNode_);
    parent_ = nullptr;
    parentNode_ = DListIter<DSprite>();
}

void DSprite::DetachChildren() {
    // Each child's back-links are cleared before its node is erased, so no child keeps an iterator
    // into this list.
    while (!children_.IsEmpty()) {
        DListIter<DSprite> first = children_.Begin();
        DSprite* child = first.Get().Get();
        if (child) {
            child->parent_ = nullptr;
            child->parentNode_ = DListIter<DSprite>();
        }
        children_.Erase(first);
    }
}

}  // namespace kevra
