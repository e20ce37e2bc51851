// Building a 2D wipe mask from an image.
#include "graphics/dwipe.h"

#include <new>

#include "blit/dhal.h"
#include "blit/dimgblt.h"

namespace kevra {

bool DWipe::Build(DWipe& wipe, const DImage& image, int32_t kind, int32_t width,
                  int32_t height) {
    // Only kinds 0 and 1 exist. Any other kind returns false before anything is allocated, so the
    // wipe keeps its old levels.
    if (kind != 0 && kind != 1)
        return false;
    // An empty image would leave nothing to tile with (and divide by zero).
    const int32_t iw = image.GetWidth();
    const int32_t ih = image.GetHeight();
    if (iw <= 0 || ih <= 0 || width <= 0 || height <= 0)
        return false;
    DRefPtr<uint16_t> levels;
    DMemImage converted;
    const DImage* rgb = &image;
    try {
        // This allocation can throw std::bad_alloc, which is caught below. The wipe itself is
        // written only at the end, so every early return leaves it as it was.
        levels.Create(size_t(width) * size_t(height));
        // The level loop reads 3 bytes per pixel, so an image in any other format is first
        // converted into a temporary RGB24 copy.
        if (image.GetFormat() != DPF_RGB24) {
            if (!converted.Create(uint32_t(iw), uint32_t(ih), DPF_RGB24))
                return false;
            DimgBltConvert(converted, image, 0, 0, uint32_t(iw), uint32_t(ih), 0, 0, uint32_t(iw),
                           uint32_t(ih));
            rgb = &converted;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    // A zero DhalWipeLevelBias falls back to 0x8000.
    const uint16_t bias = DhalWipeLevelBias ? DhalWipeLevelBias : 0x8000;
    // cw × ch is the part of the image that fits in the wipe; a larger image is cut at this size.
    const int32_t cw = iw < width ? iw : width;
    const int32_t ch = ih < height ? ih : height;
    const uint8_t* row0 = rgb->Lock();
    // Past cw, a row repeats from out[x % iw]. That entry is already filled, because iw equals cw
    // whenever that loop runs: with iw = 4, x = 9 copies x = 1.
    for (int32_t y = 0; y < ch; ++y) {
        const uint8_t* p = rgb->GetAddress(row0, 0, y);
        uint16_t* out = levels.Get() + size_t(y) * size_t(width);
        for (int32_t x = 0; x < cw; ++x, p += 3) {
            // Kind 0 scales byte 2 so that 255 gives 32767: 128 gives 128 × 32767 / 255 = 16447.
            // Kind 1 gives byte 0 × 128 + byte 1 / 2, so bytes 10 and 200 give 1380. The bias is
            // then ORed in.
            const uint32_t level =
                kind == 0 ? uint32_t(p[2]) * 32767u / 255u : uint32_t(p[0]) * 128u + p[1] / 2u;
            out[x] = uint16_t(bias | (level > 32767 ? 32767 : level));
        }
        // A narrower image repeats across the row.
        for (int32_t x = cw; x < width; ++x)
            out[x] = out[x % iw];
    }
    rgb->Unlock();
    // A lower image repeats down the wipe.
    for (int32_t y = ch; y < height; ++y) {
        // Rows from ch on copy a row that is already filled, since y % ih < ch whenever this loop
        // runs: with ih = 3 and height = 7, row 5 copies row 2.
        const uint16_t* from = levels.Get() + size_t(y % ih) * size_t(width);
        uint16_t* out = levels.Get() + size_t(y) * size_t(width);
        for (int32_t x = 0; x < width; ++x)
            out[x] = from[x];
    }
    // The buffer passes to the wipe only here, after every step has succeeded.
    wipe.levels = std::move(levels);
    wipe.width = width;
    wipe.height = height;
    return true;
}

// Leaves an empty wipe of size 0 × 0 with no levels, ready for the next Build.
void DWipe::Free() {
    levels.Release();
    width = 0;
    height = 0;
}

}  // namespace kevra
