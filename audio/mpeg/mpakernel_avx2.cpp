// AVX2 kernels, built with -mavx2 and used only when the processor reports
// AVX2 (the check is in mpakernel.cpp, built for the baseline): synthesis
// matrixing of eight sample sets at once, windowing of 16 outputs in two
// vectors and of the two edge outputs of eight sets in one, the IMDCT's
// 18 x 18 product of eight subbands at once (of a single subband in three
// vectors), Layer III requantisation eight lines at a time (table values
// gathered) and the alias reduction a boundary at a time. Same operations in
// the same order as the plain kernels, lane by lane.
#include "audio/mpeg/mpaint.h"

#if defined(__AVX2__)

#include <immintrin.h>

#include <cstring>

#include "audio/mpeg/mpadct.h"

namespace kevra {

namespace {

struct F8 {
    __m256 v;
    F8() = default;
    F8(float f) : v(_mm256_set1_ps(f)) {}
    explicit F8(__m256 x) : v(x) {}
};
inline F8 operator+(F8 a, F8 b)
{
    return F8(_mm256_add_ps(a.v, b.v));
}
inline F8 operator-(F8 a, F8 b)
{
    return F8(_mm256_sub_ps(a.v, b.v));
}
inline F8 operator*(F8 a, F8 b)
{
    return F8(_mm256_mul_ps(a.v, b.v));
}

inline __m256 Reverse(__m256 v)
{
    return _mm256_permutevar8x32_ps(v, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
}

inline __m128 Reverse4(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3));
}

inline void StoreSlot(const float* X, float* slot)
{
    _mm_storeu_ps(slot, _mm_move_ss(_mm_loadu_ps(X + 16), _mm_set_ss(X[0])));
    _mm_storeu_ps(slot + 4, _mm_loadu_ps(X + 20));
    _mm256_storeu_ps(slot + 8, _mm256_loadu_ps(X + 24));
    _mm256_storeu_ps(slot + 16, Reverse(_mm256_loadu_ps(X + 9)));
    _mm_storeu_ps(slot + 24, Reverse4(_mm_loadu_ps(X + 5)));
    _mm_storeu_ps(slot + 28, Reverse4(_mm_loadu_ps(X + 1)));
}

inline __m256i Convert(__m256 v)
{
    v = _mm256_max_ps(v, _mm256_set1_ps(-32768.0f));  // a NaN becomes -32768
    v = _mm256_min_ps(v, _mm256_set1_ps(32767.0f));
    return _mm256_cvttps_epi32(v);
}

// Rows become columns: r[i] lane j <-> r[j] lane i.
inline void Transpose8(__m256* r)
{
    const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
    const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]), t5 = _mm256_unpackhi_ps(r[4], r[5]);
    const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]), t7 = _mm256_unpackhi_ps(r[6], r[7]);
    const __m256 s0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 s2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 s4 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s5 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 s6 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s7 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
    r[0] = _mm256_permute2f128_ps(s0, s4, 0x20);
    r[1] = _mm256_permute2f128_ps(s1, s5, 0x20);
    r[2] = _mm256_permute2f128_ps(s2, s6, 0x20);
    r[3] = _mm256_permute2f128_ps(s3, s7, 0x20);
    r[4] = _mm256_permute2f128_ps(s0, s4, 0x31);
    r[5] = _mm256_permute2f128_ps(s1, s5, 0x31);
    r[6] = _mm256_permute2f128_ps(s2, s6, 0x31);
    r[7] = _mm256_permute2f128_ps(s3, s7, 0x31);
}

