// The blitter's AVX-512 row kernels (F, BW and VL): YCbCr24 to three-byte
// RGB, 32 pixels at a time (with VBMI's byte permutes where the processor has
// them), and 32-bit pixels picked by column, sixteen at a
// time (the other rows gain nothing over AVX2 on the processors measured).
// Three-byte pixels are gathered into 128-bit lanes by one two-source dword
// permute of two loads, so no lane-by-lane loads are needed. This file alone is compiled for AVX-512 and runs only
// where the processor has it; its results are the AVX2 kernels' bit for bit.
#include "blit/dimgkernels.h"

#if defined(__x86_64__) && defined(__AVX512F__) && defined(__AVX512BW__) && defined(__AVX512VL__)
#include <immintrin.h>

// GCC 12's AVX-512 intrinsics start some results from an undefined vector,
// which its flow analysis reports as a use before setting.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// The byte permutes of AVX-512 VBMI, for the kernels run only where the
// processor has it too.
#define KS_VBMI __attribute__((target("avx512vbmi")))

namespace kevra {
namespace dimg {
namespace avx512 {
namespace {

using V = __m512i;

inline V Load(const void* p) { return _mm512_loadu_si512(p); }
inline void Store(void* p, V v) { _mm512_storeu_si512(p, v); }
inline V Set16(uint32_t v) { return _mm512_set1_epi16(int16_t(uint16_t(v))); }
inline V Set32(uint32_t v) { return _mm512_set1_epi32(int32_t(v)); }

// Shuffle masks and permute indices, worked out at compile time.
struct Table {
    alignas(64) int32_t v[16];
};
// The per-lane byte shuffle whose byte i is f(i % 16) (-1 clears the byte).
template <class F>
constexpr Table LaneBytes(F f) {
    Table t{};
    for (int i = 0; i < 64; ++i)
        t.v[i / 4] |= int32_t(uint32_t(uint8_t(f(i % 16))) << (8 * (i % 4)));
    return t;
}
// The two-source dword permute of 96 bytes loaded as x0 = bytes 0-63 and
// x1 = bytes 32-95 whose lane L holds the bytes' dwords first[L] ..
// first[L] + 3 (only those up to dword 23 are used).
constexpr Table Lanes(int f0, int f1, int f2, int f3) {
    Table t{};
    const int first[4] = {f0, f1, f2, f3};
    for (int l = 0; l < 4; ++l)
        for (int i = 0; i < 4; ++i) {
            const int g = first[l] + i < 23 ? first[l] + i : 23;
            t.v[4 * l + i] = g < 16 ? g : 16 + (g - 8);
        }
    return t;
}
inline V Get(const Table& t) { return _mm512_load_si512(t.v); }

// 96 bytes from s (32 three-byte pixels), arranged by a Lanes permute.
inline V Arrange(V x0, V x1, V idx) { return _mm512_permutex2var_epi32(x0, idx, x1); }

// ---- YCbCr24 to three-byte RGB -------------------------------------------------

// Red, green and blue (not yet clamped) from Y and k = Cr - 128, Cb - 128, as
// the AVX2 kernel computes them (see there).
inline void YccChannels(V y, V kr, V kb, V& r, V& g, V& b) {
    r = _mm512_add_epi16(y, _mm512_mulhrs_epi16(_mm512_slli_epi16(kr, 3), Set16(5743)));
    b = _mm512_add_epi16(y, _mm512_mulhrs_epi16(_mm512_slli_epi16(kb, 1), Set16(29033)));
    const V gCr = _mm512_add_epi16(_mm512_mullo_epi16(kr, Set16(uint32_t(-91))),
                                   _mm512_mulhrs_epi16(kr, Set16(uint32_t(-13432))));
    const V gCb = _mm512_add_epi16(_mm512_mullo_epi16(kb, Set16(uint32_t(-44))),
                                   _mm512_mulhrs_epi16(kb, Set16(uint32_t(-1632))));
    g = _mm512_add_epi16(y, _mm512_srai_epi16(_mm512_add_epi16(gCr, gCb), 7));
}
// The same arithmetic as the AVX2 kernel (see there), 32 pixels at a time:
// lane L holds pixels 8L .. 8L + 7 as 16-bit lanes.
template <bool kBgr>
size_t RowYccTo24(uint8_t* __restrict d, const uint8_t* __restrict s, size_t w) {
    // From bytes 0-15 (a) and 8-23 (b) of each lane's eight pixels: Y | Cr << 8
    // and Cb in 16-bit lanes.
    static constexpr Table kLa = LaneBytes([](int b) { return b < 8 ? 3 * (b / 2) + b % 2 : -1; });
    static constexpr Table kLb = LaneBytes([](int b) { return b < 8 ? -1 : 3 * (b / 2) + b % 2 - 8; });
    static constexpr Table kHa = LaneBytes([](int b) { return b < 8 && b % 2 == 0 ? 3 * (b / 2) + 2 : -1; });
    static constexpr Table kHb = LaneBytes([](int b) { return b >= 8 && b % 2 == 0 ? 3 * (b / 2) + 2 - 8 : -1; });
    // Output bytes 0-15 and 16-23 of each lane's eight pixels, from lo (the
    // first channel in bytes 0-7, green in 8-15) and hi (the last channel).
    static constexpr Table kLo0 = LaneBytes([](int b) { return b % 3 == 2 ? -1 : b / 3 + (b % 3) * 8; });
    static constexpr Table kHi0 = LaneBytes([](int b) { return b % 3 == 2 ? b / 3 : -1; });
    static constexpr Table kLo1 = LaneBytes([](int b) {
        const int o = b + 16;
        return b >= 8 || o % 3 == 2 ? -1 : o / 3 + (o % 3) * 8;
    });
    static constexpr Table kHi1 = LaneBytes([](int b) {
        const int o = b + 16;
        return b < 8 && o % 3 == 2 ? o / 3 : -1;
    });
    static constexpr Table kA = Lanes(0, 6, 12, 18), kB = Lanes(2, 8, 14, 20);
    const V mLa = Get(kLa), mLb = Get(kLb), mHa = Get(kHa), mHb = Get(kHb);
    const V mLo0 = Get(kLo0), mHi0 = Get(kHi0), mLo1 = Get(kLo1), mHi1 = Get(kHi1);
    const V arrA = Get(kA), arrB = Get(kB);
    const V low = Set16(0x00FF), bias = Set16(128);
    const V outA = _mm512_setr_epi64(0, 1, 8, 2, 3, 10, 4, 5);
    const V outB = _mm512_setr_epi64(12, 6, 7, 14, 0, 0, 0, 0);
    size_t k = 0;
    for (; k + 32 <= w; k += 32) {
        const V x0 = Load(s + 3 * k), x1 = Load(s + 3 * k + 32);
        const V a = Arrange(x0, x1, arrA), b = Arrange(x0, x1, arrB);
        const V l = _mm512_or_si512(_mm512_shuffle_epi8(a, mLa), _mm512_shuffle_epi8(b, mLb));
        const V h = _mm512_or_si512(_mm512_shuffle_epi8(a, mHa), _mm512_shuffle_epi8(b, mHb));
        const V y = _mm512_and_si512(l, low);
        const V kr = _mm512_sub_epi16(_mm512_srli_epi16(l, 8), bias);
        const V kb = _mm512_sub_epi16(h, bias);
        V r, g, bl;
        YccChannels(y, kr, kb, r, g, bl);
        const V lo = _mm512_packus_epi16(kBgr ? bl : r, g);
        const V hi = _mm512_packus_epi16(kBgr ? r : bl, kBgr ? r : bl);
        const V o0 = _mm512_or_si512(_mm512_shuffle_epi8(lo, mLo0), _mm512_shuffle_epi8(hi, mHi0));
        const V o1 = _mm512_or_si512(_mm512_shuffle_epi8(lo, mLo1), _mm512_shuffle_epi8(hi, mHi1));
        // Each lane's 24 bytes are qwords 2L and 2L + 1 of o0 and qword 2L of o1.
        uint8_t* o = d + 3 * k;
        Store(o, _mm512_permutex2var_epi64(o0, outA, o1));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 64),
                            _mm512_castsi512_si256(_mm512_permutex2var_epi64(o0, outB, o1)));
    }
    return k;
}

// ---- YCbCr24 to three-byte RGB with byte permutes (AVX-512 VBMI) -------------
// The same arithmetic, with Y, Cr and Cb each gathered into 16-bit lanes by
// one two-source byte permute, and the 96 output bytes by two.

// A two-source byte permute over bytes 0-63 (x0) and 32-95 (x1) of 96: byte i
// of the result is the bytes' byte f(i) (0 where f gives -1, with the mask
// of the bytes that are set).
template <class F>
constexpr Table Bytes96(F f) {
    Table t{};
    for (int i = 0; i < 64; ++i) {
        const int g = f(i) < 0 ? 0 : f(i);
        const int at = g < 64 ? g : 64 + (g - 32);
        t.v[i / 4] |= int32_t(uint32_t(at) << (8 * (i % 4)));
    }
    return t;
}

// Output byte o = 3p + c from lo = pack(first, green) and hi = pack(last,
// last), whose 128-bit lane L holds pixels 8L .. 8L + 7 (first channel in
// bytes 0-7, green in 8-15); hi is bytes 64-127 of the permute's table.
constexpr int YccOutByte(int o) {
    const int p = o / 3, c = o % 3, lane = 16 * (p / 8), j = p % 8;
    return c == 0 ? lane + j : c == 1 ? lane + 8 + j : 64 + lane + j;
}
// Byte i of the table is f(i).
template <class F>
constexpr Table AllBytes(F f) {
    Table t{};
    for (int i = 0; i < 64; ++i)
        t.v[i / 4] |= int32_t(uint32_t(uint8_t(f(i))) << (8 * (i % 4)));
    return t;
}

template <bool kBgr>
KS_VBMI size_t RowYccTo24Vbmi(uint8_t* __restrict d, const uint8_t* __restrict s, size_t w) {
    // Word i of each: byte 3i + channel, the upper byte 0.
    static constexpr Table kY = Bytes96([](int i) { return 3 * (i / 2); });
    static constexpr Table kCr = Bytes96([](int i) { return 3 * (i / 2) + 1; });
    static constexpr Table kCb = Bytes96([](int i) { return 3 * (i / 2) + 2; });
    static constexpr Table kOut0 = AllBytes([](int i) { return YccOutByte(i); });
    static constexpr Table kOut1 = AllBytes([](int i) { return i < 32 ? YccOutByte(64 + i) : 0; });
    const __mmask64 even = 0x5555555555555555ull;
    const V iY = Get(kY), iCr = Get(kCr), iCb = Get(kCb), o0 = Get(kOut0), o1 = Get(kOut1);
    const V bias = Set16(128);
    size_t k = 0;
    for (; k + 32 <= w; k += 32) {
        const V x0 = Load(s + 3 * k), x1 = Load(s + 3 * k + 32);
        const V y = _mm512_maskz_permutex2var_epi8(even, x0, iY, x1);
        const V kr = _mm512_sub_epi16(_mm512_maskz_permutex2var_epi8(even, x0, iCr, x1), bias);
        const V kb = _mm512_sub_epi16(_mm512_maskz_permutex2var_epi8(even, x0, iCb, x1), bias);
        V r, g, b;
        YccChannels(y, kr, kb, r, g, b);
        const V lo = _mm512_packus_epi16(kBgr ? b : r, g);
        const V hi = _mm512_packus_epi16(kBgr ? r : b, kBgr ? r : b);
        uint8_t* o = d + 3 * k;
        Store(o, _mm512_permutex2var_epi8(lo, o0, hi));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 64),
                            _mm512_castsi512_si256(_mm512_permutex2var_epi8(lo, o1, hi)));
    }
    return k;
}

