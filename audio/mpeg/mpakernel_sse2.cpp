// SSE2 kernels (every x86-64 processor has them): synthesis matrixing of four
// sample sets at once, one per lane, the windowing of 16 outputs in four
// vectors, and the IMDCT's 18 x 18 product in five. Same operations in the
// same order as the plain kernels, lane by lane.
#include "audio/mpeg/mpaint.h"

#if defined(__SSE2__)

#include <emmintrin.h>
#include <xmmintrin.h>

#include <cstring>

#include "audio/mpeg/mpadct.h"

namespace kevra {

namespace {

// Lets the MpaDct template run on four sample sets at once, one per lane; the implicit float
// constructor broadcasts a scalar such as a gain or a DCT coefficient to all four lanes.
struct F4 {
    __m128 v;
    F4() = default;
    F4(float f) : v(_mm_set1_ps(f)) {}
    explicit F4(__m128 x) : v(x) {}
};
// These operators give F4 the lane-by-lane arithmetic that MpaDct<32, F4> is instantiated with.
inline F4 operator+(F4 a, F4 b)
{
    return F4(_mm_add_ps(a.v, b.v));
}
inline F4 operator-(F4 a, F4 b)
{
    return F4(_mm_sub_ps(a.v, b.v));
}
inline F4 operator*(F4 a, F4 b)
{
    return F4(_mm_mul_ps(a.v, b.v));
}

// Lanes {a, b, c, d} become {d, c, b, a}; used to lay out the B half in falling X order and to
// turn the back sums around.
inline __m128 Reverse(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3));
}

// A = {X0, X17..X31}, B = {X16..X1} (see mpakernel.cpp).
inline void StoreSlot(const float* X, float* slot)
{
    // _mm_move_ss puts X0 in lane 0 in place of X16, so slot[0..3] = {X0, X17, X18, X19}.
    _mm_storeu_ps(slot, _mm_move_ss(_mm_loadu_ps(X + 16), _mm_set_ss(X[0])));
    _mm_storeu_ps(slot + 4, _mm_loadu_ps(X + 20));
    _mm_storeu_ps(slot + 8, _mm_loadu_ps(X + 24));
    _mm_storeu_ps(slot + 12, _mm_loadu_ps(X + 28));
    // The B half: X13..X16 reversed gives slot[16..19] = {X16, X15, X14, X13}, and so on down to
    // X1 in slot[31].
    _mm_storeu_ps(slot + 16, Reverse(_mm_loadu_ps(X + 13)));
    _mm_storeu_ps(slot + 20, Reverse(_mm_loadu_ps(X + 9)));
    _mm_storeu_ps(slot + 24, Reverse(_mm_loadu_ps(X + 5)));
    _mm_storeu_ps(slot + 28, Reverse(_mm_loadu_ps(X + 1)));
}

// Clamping comes before the truncating conversion because _mm_cvttps_epi32 gives 0x80000000 for
// values out of int32 range; after the clamp the result matches MpaClipSample.
inline __m128i Convert(__m128 v)
{
    v = _mm_max_ps(v, _mm_set1_ps(-32768.0f));  // a NaN becomes -32768
    v = _mm_min_ps(v, _mm_set1_ps(32767.0f));
    return _mm_cvttps_epi32(v);
}

// Sets go in groups of four while four remain, then one at a time with the scalar DCT; for sets =
// 6, sets 0-3 take one vector pass and sets 4 and 5 the scalar path, with the same slot layout.
void Matrix(float* slots, const float* input, int setStride, int subbandStride, int sets, const float* gains,
            const MpaTables* tables)
{
    int s = 0;
    for (; s + 4 <= sets; s += 4) {
        F4 x[32], X[32];
        const float* in = input + s * setStride;
        // With contiguous subbands, each row holds four subbands of one set; the transpose makes
        // x[k] hold subband k of the four sets. Otherwise each x[k] is gathered element by
        // element.
        if (subbandStride == 1) {
            for (int b = 0; b < 8; ++b) {
                __m128 r0 = _mm_loadu_ps(in + 4 * b), r1 = _mm_loadu_ps(in + setStride + 4 * b);
                __m128 r2 = _mm_loadu_ps(in + 2 * setStride + 4 * b), r3 = _mm_loadu_ps(in + 3 * setStride + 4 * b);
                _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
                x[4 * b] = F4(r0);
                x[4 * b + 1] = F4(r1);
                x[4 * b + 2] = F4(r2);
                x[4 * b + 3] = F4(r3);
            }
        } else {
            for (int k = 0; k < 32; ++k) {
                const float* p = in + k * subbandStride;
                x[k] = F4(_mm_setr_ps(p[0], p[setStride], p[2 * setStride], p[3 * setStride]));
            }
        }
        if (gains) {
            for (int k = 0; k < 32; ++k)
                x[k] = x[k] * F4(gains[k]);
        }
        MpaDct<32, F4>::Run(x, X, tables->dctCoefficient);
        // Transposed back so that each set's 32 outputs are contiguous for StoreSlot.
        alignas(16) float sets4[4][32];
        for (int b = 0; b < 8; ++b) {
            __m128 r0 = X[4 * b].v, r1 = X[4 * b + 1].v, r2 = X[4 * b + 2].v, r3 = X[4 * b + 3].v;
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            _mm_store_ps(sets4[0] + 4 * b, r0);
            _mm_store_ps(sets4[1] + 4 * b, r1);
            _mm_store_ps(sets4[2] + 4 * b, r2);
            _mm_store_ps(sets4[3] + 4 * b, r3);
        }
        for (int q = 0; q < 4; ++q)
            StoreSlot(sets4[q], slots + (s + q) * 32);
    }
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
}

