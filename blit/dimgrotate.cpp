// Rotation and zoom of 16-bit images: the turned and zoomed bounding box,
// then one walk over its rows with 8.8 fixed-point source positions.
//
// Positions are held in 64 bits, so no centre, zoom or box size can overflow
// them. Instead of testing every pixel against the source's edges, each row
// works out the one run of pixels whose positions fall inside the source
// (the positions move linearly along a row, so that run is an interval) and
// copies it without tests; the result is the same pixel for pixel. Where the
// processor has AVX-512, rows go four at a time in blocks of 8 × 4 pixels
// picked from a window of source rows, and what is left of each row by
// gathers (dimgrotate_avx512.cpp); with AVX2, rows go by gathers
// (dimgrotate_avx2.cpp).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "base/dmath.h"
#include "blit/dimg16.h"
#include "blit/dimgcopy.h"
#include "blit/dimgblt.h"
#include "blit/dimgkernels.h"

namespace kevra {

#if defined(__x86_64__)
namespace dimg {
namespace avx512 {
// The row kernel of the rotation, in its own file (dimgrotate_avx512.cpp).
void RotateRun(uint8_t* d, size_t n, int32_t px, int32_t py, int32_t stepX, int32_t stepY,
               const uint8_t* s, int32_t stride, int32_t lastOff, uint32_t lastVal);
// Blocks of 8 × 4 pixels side by side, the first at d (its rows dStride
// bytes apart); the first block's top-left pixel comes from (px, py). The
// sources of any 8 × 4 pixels lie inside 16 columns by `rows` (4, 8, 12 or 16)
// rows. Without runs, every pixel of every block lies inside the source; with
// them, row i of the blocks writes only its columns runs[i] to runs[4 + i]
// (counted from the first block's first column), those inside.
void RotateBlocks(uint8_t* d, ptrdiff_t dStride, size_t blocks, int64_t px, int64_t py, int32_t stepX,
                  int32_t stepY, const uint8_t* s, ptrdiff_t stride, int64_t w, int64_t h, int rows,
                  const int64_t* runs, bool pairs);
}  // namespace avx512
namespace avx2 {
// The same row kernel for AVX2 (dimgrotate_avx2.cpp).
void RotateRun(uint8_t* d, size_t n, int32_t px, int32_t py, int32_t stepX, int32_t stepY,
               const uint8_t* s, int32_t stride, int32_t lastOff, uint32_t lastVal);
}  // namespace avx2
}  // namespace dimg
#endif

namespace {

// The step of an angle: trunc(θ × 4096 / 2π) masked to a turn. A NaN, an
// infinity or a product beyond the 64-bit range counts as step 0 (as the
// processor's "integer indefinite" value would after the mask).
uint32_t AngleStep(float angle) {
    const double p = double(angle) * 651.8986469044033;
    if (!(p > -9.2e18 && p < 9.2e18))
        return 0;
    return uint32_t(uint64_t(int64_t(p)) & 4095u);
}

// Rounds a value formed in floating point: stored in single precision, then
// to the nearest integer with halves to even. Every caller's value is far
// inside the 64-bit range.
int64_t RoundSingle(double v) { return int64_t(std::nearbyint(float(v))); }

int64_t FloorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
int64_t CeilDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) == (b < 0))) ? q + 1 : q;
}

// Narrows [k0, k1] to the k with 0 <= p + k·step <= hi.
void Limit(int64_t p, int64_t step, int64_t hi, int64_t& k0, int64_t& k1) {
    int64_t lo, up;
    if (step == 0) {
        if (p < 0 || p > hi)
            k1 = k0 - 1;
        return;
    }
    if (step > 0) {
        lo = CeilDiv(-p, step);
        up = FloorDiv(hi - p, step);
    } else {
        lo = CeilDiv(hi - p, step);
        up = FloorDiv(-p, step);
    }
    if (lo > k0)
        k0 = lo;
    if (up < k1)
        k1 = up;
}

bool FitsInt32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// n pixels to d from s, s − 1, s − 2, … (no overlap: the source is read aside
// when it shares memory with the destination).
void CopyRowReversed(uint8_t* __restrict d, const uint8_t* __restrict s, size_t n) {
    size_t k = 0;
#if defined(__SSE2__) || defined(_M_X64)
    for (; k + 8 <= n; k += 8) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s - 2 * (k + 7)));
        v = _mm_shuffle_epi32(_mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0x1B), 0x1B), 0x4E);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * k), v);
    }
#endif
    for (; k < n; ++k)
        std::memcpy(d + 2 * k, s - 2 * k, 2);
}

}  // namespace

