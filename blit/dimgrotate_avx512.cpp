// The AVX-512 kernels of the rotation of 16-bit images: blocks of 8 × 4
// destination pixels picked by one or more word permutes from a window of
// source rows loaded whole, and runs of a row whose pixels are fetched sixteen
// a gather. This file alone is compiled for AVX-512 (F, BW, VL) and runs only
// where the processor has it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__AVX512F__) && defined(__AVX512BW__)
#include <immintrin.h>

// GCC 12 takes the undefined upper lanes some of these intrinsics start from
// for uninitialised values.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace kevra {
namespace dimg {
namespace avx512 {

// n pixels to d; pixel k comes from s at byte offset
// ((py + k·stepY) >> 8) · stride + ((px + k·stepX) >> 8) · 2. Every one of
// those positions lies inside the source, and every offset fits 32 bits.
// A gather reads 4 bytes at each offset; the pixel at lastOff (the one
// highest in memory, after which the source may end) is never read that way:
// its value, lastVal, is put in its place.
void RotateRun(uint8_t* d, size_t n, int32_t px, int32_t py, int32_t stepX, int32_t stepY,
               const uint8_t* s, int32_t stride, int32_t lastOff, uint32_t lastVal) {
    const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m512i vx = _mm512_add_epi32(_mm512_set1_epi32(px), _mm512_mullo_epi32(lane, _mm512_set1_epi32(stepX)));
    __m512i vy = _mm512_add_epi32(_mm512_set1_epi32(py), _mm512_mullo_epi32(lane, _mm512_set1_epi32(stepY)));
    const __m512i dx = _mm512_set1_epi32(int32_t(uint32_t(stepX) * 16u));
    const __m512i dy = _mm512_set1_epi32(int32_t(uint32_t(stepY) * 16u));
    const __m512i vStride = _mm512_set1_epi32(stride), vLast = _mm512_set1_epi32(lastOff);
    const __m512i vLastVal = _mm512_set1_epi32(int32_t(lastVal));
    const __m512i even = _mm512_set1_epi32(~1);
    auto offsets = [&] {
        return _mm512_add_epi32(_mm512_mullo_epi32(_mm512_srai_epi32(vy, 8), vStride),
                                _mm512_and_si512(_mm512_srli_epi32(vx, 7), even));
    };
    size_t k = 0;
    for (; k + 16 <= n; k += 16) {
        const __m512i off = offsets();
        const __mmask16 ok = _mm512_cmpneq_epi32_mask(off, vLast);
        const __m512i g = _mm512_mask_i32gather_epi32(vLastVal, ok, off, s, 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 2 * k), _mm512_cvtepi32_epi16(g));
        vx = _mm512_add_epi32(vx, dx);
        vy = _mm512_add_epi32(vy, dy);
    }
    if (k < n) {
        const __mmask16 tail = __mmask16((1u << (n - k)) - 1);
        const __m512i off = offsets();
        const __mmask16 ok = _mm512_mask_cmpneq_epi32_mask(tail, off, vLast);
        const __m512i g = _mm512_mask_i32gather_epi32(vLastVal, ok, off, s, 1);
        _mm512_mask_cvtepi32_storeu_epi16(d + 2 * k, tail, g);
    }
}

namespace {

// Two source rows of 16 pixels, one in each half.
inline __m512i TwoRows(const uint8_t* p, ptrdiff_t stride) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + stride));
    return _mm512_inserti64x4(_mm512_castsi256_si512(a), b, 1);
}

// Words idx (0 to 16·kRows − 1, row × 16 + column) of the window at p.
template <int kRows>
inline __m512i Pick(const uint8_t* p, ptrdiff_t stride, __m512i idx) {
    __m512i r = _mm512_permutex2var_epi16(TwoRows(p, stride), idx, TwoRows(p + 2 * stride, stride));
    for (int q = 1; q < kRows / 4; ++q) {
        const uint8_t* pq = p + 4 * q * stride;
        const __m512i v = _mm512_permutex2var_epi16(TwoRows(pq, stride), idx, TwoRows(pq + 2 * stride, stride));
        r = _mm512_mask_mov_epi16(r, _mm512_cmpge_epi16_mask(idx, _mm512_set1_epi16(short(64 * q))), v);
    }
    return r;
}

// Block lane l is pixel (l mod 8, l / 8); its position from the block's
// top-left one, in 16 bits (the steps keep them within a few thousand), and
// the least of those positions.
struct Lanes {
    __m512i relX, relY;
    int32_t minX, minY;
    Lanes(int32_t stepX, int32_t stepY) {
        const __m512i lx = _mm512_set_epi16(7, 6, 5, 4, 3, 2, 1, 0, 7, 6, 5, 4, 3, 2, 1, 0, 7, 6, 5, 4, 3, 2, 1,
                                            0, 7, 6, 5, 4, 3, 2, 1, 0);
        const __m512i ly = _mm512_set_epi16(3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1,
                                            1, 0, 0, 0, 0, 0, 0, 0, 0);
        const __m512i sX = _mm512_set1_epi16(short(stepX)), sY = _mm512_set1_epi16(short(stepY));
        relX = _mm512_sub_epi16(_mm512_mullo_epi16(lx, sX), _mm512_mullo_epi16(ly, sY));
        relY = _mm512_add_epi16(_mm512_mullo_epi16(lx, sY), _mm512_mullo_epi16(ly, sX));
        minX = (stepX < 0 ? 7 * stepX : 0) + (stepY > 0 ? -3 * stepY : 0);
        minY = (stepY < 0 ? 7 * stepY : 0) + (stepX < 0 ? 3 * stepX : 0);
    }
};

