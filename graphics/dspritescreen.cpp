// The sprite screen: cell grid and dirty map, level lists with their skip
// table, registration of sprites, Update and Render.
#include "graphics/dspritescreen.h"

#include <climits>
#include <cstring>
#include <new>

#include "blit/dhal.h"

namespace kevra {

namespace {

// Division truncating toward zero; 32-bit arithmetic for the
// values that fit (nearly all), which is much quicker than 64-bit.
inline int64_t Div(int64_t a, int32_t c) {
    // Both branches truncate toward zero, so Div(-7, 4) is -1 either way; the int32_t cast happens
    // only once the value is known to fit.
    if (a >= INT32_MIN && a <= INT32_MAX)
        return int32_t(a) / c;
    return a / c;
}

}  // namespace

// Destroy returns false at once when there is no target, so the UnregisterAll after it is what
// clears the levels then; after a successful Destroy it finds no levels left.
DSpriteScreen::~DSpriteScreen() {
    Destroy();
    // Levels set without a target hold registrations too.
    UnregisterAll();
}

// Refuses a second Create and a target without pixels. The HAL is started for the target's format
// before anything is stored, and halStarted_ records that so Destroy releases it exactly once; a
// failed SetCellSize is undone through Destroy.
bool DSpriteScreen::Create(const DRefPtr<DSpriteImage>& target) {
    if (target_ || !target || !target->IsCreated())
        return false;
    if (!DhalInit(target->GetFormat()))
        return false;
    halStarted_ = true;
    target_ = target;
    format_ = target->GetFormat();
    size_ = DPoint(target->GetWidth(), target->GetHeight());
    if (!SetCellSize(kDefaultCellSize)) {
        Destroy();
        return false;
    }
    levelCount_ = 0;
    return true;
}

// False when there is no target. Sprites are unregistered first, while levels_, runs_ and the
// dirty map still exist, because each Unregister indexes its level list and marks the sprite's
// last rectangle dirty; only then are the map and grid released.
bool DSpriteScreen::Destroy() {
    if (!target_)
        return false;
    UnregisterAll();
    drawListValid_ = false;
    target_.Release();
    dirty_.Release();
    levels_.Release();
    runs_.Release();
    size_ = DPoint();
    grid_ = DPoint();
    if (halStarted_) {
        halStarted_ = false;
        DhalRelease();
    }
    return true;
}

// The new target must have the format the HAL was started for. The grid is rebuilt for its size at
// the current cell size, which also marks every cell dirty so the whole new target is drawn at the
// next Render.
bool DSpriteScreen::SetTarget(const DRefPtr<DSpriteImage>& target) {
    if (!target || !target->IsCreated() || target->GetFormat() != format_)
        return false;
    target_ = target;
    size_ = DPoint(target->GetWidth(), target->GetHeight());
    drawListValid_ = false;
    return SetCellSize(cellSize_);
}

// Sizes outside 1 … kMaxCellSize are refused with nothing changed. The grid has ceil(size_ / size)
// cells each way: a 650 × 480 target with 32-pixel cells gives 21 × 15. The new map is made before
// any member changes, so a failed allocation leaves the old grid; on success every cell starts
// dirty.
bool DSpriteScreen::SetCellSize(int32_t size) {
    if (size < 1 || size > kMaxCellSize)
        return false;
    const int32_t columns = int32_t((int64_t(size_.x) + size - 1) / size);
    const int32_t rows = int32_t((int64_t(size_.y) + size - 1) / size);
    DRefPtr<uint8_t> map;
    const size_t n = size_t(columns) * size_t(rows);
    try {
        map.Create(n);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (n)
        std::memset(map.Get(), 1, n);
    cellSize_ = size;
    grid_ = DPoint(columns, rows);
    dirty_ = std::move(map);
    drawListValid_ = false;
    // Division by the cell size as a multiplication and a shift: exact for
    // every 31-bit dividend with these constants.
    uint32_t log = 0;
    // log ends as the smallest power of two reaching size: 1 for size 2, 5 for size 24 or 32.
    while ((int64_t(1) << log) < size)
        ++log;
    cellShift_ = 31 + log;
    // The reciprocal is rounded up: size 32 gives shift 36 and cellRecip_ 2^31; size 24 gives
    // shift 36 and cellRecip_ ceil(2^36 / 24) = 2863311531.
    cellRecip_ = ((uint64_t(1) << cellShift_) + uint64_t(size) - 1) / uint64_t(size);
    // One bit per column, in 64-bit words per row: 20 columns take one word, 65 take two.
    bitWords_ = (size_t(columns) + 63) / 64;
    return true;
}

// Only values in 0 … INT32_MAX take the reciprocal path; negatives and wider values fall back to
// truncating division, so -5 with 32-pixel cells gives 0, not -1.
int64_t DSpriteScreen::CellDiv(int64_t v) const {
    if (v >= 0 && v <= INT32_MAX)
        return CellOf(v);
    return Div(v, cellSize_);
}

// Gives the clamped cell span a rectangle touches, false when it touches none. Inputs are 64-bit
// so x + width - 1 cannot overflow for 32-bit rectangles. With 32-pixel cells on a 20 × 15 grid, x
// = 600 and width 100 give c0 = 18 and c1 = 21, clamped to 19, so columns = 2.
bool DSpriteScreen::RectToCells(int64_t x, int64_t y, int64_t width, int64_t height,
                                int32_t& column, int32_t& row, int32_t& columns,
                                int32_t& rows) const {
    // Division truncates toward zero, so a rectangle ending less than a cell
    // left of or above the grid still touches column or row 0.
    const int32_t c = cellSize_;
    if (c <= 0)
        return false;
    int64_t c0 = CellDiv(x);
    if (c0 >= grid_.x)
        return false;
    if (c0 < 0)
        c0 = 0;
    int64_t r0 = CellDiv(y);
    if (r0 >= grid_.y)
        return false;
    if (r0 < 0)
        r0 = 0;
    int64_t c1 = CellDiv(x + width - 1);
    if (c1 < 0)
        return false;
    if (c1 >= grid_.x)
        c1 = grid_.x - 1;
    int64_t r1 = CellDiv(y + height - 1);
    if (r1 < 0)
        return false;
    if (r1 >= grid_.y)
        r1 = grid_.y - 1;
    // A rectangle of negative size can end before it starts: no cells.
    if (c1 < c0 || r1 < r0)
        return false;
    column = int32_t(c0);
    row = int32_t(r0);
    columns = int32_t(c1 - c0 + 1);
    rows = int32_t(r1 - r0 + 1);
    return true;
}

// Marks every cell the rectangle touches, one memset per row of the row-major map (stride
// grid_.x). The result tells whether any cell was touched; Update uses it as the sprite's on-grid
// flag.
bool DSpriteScreen::MarkDirtyRect(int32_t x, int32_t y, int32_t width, int32_t height) {
    int32_t c0, r0, nc, nr;
    if (!dirty_ || !RectToCells(x, y, width, height, c0, r0, nc, nr))
        return false;
    for (int32_t r = r0; r < r0 + nr; ++r)
        std::memset(dirty_.Get() + size_t(r) * size_t(grid_.x) + size_t(c0), 1, size_t(nc));
    return true;
}

bool DSpriteScreen::MarkDirty(const DRect& rect) {
    return MarkDirtyRect(rect.x, rect.y, rect.width, rect.height);
}

void DSpriteScreen::MarkAllDirty() {
    if (dirty_)
        std::memset(dirty_.Get(), 1, size_t(grid_.x) * size_t(grid_.y));
}

void DSpriteScreen::ClearDirty() {
    if (dirty_)
        std::memset(dirty_.Get(), 0, size_t(grid_.x) * size_t(grid_.y));
}

// Joins the dirty cells into rectangles, scanning rows top-down and columns left to right.
// cellArea gives each cell its area index or -1, and bits holds one bit per covered cell for
// AnyArea and DrawImage. Example with rows 0110, 0111, 0100: row 0 column 1 starts columns 1–2,
// row 1 repeats them, row 2 does not, giving one 2 × 2 area; then row 1 column 3 and row 2 column
// 1 become 1 × 1 areas.
void DSpriteScreen::BuildAreas(std::vector<Area>& areas, std::vector<int32_t>& cellArea,
                               std::vector<uint64_t>& bits) const {
    areas.clear();
    const int32_t columns = grid_.x;
    cellArea.assign(size_t(columns) * size_t(grid_.y), -1);
    bits.assign(bitWords_ * size_t(grid_.y), 0);
    // The outputs are reset even without a map, so their sizes always match the grid.
    if (!dirty_)
        return;
    const uint8_t* map = dirty_.Get();
    const int64_t c = cellSize_;
    auto pending = [&](size_t i) { return map[i] && cellArea[i] == -1; };
    for (int32_t r = 0; r < grid_.y; ++r) {
        const uint8_t* row = map + size_t(r) * size_t(columns);
        for (int32_t col = 0; col < columns; ++col) {
            // Eight clean cells at a time.
            if (col + 8 <= columns) {
                uint64_t eight;
                // memcpy reads the eight map bytes with no alignment rule; a zero word means all
                // eight are clean. The skip adds 7 here and the loop's increment the eighth.
                std::memcpy(&eight, row + col, 8);
                if (!eight) {
                    col += 7;
                    continue;
                }
            }
            const size_t first = size_t(r) * size_t(columns) + size_t(col);
            if (!pending(first))
                continue;
            // Whole cells: the run of dirty cells to the right, then the rows
            // below that repeat it cell for cell (one blit of the joined
            // rectangle draws what one blit per row of the run would).
            int32_t last = col;
            while (last + 1 < columns && pending(first + size_t(last - col) + 1))
                ++last;
            int32_t lastRow = r;
            while (lastRow + 1 < grid_.y) {
                const size_t below = size_t(lastRow + 1) * size_t(columns) + size_t(col);
                bool same = true;
                for (int32_t cc = 0; cc <= last - col && same; ++cc)
                    same = pending(below + size_t(cc));
                if (!same)
                    break;
                ++lastRow;
            }
            // The rectangle cut to the target.
            const int64_t x0 = int64_t(col) * c, top = int64_t(r) * c;
            int64_t x1 = int64_t(last + 1) * c, bottom = int64_t(lastRow + 1) * c;
            // Edge cells can reach past the target: with 650 pixels and 32-pixel cells the last
            // column runs 640 … 672 and is cut to 650.
            x1 = x1 < size_.x ? x1 : size_.x;
            bottom = bottom < size_.y ? bottom : size_.y;
            const int32_t index = int32_t(areas.size());
            areas.push_back(Area{int32_t(x0), int32_t(top), int32_t(x1 - x0), int32_t(bottom - top)});
            for (int32_t rr = r; rr <= lastRow; ++rr) {
                int32_t* ids = cellArea.data() + size_t(rr) * size_t(columns);
                uint64_t* rowBits = bits.data() + size_t(rr) * bitWords_;
                for (int32_t cc = col; cc <= last; ++cc) {
                    ids[cc] = index;
                    rowBits[cc >> 6] |= uint64_t(1) << (cc & 63);
                }
            }
        }
    }
}

// The areas Render would blit for the current map, without keeping the cell tables.
std::vector<DSpriteScreen::Area> DSpriteScreen::GetDirtyAreas() const {
    std::vector<Area> areas;
    std::vector<int32_t> cellArea;
    std::vector<uint64_t> bits;
    BuildAreas(areas, cellArea, bits);
    return areas;
}

// Levels can be set once: refused while any exist, until UnregisterAll drops them. A count of 0
// succeeds and creates nothing.
bool DSpriteScreen::SetLevelCount(int32_t count) {
    if (levelCount_ > 0 || count < 0 || count > kMaxLevelCount)
        return false;
    if (count == 0)
        return true;
    DRefPtr<DList<DSprite>> levels;
    DRefPtr<int32_t> runs;
    try {
        levels.Create(size_t(count));
        runs.Create(size_t(count));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // runs_ is the skip table: from level i the walk goes to i + runs_[i], the lowest non-empty
    // level above i, or levelCount_. With all levels empty, count 4 gives 4, 3, 2, 1, so a walk
    // starting at 0 ends at once.
    for (int32_t i = 0; i < count; ++i)
        runs[i] = count - i;
    levels_ = std::move(levels);
    runs_ = std::move(runs);
    levelCount_ = count;
    return true;
}

// Sprites whose state names this screen go through Unregister, which also marks their last
// rectangles dirty; other entries are only erased from the list.
void DSpriteScreen::UnregisterAll() {
    drawListValid_ = false;
    for (int32_t i = 0; i < levelCount_; ++i) {
        DList<DSprite>& list = levels_[i];
        while (!list.IsEmpty()) {
            DSprite* sprite = list.Front().Get();
            if (sprite && sprite->GetSpriteScreen() == this)
                Unregister(*sprite);
            else
                list.Erase(list.Begin());
        }
    }
    levels_.Release();
    runs_.Release();
    levelCount_ = 0;
}

bool DSpriteScreen::Register(DSprite& sprite, int32_t level) {
    // The target (or an image sharing its pixels) would be drawn into
    // itself: refused before anything changes.
    const DSpriteImage* image = sprite.AsSpriteImage();
    // Compared by pixel image, so an image sharing the target's surface is refused too.
    if (image && target_ && image->GetSurface() &&
        image->GetSurface()->pixels.Get() == target_->GetSurface()->pixels.Get())
        return false;
    DSpriteScreenState& state = sprite.GetScreenState();
    // Re-registering at the same screen and level changes nothing. Otherwise the sprite leaves its
    // old screen before the level is checked, so an out-of-range level leaves it registered
    // nowhere.
    if (state.screen) {
        if (state.screen == this && state.level == level)
            return true;
        state.screen->Unregister(sprite);
    }
    if (level < 0 || level >= levelCount_)
        return false;
    DList<DSprite>& list = levels_[level];
    const bool wasEmpty = list.IsEmpty();
    drawListValid_ = false;
    state.levelNode = list.PushBack(DRefPtr<DSprite>::Unowned(&sprite));
    state.screen = this;
    state.level = level;
    // With four levels and runs 4, 3, 2, 1, the first sprite on level 2 sets runs_[1] to 1 and
    // runs_[0] to 2, giving 2, 1, 2, 1. The loop stops at the first lower level that already stops
    // below this one, since every level under it does too.
    if (wasEmpty) {
        // Levels below that skipped past this one now stop at it.
        int32_t* run = runs_.Get();
        for (int32_t n = level - 1; n >= 0; --n) {
            if (n + run[n] < level)
                break;
            run[n] = level - n;
        }
    }
    return true;
}

void DSpriteScreen::Unregister(DSprite& sprite) {
    DSpriteScreenState& state = sprite.GetScreenState();
    if (state.screen != this)
        return;
    // The rectangle last drawn for the sprite is marked so the next Render redraws what it
    // covered.
    MarkDirtyRect(state.lastScreenPos.x, state.lastScreenPos.y, state.lastRect.width,
                  state.lastRect.height);
    const int32_t level = state.level;
    DList<DSprite>& list = levels_[level];
    // Counted before the erase: 1 means the level is now empty.
    const int32_t count = list.GetCount();
    drawListValid_ = false;
    list.Erase(state.levelNode);
    state.screen = nullptr;
    state.level = 0;
    state.levelNode = DListIter<DSprite>();
    // Continuing the example, emptying level 2 with runs 2, 1, 2, 1 adds runs_[2] to levels 1 and
    // 0, giving 3 and 4 again.
    if (count == 1) {
        // Levels below that stopped here now skip on to where this one led.
        int32_t* run = runs_.Get();
        for (int32_t i = level - 1; i >= 0; --i) {
            if (i + run[i] != level)
                break;
            run[i] += run[level];
        }
    }
}

namespace {

// Calls f(sprite) for every sprite of a level list, in order. The walk reads
// the nodes directly; f must not change the list.
template <class F>
void ForEachInLevel(DList<DSprite>& list, F f) {
    // The list is circular: End's node is the head, and the walk stops on coming back to it.
    if (list.IsEmpty())
        return;
    DListNode<DSprite>* head = list.End().GetNode().Get();
    for (DListNode<DSprite>* n = head->next.Get(); n != head; n = n->next.Get()) {
        if (DSprite* s = n->value.Get())
            f(*s);
    }
}

}  // namespace

// Needs both kDraw and kOnGrid and some part inside the target. The span covers the clipped
// rectangle: at position (-10, 5), 40 × 20 pixels become 0 … 30 by 5 … 25, column 0 and row 0 with
// 32-pixel cells.
bool DSpriteScreen::OnTarget(const DSprite& sprite, DrawEntry& cells) const {
    const uint32_t shown = DSprite::kDraw | DSprite::kOnGrid;
    if ((sprite.GetFlags() & shown) != shown)
        return false;
    // The sprite's rectangle at its screen position, cut to the target.
    const DPoint& pos = sprite.GetScreenPos();
    const DRect& rect = sprite.GetRect();
    const int64_t px = pos.x, py = pos.y;
    const int64_t x0 = px > 0 ? px : 0, y0 = py > 0 ? py : 0;
    const int64_t right = px + rect.width, bottom = py + rect.height;
    const int64_t x1 = right < size_.x ? right : size_.x;
    const int64_t y1 = bottom < size_.y ? bottom : size_.y;
    if (x0 >= x1 || y0 >= y1)
        return false;
    cells.c0 = CellOf(x0);
    cells.c1 = CellOf(x1 - 1);
    cells.r0 = CellOf(y0);
    cells.r1 = CellOf(y1 - 1);
    return true;
}

// Reads the bits BuildAreas filled in this Render. Columns 70 … 130 use words 1 and 2: firstMask
// keeps bits 6 … 63 of word 1 (columns 70 … 127), lastMask bits 0 … 2 of word 2 (columns 128 …
// 130); a span in one word takes both masks.
bool DSpriteScreen::AnyArea(const DrawEntry& cells) const {
    const size_t k0 = size_t(cells.c0) >> 6, k1 = size_t(cells.c1) >> 6;
    const uint64_t firstMask = ~uint64_t(0) << (cells.c0 & 63);
    const uint64_t lastMask = ~uint64_t(0) >> (63 - (cells.c1 & 63));
    uint64_t any = 0;
    for (int32_t r = cells.r0; r <= cells.r1; ++r) {
        const uint64_t* rowBits = areaBits_.data() + size_t(r) * bitWords_;
        if (k0 == k1) {
            any |= rowBits[k0] & firstMask & lastMask;
            continue;
        }
        any |= rowBits[k0] & firstMask;
        for (size_t k = k0 + 1; k < k1; ++k)
            any |= rowBits[k];
        any |= rowBits[k1] & lastMask;
    }
    return any != 0;
}

// Walks the non-empty levels through the skip table, lowest first. A position change or TakeUpdate
// returning true marks both the last drawn rectangle and the new one, and records the new one as
// last drawn. Sprites on the target are listed with their cell spans, in walk order, for Render.
void DSpriteScreen::Update() {
    drawList_.clear();
    // No list without a dirty map; a failed push_back stops the listing and leaves drawListValid_
    // false, so Render falls back to walking the levels.
    bool listed = bool(dirty_);
    for (int32_t i = 0; i < levelCount_; i += runs_[i]) {
        ForEachInLevel(levels_[i], [this, &listed](DSprite& s) {
            DSpriteScreenState& st = s.GetScreenState();
            const DPoint pos = s.GetParent() ? s.GetAbsPos() : s.GetPos();
            st.screenPos = pos;
            const bool update = s.TakeUpdate();
            if (pos.x != st.lastScreenPos.x || pos.y != st.lastScreenPos.y || update) {
                const DRect& rect = s.GetRect();
                MarkDirtyRect(st.lastScreenPos.x, st.lastScreenPos.y, st.lastRect.width,
                              st.lastRect.height);
                s.SetOnGrid(MarkDirtyRect(pos.x, pos.y, rect.width, rect.height));
                st.lastScreenPos = pos;
                st.lastRect = rect;
            }
            DrawEntry entry{&s, 0, 0, 0, 0};
            if (listed && OnTarget(s, entry)) {
                try {
                    drawList_.push_back(entry);
                } catch (const std::bad_alloc&) {
                    listed = false;
                }
            }
        });
    }
    drawListValid_ = listed;
}

// Needs a target and a map; with no dirty areas nothing is drawn. Stamps restart at zero per
// Render and each DrawImage takes the next, so no area looks drawn before its sprite reaches it.
void DSpriteScreen::Render() {
    if (!target_ || !dirty_)
        return;
    BuildAreas(areas_, cellArea_, areaBits_);
    if (areas_.empty())
        return;
    areaStamp_.assign(areas_.size(), 0);
    stamp_ = 0;
    // The list is valid only if nothing registered, unregistered or changed the grid since Update;
    // it keeps the level walk's order, so sprites are drawn in the same order either way.
    if (drawListValid_) {
        // The sprites Update found on the target; only those over an area
        // are looked at.
        for (const DrawEntry& e : drawList_) {
            if (AnyArea(e))
                DrawImage(*e.sprite);
        }
        return;
    }
    for (int32_t i = 0; i < levelCount_; i += runs_[i])
        ForEachInLevel(levels_[i], [this](DSprite& s) { DrawImage(s); });
}

// Blits the part of the sprite inside each dirty area it overlaps. With the sprite at (100, 40)
// showing source rectangle (0, 0, 64, 64) and an area (96, 32, 64, 64), the piece is x 100 … 160,
// y 40 … 96: 60 × 56 pixels from source (0, 0).
void DSpriteScreen::DrawImage(DSprite& sprite) {
    DrawEntry cells{&sprite, 0, 0, 0, 0};
    if (!OnTarget(sprite, cells) || !AnyArea(cells))
        return;
    const DPoint& pos = sprite.GetScreenPos();
    const DRect& rect = sprite.GetRect();
    int64_t px = pos.x, py = pos.y;
    const int64_t right = px + rect.width < size_.x ? px + rect.width : size_.x;
    const int64_t bottom = py + rect.height < size_.y ? py + rect.height : size_.y;
    const int64_t sx = rect.x, sy = rect.y;
    const size_t k0 = size_t(cells.c0) >> 6, k1 = size_t(cells.c1) >> 6;
    const uint64_t firstMask = ~uint64_t(0) << (cells.c0 & 63);
    const uint64_t lastMask = ~uint64_t(0) >> (63 - (cells.c1 & 63));
    auto wordMask = [&](size_t k) {
        return (k == k0 ? firstMask : ~uint64_t(0)) & (k == k1 ? lastMask : ~uint64_t(0));
    };
    // Each area among the sprite's cells, once: the stamp tells the areas
    // already drawn for this sprite.
    const uint32_t stamp = ++stamp_;
    DSpriteImage& target = *target_;
    bool begun = false;
    for (int32_t r = cells.r0; r <= cells.r1; ++r) {
        const uint64_t* rowBits = areaBits_.data() + size_t(r) * bitWords_;
        const int32_t* ids = cellArea_.data() + size_t(r) * size_t(grid_.x);
        for (size_t k = k0; k <= k1; ++k) {
            uint64_t bits = rowBits[k] & wordMask(k);
            while (bits) {
                // ctz gives the lowest set column in the word and clearing that bit moves to the
                // next; further cells of an area already drawn are skipped by the stamp.
                const int32_t col = int32_t(k * 64) + __builtin_ctzll(bits);
                bits &= bits - 1;
                const int32_t id = ids[col];
                if (areaStamp_[size_t(id)] == stamp)
                    continue;
                areaStamp_[size_t(id)] = stamp;
                const Area& a = areas_[size_t(id)];
                const int64_t x0 = a.x > px ? a.x : px;
                const int64_t y0 = a.y > py ? a.y : py;
                const int64_t x1 = a.x + a.width < right ? a.x + a.width : right;
                const int64_t y1 = a.y + a.height < bottom ? a.y + a.height : bottom;
                if (x1 <= x0 || y1 <= y0)
                    continue;
                // A source position beyond 32 bits lies far outside any image.
                const int64_t srcX = x0 - px + sx, srcY = y0 - py + sy;
                if (srcX < INT32_MIN || srcX > INT32_MAX || srcY < INT32_MIN || srcY > INT32_MAX)
                    continue;
                // BeginBlt runs only before the first piece drawn and EndBlt only when it ran, so
                // a sprite with nothing left after clipping opens no blit series; the source's key
                // and blend value apply.
                if (!begun) {
                    target.BeginBlt(&sprite, kBltUseKey | kBltUseBlend);
                    begun = true;
                }
                target.BltRect(int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0),
                               int32_t(srcX), int32_t(srcY));
            }
        }
    }
    if (begun)
        target.EndBlt();
}

}  // namespace kevra
