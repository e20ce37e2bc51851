// Drawing on 2D sprite images: pixels, lines, fills, the mirror blit, the
// blits and fills through a wipe mask, and alpha planes made from pixels.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "blit/dhal.h"
#include "blit/dimgblt.h"
#include "graphics/dspriteimage.h"
#include "graphics/dwipe.h"

namespace kevra {

namespace {

// Returns the 16-bit pixel at (x, y) counted from the locked base row0, with no bounds check, so
// callers must have range-checked or clipped the coordinates and must hold the image lock.
uint16_t* PixelAt(DImage& image, uint8_t* row0, int32_t x, int32_t y) {
    return reinterpret_cast<uint16_t*>(image.GetAddress(row0, x, y));
}

// A value computed in double precision, narrowed to a float, then rounded to
// the nearest integer with halves to even. Kept within ±2^40 so that the
// conversion is defined for any script coordinates.
int64_t RoundViaFloat(double v) {
    // The trip through float keeps only a float's 24-bit mantissa, so large values round as a
    // float would before nearbyint picks the integer. Under the default rounding mode 2.5 gives 2
    // and 3.5 gives 4.
    const double f = double(float(v));
    double r = std::nearbyint(f);
    // The negated comparison also catches NaN, which fails every comparison and therefore ends up
    // at the lower bound. An infinity from the float narrowing is clamped the same way.
    if (!(r > -1099511627776.0))
        r = -1099511627776.0;
    if (r > 1099511627776.0)
        r = 1099511627776.0;
    // Any value left here lies within ±2^40, so the conversion to int64_t is exact.
    return int64_t(r);
}

// Limits a clipped rectangle to the wipe's size, by the same rule as the
// image's edge; false when nothing is left.
bool LimitToWipe(const DWipe& wipe, int32_t& width, int32_t& height) {
    // With the origin fixed at 0, 0, the clip can only shrink width and height to the wipe's size.
    // A wipe whose levels test false gives false with no clipping.
    int32_t x = 0, y = 0;
    return wipe.levels && DimgClipRectUnsigned(wipe.width, wipe.height, x, y, width, height);
}

}  // namespace

// Calls with no surface or with coordinates outside the image do nothing. Only the low 16 bits of
// value are stored.
void DSpriteImage::PutPixel(int32_t x, int32_t y, uint32_t value) {
    if (!GetSurface())
        return;
    DImage& image = *GetSurface()->pixels;
    if (x < 0 || y < 0 || x >= image.GetWidth() || y >= image.GetHeight())
        return;
    // The frame lock lives to the end of the function, so it covers the whole Lock/Unlock pair.
    DFrameLock lock(GetSurface().Get());
    uint8_t* row0 = image.Lock();
    *PixelAt(image, row0, x, y) = uint16_t(value);
    image.Unlock();
}

// Returns 0 when there is no surface or the point is outside the image, and a caller cannot tell
// that from a real pixel of value 0.
uint32_t DSpriteImage::GetPixel(int32_t x, int32_t y) const {
    if (!GetSurface())
        return 0;
    DImage& image = *GetSurface()->pixels;
    if (x < 0 || y < 0 || x >= image.GetWidth() || y >= image.GetHeight())
        return 0;
    DFrameLock lock(GetSurface().Get());
    uint8_t* row0 = image.Lock();
    const uint32_t value = *PixelAt(image, row0, x, y);
    image.Unlock();
    return value;
}

// Packs r, g, b into the image's 16-bit format, then stores the result with PutPixel's range
// checks.
void DSpriteImage::PutColor(int32_t x, int32_t y, int32_t r, int32_t g, int32_t b) {
    PutPixel(x, y, DimgPackColor16(GetFormat(), r, g, b));
}

void DSpriteImage::DrawLineColor(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t r,
                                 int32_t g, int32_t b) {
    DrawLine(x1, y1, x2, y2, DimgPackColor16(GetFormat(), r, g, b));
}

// Vertical and horizontal lines are drawn by clamping their ends. Any other line is clipped one
// end at a time and then walked step by step. The coordinates are widened to int64_t so that
// differences of int32 values cannot overflow.
void DSpriteImage::DrawLine(int32_t ix1, int32_t iy1, int32_t ix2, int32_t iy2,
                            uint32_t colour) {
    if (!GetSurface())
        return;
    DImage& image = *GetSurface()->pixels;
    const int64_t W = image.GetWidth();
    const int64_t H = image.GetHeight();
    const uint16_t c = uint16_t(colour);
    int64_t x1 = ix1, y1 = iy1, x2 = ix2, y2 = iy2;
    auto clamp = [](int64_t v, int64_t hi) { return v < 0 ? 0 : (v > hi ? hi : v); };

    DFrameLock lock(GetSurface().Get());
    uint8_t* row0 = image.Lock();
    // For example, with x1 = 5, y1 = -10, y2 = 500 and H = 100, the ends clamp to rows 0 and 99,
    // and rows 0 to 99 of column 5 are drawn.
    if (x1 == x2) {
        // Vertical: the ends are clamped into the image.
        if (x1 >= 0 && x1 < W) {
            int64_t a = clamp(y1, H - 1), b = clamp(y2, H - 1);
            // The ends may arrive in either order, and the loop needs a ≤ b.
            if (a > b)
                std::swap(a, b);
            for (int64_t y = a; y <= b; ++y)
                *PixelAt(image, row0, int32_t(x1), int32_t(y)) = c;
        }
        image.Unlock();
        return;
    }
    // The horizontal case mirrors the vertical one, with the axes swapped.
    if (y1 == y2) {
        if (y1 >= 0 && y1 < H) {
            int64_t a = clamp(x1, W - 1), b = clamp(x2, W - 1);
            if (a > b)
                std::swap(a, b);
            for (int64_t x = a; x <= b; ++x)
                *PixelAt(image, row0, int32_t(x), int32_t(y1)) = c;
        }
        image.Unlock();
        return;
    }

    // Clip end by end, each step from the ends the earlier steps left. A
    // step whose slope has a zero divisor has a horizontal (or vertical)
    // line outside the image before it: nothing is drawn then.
    bool visible = true;
    // On a zero divisor it returns false and leaves out unchanged.
    auto slope = [&](int64_t num, int64_t den, double& out) {
        if (den == 0)
            return false;
        out = double(num) / double(den);
        return true;
    };
    // Moves end (a, b) onto the edge of axis a (0 or size − 1) when it lies
    // outside, along the line through the ends (a1, b1) and (a2, b2).
    auto clipEnd = [&](int64_t& a, int64_t& b, int64_t a1, int64_t b1, int64_t a2, int64_t b2,
                       int64_t size) {
        // An end that already lies inside on this axis, or a line already found invisible, is left
        // as it is.
        if (!visible || (a >= 0 && a < size))
            return;
        const int64_t to = a < 0 ? 0 : size - 1;
        double s = 0;
        if (!slope(b2 - b1, a2 - a1, s)) {
            visible = false;
            return;
        }
        // The other coordinate is moved along the slope from end 1. For example, with W = 100 and
        // ends (-50, 0) and (50, 100), the slope is 1, so y1 becomes 0 + round(1 × 50) = 50 and x1
        // becomes 0.
        b = b1 + RoundViaFloat(s * double(to - a1));
        a = to;
    };
    // The two x ends are clipped first; the y steps then take the slope from the ends that the x
    // steps have already moved. Each call receives the current ends by value, so the slope of a
    // step never sees its own change.
    clipEnd(x1, y1, x1, y1, x2, y2, W);
    clipEnd(x2, y2, x1, y1, x2, y2, W);
    clipEnd(y1, x1, y1, x1, y2, x2, H);
    clipEnd(y2, x2, y1, x1, y2, x2, H);
    // An end can still be out of range after clipping, for example when the line passes beyond a
    // corner of the image. Nothing is drawn then.
    if (!visible || x1 < 0 || x1 >= W || x2 < 0 || x2 >= W || y1 < 0 || y1 >= H || y2 < 0 ||
        y2 >= H) {
        image.Unlock();
        return;
    }

    const int64_t dx = x2 > x1 ? x2 - x1 : x1 - x2;
    const int64_t dy = y2 > y1 ? y2 - y1 : y1 - y2;
    // One walk along the major axis a, the minor axis b following; plot gets
    // (a, b).
    auto walk = [](int64_t a1, int64_t b1, int64_t a2, int64_t b2, int64_t da, int64_t db,
                   auto plot) {
        // The walk always runs from the smaller major coordinate upwards, swapping the ends when
        // needed.
        if (a1 > a2) {
            std::swap(a1, a2);
            std::swap(b1, b2);
        }
        const int64_t step = b2 > b1 ? 1 : -1;
        // The error term starts at half the major span minus the minor span, and the minor axis
        // advances whenever the term is negative. For da = 4 and db = 2, b steps after the second
        // and fourth pixels and finishes at b2 after da + 1 plots.
        int64_t e = (da >> 1) - db;
        int64_t b = b1;
        for (int64_t a = a1; a <= a2; ++a) {
            plot(a, b);
            if (e < 0) {
                b += step;
                e += da;
            }
            e -= db;
        }
    };
    // The axis with the larger span is the major one, and a tie goes to x. The y-major lambda
    // receives its arguments as (y, x).
    if (dx < dy)
        walk(y1, x1, y2, x2, dy, dx,
             [&](int64_t y, int64_t x) { *PixelAt(image, row0, int32_t(x), int32_t(y)) = c; });
    else
        walk(x1, y1, x2, y2, dx, dy,
             [&](int64_t x, int64_t y) { *PixelAt(image, row0, int32_t(x), int32_t(y)) = c; });
    image.Unlock();
}

// The rectangle is clipped in place and nothing happens when the clip leaves nothing or no fill16
// routine is present. Each clipped row is filled with the low 16 bits of colour.
void DSpriteImage::FillRect16(int32_t x, int32_t y, int32_t width, int32_t height,
                              uint32_t colour) {
    if (!GetSurface() || !g_dhal.fill16)
        return;
    DImage& image = *GetSurface()->pixels;
    if (!DimgClipRectUnsigned(image.GetWidth(), image.GetHeight(), x, y, width, height))
        return;
    DFrameLock lock(GetSurface().Get());
    uint8_t* row0 = image.Lock();
    uint8_t* p = image.GetAddress(row0, x, y);
    // NextRow steps p by the image's row stride rather than by width × 2.
    for (int32_t j = 0; j < height; ++j, p = image.NextRow(p))
        DhalFill16(reinterpret_cast<uint16_t*>(p), uint32_t(width), colour & 0xFFFF);
    image.Unlock();
}

void DSpriteImage::FillRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t r,
                            int32_t g, int32_t b) {
    FillRect16(x, y, width, height, DimgPackColor16(GetFormat(), r, g, b));
}

