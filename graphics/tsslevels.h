// The TSS level table: one chain of sprites per level, drawn from level 0
// upwards and within a level in linking order. Each entry also holds a skip
// count so that a walk jumps over empty levels: for every entry i, i + skip(i)
// is the next non-empty entry after i, or the capacity when there is none.
// The table grows in steps of 128 entries up to kMaxLevel + 1; levels beyond
// that, and levels below 0, are refused, so a script level can neither index
// before the table nor make it allocate gigabytes. Sizes are computed in 64
// bits. Chains do not own their nodes.
#ifndef KS_GRAPHICS_TSSLEVELS_H
#define KS_GRAPHICS_TSSLEVELS_H

#include <cstdint>
#include <vector>

namespace kevra {

// The part of a sprite that the level table links.
struct DtssLevelNode {
    int32_t chainLevel = -1;  // level whose chain holds the node; -1 in none
    DtssLevelNode* prev = nullptr;
    DtssLevelNode* next = nullptr;
};

class DtssLevelTable {
public:
    static constexpr int32_t kMaxLevel = 65535;

    // True for the levels a sprite may be linked at.
    static bool IsValidLevel(int64_t level) { return level >= 0 && level <= kMaxLevel; }

    // Appends the node (in no chain) at the end of the level's chain, growing
    // the table to the next multiple of 128 above the level when needed.
    // False, with nothing linked, for a level outside 0..kMaxLevel or when the
    // table cannot grow.
    bool Link(DtssLevelNode* node, int32_t level);
    // Takes the node out of its chain; nothing when it is in none.
    void Unlink(DtssLevelNode* node);
    // Drops the table (capacity 0). Nodes still linked keep stale links; the
    // caller unlinks them first.
    void Clear();

    uint32_t Capacity() const { return static_cast<uint32_t>(entries_.size()); }
    int32_t Skip(uint32_t index) const { return entries_[index].skip; }
    DtssLevelNode* First(uint32_t index) const { return entries_[index].first; }

    // Calls f(node) for every linked node in draw order.
    template <typename F>
    void ForEach(F&& f) const {
        const uint32_t capacity = Capacity();
        for (uint32_t i = 0; i < capacity; i += static_cast<uint32_t>(entries_[i].skip)) {
            for (DtssLevelNode* n = entries_[i].first; n != nullptr;) {
                DtssLevelNode* next = n->next;
                f(n);
                n = next;
            }
        }
    }

private:
    struct Entry {
        DtssLevelNode* first = nullptr;
        DtssLevelNode* last = nullptr;
        int32_t skip = 0;
    };
    bool Grow(uint32_t level);

    std::vector<Entry> entries_;
};

}  // namespace kevra

#endif  // KS_GRAPHICS_TSSLEVELS_H