// The window index (row × 16 + column) each lane reads, for a block at
// (gx, gy) from the window's top-left pixel. u and t are below 16 · 256 for a
// pixel inside the window: the index is the top four bits of each, side by
// side.
inline __m512i WindowIndex(const __m512i& relX, const __m512i& relY, __m512i gx, __m512i gy) {
    const __m512i u = _mm512_add_epi16(relX, gx), t = _mm512_add_epi16(relY, gy);
    return _mm512_srli_epi16(
            _mm512_ternarylogic_epi32(_mm512_slli_epi16(t, 4), u, _mm512_set1_epi16(short(0xF000)), 0xE4), 8);
}

// Row i of the block to d + i·dStride.
inline void StoreBlock(uint8_t* d, ptrdiff_t dStride, __m512i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm512_castsi512_si128(v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + dStride), _mm512_extracti32x4_epi32(v, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * dStride), _mm512_extracti32x4_epi32(v, 2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 3 * dStride), _mm512_extracti32x4_epi32(v, 3));
}

// Four blocks side by side to d: their rows gathered into rows of 32 pixels
// and stored whole.
inline void StoreQuad(uint8_t* d, ptrdiff_t dStride, __m512i v0, __m512i v1, __m512i v2, __m512i v3) {
    const __m512i t0 = _mm512_shuffle_i64x2(v0, v1, 0x44), t1 = _mm512_shuffle_i64x2(v0, v1, 0xEE);
    const __m512i t2 = _mm512_shuffle_i64x2(v2, v3, 0x44), t3 = _mm512_shuffle_i64x2(v2, v3, 0xEE);
    _mm512_storeu_si512(d, _mm512_shuffle_i64x2(t0, t2, 0x88));
    _mm512_storeu_si512(d + dStride, _mm512_shuffle_i64x2(t0, t2, 0xDD));
    _mm512_storeu_si512(d + 2 * dStride, _mm512_shuffle_i64x2(t1, t3, 0x88));
    _mm512_storeu_si512(d + 3 * dStride, _mm512_shuffle_i64x2(t1, t3, 0xDD));
}

// The window for blocks whose positions are (px, py) plus rel: it starts at
// their least column and row (px + minX, py + minY), moved back where it
// would pass the source's right or bottom edge and, where `clampLow`,
// forward past its left or top edge. A pixel's column in it is
// (px − 256·c0 + relX) >> 8, a small number (adding a whole number of
// columns before the shift changes nothing else), and its row likewise.
template <int kRows>
struct Window {
    const uint8_t* p;
    __m512i gx, gy;
    Window(int64_t px, int64_t py, int32_t minX, int32_t minY, const uint8_t* s, ptrdiff_t stride, int64_t w,
           int64_t h, bool clampLow) {
        int64_t c0 = (px + minX) >> 8, r0 = (py + minY) >> 8;
        c0 = c0 > w - 16 ? w - 16 : c0;
        r0 = r0 > h - kRows ? h - kRows : r0;
        if (clampLow) {
            c0 = c0 < 0 ? 0 : c0;
            r0 = r0 < 0 ? 0 : r0;
        }
        gx = _mm512_set1_epi16(short(px - (c0 << 8)));
        gy = _mm512_set1_epi16(short(py - (r0 << 8)));
        p = s + r0 * stride + c0 * 2;
    }
    // The pixels of the block whose lanes sit at relX, relY from (px, py).
    __m512i Get(ptrdiff_t stride, const __m512i& relX, const __m512i& relY) const {
        return Pick<kRows>(p, stride, WindowIndex(relX, relY, gx, gy));
    }
};

