// The blit frame against the reference: every operation and format pair over
// random rectangles, pitches and row orders, with guard bands around every
// image; copies within one image; refused formats.
#include <gtest/gtest.h>

#include <climits>

#include "blit_kernel_sets.h"
#include "blit_support.h"

using namespace blittest;

namespace {

// As in the clippers, the position is signed and the size unsigned, so a negative size shows up as
// a very large width.
struct Rect {
    int32_t x, y;
    uint32_t w, h;
};

// Mostly ordinary rectangles near the image, sometimes hostile ones.
Rect RandomRect(Rng& rng, int W, int H) {
    Rect r;
    // Positions run from half an image before the start to just past the end, and sizes up to 4
    // past the image. Partial, total and zero overlap all occur.
    r.x = rng.Range(-W / 2 - 3, W + 2);
    r.y = rng.Range(-H / 2 - 3, H + 2);
    r.w = uint32_t(rng.Range(0, W + 4));
    r.h = uint32_t(rng.Range(0, H + 4));
    // Branches 0 to 4 replace one field with a hostile value; all other draws keep the ordinary
    // rectangle.
    switch (rng.Below(16)) {
        case 0: r.w = uint32_t(-rng.Range(1, 8)); break;  // negative width: runs to the edge
        case 1: r.h = uint32_t(-rng.Range(1, 8)); break;
        case 2: r.x = rng.Below(2) ? INT_MIN : INT_MAX; break;
        case 3: r.w = rng.Below(2) ? 0x80000000u : 0xFFFFFFFFu; break;
        // A position near INT_MIN combined with a huge height pushes position plus size to the
        // edge of the 32-bit range.
        case 4: r.y = INT_MIN + rng.Range(0, 3); r.h = 0xFFFFFFF0u; break;
        default: break;
    }
    return r;
}

// Width and height start at 1. The third size argument is drawn from 0 to 9 and the flag at
// random, and the pixel data is filled from rng.
TestImage RandomImage(Rng& rng, int format, int maxW, int maxH) {
    TestImage image(format, rng.Range(1, maxW), rng.Range(1, maxH), rng.Range(0, 9),
                                    rng.Below(2) == 1);
    image.Randomize(rng);
    return image;
}

// The four operations that have a dedicated same-size copy function go through it. Every other
// operation goes through Blit with the source size equal to the destination size. The copy
// functions take the size before the positions.
void CopyForm(Op op, DImage& dst, const DImage& src, uint32_t w, uint32_t h, int32_t dx,
                            int32_t dy, int32_t sx, int32_t sy, uint8_t arg) {
    switch (op) {
        case kConvert: DimgCopyConvert(dst, src, w, h, dx, dy, sx, sy, arg); break;
        case kColor: DimgCopyColor(dst, src, w, h, dx, dy, sx, sy, arg); break;
        case kColorConstAlpha: DimgCopyColorConstAlpha(dst, src, w, h, dx, dy, sx, sy, arg); break;
        case kAlpha: DimgCopyAlpha(dst, src, w, h, dx, dy, sx, sy, arg); break;
        default: Blit(op, dst, src, dx, dy, w, h, sx, sy, w, h, arg); break;
    }
}

// expect is copied from dst before the blit, and the reference applies the same operation to that
// copy.
TEST(BlitFrame, EveryPairAgainstReference) {
    Rng rng(2024);
    for (int op = 0; op < kOpCount; ++op) {
        for (int df = 0; df < 8; ++df) {
            for (int sf = 0; sf < 8; ++sf) {
                for (int trial = 0; trial < 40; ++trial) {
                    TestImage src = RandomImage(rng, sf, 23, 11);
                    TestImage dst = RandomImage(rng, df, 23, 11);
                    TestImage expect(dst);
                    const uint8_t arg = rng.Byte();
                    const Rect d = RandomRect(rng, dst.Width(), dst.Height());
                    // In every fourth trial the source rectangle supplies only its position, and
                    // the destination size is used for both sides.
                    if (trial % 4 == 0) {  // the same-size form
                        const Rect s = RandomRect(rng, src.Width(), src.Height());
                        CopyForm(Op(op), dst.Image(), src.Image(), d.w, d.h, d.x, d.y, s.x, s.y, arg);
                        RefBlit(Op(op), expect, src, d.x, d.y, d.w, d.h, s.x, s.y, d.w, d.h, arg);
                    } else {
                        const Rect s = RandomRect(rng, src.Width(), src.Height());
                        Blit(Op(op), dst.Image(), src.Image(), d.x, d.y, d.w, d.h, s.x, s.y, s.w, s.h, arg);
                        RefBlit(Op(op), expect, src, d.x, d.y, d.w, d.h, s.x, s.y, s.w, s.h, arg);
                    }
                    // The whole buffers are compared, so any write outside the clipped rectangle
                    // also fails the test.
                    ASSERT_EQ(dst.Buffer(), expect.Buffer())
                            << kOpNames[op] << " " << kFormatNames[df] << " <- " << kFormatNames[sf]
                            << " trial " << trial << " dst " << d.x << "," << d.y << " " << d.w << "x" << d.h;
                }
            }
        }
    }
}

// Source and destination in one image: the result is that of reading the
// whole source rectangle first, for every overlap direction and both paths.
TEST(BlitFrame, CopyWithinOneImage) {
    // before keeps the unmodified image, and the reference reads its source from it. That gives
    // the result of reading the whole source first. The destination is placed within 3 pixels of
    // the source, so overlaps occur in every direction. Every third trial uses different
    // destination and source sizes.
    Rng rng(99);
    for (int op = 0; op < kOpCount; ++op) {
        for (int f = 0; f < 8; ++f) {
            for (int trial = 0; trial < 60; ++trial) {
                TestImage image = RandomImage(rng, f, 19, 13);
                const TestImage before(image);
                TestImage expect(image);
                const uint8_t arg = rng.Byte();
                const int W = image.Width(), H = image.Height();
                const int32_t sx = rng.Range(0, W - 1), sy = rng.Range(0, H - 1);
                const int32_t dx = sx + rng.Range(-3, 3), dy = sy + rng.Range(-3, 3);
                const uint32_t sw = uint32_t(rng.Range(1, W)), sh = uint32_t(rng.Range(1, H));
                const bool stretch = trial % 3 == 0;
                const uint32_t dw = stretch ? uint32_t(rng.Range(1, W)) : sw;
                const uint32_t dh = stretch ? uint32_t(rng.Range(1, H)) : sh;
                Blit(Op(op), image.Image(), image.Image(), dx, dy, dw, dh, sx, sy, sw, sh, arg);
                RefBlit(Op(op), expect, before, dx, dy, dw, dh, sx, sy, sw, sh, arg);
                ASSERT_EQ(image.Buffer(), expect.Buffer())
                        << kOpNames[op] << " " << kFormatNames[f] << " trial " << trial;
            }
        }
    }
    // Two views of different formats over the same bytes.
    std::vector<uint8_t> bytes(4 * 16 * 8);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7 + 3);
    const std::vector<uint8_t> original = bytes;
    DImageView wide, narrow;
    // Both views share the same bytes and the same 64-byte pitch. Writing narrow at x = 3 starts 6
    // bytes into a row that wide is still being read from.
    ASSERT_TRUE(wide.Attach(DRefPtr<uint8_t>::Unowned(bytes.data()), 16, 8, 64, DPF_RGBA32));
    ASSERT_TRUE(narrow.Attach(DRefPtr<uint8_t>::Unowned(bytes.data()), 32, 8, 64, DPF_RGB565));
    DimgCopyConvert(narrow, wide, 16, 8, 3, 0, 0, 0);
    // snapshot and expect are separate buffers that both start from original. Converting between
    // them gives the result of reading the source before any write.
    std::vector<uint8_t> snapshot = original;
    DImageView snapView, expectView;
    std::vector<uint8_t> expect = original;
    snapView.Attach(DRefPtr<uint8_t>::Unowned(snapshot.data()), 16, 8, 64, DPF_RGBA32);
    expectView.Attach(DRefPtr<uint8_t>::Unowned(expect.data()), 32, 8, 64, DPF_RGB565);
    DimgCopyConvert(expectView, snapView, 16, 8, 3, 0, 0, 0);
    EXPECT_EQ(bytes, expect);
}