// Matrixes three to eight sample sets at once, one per lane; a shorter group
// is copied into zero-padded rows first (the empty lanes' values are dropped).
void MatrixGroup(float* slots, const float* input, int setStride, int subbandStride, int count, const float* gains,
                 const MpaTables* tables)
{
    alignas(32) float padded[8][32];
    if (count < 8) {
        std::memset(padded, 0, sizeof(padded));
        for (int q = 0; q < count; ++q) {
            for (int k = 0; k < 32; ++k)
                padded[q][k] = input[q * setStride + k * subbandStride];
        }
        input = &padded[0][0];
        setStride = 32;
        subbandStride = 1;
    }
    F8 x[32], X[32];
    if (subbandStride == 1) {
        for (int b = 0; b < 4; ++b) {
            __m256 r[8];
            for (int q = 0; q < 8; ++q)
                r[q] = _mm256_loadu_ps(input + q * setStride + 8 * b);
            Transpose8(r);
            for (int j = 0; j < 8; ++j)
                x[8 * b + j] = F8(r[j]);
        }
    } else {
        for (int k = 0; k < 32; ++k) {
            const float* p = input + k * subbandStride;
            x[k] = F8(_mm256_setr_ps(p[0], p[setStride], p[2 * setStride], p[3 * setStride], p[4 * setStride],
                                     p[5 * setStride], p[6 * setStride], p[7 * setStride]));
        }
    }
    if (gains) {
        for (int k = 0; k < 32; ++k)
            x[k] = x[k] * F8(gains[k]);
    }
    MpaDct<32, F8>::Run(x, X, tables->dctCoefficient);
    alignas(32) float sets8[8][32];
    for (int b = 0; b < 4; ++b) {
        __m256 r[8];
        for (int j = 0; j < 8; ++j)
            r[j] = X[8 * b + j].v;
        Transpose8(r);
        for (int q = 0; q < 8; ++q)
            _mm256_store_ps(sets8[q] + 8 * b, r[q]);
    }
    for (int q = 0; q < count; ++q)
        StoreSlot(sets8[q], slots + q * 32);
}

// The two edge outputs (0 and 16) of every new set, eight sets at a time
// (one per lane): X16 of the even and odd sets back for output 0, X0 of the
// odd ones for output 16, read from copies of those two history columns.
void Edges(const float* history, int sets, const MpaTables* tables, float* edge0, float* edge16)
{
    constexpr int kRoom = kMpaHistorySlots + kMpaMaxSets + 8;
    float x0[kRoom], x16[kRoom];
    const int total = kMpaHistorySlots + sets;
    for (int k = 0; k < total; ++k) {
        x0[k] = history[32 * k];
        x16[k] = history[32 * k + 16];
    }
    for (int k = total; k < total + 8; ++k)
        x0[k] = x16[k] = 0.0f;
    for (int s = 0; s < sets; s += 8) {
        __m256 e0 = _mm256_setzero_ps(), e16 = _mm256_setzero_ps();
        for (int i = 0; i < 8; ++i) {
            const int even = kMpaHistorySlots + s - 2 * i, odd = even - 1;
            const float* w = tables->windowEdge[i];
            e0 = _mm256_add_ps(e0, _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(x16 + even), _mm256_set1_ps(w[0])),
                                                 _mm256_mul_ps(_mm256_loadu_ps(x16 + odd), _mm256_set1_ps(w[1]))));
            e16 = _mm256_add_ps(e16, _mm256_mul_ps(_mm256_loadu_ps(x0 + odd), _mm256_set1_ps(w[2])));
        }
        _mm256_storeu_ps(edge0 + s, e0);
        _mm256_storeu_ps(edge16 + s, e16);
    }
}

