// pixman as an outside oracle for the pairs where its SRC operation follows
// the same rules: every pair of the byte formats, and the narrowing of 32-bit
// and 24-bit pixels into ARGB1555 and ARGB4444 (truncation, alpha bit from
// 128 up). It is not one for RGB565 (it keeps six bits of green) or for any
// 16-bit source (it repeats the top bits into the low ones).
#include <gtest/gtest.h>
#include <pixman.h>

#include "blit_pixman_formats.h"
#include "blit_support.h"

using namespace blittest;

namespace {

// A pixman image over a TestImage's rows (top-down, pitch a multiple of 4).
pixman_image_t* Wrap(TestImage& image) {
    return pixman_image_create_bits(PixmanFormat(image.Format()), image.Width(), image.Height(),
                                                                    reinterpret_cast<uint32_t*>(image.Pixel(0, 0)),
                                                                    image.Image().GetPitch());
}

// Pads a row so that the pitch is a multiple of 4, as pixman requires.
int Pad4(int format, int width, int extraWords) {
    const int row = width * DpfBytesPerPixel(uint32_t(format));
    return (4 - row % 4) % 4 + 4 * extraWords;
}

void CompareWithPixman(TestImage& dst, TestImage& src, int32_t dx, int32_t dy, int32_t sx,
                                              int32_t sy, int32_t w, int32_t h) {
    TestImage viaPixman(dst);
    pixman_image_t* ps = Wrap(src);
    pixman_image_t* pd = Wrap(viaPixman);
    ASSERT_TRUE(ps && pd);
    pixman_image_composite32(PIXMAN_OP_SRC, ps, nullptr, pd, sx, sy, 0, 0, dx, dy, w, h);
    pixman_image_unref(ps);
    pixman_image_unref(pd);
    DimgCopyConvert(dst.Image(), src.Image(), uint32_t(w), uint32_t(h), dx, dy, sx, sy);
    ASSERT_EQ(dst.Buffer(), viaPixman.Buffer())
            << kFormatNames[dst.Format()] << " <- " << kFormatNames[src.Format()];
}

TEST(BlitPixman, BytePairsOnRandomImages) {
    Rng rng(31);
    const int formats[] = {DPF_RGBA32, DPF_RGB24, DPF_BGRA32, DPF_BGR24};
    for (int df : formats) {
        for (int sf : formats) {
            for (int trial = 0; trial < 50; ++trial) {
                const int sw = rng.Range(1, 70), sh = rng.Range(1, 20);
                const int dw = rng.Range(1, 70), dh = rng.Range(1, 20);
                TestImage src(sf, sw, sh, Pad4(sf, sw, rng.Range(0, 2)), false);
                TestImage dst(df, dw, dh, Pad4(df, dw, rng.Range(0, 2)), false);
                src.Randomize(rng);
                dst.Randomize(rng);
                // A rectangle inside both images: pixman does not clip against the source.
                const int w = rng.Range(1, std::min(sw, dw)), h = rng.Range(1, std::min(sh, dh));
                CompareWithPixman(dst, src, rng.Range(0, dw - w), rng.Range(0, dh - h),
                                                    rng.Range(0, sw - w), rng.Range(0, sh - h), w, h);
            }
        }
    }
}

// Every 24-bit colour, with every alpha, narrowed into the two 16-bit formats
// with alpha.
TEST(BlitPixman, EveryColourIntoArgb1555And4444) {
    for (int slice = 0; slice < 64; ++slice) {
        for (int sf : {DPF_RGBA32, DPF_BGRA32, DPF_RGB24, DPF_BGR24}) {
            TestImage src(sf, 4096, 64, 0, false);
            for (int y = 0; y < 64; ++y) {
                for (int x = 0; x < 4096; ++x) {
                    const uint32_t v = uint32_t(slice) << 18 | uint32_t(y) << 12 | uint32_t(x);
                    uint8_t* p = src.Pixel(x, y);
                    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16);
                    if (src.Bpp() == 4)
                        p[3] = uint8_t(x * 7 + y * 13 + slice);
                }
            }
            for (int df : {DPF_ARGB1555, DPF_ARGB4444}) {
                TestImage dst(df, 4096, 64, 0, false);
                CompareWithPixman(dst, src, 0, 0, 0, 0, 4096, 64);
            }
        }
    }
}

}  // namespace
