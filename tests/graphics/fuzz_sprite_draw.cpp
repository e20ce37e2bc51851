// Fuzzer of the drawing on 2D sprite images and of wipe masks. The input
// gives a pixel format, two images (screen or bottom-up ones, with or without
// an alpha plane, a key and a run table), an image in any pixel format that
// DWipe::Build makes a mask from, and then a run of drawing calls with
// coordinates near the images and at the ends of the 32-bit range: pixels,
// lines, fills, the mirror blit, wipe blits and fills, alpha conversions.
// A built mask tiles its image and carries the bias in every level; a fill
// or a pixel changes exactly its clipped area; a refused mask changes nothing.
// Every byte string decodes to something, and missing bytes read as zero.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "blit/dhal.h"
#include "graphics/dwipe.h"
#include "fuzz_input.h"
#include "sprite_support.h"

using namespace kevra;
using namespace spritetest;

namespace {

using Input = FuzzInput;

// A coordinate, size or colour part: -64 … 159 (the images and around them),
// or at the ends of the 32-bit range.
int32_t At(Input& in) { return in.Coord(-64, 159); }

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

constexpr uint16_t kKey = 0x001F;

DRefPtr<DSpriteImage> MakeImage(Input& in, Screen& screen) {
    const int32_t w = in.Range(1, 96), h = in.Range(1, 80);
    const uint8_t look = in.U8();
    DRefPtr<DSpriteImage> image = (look & 1) ? screen.list.CreateDibImage(w, h) : screen.Make(w, h);
    if (!image)
        return image;
    Rng rng(in.U8());
    FillRandom(*image, rng, kKey, uint32_t(look >> 4) * 6);
    image->SetTrans16((look & 2) != 0, kKey);
    image->SetFastTrans((look & 4) != 0);
    image->EnableAlpha((look & 8) != 0);
    if (image->GetAlphaPlaneRef())
        FillAlphaRandom(*image, rng);
    return image;
}

// A mask from an image of any pixel format, then its promises.
void BuildWipe(Input& in, DWipe& wipe) {
    static const uint32_t kFormats[] = {DPF_RGBA32,   DPF_RGB24,    DPF_BGRA32, DPF_BGR24,
                                        DPF_ARGB1555, DPF_ARGB4444, DPF_RGB565, DPF_YCbCr24};
    const uint32_t format = kFormats[in.U8() % 8];
    const int32_t iw = in.Range(0, 40), ih = in.Range(0, 40);
    DMemImage source;
    if (iw > 0 && ih > 0) {
        Check(source.Create(uint32_t(iw), uint32_t(ih), format));
        Rng rng(in.U8());
        uint8_t* row0 = source.Lock();
        for (int32_t y = 0; y < ih; ++y) {
            uint8_t* p = source.GetAddress(row0, 0, y);
            for (int32_t i = 0; i < iw * DpfBytesPerPixel(format); ++i)
                p[i] = uint8_t(rng.Next() >> 56);
        }
        source.Unlock();
    }
    const int32_t kind = in.Range(-1, 2);
    const int32_t width = in.Range(-1, 130), height = in.Range(-1, 100);
    const DRefPtr<uint16_t> before = wipe.levels;
    const int32_t beforeW = wipe.width, beforeH = wipe.height;
    if (!DWipe::Build(wipe, source, kind, width, height)) {
        Check(wipe.levels.Get() == before.Get() && wipe.width == beforeW && wipe.height == beforeH);
        Check(kind < 0 || kind > 1 || iw <= 0 || ih <= 0 || width <= 0 || height <= 0);
        return;
    }
    Check(wipe.width == width && wipe.height == height && iw > 0 && ih > 0);
    const uint16_t bias = DhalWipeLevelBias ? DhalWipeLevelBias : 0x8000;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const uint16_t level = wipe.Row(y)[x];
            Check((level & bias) == bias && level == wipe.Row(y % ih)[x % iw]);
        }
}

// The part of [at, at + size) inside [0, limit), as 64-bit bounds.
void Clip(int64_t at, int64_t size, int64_t limit, int64_t& from, int64_t& to) {
    from = std::max<int64_t>(at, 0);
    to = std::min<int64_t>(at + size, limit);
}