// Covers the whole image, and does nothing when there is no surface, because both sizes are then
// 0.
void DSpriteImage::Fill16(uint32_t colour) { FillRect16(0, 0, GetWidth(), GetHeight(), colour); }

void DSpriteImage::Fill(int32_t r, int32_t g, int32_t b) {
    Fill16(DimgPackColor16(GetFormat(), r, g, b));
}

// Copies a clipped rectangle of this image into dest at (x, y). Bit 0 of flags reverses each row.
// Bit 1 flips rows against the whole destination height, not the rectangle: with H = 100 and y =
// 10, the first row lands on row 89.
void DSpriteImage::BltMirror(DSpriteImage& dest, int32_t x, int32_t y, int32_t width,
                             int32_t height, int32_t srcX, int32_t srcY, uint32_t flags) {
    if (!GetSurface() || !dest.GetSurface() || !g_dhal.copy)
        return;
    DImage& src = *GetSurface()->pixels;
    DImage& dst = *dest.GetSurface()->pixels;
    // The clip adjusts the destination rectangle and the source origin together, so row j of the
    // source always matches row j of the destination.
    if (!DimgClipCopyUnsigned(dst.GetWidth(), dst.GetHeight(), x, y, width, height, srcX, srcY,
                      src.GetWidth(), src.GetHeight()))
        return;
    // Both frames are locked. The source is locked first and unlocked last.
    DFrameLock from(GetSurface().Get()), to(dest.GetSurface().Get());
    const uint8_t* srow0 = src.Lock();
    uint8_t* drow0 = dst.Lock();
    const int32_t H = dst.GetHeight();
    for (int32_t j = 0; j < height; ++j) {
        const uint16_t* s = reinterpret_cast<const uint16_t*>(src.GetAddress(srow0, srcX, srcY + j));
        // Bit 1: rows counted from the destination's last row upwards.
        const int32_t row = (flags & 2) ? H - 1 - (y + j) : y + j;
        uint16_t* d = PixelAt(dst, drow0, x, row);
        if (flags & 1)
            DhalCopyReverse16(d, s, uint32_t(width));
        else
            DhalCopy(d, s, size_t(width) * 2);
    }
    dst.Unlock();
    src.Unlock();
}

