// Test support for movies played into 2D frame images: whether a frame image
// shows a frame of a generated movie (avi_writer.h), pixel for pixel in the
// image's 16-bit format.
#ifndef KS_TESTS_GRAPHICS_MOVIE_SUPPORT_H
#define KS_TESTS_GRAPHICS_MOVIE_SUPPORT_H

#include <cstdint>
#include <cstring>

#include "graphics/dspriteimage.h"
#include "tests/graphics/avi_writer.h"

namespace kevra {
namespace testavi {

// An 0xRRGGBB colour as an RGB565 or RGB555 pixel (the top bits of each channel).
inline uint16_t To565(uint32_t rgb) {
    return static_cast<uint16_t>((((rgb >> 16) & 0xF8) << 8) | (((rgb >> 8) & 0xFC) << 3) |
                                 ((rgb & 0xF8) >> 3));
}
inline uint16_t To555(uint32_t rgb) {
    return static_cast<uint16_t>((((rgb >> 16) & 0xF8) << 7) | (((rgb >> 8) & 0xF8) << 2) |
                                 ((rgb & 0xF8) >> 3));
}

// The frame image (pixels of `format`, DPF_RGB565 or RGB555) shows frame f of
// a generated w x h movie; read under the surface's frame lock, which the
// movie's renderer holds while it writes a frame.
inline bool ShowsFrame(const DRefPtr<DSpriteImage>& image, int f, int w, int h, int format) {
    if (!image || !image->GetSurface())
        return false;
    DFrameLock lock(image->GetSurface().Get());
    DRefPtr<DImage> px = image->GetPixels();
    bool same = true;
    for (int y = 0; y < h && same; ++y)
        for (int x = 0; x < w && same; ++x) {
            uint16_t got;
            std::memcpy(&got, px->GetPixelAddress(x, y), 2);
            const uint32_t c = PatternColor(f, x, y);
            same = got == (format == DPF_RGB565 ? To565(c) : To555(c));
        }
    return same;
}

}  // namespace testavi
}  // namespace kevra

#endif