// ---- Three-byte pixels to 16-bit ones with byte permutes (AVX-512 VBMI) ---------
// As the AVX2 kernel: 32 pixels' R | G << 8 and B | alpha << 8 gathered into
// 16-bit lanes by two byte permutes, then packed as the SSE2 writers pack.

constexpr uint32_t AlphaBits16(int dst) { return dst == kDst1555 ? 0x8000u : dst == kDst4444 ? 0xF000u : 0u; }

template <int kDst>
KS_VBMI inline V Pack16(V l, V h) {
    if constexpr (kDst == kDst1555) {
        const V a = _mm512_and_si512(h, Set16(0x8000));
        const V r = _mm512_and_si512(_mm512_slli_epi16(l, 7), Set16(0x7C00));
        const V g = _mm512_and_si512(_mm512_srli_epi16(l, 6), Set16(0x03E0));
        const V b = _mm512_and_si512(_mm512_srli_epi16(h, 3), Set16(0x001F));
        return _mm512_or_si512(_mm512_or_si512(a, r), _mm512_or_si512(g, b));
    } else if constexpr (kDst == kDst4444) {
        const V a = _mm512_and_si512(h, Set16(0xF000));
        const V r = _mm512_and_si512(_mm512_slli_epi16(l, 4), Set16(0x0F00));
        const V g = _mm512_and_si512(_mm512_srli_epi16(l, 8), Set16(0x00F0));
        const V b = _mm512_and_si512(_mm512_srli_epi16(h, 4), Set16(0x000F));
        return _mm512_or_si512(_mm512_or_si512(a, r), _mm512_or_si512(g, b));
    } else {
        const V r = _mm512_and_si512(_mm512_slli_epi16(l, 8), Set16(0xF800));
        const V g = _mm512_and_si512(_mm512_srli_epi16(l, 5), Set16(0x07C0));
        const V b = _mm512_and_si512(_mm512_srli_epi16(h, 3), Set16(0x001F));
        return _mm512_or_si512(_mm512_or_si512(r, g), b);
    }
}