// New sets are matrixed into the slots after the kept history, so the windowing can read back from
// each new slot. At i = 7, odd is newest minus 480 floats, that is 15 slots before the newest.
void SynthesizeSse2(float* history, const float* input, int setStride, int subbandStride, int sets,
                    const float* gains, const MpaTables* tables, int16_t* pcm, int pcmStride)
{
    float* slots = history + kMpaHistorySlots * 32;
    Matrix(slots, input, setStride, subbandStride, sets, gains, tables);
    for (int s = 0; s < sets; ++s) {
        const float* newest = slots + s * 32;
        __m128 front[4], back[4];
        for (int q = 0; q < 4; ++q)
            front[q] = back[q] = _mm_setzero_ps();
        float edge0 = 0.0f, edge16 = 0.0f;
        for (int i = 0; i < 8; ++i) {
            const float* even = newest - 64 * i;
            const float* odd = even - 32;
            const float* w = &tables->window[i][0][0];
            // Lane j of front and back matches output j and output 32 - j. Lane 0 of front is
            // overwritten by edge0 below.
            for (int q = 0; q < 4; ++q) {
                const __m128 p = _mm_loadu_ps(even + 4 * q);
                const __m128 r = _mm_loadu_ps(odd + 16 + 4 * q);
                front[q] = _mm_add_ps(front[q], _mm_add_ps(_mm_mul_ps(p, _mm_load_ps(w + 4 * q)),
                                                           _mm_mul_ps(r, _mm_load_ps(w + 16 + 4 * q))));
                back[q] = _mm_add_ps(back[q], _mm_add_ps(_mm_mul_ps(p, _mm_load_ps(w + 32 + 4 * q)),
                                                         _mm_mul_ps(r, _mm_load_ps(w + 48 + 4 * q))));
            }
            edge0 += even[16] * tables->windowEdge[i][0] + odd[16] * tables->windowEdge[i][1];
            edge16 += odd[0] * tables->windowEdge[i][2];
        }
        // Back lane j is stored at out[32 - j], so lane 0 lands in out[32], which the packing
        // never reads; 36 floats leave room for it.
        alignas(16) float out[36];
        for (int q = 0; q < 4; ++q) {
            _mm_store_ps(out + 4 * q, front[q]);
            _mm_storeu_ps(out + 29 - 4 * q, Reverse(back[q]));
        }
        out[0] = edge0;
        out[16] = edge16;
        int16_t* dst = pcm + s * 32 * pcmStride;
        // _mm_packs_epi32 saturates to int16 and keeps lane order, so eight outputs go to dst per
        // step. Strided output goes through samples first.
        if (pcmStride == 1) {
            for (int q = 0; q < 4; ++q) {
                const __m128i lo = Convert(_mm_load_ps(out + 8 * q));
                const __m128i hi = Convert(_mm_load_ps(out + 8 * q + 4));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 8 * q), _mm_packs_epi32(lo, hi));
            }
        } else {
            alignas(16) int16_t samples[32];
            for (int q = 0; q < 4; ++q) {
                const __m128i lo = Convert(_mm_load_ps(out + 8 * q));
                const __m128i hi = Convert(_mm_load_ps(out + 8 * q + 4));
                _mm_store_si128(reinterpret_cast<__m128i*>(samples + 8 * q), _mm_packs_epi32(lo, hi));
            }
            for (int j = 0; j < 32; ++j)
                dst[j * pcmStride] = samples[j];
        }
    }
    // Shifts the buffer by sets slots so the newest kMpaHistorySlots slots sit at the front for
    // the next call.
    std::memmove(history, history + sets * 32, sizeof(float) * kMpaHistorySlots * 32);
}

// Per subband, row k of imdctMatrix is scaled by line k and summed, giving z[m] as the sum over k
// of imdctMatrix[k][m] times line k. Five aligned vectors cover 20 columns, so each row must be
// 16-byte aligned and readable to 20 floats; only z[0..17] are used.
void Imdct36Sse2(const float* lines, float* overlap, float* out, const float* window, const MpaTables* tables,
                 int subbands)
{
    for (int j = 0; j < subbands; ++j) {
        __m128 acc[5];
        for (int q = 0; q < 5; ++q)
            acc[q] = _mm_setzero_ps();
        for (int k = 0; k < 18; ++k) {
            const __m128 line = _mm_set1_ps(lines[18 * j + k]);
            const float* row = tables->imdctMatrix[k];
            for (int q = 0; q < 5; ++q)
                acc[q] = _mm_add_ps(acc[q], _mm_mul_ps(_mm_load_ps(row + 4 * q), line));
        }
        alignas(16) float z[20];
        for (int q = 0; q < 5; ++q)
            _mm_store_ps(z + 4 * q, acc[q]);
        MpaImdct36Overlap(z, overlap + j, out + j, window);
    }
}

// Requantisation and alias reduction use the plain kernels.
const MpaDsp kSse2 = {"sse2", SynthesizeSse2, Imdct36Sse2, MpaRequantisePlain, MpaAntialiasPlain};

}  // namespace

const MpaDsp* MpaDspSse2()
{
    return &kSse2;
}

}  // namespace kevra

#else

namespace kevra {
// Without SSE2 at build time the table is absent, and MpaDspDefault then falls back to the plain
// kernels.
const MpaDsp* MpaDspSse2()
{
    return nullptr;
}
}  // namespace kevra

#endif