// An in-place copy one pixel to the right and one row down does not smear.
TEST(BlitFrame, OverlappingCopyDoesNotSmear) {
    TestImage image(DPF_RGB24, 5, 3, 0, false);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            image.Pixel(x, y)[0] = uint8_t(10 * y + x);
    // The copy moves a 4 × 2 block from (0, 0) to (1, 1). If pixels were read after being
    // overwritten, row 1 would repeat 0 across the row instead of showing 10, 0, 1, 2, 3.
    DimgCopyConvert(image.Image(), image.Image(), 4, 2, 1, 1, 0, 0);
    const int expect[3][5] = {{0, 1, 2, 3, 4}, {10, 0, 1, 2, 3}, {20, 10, 11, 12, 13}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(image.Pixel(x, y)[0], expect[y][x]) << x << "," << y;
}

// The view reports a chosen format whatever format its bytes were attached with, and counts every
// Lock and Unlock call. The counters are mutable so the const overloads can update them.
class CountingView : public DImageView {
  public:
    explicit CountingView(int32_t reportedFormat) : reported_(reportedFormat) {}
    int32_t GetFormat() const override { return reported_; }
    const uint8_t* Lock() const override {
        ++locks;
        return DImageView::Lock();
    }
    uint8_t* Lock() override {
        ++locks;
        return DImageView::Lock();
    }
    void Unlock() const override { ++unlocks; }
    mutable int locks = 0, unlocks = 0;

  private:
    int32_t reported_;
};

TEST(BlitFrame, FormatAboveSevenLocksNothing) {
    std::vector<uint8_t> a(64, 0x55), b(64, 0xAA);
    // The bad formats include negative values. The bad format is placed on the destination in one
    // pass and on the source in the other.
    for (int32_t bad : {8, 9, 255, -1, INT_MIN}) {
        for (int op = 0; op < kOpCount; ++op) {
            for (bool badDst : {true, false}) {
                CountingView dst(badDst ? bad : DPF_RGBA32), src(badDst ? DPF_RGBA32 : bad);
                dst.Attach(DRefPtr<uint8_t>::Unowned(a.data()), 4, 4, DPF_RGBA32);
                src.Attach(DRefPtr<uint8_t>::Unowned(b.data()), 4, 4, DPF_RGBA32);
                Blit(Op(op), dst, src, 0, 0, 4, 4, 0, 0, 4, 4, 0);
                // A refused pair must not be locked or unlocked at all, and the destination bytes
                // must keep their fill.
                EXPECT_EQ(dst.locks + src.locks + dst.unlocks + src.unlocks, 0);
                EXPECT_EQ(a, std::vector<uint8_t>(64, 0x55));
            }
        }
    }
    // A valid pair is locked destination first and both are unlocked once.
    CountingView dst(DPF_RGBA32), src(DPF_RGBA32);
    dst.Attach(DRefPtr<uint8_t>::Unowned(a.data()), 4, 4, DPF_RGBA32);
    src.Attach(DRefPtr<uint8_t>::Unowned(b.data()), 4, 4, DPF_RGBA32);
    // Even a blit of size 0 locks and unlocks each view exactly once.
    DimgBltAlpha(dst, src, 0, 0, 0, 0, 0, 0, 0, 0);  // nothing to draw, still locked
    EXPECT_EQ(std::make_tuple(dst.locks, src.locks, dst.unlocks, src.unlocks),
                        std::make_tuple(1, 1, 1, 1));
}

TEST(BlitFrame, FrameEdgeCases) {
    Rng rng(5);
    // A source of width 0 leaves the destination unchanged, whatever the rectangle.
    for (int op = 0; op < kOpCount; ++op) {
        TestImage dst = RandomImage(rng, DPF_BGRA32, 9, 9);
        const TestImage before(dst);
        TestImage src = RandomImage(rng, DPF_RGB24, 9, 9);
        // The first call has a source width of 0 with a destination far larger than the image. The
        // second also has a destination width of 0.
        Blit(Op(op), dst.Image(), src.Image(), -2, -2, 100, 100, 0, 0, 0, 5, 7);
        Blit(Op(op), dst.Image(), src.Image(), 0, 0, 0, 5, 0, 0, 0, 5, 7);
        EXPECT_EQ(dst.Buffer(), before.Buffer());
    }
    // A 1-pixel-wide source fills the whole width; 4 rows into 1 takes row 0.
    TestImage column(DPF_RGB24, 1, 4, 0, true);
    for (int y = 0; y < 4; ++y)
        column.Pixel(0, y)[0] = uint8_t(50 + y);
    TestImage wide(DPF_RGB24, 6, 1, 0, false);
    // The source's 4 rows map onto 1 destination row and its single column onto 6. Every
    // destination pixel gets source pixel (0, 0), value 50.
    DimgBltConvert(wide.Image(), column.Image(), 0, 0, 6, 1, 0, 0, 1, 4);
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(wide.Pixel(x, 0)[0], 50);
    // DimgCopyConvert 10 × 10 at (−3, −2) copies the source block from (3, 2).
    TestImage src(DPF_RGB24, 20, 20, 0, false), dst(DPF_RGB24, 20, 20, 0, false);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            src.Pixel(x, y)[0] = uint8_t(y * 20 + x);
    // Destination (x, y) for x < 7 and y < 8 receives source (x + 3, y + 2). Every other pixel
    // must keep the value 0.
    DimgCopyConvert(dst.Image(), src.Image(), 10, 10, -3, -2, 0, 0);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            EXPECT_EQ(dst.Pixel(x, y)[0], (x < 7 && y < 8) ? uint8_t((y + 2) * 20 + x + 3) : 0)
                    << x << "," << y;
}

// The 16-bit copy cell and its unscaled path, called with row-0 addresses.
TEST(BlitFrame, Copy16Cells) {
    Rng rng(77);
    for (int trial = 0; trial < 300; ++trial) {
        // The three formats starting at DPF_ARGB1555 are used, all with 2-byte pixels copied byte
        // for byte.
        const int f = DPF_ARGB1555 + int(rng.Below(3));
        TestImage src = RandomImage(rng, f, 17, 9), dst = RandomImage(rng, f, 17, 9);
        TestImage expect(dst);
        const Rect d = RandomRect(rng, dst.Width(), dst.Height());
        const Rect s = RandomRect(rng, src.Width(), src.Height());
        // Odd trials stretch through DimgBltCopy16 and are checked against the reference
        // conversion. Even trials copy the same size through DimgCopyRows16.
        if (trial % 2) {
            DimgBltCopy16(dst.Image().Lock(), dst.Image(), d.x, d.y, d.w, d.h, src.Image().Lock(),
                                        src.Image(), s.x, s.y, s.w, s.h);
            RefBlit(kConvert, expect, src, d.x, d.y, d.w, d.h, s.x, s.y, s.w, s.h, 0);
        } else {
            DimgCopyRows16(dst.Image().Lock(), dst.Image(), d.x, d.y, src.Image().Lock(), src.Image(),
                                          s.x, s.y, d.w, d.h);
            // The expectation clips the rectangles with DimgClipCopy and then copies 2 bytes per
            // pixel directly.
            uint32_t w = d.w, h = d.h;
            int32_t dx = d.x, dy = d.y, sx = s.x, sy = s.y;
            DimgClipCopy(dst.Width(), dst.Height(), dx, dy, w, h, sx, sy, src.Width(), src.Height());
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x)
                    std::memcpy(expect.Pixel(dx + int(x), dy + int(y)), src.Pixel(sx + int(x), sy + int(y)),
                                            2);
        }
        ASSERT_EQ(dst.Buffer(), expect.Buffer()) << "trial " << trial;
    }
}

