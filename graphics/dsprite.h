// The 2D sprite: a node of the sprite tree with the state the sprite screen
// needs to compose it (positions, source rectangle, flags, the area drawn
// last and its registration at one level of a sprite screen).
//
// A sprite holds no pixels; its virtual operations report its size and
// format and carry out the blits (DSpriteImage gives them meaning). Parents
// and children refer to each other through unowned references, so neither
// keeps the other alive: a sprite that is released or destroyed cuts itself
// out of the tree in both directions, and its former children stay where they
// are as top-level sprites.
#ifndef KS_GRAPHICS_DSPRITE_H
#define KS_GRAPHICS_DSPRITE_H

#include <cstdint>

#include "base/dlist.h"
#include "base/dobject.h"
#include "base/drefptr.h"

namespace kevra {

class DSprite;
class DSpriteImage;
class DSpriteScreen;

// What a sprite screen keeps of a sprite: the level it is registered at and
// the area it was composed at last. Held in the sprite so that the screen
// reaches it without a search; only the screen writes it (the sprite resets
// the last area in InitState).
struct DSpriteScreenState {
    DSpriteScreen* screen = nullptr;  // the screen it is registered at, if any
    int32_t level = 0;
    DListIter<DSprite> levelNode;
    DPoint screenPos;      // the absolute position at the last update
    DPoint lastScreenPos;  // where the area drawn last lies
    DRect lastRect;        // and its size
};

// A weak handle on a sprite: it designates the sprite until the sprite is
// released or destroyed, then nothing. Records that outlive a sprite (saved
// states naming a parent) hold a counted reference to it instead of the
// sprite itself.
class DSpriteAnchor : public DObject {
public:
    DSprite* sprite = nullptr;
};

class DSprite : public DObject {
public:
    // Flag bits.
    static constexpr uint32_t kInUse = 1;   // set by InitState, cleared by Release
    static constexpr uint32_t kDraw = 2;    // drawn when composed
    static constexpr uint32_t kUpdate = 4;  // changed: the next update dirties old and new areas
    static constexpr uint32_t kOnGrid = 8;  // the last update's area touched the cell grid

    DSprite() = default;
    ~DSprite() override;
    DSprite(const DSprite&) = delete;
    DSprite& operator=(const DSprite&) = delete;

    // ---- What the kinds of sprite provide ----
    virtual int32_t GetFormat() const;
    virtual int32_t GetWidth() const;
    virtual int32_t GetHeight() const;
    // Draws the source's rectangle (srcX, srcY, width, height) at (x, y).
    virtual void Blt(int32_t x, int32_t y, int32_t width, int32_t height, DSprite* source,
                     int32_t srcX, int32_t srcY, uint32_t flags);
    // A series of rectangle blits from one source: BeginBlt, BltRect..., EndBlt.
    virtual void BeginBlt(DSprite* source, uint32_t flags);
    virtual void BltRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t srcX,
                         int32_t srcY);
    virtual void EndBlt();
    // The sprite as a sprite image, or null for a sprite of another kind.
    virtual DSpriteImage* AsSpriteImage() { return nullptr; }

    // Prepares the sprite for use once its pixels exist: flags in use, draw
    // and on grid; no parent; position and last screen position (0, 0);
    // source rectangle the whole image; last rectangle empty. False only when
    // memory runs out.
    bool InitState();
    // Unregisters the sprite, cuts it out of the tree (its children become
    // top-level sprites) and clears its flags. False, with nothing changed,
    // when the sprite is not in use.
    bool Release();

    uint32_t GetFlags() const { return flags_; }
    void SetFlags(uint32_t flags) {
        flags_ = flags;
        NoteDrawChange();
    }
    bool IsInUse() const { return (flags_ & kInUse) != 0; }
    bool IsDraw() const { return (flags_ & kDraw) != 0; }
    void SetDraw(bool on) {
        flags_ = on ? (flags_ | kDraw) : (flags_ & ~kDraw);
        NoteDrawChange();
    }
    // Sets the update flag: the next update redraws the old and new areas.
    void MarkUpdate() { flags_ |= kUpdate; }
    // For the screen's update: clears the update flag, true when it was set;
    // and notes whether the new area touched the cell grid.
    bool TakeUpdate() {
        if ((flags_ & kUpdate) == 0)
            return false;
        flags_ &= ~kUpdate;
        return true;
    }
    void SetOnGrid(bool on) { flags_ = on ? (flags_ | kOnGrid) : (flags_ & ~kOnGrid); }

    const DPoint& GetPos() const { return pos_; }
    void SetPos(int32_t x, int32_t y) {
        pos_.x = x;
        pos_.y = y;
    }
    // The position plus the positions of every ancestor (current values).
    DPoint GetAbsPos() const;
    const DPoint& GetScreenPos() const { return screen_.screenPos; }
    const DPoint& GetLastScreenPos() const { return screen_.lastScreenPos; }
    const DRect& GetRect() const { return rect_; }
    void SetRect(int32_t x, int32_t y, int32_t width, int32_t height) {
        rect_.x = x;
        rect_.y = y;
        rect_.width = width;
        rect_.height = height;
        NoteDrawChange();
    }
    const DRect& GetLastRect() const { return screen_.lastRect; }

    // Leaves the old parent, then, for a non-empty reference, attaches to the
    // end of the new parent's child list (attaching again to the same parent
    // moves the sprite to the end). A parent that is this sprite or one of
    // its descendants would make the tree a cycle: refused with false and
    // nothing changed. An empty reference only detaches.
    bool SetParent(const DRefPtr<DSprite>& parent);
    DSprite* GetParent() const { return parent_; }
    // True when `other` is this sprite or one of its ancestors.
    bool IsSelfOrAncestor(const DSprite* other) const;
    int32_t GetChildCount() const { return children_.GetCount(); }
    // The children in the order they were attached.
    DList<DSprite>& GetChildren() { return children_; }
    // The sprite's weak handle (empty while the sprite is not in use).
    const DRefPtr<DSpriteAnchor>& GetAnchor() const { return anchor_; }

    // ---- Registration at a sprite screen ----
    // Registers the sprite at one level of the screen; true at once when it
    // is already there. A sprite registered elsewhere is unregistered first.
    // False for a level outside the screen's levels (the sprite is then
    // unregistered).
    bool SetLevel(DSpriteScreen* screen, int32_t level);
    // Marks the last drawn area dirty and leaves the level. Nothing when the
    // sprite is not registered, or is registered at another screen.
    void Unregister(DSpriteScreen* screen);
    DSpriteScreen* GetSpriteScreen() const { return screen_.screen; }
    int32_t GetLevel() const { return screen_.level; }
    // The screen's record of the sprite (DSpriteScreen alone changes it).
    DSpriteScreenState& GetScreenState() { return screen_; }
    const DSpriteScreenState& GetScreenState() const { return screen_; }

private:
    // Tells the screen the sprite is registered at that what Render reads of
    // it (flags, source rectangle) changed since its last Update.
    void NoteDrawChange();

    void LeaveParent();
    void DetachChildren();

    uint32_t flags_ = 0;
    DSprite* parent_ = nullptr;
    DListIter<DSprite> parentNode_;
    DList<DSprite> children_;
    DPoint pos_;
    DRect rect_;
    DSpriteScreenState screen_;
    DRefPtr<DSpriteAnchor> anchor_;
};

}  // namespace kevra

#endif