// Copies source pixels into this image through the wipe, row by row. Any direction other than 0 or
// 1 does nothing. Wipe row j is counted from the first row of the clipped rectangle.
void DSpriteImage::BltWipe(int32_t x, int32_t y, int32_t width, int32_t height,
                           DSpriteImage& source, int32_t srcX, int32_t srcY, const DWipe& wipe,
                           uint32_t threshold, int32_t direction) {
    if ((direction != 0 && direction != 1) || !GetSurface() || !source.GetSurface() ||
        !g_dhal.copyWipe16)
        return;
    DImage& dst = *GetSurface()->pixels;
    DImage& src = *source.GetSurface()->pixels;
    if (!DimgClipCopyUnsigned(dst.GetWidth(), dst.GetHeight(), x, y, width, height, srcX, srcY,
                      src.GetWidth(), src.GetHeight()) ||
        !LimitToWipe(wipe, width, height))
        return;
    DFrameLock from(source.GetSurface().Get()), to(GetSurface().Get());
    const uint8_t* srow0 = src.Lock();
    uint8_t* drow0 = dst.Lock();
    for (int32_t j = 0; j < height; ++j) {
        const uint16_t* s = reinterpret_cast<const uint16_t*>(src.GetAddress(srow0, srcX, srcY + j));
        uint16_t* d = PixelAt(dst, drow0, x, y + j);
        // Direction 0 uses the reverse routine and direction 1 the forward one. Both get the same
        // wipe row and threshold.
        if (direction == 0)
            DhalCopyWipeReverse16(d, s, uint32_t(width), wipe.Row(j), threshold);
        else
            DhalCopyWipe16(d, s, uint32_t(width), wipe.Row(j), threshold);
    }
    dst.Unlock();
    src.Unlock();
}