// Every row kernel against the reference at every length up to 64 pixels and
// a spread of source and destination alignments, on two rows with padded
// pitches, under each instruction set.
using BlitFrameKernels = BlitKernelSets;
KS_BLIT_KERNEL_SETS(BlitFrameKernels);

// o[0] is the source x and o[1] the destination x. A 72-wide image holds every width up to 64 at
// offsets up to 7. The two images get different size arguments, so source and destination rows are
// laid out differently.
TEST_P(BlitFrameKernels, RowKernelsAtEveryLengthAndAlignment) {
    const int offsets[][2] = {{0, 0}, {1, 0}, {0, 1}, {3, 5}, {7, 2}, {5, 7}, {2, 6}, {6, 3}};
    Rng rng(91);
    for (int op = 0; op < kOpCount; ++op)
        for (int df = 0; df < 8; ++df)
            for (int sf = 0; sf < 8; ++sf) {
                TestImage src(sf, 72, 2, 5, false), dst(df, 72, 2, 3, true);
                src.Randomize(rng);
                dst.Randomize(rng);
                for (uint32_t w = 1; w <= 64; ++w)
                    for (const auto& o : offsets) {
                        TestImage out(dst), expect(dst);
                        const uint8_t arg = rng.Byte();
                        Blit(Op(op), out.Image(), src.Image(), o[1], 0, w, 2, o[0], 0, w, 2, arg);
                        RefBlit(Op(op), expect, src, o[1], 0, w, 2, o[0], 0, w, 2, arg);
                        ASSERT_EQ(out.Buffer(), expect.Buffer())
                                << kOpNames[op] << " " << kFormatNames[df] << " <- " << kFormatNames[sf] << " width "
                                << w << " at " << o[0] << "," << o[1];
                    }
            }
}

