// Independent walkers over the generated binary files, written from the file
// layouts (not from the generator's code): each reads a file value by value
// in the order its game reader does and reports whether it ends exactly at
// the end, with the figures the tests check.
#ifndef KS_TESTS_TOOLS_MKGAMEDATA_LAYOUT_WALK_H
#define KS_TESTS_TOOLS_MKGAMEDATA_LAYOUT_WALK_H

#include <cstdint>
#include <cstring>
#include <vector>

namespace gdtest {

using Bytes = std::vector<uint8_t>;

// Little-endian reads that fail (and stay failed) past the end.
class Le {
public:
    // The reader keeps a reference to the bytes, so they must outlive it.
    explicit Le(const Bytes& b) : b_(b) {}
    int32_t Int() {
        // Once a read runs past the end, this and every later read return 0 without moving on, so
        // a walker can keep reading and check Ok() or AtEnd() once at the end.
        if (!ok_ || at_ + 4 > b_.size()) {
            ok_ = false;
            return 0;
        }
        // Byte 3 is widened to unsigned before the shift by 24, so a high byte above 0x7F cannot
        // shift into the sign bit of int.
        uint32_t v = b_[at_] | b_[at_ + 1] << 8 | b_[at_ + 2] << 16 | uint32_t(b_[at_ + 3]) << 24;
        at_ += 4;
        return static_cast<int32_t>(v);
    }
    float Float() {
        int32_t i = Int();
        float f;
        // Copies the word's bits unchanged into the float.
        std::memcpy(&f, &i, 4);
        return f;
    }
    void Skip(size_t words) {
        for (size_t i = 0; i < words; ++i)
            Int();
    }
    bool Ok() const { return ok_; }
    // True only when no read failed and every byte was consumed.
    bool AtEnd() const { return ok_ && at_ == b_.size(); }
    // Reports 0 after a failure, so every later count check rejects its count.
    size_t Left() const { return ok_ ? b_.size() - at_ : 0; }

private:
    const Bytes& b_;
    size_t at_ = 0;
    bool ok_ = true;
};

struct CharaFacts {
    bool whole = false;  // read to exactly the end
    int32_t maxHp = 0, recoverAmount = 0;
    float recoverRatio = 0;
    int sets = 0, frames = 0, events = 0, releases = 0, attackFrames = 0, overlayFrames = 0;
    int zeroDurations = 0, badLoopFrames = 0, unsortedEventSets = 0;
    std::vector<int> track0Counts;  // per set
};

inline CharaFacts WalkChara(const Bytes& b) {
    CharaFacts f;
    Le r(b);
    f.maxHp = r.Int();
    f.recoverAmount = r.Int();
    f.recoverRatio = r.Float();
    r.Skip(18 + 4);  // values 4-21 and the cut-in colour
    // Stops early when a read has failed; whole is then false because AtEnd() needs ok.
    for (int s = 0; s < 73 && r.Ok(); ++s) {
        for (int track = 0; track < 3; ++track) {
            int32_t count = r.Int();
            // A frame is 24 words (96 bytes): 8, duration, 4 body, 4 attack, 4 grab, 2 hand,
            // release. A count that cannot fit is rejected before looping, e.g. 1000 bytes left
            // allows at most 10 frames.
            if (count < 0 || static_cast<size_t>(count) > r.Left() / 96)
                return f;
            if (track == 0)
                f.track0Counts.push_back(count);
            for (int32_t i = 0; i < count; ++i) {
                r.Skip(8);  // src, anchor, attach
                if (r.Int() == 0)
                    ++f.zeroDurations;
                r.Skip(4);  // body box
                int32_t ax = r.Int(), ay = r.Int(), aw = r.Int(), ah = r.Int();
                (void)ax, (void)ay;
                // A frame counts as attacking only when its attack box has both width and height
                // non-zero.
                if (aw != 0 && ah != 0)
                    ++f.attackFrames;
                r.Skip(4 + 2);  // grab box, hand
                if (r.Int() == -1)
                    ++f.releases;
                ++(track == 0 ? f.frames : f.overlayFrames);
            }
            int32_t loop = r.Int();
            // For a non-empty track the loop frame must lie in [0, count).
            if (count > 0 && (loop < 0 || loop >= count))
                ++f.badLoopFrames;
        }
        int32_t events = r.Int();
        if (events < 0 || static_cast<size_t>(events) > r.Left() / 12)
            return f;
        int32_t last = INT32_MIN;
        bool sorted = true;
        for (int32_t e = 0; e < events; ++e) {
            int32_t time = r.Int(), type = r.Int();
            // Equal times still count as sorted; starting from INT32_MIN lets the first event
            // always pass.
            sorted = sorted && time >= last;
            last = time;
            // Types 0 and 1 carry five more words, type 2 one, any other none.
            r.Skip(type == 0 || type == 1 ? 5 : type == 2 ? 1 : 0);
        }
        f.events += events;
        f.unsortedEventSets += sorted ? 0 : 1;
        r.Skip(4);
        ++f.sets;
    }
    f.whole = r.AtEnd();
    return f;
}

struct EffectKey {
    int32_t time, command;
    std::vector<int32_t> params;  // raw words
};
struct EffectDef {
    int32_t flags;
    std::vector<std::vector<EffectKey>> lists;  // list 0 is the definition's own, then the subs
};
struct EffectFacts {
    bool whole = false;
    int32_t frameCount = 0;
    std::vector<int32_t> frameImages;
    std::vector<EffectDef> defs;
    int32_t shadowImage = -1;
};

// Parameter words of each keyframe command; other commands read none.
inline int EffectParamWords(int32_t command) {
    // Indexed by command number; commands outside 0 to 24 read no parameter words.
    static const int words[25] = {0, 1, 1, 0, 1, 3, 3, 0, 4, 4, 13, 0, 2, 2, 7, 0, 2, 2, 7, 0, 3, 3, 10, 0, 1};
    return command >= 0 && command < 25 ? words[command] : 0;
}

inline EffectFacts WalkEffect(const Bytes& b) {
    EffectFacts f;
    Le r(b);
    f.frameCount = r.Int();
    // Each frame is 14 words (56 bytes): the image word and the 13 skipped below.
    if (f.frameCount < 0 || static_cast<size_t>(f.frameCount) > r.Left() / 56)
        return f;
    for (int32_t i = 0; i < f.frameCount; ++i) {
        f.frameImages.push_back(r.Int());
        r.Skip(13);  // x, y, w, h, pivot x, y, width, height, blend, R, G, B, A
    }
    int32_t defs = r.Int();
    // A definition takes at least 12 bytes: flags, its list's count and its sub count.
    if (defs < 0 || static_cast<size_t>(defs) > r.Left() / 12)
        return f;
    auto list = [&r](std::vector<EffectKey>& keys) {
        int32_t n = r.Int();
        // Each key needs at least its time and command words.
        if (n < 0 || static_cast<size_t>(n) > r.Left() / 8)
            return false;
        for (int32_t k = 0; k < n && r.Ok(); ++k) {
            // Braced initialisation evaluates left to right, so time is read before command.
            EffectKey key{r.Int(), r.Int(), {}};
            for (int w = EffectParamWords(key.command); w > 0; --w)
                key.params.push_back(r.Int());
            keys.push_back(key);
        }
        return r.Ok();
    };
    for (int32_t d = 0; d < defs; ++d) {
        EffectDef def{r.Int(), {}};
        def.lists.emplace_back();
        if (!list(def.lists.back()))
            return f;
        int32_t subs = r.Int();
        // Each sub list takes at least its own 4-byte count.
        if (subs < 0 || static_cast<size_t>(subs) > r.Left() / 4)
            return f;
        for (int32_t s = 0; s < subs; ++s) {
            def.lists.emplace_back();
            if (!list(def.lists.back()))
                return f;
        }
        f.defs.push_back(def);
    }
    f.shadowImage = r.Int();
    r.Skip(6 + 3);
    f.whole = r.AtEnd();
    return f;
}

struct StagePropFacts {
    bool whole = false;
    int32_t startX[4] = {}, startY[4] = {}, facing[4] = {};
    int32_t objects = 0, spawns = 0;
    std::vector<int32_t> lineTypes;
};

inline StagePropFacts WalkStageProp(const Bytes& b) {
    StagePropFacts f;
    Le r(b);
    for (int j = 0; j < 4; ++j)
        f.startX[j] = r.Int(), f.startY[j] = r.Int(), f.facing[j] = r.Int();
    f.objects = r.Int();
    // An object takes at least 5 words (20 bytes): 2, type, 1 and the trailing 1.
    if (f.objects < 0 || static_cast<size_t>(f.objects) > r.Left() / 20)
        return f;
    for (int32_t i = 0; i < f.objects; ++i) {
        r.Skip(2);
        int32_t type = r.Int();
        f.lineTypes.push_back(type);
        // A type 0 object has one word here, any other type four.
        r.Skip(type == 0 ? 1 : 4);
        r.Skip(1);
    }
    f.spawns = r.Int();
    // A spawn takes at least 2 words (8 bytes): its flag and one more.
    if (f.spawns < 0 || static_cast<size_t>(f.spawns) > r.Left() / 8)
        return f;
    for (int32_t i = 0; i < f.spawns; ++i)
        r.Skip(r.Int() != 0 ? 3 : 1);
    f.whole = r.AtEnd();
    return f;
}

// A stage area's maps: width, height and the cell and height of (x, y).
class StageMap {
public:
    // With fewer than 8 bytes the failed reads leave width and height 0, so SizesFit() is false.
    StageMap(const Bytes& dat, const Bytes& hgt) : dat_(dat), hgt_(hgt) {
        Le r(dat);
        w_ = r.Int(), h_ = r.Int();
    }
    int32_t Width() const { return w_; }
    int32_t Height() const { return h_; }
    bool SizesFit() const {
        // Both maps must hold exactly w*h words, the cell map after its 8-byte header; e.g. 3 by 2
        // needs 32 and 24 bytes.
        return w_ > 0 && h_ > 0 && dat_.size() == 8 + 4 * size_t(w_) * h_ && hgt_.size() == 4 * size_t(w_) * h_;
    }
    // Cells are stored column by column at index x*h+y, e.g. with h=2 cell (1,0) is word 2, byte
    // 16 of dat. Nothing is bounds-checked, so callers need SizesFit() and coordinates in range.
    int32_t Cell(int32_t x, int32_t y) const { return Word(dat_, 8 + 4 * (size_t(x) * h_ + y)); }
    int32_t FloorHeight(int32_t x, int32_t y) const { return Word(hgt_, 4 * (size_t(x) * h_ + y)); }

private:
    static int32_t Word(const Bytes& b, size_t at) {
        return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24);
    }
    const Bytes& dat_;
    const Bytes& hgt_;
    int32_t w_ = 0, h_ = 0;
};

}  // namespace gdtest

#endif