void CheckFill(DSpriteImage& image, const std::vector<uint16_t>& before, int32_t x, int32_t y,
               int32_t w, int32_t h, uint16_t colour) {
    // Sizes read as unsigned: a negative one is very large and runs to the edge.
    int64_t x0, x1, y0, y1;
    Clip(x, int64_t(uint32_t(w)), image.GetWidth(), x0, x1);
    Clip(y, int64_t(uint32_t(h)), image.GetHeight(), y0, y1);
    const std::vector<uint16_t> after = Pixels(image);
    for (int32_t j = 0; j < image.GetHeight(); ++j)
        for (int32_t i = 0; i < image.GetWidth(); ++i) {
            const size_t k = size_t(j) * size_t(image.GetWidth()) + size_t(i);
            const bool inside = w != 0 && h != 0 && i >= x0 && i < x1 && j >= y0 && j < y1;
            Check(after[k] == (inside ? colour : before[k]));
        }
}

void Step(Input& in, DSpriteImage& a, DSpriteImage& b, DWipe& wipe) {
    const uint8_t op = in.U8();
    DSpriteImage& dst = (op & 0x80) ? b : a;
    DSpriteImage& src = (op & 0x80) ? a : b;
    const bool hasWipe = wipe.levels.Get() != nullptr;
    switch (op % 16) {
    case 0: {
        const int32_t x = At(in), y = At(in);
        const uint16_t colour = uint16_t(in.U8() * 257u);
        const std::vector<uint16_t> before = Pixels(dst);
        dst.PutPixel(x, y, colour);
        CheckFill(dst, before, x, y, 1, 1, colour);
        Check(dst.GetPixel(x, y) ==
              (x >= 0 && y >= 0 && x < dst.GetWidth() && y < dst.GetHeight() ? colour : 0u));
        break;
    }
    case 1: dst.PutColor(At(in), At(in), At(in), At(in), At(in)); break;
    case 2: dst.DrawLine(At(in), At(in), At(in), At(in), in.U8() * 131u); break;
    case 3: dst.DrawLineColor(At(in), At(in), At(in), At(in), in.U8(), in.U8(), in.U8()); break;
    case 4: {
        const int32_t x = At(in), y = At(in), w = At(in), h = At(in);
        const uint16_t colour = uint16_t(in.U8() * 259u);
        const std::vector<uint16_t> before = Pixels(dst);
        dst.FillRect16(x, y, w, h, colour);
        CheckFill(dst, before, x, y, w, h, colour);
        break;
    }
    case 5: dst.FillRect(At(in), At(in), At(in), At(in), At(in), At(in), At(in)); break;
    case 6:
        if (in.U8() & 1)
            dst.Fill16(in.U8() * 97u);
        else
            dst.Fill(in.U8(), in.U8(), in.U8());
        break;
    case 7: src.BltMirror(dst, At(in), At(in), At(in), At(in), At(in), At(in), in.U8() % 4); break;
    case 8:
        if (hasWipe)
            dst.BltWipe(At(in), At(in), At(in), At(in), src, At(in), At(in), wipe, in.U32() % 40000,
                        in.Range(-1, 2));
        break;
    case 9:
        if (hasWipe)
            dst.BltAlphaWipe(At(in), At(in), At(in), At(in), src, At(in), At(in), wipe,
                             in.U32() % 40000, in.Range(-1, 2));
        break;
    case 10:
        if (hasWipe)
            dst.FillAlphaWipe(At(in), At(in), At(in), At(in), in.U8(), in.U8(), wipe,
                              in.U32() % 40000, in.Range(-1, 2));
        break;
    case 11: dst.ConvAlpha(At(in), At(in), At(in), At(in), src, At(in), At(in)); break;
    case 12: dst.ConvTransAlpha(At(in), At(in), At(in), At(in), src, At(in), At(in)); break;
    case 13: {  // a new look: key, run table, alpha plane
        const uint8_t look = in.U8();
        dst.SetTrans16((look & 1) != 0, kKey);
        dst.SetFastTrans((look & 2) != 0);
        dst.EnableAlpha((look & 4) != 0);
        break;
    }
    default: BuildWipe(in, wipe); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    Screen screen((in.U8() & 1) ? DPF_ARGB1555 : DPF_RGB565);
    if (!screen.hal_.ok())
        return 0;
    DRefPtr<DSpriteImage> a = MakeImage(in, screen);
    DRefPtr<DSpriteImage> b = MakeImage(in, screen);
    if (!a || !b)
        return 0;
    DWipe wipe;
    BuildWipe(in, wipe);
    // Bounded work per input: at most this many calls.
    for (int step = 0; step < 500 && in.More(); ++step)
        Step(in, *a, *b, wipe);
    return 0;
}
