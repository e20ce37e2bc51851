// The TSS level table: chains per level with skip counts over empty levels.
#include "graphics/tsslevels.h"

#include <cstddef>
#include <new>

namespace kevra {

// Rounds up to the next multiple of 128 strictly above the level: level 0 or 127 gives 128, and
// level 128 gives 256. The new vector is filled completely before the swap, so on bad_alloc the
// table is left as it was.
bool DtssLevelTable::Grow(uint32_t level) {
    const uint64_t oldCapacity = entries_.size();
    const uint64_t newCapacity = ((static_cast<uint64_t>(level) + 128) >> 7) << 7;
    try {
        std::vector<Entry> grown(static_cast<std::size_t>(newCapacity));
        for (uint64_t i = 0; i < oldCapacity; ++i) {
            Entry e = entries_[i];
            // An old entry whose jump reached the old end had no non-empty level after it, so it
            // now jumps to the new end.
            if (i + static_cast<uint64_t>(e.skip) >= oldCapacity) {
                e.skip = static_cast<int32_t>(newCapacity - i);
            }
            grown[i] = e;
        }
        // Appended entries are empty, and each jumps straight to the new end, so a walk still
        // lands exactly on the capacity.
        for (uint64_t i = oldCapacity; i < newCapacity; ++i) {
            grown[i].skip = static_cast<int32_t>(newCapacity - i);
        }
        entries_.swap(grown);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool DtssLevelTable::Link(DtssLevelNode* node, int32_t level) {
    if (!IsValidLevel(level)) return false;
    const uint32_t lv = static_cast<uint32_t>(level);
    if (lv >= Capacity() && !Grow(lv)) return false;
    Entry& e = entries_[lv];
    // A level that becomes non-empty is the new jump target for the run of entries below it. The
    // walk stops at the first entry whose jump lands below this level, because that entry and all
    // under it already stop at an earlier non-empty level. Example: in an empty table of 128,
    // linking at 5 gives entries 4..0 skips 1..5.
    if (e.first == nullptr) {
        for (int64_t k = static_cast<int64_t>(lv) - 1; k >= 0; --k) {
            Entry& below = entries_[static_cast<std::size_t>(k)];
            if (k + below.skip < lv) break;
            below.skip = static_cast<int32_t>(lv - k);
        }
    }
    node->prev = e.last;
    node->next = nullptr;
    if (e.last != nullptr) {
        e.last->next = node;
    } else {
        e.first = node;
    }
    e.last = node;
    node->chainLevel = level;
    return true;
}

void DtssLevelTable::Unlink(DtssLevelNode* node) {
    const int32_t level = node->chainLevel;
    if (level < 0) return;
    // At or beyond the capacity, as after Clear, there is no entry to fix, so only the node's own
    // fields are reset.
    if (static_cast<uint32_t>(level) < Capacity()) {
        Entry& e = entries_[static_cast<std::size_t>(level)];
        if (node->prev != nullptr) {
            node->prev->next = node->next;
        } else {
            e.first = node->next;
        }
        if (node->next != nullptr) {
            node->next->prev = node->prev;
        } else {
            e.last = node->prev;
        }
        if (e.first == nullptr) {
            // Each entry that jumped to the emptied level gets that level's own skip added, so it
            // now jumps where the emptied level did. Example with levels 2 and 5 linked in a table
            // of 128: emptying 5 turns the skips 3, 2, 1 at entries 2, 3, 4 into 126, 125, 124.
            for (int64_t k = static_cast<int64_t>(level) - 1; k >= 0; --k) {
                Entry& below = entries_[static_cast<std::size_t>(k)];
                if (k + below.skip != level) break;
                below.skip += e.skip;
            }
        }
    }
    node->chainLevel = -1;
    node->prev = nullptr;
    node->next = nullptr;
}

void DtssLevelTable::Clear() {
    // Swapping with a temporary frees the storage, which clear() would keep.
    std::vector<Entry>().swap(entries_);
}

}  // namespace kevra
