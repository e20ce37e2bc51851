// The sprite screen: composes the sprites registered at its levels into a
// target image, redrawing only the cells that changed.
//
// The target is cut into square cells (24 pixels by default) with one dirty
// byte each. Update marks the old and new areas of every registered sprite
// that moved or was marked as changed; Render draws, level by level and in
// registration order, each sprite over the dirty parts it covers. A skip
// table lets both walks jump over empty levels. The presentation reads the
// dirty map (ForEachDirtyRun) and clears it.
//
// Render redraws whole dirty cells, the cells the presentation shows, so a
// sprite whose pixels changed is never half redrawn in a cell that is shown.
// Before drawing it joins the dirty cells into disjoint rectangles (the dirty
// areas): runs of a cell row, joined with the rows below that repeat them, so
// a sprite is drawn with one blit per area it overlaps.
#ifndef KS_GRAPHICS_DSPRITESCREEN_H
#define KS_GRAPHICS_DSPRITESCREEN_H

#include <cstdint>
#include <vector>

#include "base/dlist.h"
#include "base/dobject.h"
#include "base/drefptr.h"
#include "graphics/dscreenruns.h"
#include "graphics/dspriteimage.h"

namespace kevra {

class DSpriteScreen : public DObject {
public:
    static constexpr int32_t kDefaultCellSize = 24;
    // Largest level count a script may set.
    static constexpr int32_t kMaxLevelCount = 65536;
    // Largest cell edge in pixels.
    static constexpr int32_t kMaxCellSize = 4096;

    DSpriteScreen() = default;
    ~DSpriteScreen() override;
    DSpriteScreen(const DSpriteScreen&) = delete;
    DSpriteScreen& operator=(const DSpriteScreen&) = delete;

    // Starts the pixel HAL for the target's format and takes the target;
    // every cell dirty, no levels. False when a target is set already, the
    // reference is empty or the HAL cannot start.
    bool Create(const DRefPtr<DSpriteImage>& target);
    // Unregisters everything, drops the target, map and levels and the HAL
    // reference. False when there is no target.
    bool Destroy();
    // A new target of the same format (registrations kept, every cell dirty).
    bool SetTarget(const DRefPtr<DSpriteImage>& target);
    DRefPtr<DSpriteImage> GetTarget() const { return target_; }
    int32_t GetFormat() const { return format_; }
    DPoint GetSize() const { return size_; }

    // A new grid of cells of this edge (1 … kMaxCellSize), every cell dirty.
    bool SetCellSize(int32_t size);
    int32_t GetCellSize() const { return cellSize_; }
    int32_t GetColumns() const { return grid_.x; }
    int32_t GetRows() const { return grid_.y; }
    // Row by row, columns × rows bytes: 1 dirty, 0 clean. Read only: marks go
    // through MarkDirty, MarkAllDirty and ClearDirty.
    const uint8_t* GetDirtyMap() const { return dirty_.Get(); }

    // Marks the cells the rectangle touches; false when it misses the grid.
    bool MarkDirty(const DRect& rect);
    bool MarkDirtyRect(int32_t x, int32_t y, int32_t width, int32_t height);
    void MarkAllDirty();
    void ClearDirty();
    // Calls f(x, y, width, height) for each run of adjacent dirty cells of a
    // cell row, left to right and top to bottom, in pixels cut to the target.
    template <class F>
    void ForEachDirtyRun(F f) const {
        DScreenForEachRun(dirty_.Get(), grid_.x, grid_.y, cellSize_, f, size_.x, size_.y);
    }

    // A rectangle of the target in pixels.
    struct Area {
        int32_t x, y, width, height;
    };
    // The areas Render redraws now: disjoint, cut to the target, in the order
    // of their top-left cells (row by row).
    std::vector<Area> GetDirtyAreas() const;