template <bool kBgr, int kDst, int kKind>
KS_VBMI size_t Row24To16Vbmi(uint8_t* __restrict d, const uint8_t* __restrict s, size_t w, uint32_t arg) {
    static constexpr Table kL = Bytes96([](int i) { return 3 * (i / 2) + (i % 2 ? 1 : kBgr ? 2 : 0); });
    static constexpr Table kH = Bytes96([](int i) { return 3 * (i / 2) + (kBgr ? 0 : 2); });
    const __mmask64 even = 0x5555555555555555ull;
    const V iL = Get(kL), iH = Get(kH);
    const V alphaHigh = Set16((kKind == kRowColorConstAlpha ? arg : 0xFFu) << 8);
    const V keep = Set16(AlphaBits16(kDst));
    size_t k = 0;
    for (; k + 32 <= w; k += 32) {
        const V x0 = Load(s + 3 * k), x1 = Load(s + 3 * k + 32);
        const V l = _mm512_permutex2var_epi8(x0, iL, x1);
        const V h = _mm512_or_si512(_mm512_maskz_permutex2var_epi8(even, x0, iH, x1), alphaHigh);
        V p = Pack16<kDst>(l, h);
        if constexpr (kKind == kRowColor && kDst != kDst565)
            p = _mm512_ternarylogic_epi32(keep, Load(d + 2 * k), p, 0xCA);  // keep ? old : p
        Store(d + 2 * k, p);
    }
    return k;
}