void SynthesizeAvx2(float* history, const float* input, int setStride, int subbandStride, int sets,
                    const float* gains, const MpaTables* tables, int16_t* pcm, int pcmStride)
{
    float* slots = history + kMpaHistorySlots * 32;
    int s = 0;
    for (; s < sets && sets - s > 2; s += 8)
        MatrixGroup(slots + s * 32, input + s * setStride, setStride, subbandStride, sets - s < 8 ? sets - s : 8,
                    gains, tables);
    // One or two sets left: cheaper one by one than in a padded group.
    for (; s < sets; ++s) {
        float x[32], X[32];
        const float* in = input + s * setStride;
        for (int k = 0; k < 32; ++k)
            x[k] = in[k * subbandStride];
        if (gains) {
            for (int k = 0; k < 32; ++k)
                x[k] *= gains[k];
        }
        MpaDct<32, float>::Run(x, X, tables->dctCoefficient);
        StoreSlot(X, slots + s * 32);
    }
    float edge0[kMpaMaxSets + 8], edge16[kMpaMaxSets + 8];
    Edges(history, sets, tables, edge0, edge16);
    for (int s = 0; s < sets; ++s) {
        const float* newest = slots + s * 32;
        __m256 front[2], back[2];
        for (int q = 0; q < 2; ++q)
            front[q] = back[q] = _mm256_setzero_ps();
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) {
            const float* even = newest - 64 * i;
            const float* odd = even - 32;
            const float* w = &tables->window[i][0][0];
            for (int q = 0; q < 2; ++q) {
                const __m256 p = _mm256_loadu_ps(even + 8 * q);
                const __m256 r = _mm256_loadu_ps(odd + 16 + 8 * q);
                front[q] = _mm256_add_ps(front[q], _mm256_add_ps(_mm256_mul_ps(p, _mm256_load_ps(w + 8 * q)),
                                                                 _mm256_mul_ps(r, _mm256_load_ps(w + 16 + 8 * q))));
                back[q] = _mm256_add_ps(back[q], _mm256_add_ps(_mm256_mul_ps(p, _mm256_load_ps(w + 32 + 8 * q)),
                                                               _mm256_mul_ps(r, _mm256_load_ps(w + 48 + 8 * q))));
            }
        }
        alignas(32) float out[40];
        for (int q = 0; q < 2; ++q) {
            _mm256_store_ps(out + 8 * q, front[q]);
            _mm256_storeu_ps(out + 25 - 8 * q, Reverse(back[q]));
        }
        out[0] = edge0[s];
        out[16] = edge16[s];
        alignas(32) int16_t samples[32];
        for (int q = 0; q < 2; ++q) {
            const __m256i lo = Convert(_mm256_load_ps(out + 16 * q));
            const __m256i hi = Convert(_mm256_load_ps(out + 16 * q + 8));
            // packs works per 128-bit half: reorder the quarters afterwards.
            const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(lo, hi), _MM_SHUFFLE(3, 1, 2, 0));
            _mm256_store_si256(reinterpret_cast<__m256i*>(samples + 16 * q), packed);
        }
        int16_t* dst = pcm + s * 32 * pcmStride;
        if (pcmStride == 1) {
            std::memcpy(dst, samples, sizeof(samples));
        } else {
            for (int j = 0; j < 32; ++j)
                dst[j * pcmStride] = samples[j];
        }
    }
    std::memmove(history, history + sets * 32, sizeof(float) * kMpaHistorySlots * 32);
}

// Eight subbands at once, one per lane: their lines transposed into 18
// vectors, each IMDCT value a sum over them, and the windowing and overlap
// on whole rows of the overlap and the output.
void Imdct36Group(const float* lines, float* overlap, float* out, const float* window, const MpaTables* tables)
{
    __m256 x[18];
    for (int part = 0; part < 3; ++part) {
        // Lines 0-7, 8-15 and 10-17 (of which 16 and 17 are kept).
        const int first = part == 2 ? 10 : 8 * part;
        __m256 r[8];
        for (int q = 0; q < 8; ++q)
            r[q] = _mm256_loadu_ps(lines + 18 * q + first);
        Transpose8(r);
        for (int k = part == 2 ? 6 : 0; k < 8; ++k)
            x[first + k] = r[k];
    }
    __m256 z[18];
    for (int m = 0; m < 18; ++m) {
        __m256 sum = _mm256_setzero_ps();
#pragma GCC unroll 18
        for (int k = 0; k < 18; ++k)
            sum = _mm256_add_ps(sum, _mm256_mul_ps(_mm256_set1_ps(tables->imdctMatrix[k][m]), x[k]));
        z[m] = sum;
    }
    for (int t = 0; t < 9; ++t) {
        float* o0 = overlap + t * 32;
        float* o9 = overlap + (9 + t) * 32;
        _mm256_storeu_ps(out + t * 32,
                         _mm256_add_ps(_mm256_loadu_ps(o0), _mm256_mul_ps(z[9 + t], _mm256_set1_ps(window[t]))));
        _mm256_storeu_ps(out + (9 + t) * 32, _mm256_add_ps(_mm256_loadu_ps(o9),
                                                           _mm256_mul_ps(z[17 - t], _mm256_set1_ps(window[9 + t]))));
        _mm256_storeu_ps(o0, _mm256_mul_ps(z[8 - t], _mm256_set1_ps(window[18 + t])));
        _mm256_storeu_ps(o9, _mm256_mul_ps(z[t], _mm256_set1_ps(window[27 + t])));
    }
}

