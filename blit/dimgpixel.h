// Per-format pixel readers and writers shared by the blit cells (internal).
//
// Reading widens every field to 8 bits by shifting it to the top of the byte
// (low bits 0, nothing repeated); the 1-bit alpha reads as 0 or 255; RGB565
// green is its top five bits. Writing narrows by truncation; the 1-bit alpha
// is set from 128 up; RGB565 bit 5 is written 0.
#ifndef KS_BLIT_DIMGPIXEL_H
#define KS_BLIT_DIMGPIXEL_H

#include <cstdint>
#include <tuple>

#include "blit/dimgblt.h"

namespace kevra {
namespace dimg {

// The Yc and FromRgb helpers index these tables directly, so every index they receive must lie in
// 0 to 255.
extern const DimgYCbCrTables g_ycbcr;

// Keeps a converted channel in byte range: -3 gives 0 and 300 gives 255.
inline uint32_t Clamp255(int32_t v) { return v < 0 ? 0u : v > 255 ? 255u : uint32_t(v); }
// Arithmetic shift right by 7: division by 128 rounded towards minus infinity.
inline int32_t Floor128(int32_t v) { return v >> 7; }

// Reads byte by byte, so the order is little-endian whatever the host uses and no alignment is
// needed; bytes 0x34, 0x12 load as 0x1234.
inline uint32_t Load16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
inline void Store16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Each field holds 0 to 255 after any Read here, and every Write expects that range before it
// narrows.
struct Rgba {
    uint32_t r, g, b, a;
};

// rFromCr is in pixel units, so it is added to Y directly before the clamp.
inline uint32_t YcRed(uint32_t y, uint32_t cr) { return Clamp255(int32_t(y) + g_ycbcr.rFromCr[cr]); }
// Both green terms are scaled by 128, so they are summed first and floored once before Y is added.
inline uint32_t YcGreen(uint32_t y, uint32_t cr, uint32_t cb) {
    return Clamp255(int32_t(y) + Floor128(g_ycbcr.gFromCr[cr] + g_ycbcr.gFromCb[cb]));
}
inline uint32_t YcBlue(uint32_t y, uint32_t cb) { return Clamp255(int32_t(y) + g_ycbcr.bFromCb[cb]); }
// The three scaled terms are summed, floored and clamped with no offset, whereas Cr and Cb below
// add 128 after the floor.
inline uint32_t YFromRgb(uint32_t r, uint32_t g, uint32_t b) {
    return Clamp255(Floor128(g_ycbcr.yFromR[r] + g_ycbcr.yFromG[g] + g_ycbcr.yFromB[b]));
}
inline uint32_t CrFromRgb(uint32_t r, uint32_t g, uint32_t b) {
    return Clamp255(Floor128(g_ycbcr.crFromR[r] + g_ycbcr.crFromG[g] + g_ycbcr.crFromB[b]) + 128);
}
inline uint32_t CbFromRgb(uint32_t r, uint32_t g, uint32_t b) {
    return Clamp255(Floor128(g_ycbcr.cbFromR[r] + g_ycbcr.cbFromG[g] + g_ycbcr.cbFromB[b]) + 128);
}

// Each format: kCode, kBytes, kAlpha; Read (colour and alpha), ReadAlpha (the
// mask of the Alpha operation), ReadGreen; Write (whole pixel), WriteColor
// (colour, alpha kept), WriteAlpha (alpha, colour kept).

template <int R, int B>  // byte positions of red and blue; alpha in byte 3
struct Bytes32 {
    // This is the layout the two 32-bit formats share: green in byte 1, alpha in byte 3, and red
    // and blue at R and B.
    static constexpr int kBytes = 4;
    static constexpr bool kAlpha = true;
    static Rgba Read(const uint8_t* s) { return {s[R], s[1], s[B], s[3]}; }
    static uint32_t ReadAlpha(const uint8_t* s) { return s[3]; }
    static uint32_t ReadGreen(const uint8_t* s) { return s[1]; }
    static void Write(uint8_t* d, Rgba c) {
        d[R] = uint8_t(c.r);
        d[1] = uint8_t(c.g);
        d[B] = uint8_t(c.b);
        d[3] = uint8_t(c.a);
    }
    // Leaves byte 3 untouched, which is how the Color operation keeps the destination's alpha.
    static void WriteColor(uint8_t* d, Rgba c) {
        d[R] = uint8_t(c.r);
        d[1] = uint8_t(c.g);
        d[B] = uint8_t(c.b);
    }
    static void WriteAlpha(uint8_t* d, uint32_t m) { d[3] = uint8_t(m); }
};

template <int R, int B>
struct Bytes24 {
    static constexpr int kBytes = 3;
    static constexpr bool kAlpha = false;
    // There is no alpha byte, so reading reports 255 and WriteAlpha does nothing. WriteColor
    // equals Write because there is no alpha to keep.
    static Rgba Read(const uint8_t* s) { return {s[R], s[1], s[B], 255}; }
    static uint32_t ReadAlpha(const uint8_t*) { return 255; }
    static uint32_t ReadGreen(const uint8_t* s) { return s[1]; }
    static void Write(uint8_t* d, Rgba c) {
        d[R] = uint8_t(c.r);
        d[1] = uint8_t(c.g);
        d[B] = uint8_t(c.b);
    }
    static void WriteColor(uint8_t* d, Rgba c) { Write(d, c); }
    static void WriteAlpha(uint8_t*, uint32_t) {}
};

// Red is in byte 0 and blue in byte 2; the BGR forms swap the two.
struct FmtRGBA32 : Bytes32<0, 2> { static constexpr int kCode = DPF_RGBA32; };
struct FmtRGB24 : Bytes24<0, 2> { static constexpr int kCode = DPF_RGB24; };
struct FmtBGRA32 : Bytes32<2, 0> { static constexpr int kCode = DPF_BGRA32; };
struct FmtBGR24 : Bytes24<2, 0> { static constexpr int kCode = DPF_BGR24; };

// Bit 15 holds alpha, then five bits each of red (10-14), green (5-9) and blue (0-4).
struct FmtARGB1555 {
    static constexpr int kCode = DPF_ARGB1555;
    static constexpr int kBytes = 2;
    static constexpr bool kAlpha = true;
    // Widening repeats no bits, so 0xFFFF reads as 248, 248, 248 with alpha 255.
    static Rgba Read(const uint8_t* s) {
        const uint32_t w = Load16(s);
        return {((w >> 10) & 31) << 3, ((w >> 5) & 31) << 3, (w & 31) << 3, (w & 0x8000) ? 255u : 0u};
    }
    static uint32_t ReadAlpha(const uint8_t* s) { return (Load16(s) & 0x8000) ? 255u : 0u; }
    static uint32_t ReadGreen(const uint8_t* s) { return ((Load16(s) >> 5) & 31) << 3; }
    // Keeps each channel's top five bits. Write and WriteColor both use it and differ only in
    // where bit 15 comes from.
    static uint32_t Color(Rgba c) { return (c.r >> 3) << 10 | (c.g >> 3) << 5 | (c.b >> 3); }
    static void Write(uint8_t* d, Rgba c) { Store16(d, (c.a >= 128 ? 0x8000u : 0u) | Color(c)); }
    static void WriteColor(uint8_t* d, Rgba c) { Store16(d, (Load16(d) & 0x8000) | Color(c)); }
    // For a mask from 0 to 255, m >> 7 is 0 or 1: 127 clears the alpha bit and 128 sets it,
    // matching Write's threshold.
    static void WriteAlpha(uint8_t* d, uint32_t m) {
        Store16(d, (Load16(d) & 0x7FFF) | (m >> 7) << 15);
    }
};

struct FmtARGB4444 {
    static constexpr int kCode = DPF_ARGB4444;
    static constexpr int kBytes = 2;
    static constexpr bool kAlpha = true;
    static Rgba Read(const uint8_t* s) {
        const uint32_t w = Load16(s);
        return {((w >> 8) & 15) << 4, ((w >> 4) & 15) << 4, (w & 15) << 4, (w >> 12) << 4};
    }
    static uint32_t ReadAlpha(const uint8_t* s) { return (Load16(s) >> 12) << 4; }
    static uint32_t ReadGreen(const uint8_t* s) { return ((Load16(s) >> 4) & 15) << 4; }
    static uint32_t Color(Rgba c) { return (c.r >> 4) << 8 | (c.g >> 4) << 4 | (c.b >> 4); }
    // Alpha keeps only its top four bits, so 200 is stored as 12 and reads back as 192.
    static void Write(uint8_t* d, Rgba c) { Store16(d, (c.a >> 4) << 12 | Color(c)); }
    static void WriteColor(uint8_t* d, Rgba c) { Store16(d, (Load16(d) & 0xF000) | Color(c)); }
    static void WriteAlpha(uint8_t* d, uint32_t m) {
        Store16(d, (Load16(d) & 0x0FFF) | (m >> 4) << 12);
    }
};

// Red occupies bits 11-15, green bits 6-10 and blue bits 0-4; bit 5 is ignored when reading.
struct FmtRGB565 {
    static constexpr int kCode = DPF_RGB565;
    static constexpr int kBytes = 2;
    static constexpr bool kAlpha = false;
    static Rgba Read(const uint8_t* s) {
        const uint32_t w = Load16(s);
        return {(w >> 11) << 3, ((w >> 6) & 31) << 3, (w & 31) << 3, 255};
    }
    static uint32_t ReadAlpha(const uint8_t*) { return 255; }
    static uint32_t ReadGreen(const uint8_t* s) { return ((Load16(s) >> 6) & 31) << 3; }
    static void Write(uint8_t* d, Rgba c) {
        Store16(d, (c.r >> 3) << 11 | (c.g >> 3) << 6 | (c.b >> 3));
    }
    static void WriteColor(uint8_t* d, Rgba c) { Write(d, c); }
    static void WriteAlpha(uint8_t*, uint32_t) {}
};

// Bytes are Y, Cr, Cb in that order. Write converts the colour through the tables and drops alpha,
// so WriteColor and Write are the same.
struct FmtYCbCr24 {
    static constexpr int kCode = DPF_YCbCr24;
    static constexpr int kBytes = 3;
    static constexpr bool kAlpha = false;
    static Rgba Read(const uint8_t* s) {
        return {YcRed(s[0], s[1]), YcGreen(s[0], s[1], s[2]), YcBlue(s[0], s[2]), 255};
    }
    static uint32_t ReadAlpha(const uint8_t*) { return 255; }
    static uint32_t ReadGreen(const uint8_t* s) { return YcGreen(s[0], s[1], s[2]); }
    static void Write(uint8_t* d, Rgba c) {
        d[0] = uint8_t(YFromRgb(c.r, c.g, c.b));
        d[1] = uint8_t(CrFromRgb(c.r, c.g, c.b));
        d[2] = uint8_t(CbFromRgb(c.r, c.g, c.b));
    }
    static void WriteColor(uint8_t* d, Rgba c) { Write(d, c); }
    static void WriteAlpha(uint8_t*, uint32_t) {}
};

// The eight formats in the order of their codes.
using FormatList = std::tuple<FmtRGBA32, FmtRGB24, FmtBGRA32, FmtBGR24, FmtARGB1555, FmtARGB4444,
                              FmtRGB565, FmtYCbCr24>;

}  // namespace dimg
}  // namespace kevra

#endif