    // Makes count empty levels. False when levels exist, or the count is
    // negative or above kMaxLevelCount. A count of 0 makes nothing.
    bool SetLevelCount(int32_t count);
    int32_t GetLevelCount() const { return levelCount_; }
    // The skip table: from level i the walks go on at i + run[i].
    int32_t GetLevelRun(int32_t level) const { return runs_[level]; }
    DList<DSprite>& GetLevel(int32_t level) { return levels_[level]; }
    // Unregisters every sprite and drops the levels (the count becomes 0).
    void UnregisterAll();

    // Registers the sprite at one level (DSprite::SetLevel): true at once
    // when it is there already; a sprite registered elsewhere is unregistered
    // first. False for a level outside the levels (the sprite is then
    // unregistered) and for a sprite that shares the target's pixels.
    bool Register(DSprite& sprite, int32_t level);
    // Marks the sprite's last drawn area dirty and takes it off its level;
    // nothing for a sprite registered elsewhere or nowhere.
    void Unregister(DSprite& sprite);
    // A registered sprite's flags or source rectangle changed: Render walks
    // the level lists until the next Update.
    void NoteSpriteChanged() { drawListValid_ = false; }

    // Marks the old and new areas of every sprite that changed, and notes
    // the sprites on the target with their cells for Render.
    void Update();
    // Draws every registered sprite over the dirty areas it covers. While no
    // registration, draw flag or source rectangle changed since Update, it
    // walks the sprites Update noted instead of the level lists.
    void Render();

    // The cells of a rectangle: false when it misses the grid.
    bool RectToCells(int64_t x, int64_t y, int64_t width, int64_t height, int32_t& column,
                     int32_t& row, int32_t& columns, int32_t& rows) const;

private:
    // A sprite and the cells of its part on the target, columns c0 … c1 and
    // rows r0 … r1.
    struct DrawEntry {
        DSprite* sprite;
        int32_t c0, c1, r0, r1;
    };

    // v / cell size for 0 <= v <= INT32_MAX, by a multiplication.
    int32_t CellOf(int64_t v) const { return int32_t((uint64_t(v) * cellRecip_) >> cellShift_); }
    // v / cell size truncating toward zero, for any v.
    int64_t CellDiv(int64_t v) const;
    // The dirty areas; per cell the index of the area holding it (negative
    // for none); and per cell row a bit set of the cells that hold one
    // (bitWords_ words a row, bit i of word k for column 64 k + i).
    void BuildAreas(std::vector<Area>& areas, std::vector<int32_t>& cellArea,
                    std::vector<uint64_t>& bits) const;
    // The sprite's part on the target and its cells; false when it has none.
    bool OnTarget(const DSprite& sprite, DrawEntry& cells) const;
    // True when a cell of the range holds a dirty area.
    bool AnyArea(const DrawEntry& cells) const;
    void DrawImage(DSprite& sprite);

    DRefPtr<DSpriteImage> target_;
    int32_t format_ = 0;
    DPoint size_;
    int32_t cellSize_ = 0;
    DPoint grid_;
    DRefPtr<uint8_t> dirty_;
    int32_t levelCount_ = 0;
    DRefPtr<DList<DSprite>> levels_;
    DRefPtr<int32_t> runs_;
    bool halStarted_ = false;
    uint64_t cellRecip_ = 0;      // ceil(2^cellShift_ / cell size)
    uint32_t cellShift_ = 0;      // 31 + ceil(log2(cell size))
    size_t bitWords_ = 0;         // words of a row of areaBits_
    // The sprites Update found drawn and on the target, in drawing order,
    // with the cells they cover: Render's walk while nothing registered or
    // drawn changed since (drawListValid_).
    std::vector<DrawEntry> drawList_;
    bool drawListValid_ = false;
    // Render's scratch: the dirty areas, each cell's area, the cells holding
    // one, and per area the last sprite drawn over it.
    std::vector<Area> areas_;
    std::vector<int32_t> cellArea_;
    std::vector<uint64_t> areaBits_;
    std::vector<uint32_t> areaStamp_;
    uint32_t stamp_ = 0;
};

}  // namespace kevra

#endif
