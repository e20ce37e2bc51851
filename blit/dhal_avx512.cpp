// The HAL's AVX-512 routine set: thirty-two 16-bit pixels per operation for
// the blends and the saturating sum and difference; the other entries are
// the AVX2 set's. This file alone is compiled for AVX-512 (F, BW and VL); it
// runs only where the processor and system have it.
//
// Spans shorter than a vector are one vector with no loop: its halves (or
// quarters) are loaded from the span's start and end.
#include "blit/dhalvec.h"

#if defined(__x86_64__) && defined(__AVX512F__) && defined(__AVX512BW__) && defined(__AVX512VL__)
#include <immintrin.h>

// GCC 12's 256-bit insert and extract intrinsics fill an unused operand from
// an uninitialised variable and then warn about it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace kevra {
namespace hal {
namespace {

// 16-bit lane operations over 512 bits, for the shared per-vector bodies.
struct V512 {
    using T = __m512i;
    KS_VEC_INLINE T Set16(uint16_t v) { return _mm512_set1_epi16(int16_t(v)); }
    KS_VEC_INLINE T And(T a, T b) { return _mm512_and_si512(a, b); }
    KS_VEC_INLINE T Or(T a, T b) { return _mm512_or_si512(a, b); }
    KS_VEC_INLINE T Xor(T a, T b) { return _mm512_xor_si512(a, b); }
    KS_VEC_INLINE T Add16(T a, T b) { return _mm512_add_epi16(a, b); }
    KS_VEC_INLINE T Sub16(T a, T b) { return _mm512_sub_epi16(a, b); }
    KS_VEC_INLINE T AddsU16(T a, T b) { return _mm512_adds_epu16(a, b); }
    KS_VEC_INLINE T SubsU16(T a, T b) { return _mm512_subs_epu16(a, b); }
    KS_VEC_INLINE T Mullo16(T a, T b) { return _mm512_mullo_epi16(a, b); }
    KS_VEC_INLINE T Mulhi16(T a, T b) { return _mm512_mulhi_epu16(a, b); }
    KS_VEC_INLINE T Min16(T a, T b) { return _mm512_min_epu16(a, b); }
    template <int kN>
    KS_VEC_INLINE T Srli16(T a) { return _mm512_srli_epi16(a, kN); }
    template <int kN>
    KS_VEC_INLINE T Slli16(T a) { return _mm512_slli_epi16(a, kN); }
};
using T = __m512i;

// Where a vector's lanes come from and go to. Every span is computed in
// 512-bit vectors; a short one is gathered from two overlapping halves (or
// quarters), so that no load or store reaches past the span: a store that
// covered pixels beyond it, even masked off, would hold up the loads of the
// span that follows.
// Blend levels: 32 bytes clamped to 31 and widened to 16-bit lanes.
KS_VEC_INLINE T Widen(__m256i levels) {
    return _mm512_cvtepu8_epi16(_mm256_min_epu8(levels, _mm256_set1_epi8(31)));
}
struct Whole {  // 32 elements at p
    KS_VEC_INLINE T Load16(const uint16_t* p) { return _mm512_loadu_si512(p); }
    KS_VEC_INLINE T LoadLevels(const uint8_t* p) {
        return Widen(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
    }
    KS_VEC_INLINE void Store16(uint16_t* p, T v) { _mm512_storeu_si512(p, v); }
};
struct Halves {  // 16 elements at p and 16 at p + off, 0 < off <= 16
    uint32_t off;
    KS_VEC_INLINE __m256i L256(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
    KS_VEC_INLINE __m128i L128(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
    T Load16(const uint16_t* p) const {
        return _mm512_inserti64x4(_mm512_castsi256_si512(L256(p)), L256(p + off), 1);
    }
    T LoadLevels(const uint8_t* p) const {
        return Widen(_mm256_inserti128_si256(_mm256_castsi128_si256(L128(p)), L128(p + off), 1));
    }
    void Store16(uint16_t* p, T v) const {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm512_castsi512_si256(v));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + off), _mm512_extracti64x4_epi64(v, 1));
    }
};
struct Quarters {  // 8 elements at p and 8 at p + off, 0 < off <= 8; the upper half unused
    uint32_t off;
    KS_VEC_INLINE __m128i L128(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
    T Load16(const uint16_t* p) const {
        return _mm512_castsi256_si512(_mm256_inserti128_si256(_mm256_castsi128_si256(L128(p)), L128(p + off), 1));
    }
    T LoadLevels(const uint8_t* p) const {
        const __m128i a = _mm_loadl_epi64(static_cast<const __m128i*>(static_cast<const void*>(p)));
        const __m128i b = _mm_loadl_epi64(static_cast<const __m128i*>(static_cast<const void*>(p + off)));
        return Widen(_mm256_castsi128_si256(_mm_unpacklo_epi64(a, b)));
    }
    void Store16(uint16_t* p, T v) const {
        const __m256i y = _mm512_castsi512_si256(v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(y));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + off), _mm256_extracti128_si256(y, 1));
    }
};
struct Few {  // the first n < 8 elements at p, masked
    __mmask32 k;
    T Load16(const uint16_t* p) const { return _mm512_maskz_loadu_epi16(k, p); }
    T LoadLevels(const uint8_t* p) const { return Widen(_mm256_maskz_loadu_epi8(k, p)); }
    void Store16(uint16_t* p, T v) const { _mm512_mask_storeu_epi16(p, k, v); }
};

// The per-channel parts of a constant-level blend, j·(c + 1) >> 5 already at
// the channel's bit position, for every level j and channel value c: one
// 32-entry table per level and channel (blue, green, red), so that a single
// permute of the pixel's channel bits looks a part up.
template <class L>
struct LevelParts {
    alignas(64) uint16_t t[32][3][32]{};
    constexpr LevelParts() {
        const int at[3] = {0, L::kGreen, L::kRed};
        for (int j = 0; j < 32; ++j)
            for (int ch = 0; ch < 3; ++ch)
                for (int c = 0; c < 32; ++c)
                    t[j][ch][c] = uint16_t(((j * (c + 1)) >> 5) << at[ch]);
    }
};
template <class L>
constexpr LevelParts<L> kLevelParts{};

// 1..32, and the blend multipliers j·2^11 and (31 − j)·2^11 by level.
struct Ramps {
    alignas(64) uint16_t plusOne[32]{};
    alignas(64) uint16_t multiplier[2][32]{};
    constexpr Ramps() {
        for (int i = 0; i < 32; ++i) {
            plusOne[i] = uint16_t(i + 1);
            multiplier[0][i] = uint16_t(i << 11);
            multiplier[1][i] = uint16_t((31 - i) << 11);
        }
    }
};
constexpr Ramps kRamps{};
// The multipliers of BlendAlphaGlobal16 by global value (0..32) and level.
struct GlobalMultipliers {
    alignas(64) uint16_t t[33][2][32]{};
    constexpr GlobalMultipliers() {
        for (uint32_t g = 0; g <= 32; ++g)
            for (uint32_t l = 0; l < 32; ++l) {
                const uint32_t j = 31 - (((31 - l) * (32 - g)) >> 5);
                t[g][0][l] = uint16_t(j << 11);
                t[g][1][l] = uint16_t((31 - j) << 11);
            }
    }
};
constexpr GlobalMultipliers kGlobalMultiplier{};
constexpr const uint16_t* kChannelPlusOne = kRamps.plusOne;
constexpr const uint16_t (&kMultiplier)[2][32] = kRamps.multiplier;

template <class L>
struct Wide {
    using B = Bodies<L>;