// The same wipe copy, but between alpha planes. Both sprites need alpha enabled and a plane, and
// the copyWipe8 routine must exist. The planes are plain byte arrays, so no frame lock is taken.
void DSpriteImage::BltAlphaWipe(int32_t x, int32_t y, int32_t width, int32_t height,
                                DSpriteImage& source, int32_t srcX, int32_t srcY,
                                const DWipe& wipe, uint32_t threshold, int32_t direction) {
    if ((direction != 0 && direction != 1) || !g_dhal.copyWipe8 || !IsAlphaEnabled() ||
        !source.IsAlphaEnabled() || !GetAlphaPlaneRef() || !source.GetAlphaPlaneRef())
        return;
    const int32_t W = GetWidth(), SW = source.GetWidth();
    if (!DimgClipCopyUnsigned(W, GetHeight(), x, y, width, height, srcX, srcY, SW, source.GetHeight()) ||
        !LimitToWipe(wipe, width, height))
        return;
    uint8_t* dplane = GetAlphaPlaneRef().Get();
    const uint8_t* splane = source.GetAlphaPlaneRef().Get();
    for (int32_t j = 0; j < height; ++j) {
        // A plane row is exactly W bytes with no padding. For example, with W = 64, row 3 and x =
        // 5, the offset is 3 × 64 + 5 = 197.
        uint8_t* d = dplane + size_t(y + j) * size_t(W) + size_t(x);
        const uint8_t* s = splane + size_t(srcY + j) * size_t(SW) + size_t(srcX);
        if (direction == 0)
            DhalCopyWipeReverse8(d, s, uint32_t(width), wipe.Row(j), threshold);
        else
            DhalCopyWipe8(d, s, uint32_t(width), wipe.Row(j), threshold);
    }
}

// Writes either inside or outside into each alpha byte of the clipped rectangle, as the routine
// chooses from the wipe row and threshold.
void DSpriteImage::FillAlphaWipe(int32_t x, int32_t y, int32_t width, int32_t height,
                                 uint32_t inside, uint32_t outside, const DWipe& wipe,
                                 uint32_t threshold, int32_t direction) {
    if ((direction != 0 && direction != 1) || !g_dhal.selectWipe8 || !IsAlphaEnabled() ||
        !GetAlphaPlaneRef())
        return;
    const int32_t W = GetWidth();
    if (!DimgClipRectUnsigned(W, GetHeight(), x, y, width, height) || !LimitToWipe(wipe, width, height))
        return;
    uint8_t* plane = GetAlphaPlaneRef().Get();
    for (int32_t j = 0; j < height; ++j) {
        uint8_t* d = plane + size_t(y + j) * size_t(W) + size_t(x);
        if (direction == 0)
            DhalSelectWipeReverse8(d, inside, outside, uint32_t(width), wipe.Row(j), threshold);
        else
            DhalSelectWipe8(d, inside, outside, uint32_t(width), wipe.Row(j), threshold);
    }
}