void Imdct36Avx2(const float* lines, float* overlap, float* out, const float* window, const MpaTables* tables,
                 int subbands)
{
    int j = 0;
    for (; j + 8 <= subbands; j += 8)
        Imdct36Group(lines + 18 * j, overlap + j, out + j, window, tables);
    for (; j < subbands; ++j) {
        __m256 acc[3];
        for (int q = 0; q < 3; ++q)
            acc[q] = _mm256_setzero_ps();
        for (int k = 0; k < 18; ++k) {
            const __m256 line = _mm256_set1_ps(lines[18 * j + k]);
            const float* row = tables->imdctMatrix[k];
            for (int q = 0; q < 3; ++q)
                acc[q] = _mm256_add_ps(acc[q], _mm256_mul_ps(_mm256_load_ps(row + 8 * q), line));
        }
        alignas(32) float z[24];
        for (int q = 0; q < 3; ++q)
            _mm256_store_ps(z + 8 * q, acc[q]);
        MpaImdct36Overlap(z, overlap + j, out + j, window);
    }
}

// Eight lines at a time: the magnitudes' table values gathered, multiplied,
// and given the sign bit of q; four at a time, then one by one, for the rest.
int RequantiseAvx2(const int32_t* q, float* out, int count, float factor, const float* pow43)
{
    int i = 0;
    __m256i any = _mm256_setzero_si256();
    const __m256 f = _mm256_set1_ps(factor);
    const __m256i signBit = _mm256_set1_epi32(int32_t(0x80000000u));
    for (; i + 8 <= count; i += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + i));
        const __m256 p = _mm256_mul_ps(_mm256_i32gather_ps(pow43, _mm256_abs_epi32(v), 4), f);
        _mm256_storeu_ps(out + i, _mm256_xor_ps(p, _mm256_castsi256_ps(_mm256_and_si256(v, signBit))));
        any = _mm256_or_si256(any, v);
    }
    if (i + 4 <= count) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + i));
        const __m128 p = _mm_mul_ps(_mm_i32gather_ps(pow43, _mm_abs_epi32(v), 4), _mm256_castps256_ps128(f));
        _mm_storeu_ps(out + i, _mm_xor_ps(p, _mm_castsi128_ps(_mm_and_si128(v, _mm256_castsi256_si128(signBit)))));
        any = _mm256_or_si256(any, _mm256_castsi128_si256(v));
        i += 4;
    }
    int32_t rest = 0;
    for (; i < count; ++i) {
        out[i] = MpaRequantiseLine(pow43, q[i], factor);
        rest |= q[i];
    }
    return rest != 0 || !_mm256_testz_si256(any, any);
}

// One boundary per step: the eight lines below it reversed into a vector.
void AntialiasAvx2(float* x, int boundaries, const MpaTables* tables)
{
    const __m256 cs = _mm256_loadu_ps(tables->antialiasCs), ca = _mm256_loadu_ps(tables->antialiasCa);
    for (int b = 1; b <= boundaries; ++b) {
        float* lo = x + 18 * b - 8;
        float* hi = x + 18 * b;
        const __m256 a = Reverse(_mm256_loadu_ps(lo)), c = _mm256_loadu_ps(hi);
        _mm256_storeu_ps(lo, Reverse(_mm256_sub_ps(_mm256_mul_ps(a, cs), _mm256_mul_ps(c, ca))));
        _mm256_storeu_ps(hi, _mm256_add_ps(_mm256_mul_ps(c, cs), _mm256_mul_ps(a, ca)));
    }
}

const MpaDsp kAvx2 = {"avx2", SynthesizeAvx2, Imdct36Avx2, RequantiseAvx2, AntialiasAvx2};

}  // namespace

const MpaDsp* MpaDspAvx2Table()
{
    return &kAvx2;
}

}  // namespace kevra

#else

namespace kevra {
const MpaDsp* MpaDspAvx2Table()
{
    return nullptr;
}
}  // namespace kevra

#endif
