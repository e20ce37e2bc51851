// Anti-aliased glyphs: level scaling, 1-bit expansion and the coverage blits.
#include "graphics/daaglyph.h"

#include <cmath>

#include "blit/dimgblt.h"

namespace kevra {

// Example: GRAY8 into 8 bits gives 255 / 64 = 3.984375, so level 64 maps to 255. GRAY4 into 4 bits
// gives 15 / 16.
float DaaScaleFactor(int32_t inputBits, int32_t outputBits) {
    const float top = static_cast<float>((1u << outputBits) - 1u);
    return top / static_cast<float>(1u << inputBits);
}

uint8_t DaaScaleLevel(uint32_t level, float scale, uint32_t maxOut) {
    // 32 × 3.984375 is exactly 127.5, which rounds to 128. A stray level of 200 gives 797 and is
    // clamped to maxOut.
    const float product = static_cast<float>(level) * scale;
    // lrint rounds halves to even in the default rounding mode.
    const long v = std::lrint(product);
    if (v < 0)
        return 0;
    return static_cast<uint8_t>(static_cast<uint32_t>(v) > maxOut ? maxOut : v);
}

void DaaScaleGrey(uint8_t* bits, int32_t pitch, int32_t width, int32_t height, float scale,
                  uint32_t maxOut) {
    if (!bits || width <= 0 || height <= 0)
        return;
    // At most 256 distinct levels: one table per call.
    uint8_t table[256];
    // The table covers all 256 byte values, so any level found in the buffer is one lookup and
    // stays within maxOut.
    for (uint32_t i = 0; i < 256; ++i)
        table[i] = DaaScaleLevel(i, scale, maxOut);
    for (int32_t y = 0; y < height; ++y) {
        // Only the first width bytes of each row are scaled; the padding up to pitch is left as it
        // was.
        uint8_t* row = bits + static_cast<ptrdiff_t>(y) * pitch;
        for (int32_t x = 0; x < width; ++x)
            row[x] = table[row[x]];
    }
}

void DaaExpandBitmap(const uint8_t* source, int32_t width, int32_t height, uint8_t* dest,
                     int32_t destPitch, uint8_t maxOut) {
    if (!source || !dest || width <= 0 || height <= 0)
        return;
    // Width 40 rounds up to two 32-bit words, 8 bytes a row.
    const ptrdiff_t sourcePitch = static_cast<ptrdiff_t>((width + 31) / 32) * 4;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* in = source + y * sourcePitch;
        uint8_t* out = dest + static_cast<ptrdiff_t>(y) * destPitch;
        // Bit x lies in byte x >> 3, most significant first: x = 10 is byte 1, mask 0x20.
        for (int32_t x = 0; x < width; ++x)
            out[x] = (in[x >> 3] & (0x80u >> (x & 7))) ? maxOut : 0;
    }
}

namespace {

// Clips the glyph against the destination and calls put(destRow, glyphRow, n)
// for each remaining row.
template <class Put>
void PutGlyph(const DAAGlyph& glyph, uint8_t* dest, int32_t x, int32_t y, int32_t width,
              int32_t height, int32_t pitch, int32_t bytesPerPixel, Put put) {
    const int32_t gw = glyph.size.x, gh = glyph.size.y;
    if (!dest || gw <= 0 || gh <= 0 || glyph.pitch <= 0 || width <= 0 || height <= 0)
        return;
    // The last row needs only gw bytes: width 5, pitch 8, 3 rows need 21.
    if (glyph.bits.size() < static_cast<size_t>(glyph.pitch) * static_cast<size_t>(gh - 1) +
                                static_cast<size_t>(gw))
        return;
    uint32_t w = static_cast<uint32_t>(gw), h = static_cast<uint32_t>(gh);
    int32_t sx = 0, sy = 0;
    // After clipping, the loop takes (x, y) as the destination start, (sx, sy) as the glyph start,
    // and w × h as the pixels left.
    DimgClipCopy(width, height, x, y, w, h, sx, sy, gw, gh);
    if (w == 0 || h == 0)
        return;
    for (uint32_t row = 0; row < h; ++row) {
        // Pitch is the byte distance between destination rows; bytesPerPixel turns x into a byte
        // offset.
        uint8_t* d = dest + static_cast<ptrdiff_t>(y + static_cast<int32_t>(row)) * pitch +
                     static_cast<ptrdiff_t>(x) * bytesPerPixel;
        const uint8_t* s = glyph.bits.data() +
                           static_cast<ptrdiff_t>(sy + static_cast<int32_t>(row)) * glyph.pitch + sx;
        put(d, s, w);
    }
}

}  // namespace

void DaaPutAlpha32(const DAAGlyph& glyph, uint8_t* dest, int32_t x, int32_t y, int32_t width,
                   int32_t height, int32_t pitch) {
    PutGlyph(glyph, dest, x, y, width, height, pitch, 4,
             [](uint8_t* d, const uint8_t* s, uint32_t n) {
                 // The colour bytes are never touched.
                 for (uint32_t i = 0; i < n; ++i)
                     d[i * 4 + 3] = s[i];  // the alpha byte of a little-endian BGRA pixel
             });
}

void DaaPutAlpha4444(const DAAGlyph& glyph, uint8_t* dest, int32_t x, int32_t y, int32_t width,
                     int32_t height, int32_t pitch) {
    PutGlyph(glyph, dest, x, y, width, height, pitch, 2,
             [](uint8_t* d, const uint8_t* s, uint32_t n) {
                 // The pixel's second byte keeps its low nibble; coverage goes into the high
                 // nibble, which suits 4-bit output (0 to 15).
                 for (uint32_t i = 0; i < n; ++i)
                     d[i * 2 + 1] = static_cast<uint8_t>((d[i * 2 + 1] & 0x0F) | (s[i] << 4));
             });
}

void DaaPutAlphaPlane(const DAAGlyph& glyph, uint8_t* plane, int32_t x, int32_t y, int32_t width,
                      int32_t height, int32_t pitch) {
    PutGlyph(glyph, plane, x, y, width, height, pitch, 1,
             [](uint8_t* d, const uint8_t* s, uint32_t n) {
                 // Full coverage writes 0 and none writes 31: coverage 10 gives 21.
                 for (uint32_t i = 0; i < n; ++i)
                     d[i] = static_cast<uint8_t>(31 - (s[i] > 31 ? 31 : s[i]));
             });
}

}  // namespace kevra