// Each pixel's low 5 bits, which are blue in both formats, become an alpha value from 0 to 31 in
// this image's plane. For example, pixel 0x7C1F gives 31.
void DSpriteImage::ConvAlpha(int32_t x, int32_t y, int32_t width, int32_t height,
                             DSpriteImage& source, int32_t srcX, int32_t srcY) {
    if (!IsAlphaEnabled() || !GetAlphaPlaneRef() || !source.GetSurface())
        return;
    const int32_t W = GetWidth();
    DImage& src = *source.GetSurface()->pixels;
    if (!DimgClipCopyUnsigned(W, GetHeight(), x, y, width, height, srcX, srcY, src.GetWidth(),
                      src.GetHeight()))
        return;
    uint8_t* plane = GetAlphaPlaneRef().Get();
    DFrameLock from(source.GetSurface().Get());
    const uint8_t* srow0 = src.Lock();
    for (int32_t j = 0; j < height; ++j) {
        const uint16_t* s = reinterpret_cast<const uint16_t*>(src.GetAddress(srow0, srcX, srcY + j));
        uint8_t* d = plane + size_t(y + j) * size_t(W) + size_t(x);
        for (int32_t i = 0; i < width; ++i)
            d[i] = uint8_t(s[i] & 31);
    }
    src.Unlock();
}

// Sets alpha to 31 where a source pixel equals the colour key and to 0 elsewhere. A source with no
// key zeroes the rectangle and leaves the pixels unlocked.
void DSpriteImage::ConvTransAlpha(int32_t x, int32_t y, int32_t width, int32_t height,
                                  DSpriteImage& source, int32_t srcX, int32_t srcY) {
    if (!IsAlphaEnabled() || !GetAlphaPlaneRef() || !source.GetSurface())
        return;
    const int32_t W = GetWidth();
    DImage& src = *source.GetSurface()->pixels;
    const int32_t SW = src.GetWidth();
    if (!DimgClipCopyUnsigned(W, GetHeight(), x, y, width, height, srcX, srcY, SW, src.GetHeight()))
        return;
    uint8_t* plane = GetAlphaPlaneRef().Get();
    if (!source.IsTrans()) {
        for (int32_t j = 0; j < height; ++j)
            std::memset(plane + size_t(y + j) * size_t(W) + size_t(x), 0, size_t(width));
        return;
    }
    const uint16_t key = source.GetTransColor16();
    // The run table is used only while fast transparency is on, and its layout matches the alpha
    // plane's: one byte per pixel, width bytes per row.
    const uint8_t* runs = source.IsFastTrans() ? source.GetRunTable().Get() : nullptr;
    DFrameLock from(source.GetSurface().Get());
    const uint8_t* srow0 = src.Lock();
    for (int32_t j = 0; j < height; ++j) {
        const uint16_t* s = reinterpret_cast<const uint16_t*>(src.GetAddress(srow0, srcX, srcY + j));
        uint8_t* d = plane + size_t(y + j) * size_t(W) + size_t(x);
        if (runs) {
            const uint8_t* run = runs + size_t(srcY + j) * size_t(SW) + size_t(srcX);
            int32_t i = 0;
            while (i < width) {
                // Each run byte counts the pixels left in its run, and the whole run shares the
                // key state of its first pixel, so a single compare fills the run. A zero counts
                // as 1 so that i always advances. A run is cut at the rectangle's edge, so run[i]
                // = 10 with 4 pixels left fills 4.
                int32_t n = run[i] ? run[i] : 1;
                if (n > width - i)
                    n = width - i;
                std::memset(d + i, s[i] == key ? 31 : 0, size_t(n));
                i += n;
            }
        } else {
            for (int32_t i = 0; i < width; ++i)
                d[i] = s[i] == key ? 31 : 0;
        }
    }
    src.Unlock();
}

}  // namespace kevra