// Long rows of every operation and pair, whose middles the widest blocks
// take: widths around their multiples, at a few alignments.
TEST_P(BlitFrameKernels, LongRowsOfEveryPair) {
    Rng rng(93);
    for (int op = 0; op < kOpCount; ++op)
        for (int df = 0; df < 8; ++df)
            for (int sf = 0; sf < 8; ++sf) {
                TestImage src(sf, 300, 2, 1, false), dst(df, 300, 2, 5, true);
                src.Randomize(rng);
                dst.Randomize(rng);
                // The destination sits at x = 0 or 3, and the source at 7 − at. 290 columns
                // starting at x = 7 still fit in 300.
                for (uint32_t w : {95u, 96u, 97u, 128u, 255u, 290u})
                    for (int at : {0, 3}) {
                        TestImage out(dst), expect(dst);
                        const uint8_t arg = rng.Byte();
                        Blit(Op(op), out.Image(), src.Image(), at, 0, w, 2, 7 - at, 0, w, 2, arg);
                        RefBlit(Op(op), expect, src, at, 0, w, 2, 7 - at, 0, w, 2, arg);
                        ASSERT_EQ(out.Buffer(), expect.Buffer()) << kOpNames[op] << " " << kFormatNames[df] << " <- "
                                                                 << kFormatNames[sf] << " width " << w << " at " << at;
                    }
            }
}