    // Runs a span of n 16-bit elements: compute(ld, i) gives the results for
    // elements i.. from the inputs that ld loads. Whole vectors from the
    // start, then the last one ending at the span's end (computed before the
    // first store, as its elements may overlap the one before it).
    template <class Compute>
    KS_VEC_INLINE void Run(uint16_t* d, uint32_t n, Compute compute) {
        if (n >= 32) {
            const Whole w;
            const T last = compute(w, n - 32);
            for (uint32_t i = 0; i + 32 < n; i += 32)
                w.Store16(d + i, compute(w, i));
            w.Store16(d + n - 32, last);
        } else if (n >= 16) {
            const Halves h{n - 16};
            h.Store16(d, compute(h, 0));
        } else if (n >= 8) {
            const Quarters q{n - 8};
            q.Store16(d, compute(q, 0));
        } else {
            const Few f{_cvtu32_mask32((1u << n) - 1)};
            f.Store16(d, compute(f, 0));
        }
    }

    template <bool kAdd>
    static void AddOrSub16(uint16_t* d, const uint16_t* s, uint32_t n) {
        if (n == 0 || RanStaged<&AddOrSub16<kAdd>, false>(d, s, n))
            return;
        Run(d, n, [&](const auto& ld, uint32_t i) {
            return B::template SumOrDiff<V512, kAdd>(ld.Load16(d + i), ld.Load16(s + i));
        });
    }