template <bool kBgr, int kDst>
KS_VBMI size_t Row24To16VbmiOf(uint8_t* __restrict d, const uint8_t* __restrict s, size_t w, RowKind kind,
                               uint32_t arg) {
    switch (kind) {
        case kRowConvert: return Row24To16Vbmi<kBgr, kDst, kRowConvert>(d, s, w, arg);
        case kRowColor: return Row24To16Vbmi<kBgr, kDst, kRowColor>(d, s, w, arg);
        case kRowColorConstAlpha: return Row24To16Vbmi<kBgr, kDst, kRowColorConstAlpha>(d, s, w, arg);
        default: return 0;
    }
}

}  // namespace

size_t RowYccTo24(uint8_t* __restrict d, const uint8_t* __restrict s, size_t w, bool bgr) {
    return bgr ? RowYccTo24<true>(d, s, w) : RowYccTo24<false>(d, s, w);
}

size_t RowYccTo24Vbmi(uint8_t* __restrict d, const uint8_t* __restrict s, size_t w, bool bgr) {
    return bgr ? RowYccTo24Vbmi<true>(d, s, w) : RowYccTo24Vbmi<false>(d, s, w);
}

KS_VBMI size_t Pick24To32Vbmi(uint8_t* __restrict d, const uint8_t* __restrict s, const uint32_t* cols, size_t w,
                              size_t n, bool swap, uint32_t alpha) {
    // Sixteen at a time while they lie within 21 pixels from the first and the
    // 64 bytes from it are the row's: each pixel's three bytes picked by one
    // byte permute whose control is 3 (column - first) in each byte plus the
    // channel, the fourth byte cleared, then the alpha set.
    const V mul = Set32(0x030303), add = Set32(swap ? 0x00000102u : 0x00020100u), a = Set32(alpha << 24);
    const __mmask64 colour = 0x7777777777777777ull;
    size_t j = 0;
    for (; j + 16 <= w; j += 16) {
        const uint32_t first = cols[j];
        if (cols[j + 15] - first > 20 || 3 * size_t(first) + 64 > 3 * n)
            break;
        const V v = _mm512_sub_epi32(Load(cols + j), Set32(first));
        const V idx = _mm512_add_epi32(_mm512_mullo_epi32(v, mul), add);
        const V x = _mm512_maskz_permutexvar_epi8(colour, idx, Load(s + 3 * size_t(first)));
        Store(d + 4 * j, _mm512_or_si512(x, a));
    }
    return j;
}

