// Tests of the pixel HAL: start-up and release, the documented results of
// each entry, the blend tables against their formula, and every fast set
// against the plain set (each routine over every alignment and length up to
// 64 pixels, and one composed 640 × 480 scene).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "blit/dhal.h"
#include "blit_support.h"

using namespace kevra;
using blittest::Rng;

namespace {

// Initialises the HAL with one set for one test and releases it after.
class Hal {
  public:
    // Records the preference before DhalInit so that initialisation takes this set; ok_ keeps
    // whether DhalInit succeeded.
    Hal(DhalSet set, int32_t format) {
        DhalSetPreferred(set);
        ok_ = DhalInit(format);
    }
    // Releases only after a successful DhalInit, so a failed start-up gives back no reference it
    // never took. It then restores kAuto so that later tests calling DhalInit directly get the
    // default choice again.
    ~Hal() {
        if (ok_)
            DhalRelease();
        DhalSetPreferred(DhalSet::kAuto);
    }
    bool ok() const { return ok_; }

  private:
    bool ok_;
};

// Lists only the sets this processor reports as available, in the order SSE2, AVX2, AVX-512. The
// plain set is left out because it is the reference, and the list is empty on a processor with
// none of them.
std::vector<DhalSet> FastSets() {
    std::vector<DhalSet> sets;
    for (DhalSet s : {DhalSet::kSse2, DhalSet::kAvx2, DhalSet::kAvx512})
        if (DhalSetAvailable(s))
            sets.push_back(s);
    return sets;
}

// Names a set for failure messages; kAuto and any unlisted value both print "auto".
const char* SetName(DhalSet s) {
    switch (s) {
        case DhalSet::kPlain: return "plain";
        case DhalSet::kSse2: return "sse2";
        case DhalSet::kAvx2: return "avx2";
        case DhalSet::kAvx512: return "avx512";
        default: return "auto";
    }
}

// The reference count and the layout lock: formats 5 and 0 are refused, format 6 is taken twice,
// format 4 is refused while any reference is held, and it becomes free only after both releases.
TEST(Hal, InitReferenceCountAndFormatLock) {
    EXPECT_FALSE(DhalInit(5));
    EXPECT_FALSE(DhalInit(0));
    ASSERT_TRUE(DhalInit(6));
    // Wipe words below are built as this bias plus a level, so the tests rely on its value being
    // 0x8000.
    EXPECT_EQ(DhalWipeLevelBias, 0x8000);
    // Snapshot of the routine table, so the test can show that a refused second layout leaves
    // every byte of g_dhal unchanged.
    const DhalRoutines before = g_dhal;
    ASSERT_TRUE(DhalInit(6));
    EXPECT_FALSE(DhalInit(4));  // a second layout is refused and changes nothing
    EXPECT_EQ(std::memcmp(&before, &g_dhal, sizeof before), 0);
    DhalRelease();
    EXPECT_FALSE(DhalInit(4));  // still referenced once
    DhalRelease();
    ASSERT_TRUE(DhalInit(4));  // free again: the other layout is taken
    DhalRelease();
    DhalRelease();  // one release too many does nothing
    // Shows that the HAL can still be started normally after the surplus release.
    ASSERT_TRUE(DhalInit(6));
    DhalRelease();
}

// Plain is always available, and SSE2 availability follows DhalHasMMX. Each available set, once
// preferred, must be the one DhalCurrentSet reports.
TEST(Hal, SetChoice) {
    EXPECT_TRUE(DhalSetAvailable(DhalSet::kPlain));
    EXPECT_EQ(DhalHasMMX(), DhalSetAvailable(DhalSet::kSse2));
    for (DhalSet s : {DhalSet::kPlain, DhalSet::kSse2, DhalSet::kAvx2, DhalSet::kAvx512}) {
        if (!DhalSetAvailable(s))
            continue;
        Hal hal(s, 6);
        ASSERT_TRUE(hal.ok());
        EXPECT_EQ(DhalCurrentSet(), s) << SetName(s);
    }
    // Under kAuto the chosen set depends on the processor, so it is printed rather than checked.
    Hal hal(DhalSet::kAuto, 6);
    ASSERT_TRUE(hal.ok());
    std::printf("fast set chosen here: %s\n", SetName(DhalCurrentSet()));
}

// A forced table allocation failure must fail DhalInit without holding a reference. On Windows the
// environment variable sends the message box to a record file, which the test reads back and
// compares.
TEST(Hal, TableFailureShowsTheStartUpError) {
#ifdef _WIN32
    char path[] = "hal_msgbox_record.txt";
    // Removes any record left by an earlier run, so the file holds only this test's message.
    std::remove(path);
    _putenv_s("KESTRUNE_TEST_UI", path);
#endif
    // Arms a failure for the next table allocation only, so the DhalInit(4) that follows can
    // succeed.
    DhalFailNextTableAllocation();
    EXPECT_FALSE(DhalInit(6));
    // Nothing was referenced: the other layout is free.
    ASSERT_TRUE(DhalInit(4));
    DhalRelease();
#ifdef _WIN32
    // Clears the variable before reading, so later tests show no recorded boxes.
    _putenv_s("KESTRUNE_TEST_UI", "");
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // MB_ICONERROR, the caption and the Shift-JIS text.
    EXPECT_EQ(text.str(),
                        "MessageBox\t0x00000010\tKEVRA initialize error\t"
                        "適合するHALユニットが見つかりません。\t1\n");
    // Closes the stream before removing the file, because Windows cannot delete a file that is
    // still open.
    in.close();
    std::remove(path);
#endif
}

// ---- Documented results ------------------------------------------------------------

struct PairCase {
    // One call's input pixels d and s in format 4 or 6, and the value d must hold afterwards.
    int32_t format;
    int entry;  // 0 add, 1 sub, 2 half
    uint16_t d, s, expected;
};

// Routine tables come from DhalGetRoutines without starting the HAL; a set the processor lacks
// returns false and is skipped. In the half case 0x7FFF + 0x7FFF gives 0x7BDE, so each channel is
// 15 + 15 = 30: the low bit of each input is dropped before the sum.
TEST(Hal, DocumentedSumsDifferencesAndHalves) {
    const PairCase cases[] = {
            {4, 0, 0x7C00, 0x0400, 0x7C00},  // red saturates at 31
            {4, 1, 0x0001, 0x0002, 0x0000},  // blue stops at 0
            {4, 2, 0x7FFF, 0x7FFF, 0x7BDE},
            {6, 0, 0x0020, 0x0020, 0x0000},  // green bit 5 is ignored
            {4, 0, 0x8000, 0x0000, 0x8000},  // bit 15: exclusive or of the inputs
            {4, 0, 0x8000, 0x8000, 0x0000},
            {4, 1, 0x8421, 0x0421, 0x8000},
            {6, 0, 0xF800, 0x0800, 0xF800},
            {6, 1, 0x0840, 0xFFFF, 0x0000},
            {6, 2, 0xFFFF, 0xFFFF, 0xF79E},
            {6, 2, 0x0020, 0x0020, 0x0000},
    };
    for (DhalSet set : {DhalSet::kPlain, DhalSet::kSse2, DhalSet::kAvx2, DhalSet::kAvx512}) {
        for (const PairCase& c : cases) {
            // Filled with the chosen set's entries for this format; nothing global changes.
            DhalRoutines r;
            if (!DhalGetRoutines(set, c.format, &r))
                continue;
            // One pixel, and a full vector of the same pixel.
            for (uint32_t n : {1u, 40u}) {
                std::vector<uint16_t> d(n, c.d), s(n, c.s);
                // Selects add16, sub16 or half16 by the case's entry number; all three share one
                // signature.
                auto fn = c.entry == 0 ? r.add16 : c.entry == 1 ? r.sub16 : r.half16;
                fn(d.data(), s.data(), n);
                for (uint32_t i = 0; i < n; ++i)
                    ASSERT_EQ(d[i], c.expected) << SetName(set) << " format " << c.format << " entry "
                                                                            << c.entry << " pixel " << i;
            }
        }
    }
}

// Boundary results of the copy, fill, blend and wipe entries in format 6, checked in every
// available set.
TEST(Hal, DocumentedCopiesFillsAndWipes) {
    for (DhalSet set : {DhalSet::kPlain, DhalSet::kSse2, DhalSet::kAvx2, DhalSet::kAvx512}) {
        if (!DhalSetAvailable(set))
            continue;
        Hal hal(set, 6);
        ASSERT_TRUE(hal.ok());
        SCOPED_TRACE(SetName(set));
        // Blend levels 0 and 31.
        std::vector<uint16_t> d(50, 0x1214), s(50, 0xBEEF), keep = d;
        // With level 31 the destination weight gives 31·(c + 1) >> 5 = c for each c from 0 to 31
        // (c = 10: 341 >> 5 = 10), so the destination is kept.
        DhalBlendLevel16(d.data(), s.data(), 50, 31);
        EXPECT_EQ(d, keep);
        DhalBlendLevel16(d.data(), s.data(), 50, 0);
        EXPECT_EQ(d, std::vector<uint16_t>(50, 0xBEEF & ~0x20));  // 565: bit 5 is 0
        // Global 0 equals the per-pixel blend; global 32 keeps the destination.
        std::vector<uint8_t> lv(50);
        for (size_t i = 0; i < lv.size(); ++i)
            lv[i] = uint8_t(i % 32);
        // With global g the combined level is 31 − ((31 − l)·(32 − g) >> 5). Global 0 gives back
        // l, which is why a must equal b. Global 32 gives 31, which keeps c unchanged.
        std::vector<uint16_t> a(50, 0x1234), b(50, 0x1234);
        DhalBlendAlpha16(a.data(), s.data(), 50, lv.data());
        DhalBlendAlphaGlobal16(b.data(), s.data(), 50, 0, lv.data());
        EXPECT_EQ(a, b);
        std::vector<uint16_t> c(50, 0x1214);
        DhalBlendAlphaGlobal16(c.data(), s.data(), 50, 32, lv.data());
        EXPECT_EQ(c, std::vector<uint16_t>(50, 0x1214));
        // Mirrored rows.
        uint16_t one = 7, src3[3] = {1, 2, 3}, dst3[3] = {0, 0, 0};
        DhalCopyReverse16(&one, src3, 1);
        EXPECT_EQ(one, 1);
        DhalCopyReverse16(dst3, src3, 3);
        EXPECT_EQ(dst3[0], 3);
        EXPECT_EQ(dst3[1], 2);
        EXPECT_EQ(dst3[2], 1);
        // The mask fill writes only where the mask is non-zero.
        uint16_t m[20] = {}, f[20] = {};
        m[3] = 1;
        m[17] = 0x8000;
        DhalFillMask16(f, m, 20, 0xABCD);
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(f[i], (i == 3 || i == 17) ? 0xABCD : 0) << i;
        // A wipe word 0x8000 + 100 against thresholds 99, 100 and 101.
        for (uint32_t t : {99u, 100u, 101u}) {
            std::vector<uint16_t> lw(40, uint16_t(DhalWipeLevelBias + 100));
            std::vector<uint16_t> wd(40, 1), ws(40, 2);
            DhalCopyWipe16(wd.data(), ws.data(), 40, lw.data(), t);
            EXPECT_EQ(wd[0], t >= 100 ? 2 : 1) << t;
            std::vector<uint16_t> rd(40, 1);
            DhalCopyWipeReverse16(rd.data(), ws.data(), 40, lw.data(), t);
            EXPECT_EQ(rd[39], t <= 100 ? 2 : 1) << t;
            std::vector<uint8_t> bd(40, 1), bs(40, 2);
            // bd keeps the copy result here, but each select call then overwrites every byte with
            // 5 or 6, so later checks do not depend on earlier ones.
            DhalCopyWipe8(bd.data(), bs.data(), 40, lw.data(), t);
            EXPECT_EQ(bd[39], t >= 100 ? 2 : 1) << t;
            DhalSelectWipe8(bd.data(), 5, 6, 40, lw.data(), t);
            EXPECT_EQ(bd[0], t >= 100 ? 5 : 6) << t;
            DhalSelectWipeReverse8(bd.data(), 5, 6, 40, lw.data(), t);
            EXPECT_EQ(bd[0], t <= 100 ? 5 : 6) << t;
            std::vector<uint8_t> cd(40, 1);
            DhalCopyWipeReverse8(cd.data(), bs.data(), 40, lw.data(), t);
            EXPECT_EQ(cd[0], t <= 100 ? 2 : 1) << t;
        }
        // Whole-row thresholds copy every element.
        std::vector<uint16_t> lw(40), wd(40, 1), ws(40, 2);
        for (size_t i = 0; i < lw.size(); ++i)
            lw[i] = uint16_t(0x8000 + i * 800);
        DhalCopyWipe16(wd.data(), ws.data(), 40, lw.data(), 32767);
        EXPECT_EQ(wd, ws);
        std::fill(wd.begin(), wd.end(), 1);
        DhalCopyWipeReverse16(wd.data(), ws.data(), 40, lw.data(), 0);
        EXPECT_EQ(wd, ws);
        // Counts of 0 touch nothing, even through null pointers.
        DhalFill32(nullptr, 0, 1);
        DhalFill8(nullptr, 0, 1);
        DhalFill16(nullptr, 0, 1);
        DhalCopy(nullptr, nullptr, 0);
        DhalBlendAlpha16(nullptr, nullptr, 0, nullptr);
        DhalCopyWipe8(nullptr, nullptr, 0, nullptr, 5);
        DhalSelectWipe8(nullptr, 1, 2, 0, nullptr, 5);
        DhalCopyReverse16(nullptr, nullptr, 0);
    }
}

// The plain set's tables hold j·(c + 1) >> 5 per channel: checked for every
// level and pixel through the blend entry with a black or white partner.
TEST(Hal, BlendTablesMatchTheirFormula) {
    // Format 4 puts red at bit 10 and green at bit 5; format 6 puts red at bit 11 and green at bit
    // 6, reading only green's upper five bits. The expected value never sets the unused bit, so
    // the blend must clear it.
    for (int32_t format : {4, 6}) {
        Hal hal(DhalSet::kPlain, format);
        ASSERT_TRUE(hal.ok());
        const int rs = format == 6 ? 11 : 10, gs = format == 6 ? 6 : 5;
        std::vector<uint16_t> all(65536), zero(65536, 0), d(65536);
        for (uint32_t p = 0; p < 65536; ++p)
            all[p] = uint16_t(p);
        for (uint32_t j = 0; j < 32; ++j) {
            // Destination part alone: source black gives S[j][0] = (31−j)·1 >> 5 = 0.
            d = all;
            DhalBlendLevel16(d.data(), zero.data(), 65536, j);
            for (uint32_t p = 0; p < 65536; ++p) {
                const uint32_t r = (p >> rs) & 31, g = (p >> gs) & 31, b = p & 31;
                const uint32_t want = ((j * (r + 1)) >> 5) << rs | ((j * (g + 1)) >> 5) << gs |
                                                            ((j * (b + 1)) >> 5);
                ASSERT_EQ(d[p], want) << "format " << format << " level " << j << " pixel " << p;
            }
            // Source part alone.
            d = zero;
            DhalBlendLevel16(d.data(), all.data(), 65536, j);
            for (uint32_t p = 0; p < 65536; ++p) {
                // The source weight is k = 31 − j, so level 0 returns the source channels: 31·(c +
                // 1) >> 5 = c.
                const uint32_t r = (p >> rs) & 31, g = (p >> gs) & 31, b = p & 31, k = 31 - j;
                const uint32_t want = ((k * (r + 1)) >> 5) << rs | ((k * (g + 1)) >> 5) << gs |
                                                            ((k * (b + 1)) >> 5);
                ASSERT_EQ(d[p], want) << "format " << format << " level " << j << " pixel " << p;
            }
        }
    }
}

// Levels above 31 count as 31 and globals above 32 as 32, in every set.
TEST(Hal, BlendLevelsAreClamped) {
    // Every oversized level must act as the clamped maximum, which keeps the destination
    // unchanged: 247 and 0xFFFFFFFF as levels, per-pixel 247, and global 1000 even with per-pixel
    // levels of 0.
    for (DhalSet set : {DhalSet::kPlain, DhalSet::kSse2, DhalSet::kAvx2, DhalSet::kAvx512}) {
        if (!DhalSetAvailable(set))
            continue;
        Hal hal(set, 4);
        ASSERT_TRUE(hal.ok());
        std::vector<uint16_t> s(40, 0x7FFF), d(40, 0x1234), keep(40, 0x1234);
        DhalBlendLevel16(d.data(), s.data(), 40, 247);
        EXPECT_EQ(d, keep);
        DhalBlendLevel16(d.data(), s.data(), 40, 0xFFFFFFFFu);
        EXPECT_EQ(d, keep);
        std::vector<uint8_t> lv(40, 247);
        DhalBlendAlpha16(d.data(), s.data(), 40, lv.data());
        EXPECT_EQ(d, keep);
        std::fill(lv.begin(), lv.end(), 0);
        DhalBlendAlphaGlobal16(d.data(), s.data(), 40, 1000, lv.data());
        EXPECT_EQ(d, keep);
    }
}

// Every set's blends against the per-channel formula, j·(cd + 1) >> 5 plus
// (31 − j)·(cs + 1) >> 5, over every pair of channel values (each pixel holds
// one value in all three channels, so each channel sees every pair) and every
// level, global and pixel level, with the unused bit set in half the pixels.
TEST(Hal, BlendsMatchTheFormulaForEveryChannelPairAndLevel) {
    // Pixel i of d0 holds channel value i >> 5 and pixel i of s holds i & 31, so the 1024 pixels
    // cover all 32 × 32 pairs. The unused bit is set on odd i in d0 and on odd i >> 1 in s, so it
    // varies independently in the two inputs.
    for (DhalSet set : {DhalSet::kPlain, DhalSet::kSse2, DhalSet::kAvx2, DhalSet::kAvx512}) {
        if (!DhalSetAvailable(set))
            continue;
        for (int32_t format : {4, 6}) {
            Hal hal(set, format);
            ASSERT_TRUE(hal.ok());
            const int rs = format == 6 ? 11 : 10, gs = format == 6 ? 6 : 5;
            const uint32_t unused = format == 6 ? 0x0020 : 0x8000;
            auto grey = [&](uint32_t c, uint32_t i) {
                return uint16_t(c << rs | c << gs | c | ((i & 1) ? unused : 0));
            };
            std::vector<uint16_t> d0(1024), s(1024), d(1024);
            for (uint32_t i = 0; i < 1024; ++i) {
                d0[i] = grey(i >> 5, i);
                s[i] = grey(i & 31, i >> 1);
            }
            auto check = [&](uint32_t jd, const char* what, uint32_t a, uint32_t b) {
                for (uint32_t i = 0; i < 1024; ++i) {
                    // Expected channel from the two weights; the expected pixel never carries the
                    // unused bit.
                    const uint32_t c = ((jd * ((i >> 5) + 1)) >> 5) + (((31 - jd) * ((i & 31) + 1)) >> 5);
                    ASSERT_EQ(d[i], uint16_t(c << rs | c << gs | c))
                            << SetName(set) << " format " << format << " " << what << " " << a << " "
                            << b << " pixel " << i;
                }
            };
            std::vector<uint8_t> lv(1024);
            // Levels 32 and 33 check the clamp to 31.
            for (uint32_t j = 0; j < 34; ++j) {
                d = d0;
                DhalBlendLevel16(d.data(), s.data(), 1024, j);
                check(j > 31 ? 31 : j, "level", j, 0);
            }
            for (uint32_t l = 0; l < 256; ++l) {
                std::fill(lv.begin(), lv.end(), uint8_t(l));
                d = d0;
                DhalBlendAlpha16(d.data(), s.data(), 1024, lv.data());
                const uint32_t jl = l > 31 ? 31 : l;
                check(jl, "alpha", l, 0);
                for (uint32_t g = 0; g < 34; ++g) {
                    d = d0;
                    DhalBlendAlphaGlobal16(d.data(), s.data(), 1024, g, lv.data());
                    // Combined level, for example pixel level 15 with global 16: 31 − ((16·16) >>
                    // 5) = 31 − 8 = 23. Globals 33 and above count as 32.
                    check(31 - (((31 - jl) * (32 - (g > 32 ? 32 : g))) >> 5), "alpha global", l, g);
                }
            }
        }
    }
}

// Overlapping rows behave as if the whole source were read first.
TEST(Hal, OverlappingSourcesAreReadFirst) {
    // d starts four elements into buf and the source is shifted by −3 to 3, so the spare elements
    // on each side absorb the overlap. Each expectation is built from the untouched buf, as if the
    // whole source were read before any write.
    for (DhalSet set : {DhalSet::kPlain, DhalSet::kSse2, DhalSet::kAvx2, DhalSet::kAvx512}) {
        if (!DhalSetAvailable(set))
            continue;
        Hal hal(set, 6);
        ASSERT_TRUE(hal.ok());
        SCOPED_TRACE(SetName(set));
        for (uint32_t n : {5u, 37u}) {
            for (int shift : {-3, -1, 0, 1, 3}) {
                std::vector<uint16_t> buf(n + 8), want;
                for (size_t i = 0; i < buf.size(); ++i)
                    buf[i] = uint16_t(i + 1);
                uint16_t* d = buf.data() + 4;
                const uint16_t* s = d + shift;
                // Mirror.
                want = buf;
                for (uint32_t i = 0; i < n; ++i)
                    want[4 + n - 1 - i] = buf[size_t(4 + shift) + i];
                std::vector<uint16_t> got = buf;
                DhalCopyReverse16(got.data() + 4, got.data() + 4 + shift, n);
                EXPECT_EQ(got, want) << "reverse n " << n << " shift " << shift;
                // Keyed copy with a key that matches nothing: a plain move.
                want = buf;
                // The values 1 to n + 8 never equal 0xFFFF, so the keyed copy must behave like
                // memmove. DhalCopy counts bytes, hence n * 2.
                std::memmove(want.data() + 4, want.data() + 4 + shift, n * 2);
                got = buf;
                DhalCopyKey16(got.data() + 4, got.data() + 4 + shift, n, 0xFFFF);
                EXPECT_EQ(got, want) << "key n " << n << " shift " << shift;
                got = buf;
                DhalCopy(got.data() + 4, got.data() + 4 + shift, n * 2);
                EXPECT_EQ(got, want) << "copy n " << n << " shift " << shift;
                (void)s;
            }
        }
    }
}

// ---- Fast sets against the plain set ---------------------------------------------------

// One routine call on the buffers of a case, by entry number.
constexpr int kEntries = 20;
// Indexed by the same entry numbers as the switch in RunEntry, for failure messages.
const char* const kEntryNames[kEntries] = {
        "Fill32",        "Fill8",          "FillMask16",         "Add16",
        "CopyKey16",     "Fill16",         "CopyWipe8",          "SelectWipe8",
        "SelectWipeRev8", "Sub16",         "CopyKey32",          "CopyReverse16",
        "CopyWipe16",    "CopyWipeRev16",  "Half16",             "Copy",
        "CopyWipeRev8",  "BlendLevel16",   "BlendAlpha16",       "BlendAlphaGlobal16"};

// dst is the starting content copied into each trial buffer; lv8 holds per-pixel blend levels and
// lv16 holds wipe words.
struct Bufs {
    std::vector<uint8_t> dst, src, lv8;
    std::vector<uint16_t> lv16;
};
// The spans start 64 bytes in, and the longest, 64 32-bit words after an offset of 7 words, ends
// at byte 348. Comparing all 640 bytes therefore also catches writes before or after the span.
constexpr size_t kBufBytes = 64 + 64 * 4 + 64 * 4 + 64;

// Runs entry e on n elements at element offsets od (destination) and os
// (source and level planes) with parameter p.
void RunEntry(const DhalRoutines& r, int e, const Bufs& b, uint8_t* dst, uint32_t n, uint32_t od,
                  uint32_t os, uint32_t p) {
    // Offsets count elements of the entry's own width, so od = 3 means 3 bytes, 6 bytes or 12
    // bytes depending on the entry.
    uint8_t* d8 = dst + 64;
    const uint8_t* s8 = b.src.data() + 64;
    uint16_t* d16 = reinterpret_cast<uint16_t*>(d8) + od;
    const uint16_t* s16 = reinterpret_cast<const uint16_t*>(s8) + os;
    uint32_t* d32 = reinterpret_cast<uint32_t*>(d8) + od;
    const uint32_t* s32 = reinterpret_cast<const uint32_t*>(s8) + os;
    // The level planes move with the source offset, so each level stays paired with its source
    // element.
    const uint16_t* lw = b.lv16.data() + os;
    const uint8_t* la = b.lv8.data() + os;
    switch (e) {
        case 0: r.fill32(d32, n, 0xDEADBEEF ^ p); break;
        case 1: r.fill8(d8 + od, n, p); break;
        case 2: r.fillMask16(d16, s16, n, 0xA5A5 ^ p); break;
        case 3: r.add16(d16, s16, n); break;
        case 4: r.copyKey16(d16, s16, n, p); break;
        case 5: r.fill16(d16, n, p * 0x1357); break;
        case 6: r.copyWipe8(d8 + od, s8 + os, n, lw, p); break;
        case 7: r.selectWipe8(d8 + od, 0x11, 0xEE, n, lw, p); break;
        case 8: r.selectWipeReverse8(d8 + od, 0x11, 0xEE, n, lw, p); break;
        case 9: r.sub16(d16, s16, n); break;
        case 10: r.copyKey32(d32, s32, n, p); break;
        case 11: r.copyReverse16(d16, s16, n); break;
        case 12: r.copyWipe16(d16, s16, n, lw, p); break;
        case 13: r.copyWipeReverse16(d16, s16, n, lw, p); break;
        case 14: r.half16(d16, s16, n); break;
        case 15: r.copy(d8 + od, s8 + os, n); break;
        case 16: r.copyWipeReverse8(d8 + od, s8 + os, n, lw, p); break;
        case 17: r.blendLevel16(d16, s16, n, p); break;
        case 18: r.blendAlpha16(d16, s16, n, la); break;
        case 19: r.blendAlphaGlobal16(d16, s16, n, p, la); break;
    }
}

// The parameters worth trying for an entry.
std::vector<uint32_t> Params(int e, const Bufs& b) {
    // Key 0 matches the zero runs that MakeBufs places in the source. The other keys are read from
    // source bytes 6–7 (pixel 3) and bytes 8–11 (word 2), so they match at least once. Wipe
    // thresholds reach past 32767. Blend levels go up to 33 and 255, and globals up to 200, to
    // exercise the clamps.
    switch (e) {
        case 4: return {0x0000, 0xFFFF, b.src[64 + 6] | uint32_t(b.src[64 + 7]) << 8};
        case 10: return {0, b.src[64 + 8] | uint32_t(b.src[65 + 8]) << 8 |
                                                        uint32_t(b.src[66 + 8]) << 16 | uint32_t(b.src[67 + 8]) << 24};
        case 6: case 7: case 8: case 12: case 13: case 16:
            return {0, 1, 5000, 16000, 32766, 32767, 32768, 70000};
        case 17: {
            std::vector<uint32_t> v;
            for (uint32_t j = 0; j <= 33; ++j)
                v.push_back(j);
            v.push_back(255);
            return v;
        }
        case 19: return {0, 1, 7, 16, 31, 32, 33, 200};
        default: return {0};
    }
}

// Buffers depend only on the seed, so a reported failure can be reproduced. One level in six is a
// full byte, to test clamping above 31.
Bufs MakeBufs(uint64_t seed) {
    Rng rng(seed);
    Bufs b;
    b.dst.resize(kBufBytes);
    b.src.resize(kBufBytes);
    for (auto& v : b.dst)
        v = rng.Byte();
    for (size_t i = 0; i < b.src.size(); ++i)
        // Now and then a run of equal pixels, so keys and masks match.
        b.src[i] = (i % 16) < 4 ? 0 : rng.Byte();
    b.lv16.resize(64 * 4 + 64);
    for (auto& v : b.lv16)
        v = uint16_t(0x8000 + ((rng.Below(4) == 0) ? rng.Below(4) * 16000 : rng.Below(32768)));
    b.lv8.resize(64 * 4 + 64);
    for (auto& v : b.lv8)
        v = rng.Below(6) == 0 ? rng.Byte() : uint8_t(rng.Below(32));
    return b;
}

// Each fast set's entry must leave the same 640 bytes as the plain entry for every parameter,
// offset pair and count from 0 to 64. The plain table is copied from g_dhal while the Hal holds
// the plain set.
TEST(Hal, EverySpanOfEveryFastSetEqualsThePlainSet) {
    const std::vector<DhalSet> sets = FastSets();
    if (sets.empty())
        GTEST_SKIP() << "no fast set on this processor";
    for (int32_t format : {4, 6}) {
        Hal hal(DhalSet::kPlain, format);
        ASSERT_TRUE(hal.ok());
        const DhalRoutines plain = g_dhal;
        for (DhalSet set : sets) {
            DhalRoutines fast;
            ASSERT_TRUE(DhalGetRoutines(set, format, &fast));
            // A different seed for each format and set.
            const Bufs base = MakeBufs(uint64_t(format) * 131 + uint64_t(set));
            for (int e = 0; e < kEntries; ++e) {
                // Byte entries: offsets within 32 bytes; 16-bit ones within 16
                // pixels; 32-bit ones within 8 words.
                const bool bytes = e == 1 || e == 6 || e == 7 || e == 8 || e == 15 || e == 16;
                const uint32_t span = bytes ? 32 : (e == 0 || e == 10) ? 8 : 16;
                for (uint32_t p : Params(e, base)) {
                    for (uint32_t od = 0; od < span; ++od) {
                        for (uint32_t os = 0; os < span; ++os) {
                            for (uint32_t n = 0; n <= 64; ++n) {
                                // Both copies start 64-byte aligned, so the offsets sweep the
                                // start across every alignment within a vector.
                                alignas(64) uint8_t a[kBufBytes], b[kBufBytes];
                                std::memcpy(a, base.dst.data(), kBufBytes);
                                std::memcpy(b, base.dst.data(), kBufBytes);
                                RunEntry(plain, e, base, a, n, od, os, p);
                                RunEntry(fast, e, base, b, n, od, os, p);
                                if (std::memcmp(a, b, kBufBytes) != 0) {
                                    ADD_FAILURE() << SetName(set) << " " << kEntryNames[e] << " format "
                                                                << format << " n " << n << " dest offset " << od
                                                                << " source offset " << os << " parameter " << p;
                                    // Stops the whole test at the first mismatch rather than
                                    // repeating it for every later case.
                                    return;
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}

// ---- A composed scene ---------------------------------------------------------------

// Draws one 640 × 480 frame through every entry, level and wipe threshold.
uint64_t ComposeScene(std::vector<uint16_t>& frame) {
    // Builds a deterministic frame from Rng(77) and returns the FNV hash of its bytes, so two HAL
    // sets can be compared by one number and by pixels.
    const uint32_t W = 640, H = 480;
    frame.assign(size_t(W) * H, 0);
    Rng rng(77);
    std::vector<uint16_t> pict(size_t(W) * H);
    for (auto& p : pict)
        p = uint16_t(rng.Next() >> 20);
    std::vector<uint8_t> alpha(W), bytes(W * 4);
    std::vector<uint16_t> wipe(W), mask(W);
    for (uint32_t x = 0; x < W; ++x) {
        alpha[x] = uint8_t(x % 40);  // includes levels above 31
        // Wipe levels step by 51 (x = 1 gives 51). Thresholds y·70 reach 479·70 = 33530, so late
        // rows pass every level.
        wipe[x] = uint16_t(DhalWipeLevelBias + (x * 51) % 32768);
        // Mask runs of three zeros and three ones.
        mask[x] = uint16_t((x / 3) % 2);
    }
    for (uint32_t y = 0; y < H; ++y) {
        uint16_t* row = frame.data() + size_t(y) * W;
        const uint16_t* src = pict.data() + size_t(y) * W;
        // The start x0 (0 to 16) and the shortening (0 to 4) vary both ends of each span. For y =
        // 22: x0 = 5 and n = 640 − 5 − 2 = 633.
        const uint32_t x0 = y % 17, n = W - x0 - (y % 5);
        // Each row starts from a known colour before its entry draws over part of it.
        DhalFill16(row, W, 0x1111 * (y % 7));
        switch (y % 16) {
            // The level y/16 % 34 cycles from 0 to 33, including the clamped 32 and 33.
            case 0: DhalBlendLevel16(row + x0, src + x0, n, y / 16 % 34); break;
            case 1: DhalBlendAlpha16(row + x0, src + x0, n, alpha.data() + x0); break;
            case 2: DhalBlendAlphaGlobal16(row + x0, src + x0, n, y / 16 % 34, alpha.data() + x0); break;
            case 3: DhalCopyKey16(row + x0, src + x0, n, src[x0 + 3]); break;
            case 4: DhalAdd16(row + x0, src + x0, n); break;
            case 5: DhalSub16(row + x0, src + x0, n); break;
            case 6: DhalHalf16(row + x0, src + x0, n); break;
            case 7: DhalCopyReverse16(row + x0, src + x0, n); break;
            case 8: DhalCopyWipe16(row + x0, src + x0, n, wipe.data(), y * 70); break;
            case 9: DhalCopyWipeReverse16(row + x0, src + x0, n, wipe.data(), y * 70); break;
            case 10: DhalFillMask16(row + x0, mask.data(), n, 0xF81F); break;
            // DhalCopy counts bytes, and reads from the start of the source row rather than from
            // x0.
            case 11: DhalCopy(row + x0, src, n * 2); break;
            case 12: {
                // The row is used as 1280 bytes: the forward wipe starts at byte x0, and the
                // reverse wipe fills the second half from byte W.
                uint8_t* b = reinterpret_cast<uint8_t*>(row);
                DhalCopyWipe8(b + x0, reinterpret_cast<const uint8_t*>(src), n, wipe.data(), y * 70);
                DhalCopyWipeReverse8(b + W, reinterpret_cast<const uint8_t*>(src), W - x0,
                                                          wipe.data() + x0, y * 70);
                break;
            }
            case 13: {
                uint8_t* b = reinterpret_cast<uint8_t*>(row);
                DhalSelectWipe8(b + x0, 0x12, 0xED, n, wipe.data(), y * 70);
                DhalSelectWipeReverse8(b + W, 0x34, 0xCB, W - x0, wipe.data() + x0, y * 70);
                break;
            }
            case 14: {
                // The row is used as 320 words: words 1 to 318 are filled, then all 320 take a
                // keyed copy whose key is source word 5.
                uint32_t* w = reinterpret_cast<uint32_t*>(row);
                DhalFill32(w + 1, W / 2 - 2, 0x12345678 + y);
                DhalCopyKey32(w, reinterpret_cast<const uint32_t*>(src), W / 2,
                                            reinterpret_cast<const uint32_t*>(src)[5]);
                break;
            }
            case 15: DhalFill8(reinterpret_cast<uint8_t*>(row) + x0, n, y); break;
        }
    }
    // The frame holds two bytes per pixel, hence size * 2.
    return blittest::Fnv(blittest::kFnvStart, frame.data(), frame.size() * 2);
}

// The inner braces release the plain HAL before any fast set is started. The hash and a
// pixel-by-pixel count must both match the plain frame.
TEST(Hal, PlainAndFastSetsComposeTheSameScene) {
    for (int32_t format : {4, 6}) {
        std::vector<uint16_t> plainFrame, fastFrame;
        uint64_t plainHash;
        {
            Hal hal(DhalSet::kPlain, format);
            ASSERT_TRUE(hal.ok());
            plainHash = ComposeScene(plainFrame);
        }
        for (DhalSet set : FastSets()) {
            Hal hal(set, format);
            ASSERT_TRUE(hal.ok());
            // Confirms that the fast set was in use, so the comparison is not plain against plain.
            ASSERT_EQ(DhalCurrentSet(), set);
            const uint64_t h = ComposeScene(fastFrame);
            EXPECT_EQ(h, plainHash) << SetName(set) << " format " << format;
            size_t diff = 0;
            for (size_t i = 0; i < fastFrame.size(); ++i)
                diff += fastFrame[i] != plainFrame[i];
            EXPECT_EQ(diff, 0u) << SetName(set) << " format " << format;
        }
        // The same frame natively and in the Windows build.
        EXPECT_EQ(plainHash, format == 4 ? 0x7e9e88994cd145cfull : 0x1bb5ff6764e3d308ull)
                << std::hex << plainHash;
    }
}

}  // namespace