    static void BlendLevel16(uint16_t* d, const uint16_t* s, uint32_t n, uint32_t level) {
        if (n == 0 || RanStaged<&BlendLevel16, false>(d, s, n, level))
            return;
        const uint32_t j = ClampLevel(level);
        if (j == 0 || j == 31) {  // the colour bits of the source or the destination
            const uint16_t* from = j == 0 ? s : d;
            Run(d, n, [&](const auto& ld, uint32_t i) {
                return _mm512_and_si512(ld.Load16(from + i), _mm512_set1_epi16(int16_t(B::kColourMask)));
            });
            return;
        }
        const auto& dp = kLevelParts<L>.t[j];
        const auto& sp = kLevelParts<L>.t[31 - j];
        const T db = _mm512_load_si512(dp[0]), dg = _mm512_load_si512(dp[1]), dr = _mm512_load_si512(dp[2]);
        const T sb = _mm512_load_si512(sp[0]), sg = _mm512_load_si512(sp[1]), sr = _mm512_load_si512(sp[2]);
        Run(d, n, [&](const auto& ld, uint32_t i) {
            const T dv = ld.Load16(d + i), sv = ld.Load16(s + i);
            // A permute takes the low five bits of each index: the channel.
            const T b = _mm512_add_epi16(_mm512_permutexvar_epi16(dv, db), _mm512_permutexvar_epi16(sv, sb));
            const T g = _mm512_add_epi16(_mm512_permutexvar_epi16(_mm512_srli_epi16(dv, L::kGreen), dg),
                                         _mm512_permutexvar_epi16(_mm512_srli_epi16(sv, L::kGreen), sg));
            const T r = _mm512_add_epi16(_mm512_permutexvar_epi16(_mm512_srli_epi16(dv, L::kRed), dr),
                                         _mm512_permutexvar_epi16(_mm512_srli_epi16(sv, L::kRed), sr));
            return _mm512_ternarylogic_epi32(b, g, r, 0xFE);  // b | g | r
        });
    }
    // A blend with a level per pixel. Each channel's part is
    // (c + 1)·(j·2^11) >> 16 as a high multiply; c + 1 comes from one permute
    // of the channel bits through the table 1..32 (RGB565's red, alone in
    // its top bits, by a shift and an add, which leaves the permute unit less
    // loaded and runs long spans about 7 % faster), and the two multipliers
    // j·2^11 and (31 − j)·2^11 from two permutes of the level through
    // md and ms (indexed by the level, clamped to 0..31).
    KS_VEC_INLINE T BlendByLevel(T dv, T sv, T lv, T md, T ms) {
        const T one = _mm512_load_si512(kChannelPlusOne);
        const T jd = _mm512_permutexvar_epi16(lv, md), js = _mm512_permutexvar_epi16(lv, ms);
        auto part = [&](T v, T m, auto at) {
            constexpr int kAt = decltype(at)::value;
            T c;
            if constexpr (kAt + 5 == 16)  // the top channel: shifted down, nothing above it
                c = _mm512_add_epi16(_mm512_srli_epi16(v, kAt), _mm512_set1_epi16(1));
            else
                c = _mm512_permutexvar_epi16(kAt == 0 ? v : _mm512_srli_epi16(v, kAt), one);
            return _mm512_mulhi_epu16(c, m);
        };
        using Blue = std::integral_constant<int, 0>;
        using Green = std::integral_constant<int, L::kGreen>;
        using Red = std::integral_constant<int, L::kRed>;
        const T b = _mm512_add_epi16(part(dv, jd, Blue{}), part(sv, js, Blue{}));
        const T g = _mm512_add_epi16(part(dv, jd, Green{}), part(sv, js, Green{}));
        const T r = _mm512_add_epi16(part(dv, jd, Red{}), part(sv, js, Red{}));
        return _mm512_ternarylogic_epi32(b, _mm512_slli_epi16(g, L::kGreen), _mm512_slli_epi16(r, L::kRed), 0xFE);
    }
    KS_VEC_INLINE void BlendByLevels(uint16_t* d, const uint16_t* s, uint32_t n, const uint8_t* levels,
                                     T md, T ms) {
        Run(d, n, [&](const auto& ld, uint32_t i) {
            return BlendByLevel(ld.Load16(d + i), ld.Load16(s + i), ld.LoadLevels(levels + i), md, ms);
        });
    }
    static void BlendAlpha16(uint16_t* d, const uint16_t* s, uint32_t n, const uint8_t* levels) {
        if (n == 0 || RanStaged<&BlendAlpha16, false>(d, s, n, levels))
            return;
        BlendByLevels(d, s, n, levels, _mm512_load_si512(kMultiplier[0]), _mm512_load_si512(kMultiplier[1]));
    }
    static void BlendAlphaGlobal16(uint16_t* d, const uint16_t* s, uint32_t n, uint32_t global,
                                   const uint8_t* levels) {
        if (n == 0 || RanStaged<&BlendAlphaGlobal16, false>(d, s, n, global, levels))
            return;
        const auto& m = kGlobalMultiplier.t[ClampGlobal(global)];
        BlendByLevels(d, s, n, levels, _mm512_load_si512(m[0]), _mm512_load_si512(m[1]));
    }

    static void Routines(DhalRoutines* r) {
        r->add16 = AddOrSub16<true>;
        r->sub16 = AddOrSub16<false>;
        r->blendLevel16 = BlendLevel16;
        r->blendAlpha16 = BlendAlpha16;
        r->blendAlphaGlobal16 = BlendAlphaGlobal16;
    }
};

}  // namespace

void GetAvx512Routines(int32_t format, DhalRoutines* out) {
    GetAvx2Routines(format, out);
    if (format == 6)
        Wide<L565>::Routines(out);
    else
        Wide<L555>::Routines(out);
}

}  // namespace hal
}  // namespace kevra

#else

namespace kevra {
namespace hal {
// Built without AVX-512: the AVX2 set stands in.
void GetAvx512Routines(int32_t format, DhalRoutines* out) { GetAvx2Routines(format, out); }
}  // namespace hal
}  // namespace kevra

#endif