// Long copies of one format, at every destination alignment within 32 bytes:
// the block copies' first, middle and last stores.
TEST_P(BlitFrameKernels, LongRowCopiesAtEveryAlignment) {
    Rng rng(92);
    for (int f : {int(DPF_RGB565), int(DPF_BGRA32), int(DPF_RGB24)}) {
        TestImage src(f, 420, 3, 7, false), dst(f, 420, 3, 1, false);
        src.Randomize(rng);
        dst.Randomize(rng);
        const int bpp = DpfBytesPerPixel(uint32_t(f));
        for (uint32_t w : {22u, 32u, 33u, 63u, 64u, 65u, 100u, 127u, 128u, 129u, 200u, 333u, 390u})
            for (int dx = 0; dx < 32 / bpp + 1; ++dx) {
                const int sx = (dx * 5) % 11;
                TestImage out(dst), expect(dst);
                Blit(kConvert, out.Image(), src.Image(), dx, 0, w, 3, sx, 0, w, 3, 0);
                RefBlit(kConvert, expect, src, dx, 0, w, 3, sx, 0, w, 3, 0);
                ASSERT_EQ(out.Buffer(), expect.Buffer()) << kFormatNames[f] << " width " << w << " at " << sx << ","
                                                         << dx;
            }
        // Whole images whose rows follow each other: one copy of all rows.
        for (int w : {40, 333}) {
            TestImage a(f, w, 3, 0, false), b(f, w, 3, 0, false);
            a.Randomize(rng);
            TestImage expect(b);
            // The third size argument of both images is 0, which here gives images whose rows
            // follow each other.
            Blit(kConvert, b.Image(), a.Image(), 0, 0, uint32_t(w), 3, 0, 0, uint32_t(w), 3, 0);
            RefBlit(kConvert, expect, a, 0, 0, uint32_t(w), 3, 0, 0, uint32_t(w), 3, 0);
            ASSERT_EQ(b.Buffer(), expect.Buffer()) << kFormatNames[f] << " whole width " << w;
        }
    }
}