void DimgRotate16(DImage& dst, int32_t dx, int32_t dy, const DImage& src, int32_t cx, int32_t cy,
                                    float angle, float zoom) {
    if (dst.GetBytesPerPixel() != 2 || src.GetBytesPerPixel() != 2)
        return;
    const int64_t W = src.GetWidth(), H = src.GetHeight();
    if (W <= 0 || H <= 0 || dst.GetWidth() <= 0 || dst.GetHeight() <= 0)
        return;
    if (!std::isfinite(zoom))
        return;
    zoom = zoom < 0.25f ? 0.25f : zoom > 4.0f ? 4.0f : zoom;

    // The four corners turned about the centre, and their bounding box zoomed.
    const uint32_t i = AngleStep(angle);
    const double c = DSinTable[i + 1024], s = DSinTable[i];
    const int64_t xs[2] = {-int64_t(cx), W - 1 - cx}, ys[2] = {-int64_t(cy), H - 1 - cy};
    int64_t minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (int k = 0; k < 4; ++k) {
        const double x = double(xs[k & 1]), y = double(ys[k >> 1]);
        const int64_t tx = RoundSingle(x * c - y * s), ty = RoundSingle(x * s + y * c);
        if (k == 0 || tx < minX)
            minX = tx;
        if (k == 0 || tx > maxX)
            maxX = tx;
        if (k == 0 || ty < minY)
            minY = ty;
        if (k == 0 || ty > maxY)
            maxY = ty;
    }
    const double z = zoom;
    minX = RoundSingle(double(minX) * z);
    maxX = RoundSingle(double(maxX) * z);
    minY = RoundSingle(double(minY) * z);
    maxY = RoundSingle(double(maxY) * z);
    const int64_t left = int64_t(dx) + minX, top = int64_t(dy) + minY;
    const int64_t width = maxX - minX + 1, height = maxY - minY + 1;
    if (!FitsInt32(left) || !FitsInt32(top) || width > int64_t(UINT32_MAX) ||
            height > int64_t(UINT32_MAX))
        return;
    int32_t bx = int32_t(left), by = int32_t(top);
    uint32_t bw = uint32_t(width), bh = uint32_t(height);
    DimgClipRect(dst.GetWidth(), dst.GetHeight(), bx, by, bw, bh);
    if (bw == 0 || bh == 0)
        return;
    const int64_t X0 = int64_t(bx) - dx, Y0 = int64_t(by) - dy;

    // Inverse steps per destination pixel, 8.8 fixed point.
    const uint32_t j = AngleStep(-angle);
    const float stepSize = 256.0f / zoom;
    const int64_t A = RoundSingle(double(DSinTable[j] * stepSize));
    const int64_t B = RoundSingle(double(DSinTable[j + 1024] * stepSize));
    int64_t sx = int64_t(cx) * 256 + X0 * B - Y0 * A;
    int64_t sy = int64_t(cy) * 256 + X0 * A + Y0 * B;

    // Unturned and unzoomed, box pixel (x, y) reads source pixel (x, y)
    // shifted by a whole number: the rectangle copy does the same work, with
    // the same clipping and reading of shared memory.
    if (A == 0 && B == 256 && FitsInt32(sx >> 8) && FitsInt32(sy >> 8)) {
        DimgCopyRows16(dst.Lock(), dst, bx, by, src.Lock(), src, int32_t(sx >> 8), int32_t(sy >> 8),
                                      bw, bh);
        src.Unlock();
        dst.Unlock();
        return;
    }

    // Source rows by a signed stride (bottom-up images step backwards). A
    // source sharing memory with the destination is read aside first.
    const uint8_t* sBase = src.GetPixelAddress(0, 0);
    ptrdiff_t sStride =
            H > 1 ? ptrdiff_t(reinterpret_cast<uintptr_t>(src.GetPixelAddress(0, 1)) -
                                                reinterpret_cast<uintptr_t>(sBase))
                        : 0;
    std::vector<uint8_t> aside;
    {
        const uintptr_t sLo = reinterpret_cast<uintptr_t>(src.LockMemory());
        const uintptr_t sHi = sLo + uintptr_t(src.GetPitch()) * uintptr_t(H);
        const uintptr_t dLo = reinterpret_cast<uintptr_t>(dst.LockMemory());
        const uintptr_t dHi = dLo + uintptr_t(dst.GetPitch()) * uintptr_t(dst.GetHeight());
        if (sLo < dHi && dLo < sHi) {
            const size_t rowBytes = size_t(W) * 2;
            aside.resize(rowBytes * size_t(H));
            for (int64_t y = 0; y < H; ++y)
                std::memcpy(aside.data() + size_t(y) * rowBytes, sBase + ptrdiff_t(y) * sStride,
                                        rowBytes);
            sBase = aside.data();
            sStride = ptrdiff_t(rowBytes);
        }
    }

    const int64_t hiX = W * 256 - 1, hiY = H * 256 - 1;
#if defined(__x86_64__)
    // The wide kernels work in 32-bit lanes: every position inside the
    // source, and every byte offset from sBase, must fit them. The pixel
    // highest in memory is read by itself (a 4-byte read of it could pass the
    // end of the source).
    const int64_t absStride = sStride < 0 ? -int64_t(sStride) : int64_t(sStride);
    const bool wide = (dimg::g_wide.avx512 || dimg::g_wide.avx2) && hiX <= INT32_MAX && hiY <= INT32_MAX &&
                      (H - 1) * absStride + 2 * W <= INT32_MAX;
    int32_t lastOff = 0;
    uint32_t lastVal = 0;
    if (wide) {
        lastOff = int32_t((sStride > 0 ? (H - 1) * int64_t(sStride) : 0) + 2 * (W - 1));
        uint16_t v;
        std::memcpy(&v, sBase + lastOff, 2);
        lastVal = v;
    }
#endif
    // Blocks of 8 × 4 destination pixels whose sources all lie inside a
    // window of 16 columns by `blockRows` rows of the source (worked out from
    // the steps alone) are taken from that window by the wide kernel.
    // Pairs of blocks side by side go from one window where theirs fits in
    // as many rows.
    int blockRows = 0, pairRows = 0;
#if defined(__x86_64__)
    // The rows of a window for pixels spanning `across` pixels along a row
    // and `down` rows, or 0 where they may reach past 16 columns or rows: the
    // positions of such pixels differ by at most spanX across and spanY down,
    // so their columns by at most (spanX >> 8) + 1.
    auto windowRows = [&](int64_t across, int64_t down) {
        const int64_t spanX = (across - 1) * std::abs(B) + (down - 1) * std::abs(A);
        const int64_t spanY = (across - 1) * std::abs(A) + (down - 1) * std::abs(B);
        const int64_t rows = ((spanY >> 8) + 2 + 3) & ~int64_t(3);
        return (spanX >> 8) + 2 <= 16 && rows <= 16 && rows <= H ? int(rows) : 0;
    };
    if (wide && dimg::g_wide.avx512 && A != 0 && W >= 16 && bw >= 8) {
        blockRows = windowRows(8, 4);
        pairRows = blockRows != 0 ? windowRows(16, 4) : 0;
        if (pairRows != blockRows)  // more rows cost more than the loads saved
            pairRows = 0;
    }
#endif

    // A bound whose position does not move from row to row (sx moves by −A,
    // sy by B) is worked out once: the divisions cost more than a short row.
    int64_t fx0 = 0, fx1 = int64_t(bw) - 1, fy0 = 0, fy1 = int64_t(bw) - 1;
    if (A == 0)
        Limit(sx, B, hiX, fx0, fx1);
    if (B == 0)
        Limit(sy, A, hiY, fy0, fy1);
    // The run [k0, k1] of a row starting at (rx, ry) whose sources are inside.
    auto runOf = [&](int64_t rx, int64_t ry, int64_t& k0, int64_t& k1) {
        k0 = 0;
        k1 = int64_t(bw) - 1;
        if (A == 0) {
            k0 = fx0;
            k1 = fx1;
        } else {
            Limit(rx, B, hiX, k0, k1);
        }
        if (B == 0) {
            k0 = std::max(k0, fy0);
            k1 = std::min(k1, fy1);
        } else {
            Limit(ry, A, hiY, k0, k1);
        }
    };
    // Pixels k0 to k1 of the row at `row` starting at (rx, ry).
    auto copyRun = [&](uint8_t* row, int64_t rx, int64_t ry, int64_t k0, int64_t k1) {
        if (k0 > k1)
            return;
        int64_t px = rx + k0 * B, py = ry + k0 * A;
        uint8_t* d = row + k0 * 2;
        if (A == 0) {  // the row stays on one source row
            const uint8_t* sRow = sBase + ptrdiff_t(py >> 8) * sStride;
            if (B == 256)  // and steps one source pixel per pixel
                dimg::CopyRow(d, sRow + ptrdiff_t(px >> 8) * 2, size_t(k1 - k0 + 1) * 2);
            else if (B == -256)  // backwards (a half turn)
                CopyRowReversed(d, sRow + ptrdiff_t(px >> 8) * 2, size_t(k1 - k0 + 1));
            else
                for (int64_t k = k0, stepX = B; k <= k1; ++k, d += 2, px += stepX)
                    std::memcpy(d, sRow + ptrdiff_t(px >> 8) * 2, 2);
#if defined(__x86_64__)
        } else if (wide) {
            (dimg::g_wide.avx512 ? dimg::avx512::RotateRun : dimg::avx2::RotateRun)(
                    d, size_t(k1 - k0 + 1), int32_t(px), int32_t(py), int32_t(B), int32_t(A), sBase,
                    int32_t(sStride), lastOff, lastVal);
#endif
        } else {
            // Locals, which the byte stores cannot be taken to change.
            const uint8_t* const s = sBase;
            const ptrdiff_t stride = sStride;
            const int64_t stepX = B, stepY = A;
            for (int64_t k = k0; k <= k1; ++k, d += 2, px += stepX, py += stepY)
                std::memcpy(d, s + ptrdiff_t(py >> 8) * stride + ptrdiff_t(px >> 8) * 2, 2);
        }
    };

    uint8_t* row = dst.GetPixelAddress(bx, by);
#if defined(__x86_64__)
    // Rows four at a time, by blocks: the columns inside the source in all
    // four rows by whole blocks, the others by blocks that write only the
    // pixels inside.
    uint32_t y = 0;
    if (blockRows != 0) {
        for (; bh - y >= 4; y += 4) {
            uint8_t* rows[4];
            int64_t runs[8];  // first columns, then last columns
            int64_t lo = 0, hi = int64_t(bw) - 1, first = int64_t(bw), last = -1;
            for (int i = 0; i < 4; ++i) {
                rows[i] = i == 0 ? row : dst.NextRow(rows[i - 1]);
                runOf(sx - i * A, sy + i * B, runs[i], runs[4 + i]);
                lo = std::max(lo, runs[i]);
                hi = std::min(hi, runs[4 + i]);
                if (runs[i] <= runs[4 + i]) {
                    first = std::min(first, runs[i]);
                    last = std::max(last, runs[4 + i]);
                }
            }
            // Rows of a destination lie one pitch apart; were they not, the
            // rows go one by one.
            const ptrdiff_t dStride = rows[1] - rows[0];
            if (rows[2] - rows[1] != dStride || rows[3] - rows[2] != dStride) {
                for (int i = 0; i < 4; ++i)
                    copyRun(rows[i], sx - i * A, sy + i * B, runs[i], runs[4 + i]);
            } else if (first <= last) {
                // Blocks from column k; the last of them moved left to end
                // inside the box (blocks overlapping write the same pixels).
                auto blocks = [&](int64_t k, int64_t n, bool masked) {
                    int64_t shifted[8];
                    for (int64_t m = 0; m < n;) {
                        const int64_t at = std::min(k + 8 * m, int64_t(bw) - 8);
                        const int64_t count = at == k + 8 * m ? n - m : 1;
                        for (int i = 0; i < 8; ++i)
                            shifted[i] = runs[i] - at;
                        const bool pairs = !masked && pairRows != 0;
                        dimg::avx512::RotateBlocks(rows[0] + at * 2, dStride, size_t(count), sx + at * B,
                                                   sy + at * A, int32_t(B), int32_t(A), sBase, sStride, W, H,
                                                   pairs ? pairRows : blockRows, masked ? shifted : nullptr,
                                                   pairs);
                        m += count;
                    }
                };
                const int64_t whole = hi >= lo ? (hi - lo + 1) / 8 : 0;
                if (whole != 0) {
                    blocks(lo, whole, false);
                    blocks(first, (lo - first + 7) / 8, true);
                    blocks(lo + 8 * whole, (last - lo - 8 * whole + 8) / 8, true);
                } else {
                    blocks(first, (last - first + 8) / 8, true);
                }
            }
            sx -= 4 * A;
            sy += 4 * B;
            if (y + 4 < bh)
                row = dst.NextRow(rows[3]);
        }
    }
    for (; y < bh;) {
#else
    for (uint32_t y = 0; y < bh;) {
#endif
        int64_t k0, k1;
        runOf(sx, sy, k0, k1);
        copyRun(row, sx, sy, k0, k1);
        if (++y == bh)
            break;
        sx -= A;
        sy += B;
        row = dst.NextRow(row);
    }
}

}  // namespace kevra