// Row i of block b writes its lanes x with runs[i] <= 8·b + x <= runs[4 + i]
// when kMasked, all of them otherwise.
template <int kRows, bool kMasked>
void Blocks(uint8_t* d, ptrdiff_t dStride, size_t blocks, int64_t px, int64_t py, int32_t stepX, int32_t stepY,
            const uint8_t* s, ptrdiff_t stride, int64_t w, int64_t h, const int64_t* runs) {
    const Lanes l(stepX, stepY);
    const int64_t bx = 8 * int64_t(stepX), by = 8 * int64_t(stepY);
    size_t b = 0;
    if (!kMasked) {
        auto one = [&](int64_t x, int64_t y) {
            return Window<kRows>(x, y, l.minX, l.minY, s, stride, w, h, false)
                    .Get(stride, l.relX, l.relY);
        };
        for (; b + 4 <= blocks; b += 4, d += 64, px += 4 * bx, py += 4 * by)
            StoreQuad(d, dStride, one(px, py), one(px + bx, py + by), one(px + 2 * bx, py + 2 * by),
                      one(px + 3 * bx, py + 3 * by));
        for (; b < blocks; ++b, d += 16, px += bx, py += by)
            StoreBlock(d, dStride, one(px, py));
        return;
    }
    for (; b < blocks; ++b, d += 16, px += bx, py += by) {
        uint32_t mask = 0;
        for (int i = 0; i < 4; ++i) {
            const int64_t kb = 8 * int64_t(b);
            const int64_t a = std::min<int64_t>(8, std::max<int64_t>(0, runs[i] - kb));
            const int64_t e = std::min<int64_t>(8, std::max<int64_t>(0, runs[4 + i] - kb + 1));
            if (e > a)
                mask |= ((0xFFu >> (8 - e)) & (0xFFu << a)) << (8 * i);
        }
        if (mask == 0)
            continue;
        const __m512i v = Window<kRows>(px, py, l.minX, l.minY, s, stride, w, h, true)
                                  .Get(stride, l.relX, l.relY);
        _mm_mask_storeu_epi16(d, __mmask8(mask), _mm512_castsi512_si128(v));
        _mm_mask_storeu_epi16(d + dStride, __mmask8(mask >> 8), _mm512_extracti32x4_epi32(v, 1));
        _mm_mask_storeu_epi16(d + 2 * dStride, __mmask8(mask >> 16), _mm512_extracti32x4_epi32(v, 2));
        _mm_mask_storeu_epi16(d + 3 * dStride, __mmask8(mask >> 24), _mm512_extracti32x4_epi32(v, 3));
    }
}

// Two blocks side by side from one window, four at a time, then what is
// left.
template <int kRows>
void Pairs(uint8_t* d, ptrdiff_t dStride, size_t blocks, int64_t px, int64_t py, int32_t stepX, int32_t stepY,
           const uint8_t* s, ptrdiff_t stride, int64_t w, int64_t h) {
    const Lanes l(stepX, stepY);
    const __m512i relX2 = _mm512_add_epi16(l.relX, _mm512_set1_epi16(short(8 * stepX)));
    const __m512i relY2 = _mm512_add_epi16(l.relY, _mm512_set1_epi16(short(8 * stepY)));
    const int32_t minX = l.minX + (stepX < 0 ? 8 * stepX : 0), minY = l.minY + (stepY < 0 ? 8 * stepY : 0);
    const int64_t bx = 8 * int64_t(stepX), by = 8 * int64_t(stepY);
    size_t b = 0;
    for (; b + 4 <= blocks; b += 4, d += 64, px += 4 * bx, py += 4 * by) {
        const Window<kRows> a(px, py, minX, minY, s, stride, w, h, false);
        const Window<kRows> c(px + 2 * bx, py + 2 * by, minX, minY, s, stride, w, h, false);
        StoreQuad(d, dStride, a.Get(stride, l.relX, l.relY), a.Get(stride, relX2, relY2),
                  c.Get(stride, l.relX, l.relY), c.Get(stride, relX2, relY2));
    }
    for (; b + 2 <= blocks; b += 2, d += 32, px += 2 * bx, py += 2 * by) {
        const Window<kRows> a(px, py, minX, minY, s, stride, w, h, false);
        StoreBlock(d, dStride, a.Get(stride, l.relX, l.relY));
        StoreBlock(d + 16, dStride, a.Get(stride, relX2, relY2));
    }
    if (b < blocks)
        Blocks<kRows, false>(d, dStride, 1, px, py, stepX, stepY, s, stride, w, h, nullptr);
}

}  // namespace

void RotateBlocks(uint8_t* d, ptrdiff_t dStride, size_t blocks, int64_t px, int64_t py, int32_t stepX,
                  int32_t stepY, const uint8_t* s, ptrdiff_t stride, int64_t w, int64_t h, int rows,
                  const int64_t* runs, bool pairs) {
#define KS_ROTATE_BLOCKS(R)                                                                         \
    (runs    ? Blocks<R, true>(d, dStride, blocks, px, py, stepX, stepY, s, stride, w, h, runs)  \
     : pairs ? Pairs<R>(d, dStride, blocks, px, py, stepX, stepY, s, stride, w, h)              \
             : Blocks<R, false>(d, dStride, blocks, px, py, stepX, stepY, s, stride, w, h, runs))
    switch (rows) {
        case 4: KS_ROTATE_BLOCKS(4); break;
        case 8: KS_ROTATE_BLOCKS(8); break;
        case 12: KS_ROTATE_BLOCKS(12); break;
        default: KS_ROTATE_BLOCKS(16); break;
    }
#undef KS_ROTATE_BLOCKS
}

}  // namespace avx512
}  // namespace dimg
}  // namespace kevra

#endif