// Stretches of every operation and pair, up and down in each direction (by
// more than two and by less), from and to the image's edges, on both row
// orders: the per-row column picking against the reference's stepping.
TEST_P(BlitFrameKernels, StretchesOfEveryPair) {
    struct Size {
        uint32_t sw, sh, dw, dh;
    };
    // The sizes scale up and down by more than two and by less. They also include a single column
    // or row stretched out, and exact doubling.
    const Size sizes[] = {{40, 30, 50, 37}, {64, 8, 80, 10}, {50, 9, 23, 4}, {70, 5, 17, 11}, {9, 3, 70, 7},
                          {33, 4, 32, 4},   {1, 2, 29, 3},   {31, 1, 1, 5},   {48, 6, 96, 12}};
    Rng rng(94);
    for (int op = 0; op < kOpCount; ++op)
        for (int df = 0; df < 8; ++df)
            for (int sf = 0; sf < 8; ++sf)
                for (const Size& z : sizes) {
                    // Each image is just large enough for its rectangle at the chosen offsets.
                    // With y = 1, source x ≤ 2 and destination x ≤ 3, the rectangles reach the
                    // images' last columns. The flag is switched by the parity of the format and
                    // operation numbers.
                    TestImage src(sf, int(z.sw) + 2, int(z.sh) + 1, 3, (sf + op) % 2 == 0);
                    TestImage dst(df, int(z.dw) + 3, int(z.dh) + 2, 1, (df + sf) % 2 == 0);
                    src.Randomize(rng);
                    dst.Randomize(rng);
                    TestImage expect(dst);
                    const uint8_t arg = rng.Byte();
                    const int sx = int(rng.Below(3)), dx = int(rng.Below(4));
                    Blit(Op(op), dst.Image(), src.Image(), dx, 1, z.dw, z.dh, sx, 1, z.sw, z.sh, arg);
                    RefBlit(Op(op), expect, src, dx, 1, z.dw, z.dh, sx, 1, z.sw, z.sh, arg);
                    ASSERT_EQ(dst.Buffer(), expect.Buffer())
                            << kOpNames[op] << " " << kFormatNames[df] << " <- " << kFormatNames[sf] << " " << z.sw
                            << "x" << z.sh << " to " << z.dw << "x" << z.dh;
                }
}

}  // namespace