size_t Row24To16Vbmi(uint8_t* __restrict d, const uint8_t* __restrict s, size_t w, bool bgr, Dst16 dst,
                     RowKind kind, uint32_t arg) {
    switch (dst) {
        case kDst565:
            return bgr ? Row24To16VbmiOf<true, kDst565>(d, s, w, kind, arg)
                       : Row24To16VbmiOf<false, kDst565>(d, s, w, kind, arg);
        case kDst1555:
            return bgr ? Row24To16VbmiOf<true, kDst1555>(d, s, w, kind, arg)
                       : Row24To16VbmiOf<false, kDst1555>(d, s, w, kind, arg);
        case kDst4444:
            return bgr ? Row24To16VbmiOf<true, kDst4444>(d, s, w, kind, arg)
                       : Row24To16VbmiOf<false, kDst4444>(d, s, w, kind, arg);
    }
    return 0;
}

size_t Pick32(uint8_t* __restrict d, const uint8_t* __restrict s, const uint32_t* cols, size_t w, size_t n) {
    // Sixteen at a time: where they lie within sixteen pixels from the first
    // (an enlargement), one load and a permutation; elsewhere a gather.
    size_t j = 0;
    for (; j + 16 <= w; j += 16) {
        const V c = Load(cols + j);
        const uint32_t first = cols[j];
        V x;
        if (cols[j + 15] - first < 16 && first + 16 <= n)
            x = _mm512_permutexvar_epi32(_mm512_sub_epi32(c, Set32(first)), Load(s + 4 * size_t(first)));
        else
            x = _mm512_i32gather_epi32(c, s, 4);
        Store(d + 4 * j, x);
    }
    return j;
}

}  // namespace avx512
}  // namespace dimg
}  // namespace kevra

#else

namespace kevra {
namespace dimg {
namespace avx512 {
// Built without AVX-512: nothing done, the narrower kernels take the rows.
size_t RowYccTo24(uint8_t* __restrict, const uint8_t* __restrict, size_t, bool) { return 0; }
size_t RowYccTo24Vbmi(uint8_t* __restrict, const uint8_t* __restrict, size_t, bool) { return 0; }
size_t Row24To16Vbmi(uint8_t* __restrict, const uint8_t* __restrict, size_t, bool, Dst16, RowKind, uint32_t) {
    return 0;
}
size_t Pick24To32Vbmi(uint8_t* __restrict, const uint8_t* __restrict, const uint32_t*, size_t, size_t, bool,
                      uint32_t) {
    return 0;
}
size_t Pick32(uint8_t* __restrict, const uint8_t* __restrict, const uint32_t*, size_t, size_t) { return 0; }
}  // namespace avx512
}  // namespace dimg
}  // namespace kevra

#endif
