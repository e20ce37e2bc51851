// The plain (scalar) kernels of the hot loops: full-rate synthesis, the
// 36-point IMDCT, Layer III requantisation and alias reduction; and the
// choice of the kernel set at start-up. The vector sets in
// mpakernel_sse2.cpp and mpakernel_avx2.cpp compute the same.
//
// Matrixed sample sets are kept in the history as two halves of 16 values:
// A = {X0, X17, ..., X31} and B = {X16, X15, ..., X1}. Output j (1 to 15) and
// output 32 - j then read lane j of A from the even sets back and lane j of
// B from the odd ones, so the windowing is a plain dot product per lane;
// outputs 0 and 16 are the two edge sums.
#include <cstdlib>
#include <cstring>

#include "audio/mpeg/mpadct.h"
#include "audio/mpeg/mpaint.h"

namespace kevra {

namespace {

void StoreSlot(const float* X, float* slot)
{
    slot[0] = X[0];
    for (int j = 1; j < 16; ++j)
        slot[j] = X[16 + j];
    for (int j = 0; j < 16; ++j)
        slot[16 + j] = X[16 - j];
}

void SynthesizePlain(float* history, const float* input, int setStride, int subbandStride, int sets,
                     const float* gains, const MpaTables* tables, int16_t* pcm, int pcmStride)
{
    float* slots = history + kMpaHistorySlots * 32;
    for (int s = 0; s < sets; ++s) {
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
    for (int s = 0; s < sets; ++s) {
        const float* newest = slots + s * 32;
        float front[16] = {}, back[16] = {};
        float edge0 = 0.0f, edge16 = 0.0f;
        for (int i = 0; i < 8; ++i) {
            const float* even = newest - 64 * i;
            const float* odd = even - 32;
            const float* w = &tables->window[i][0][0];
            for (int j = 1; j < 16; ++j) {
                const float p = even[j], q = odd[16 + j];
                front[j] += p * w[j] + q * w[16 + j];
                back[j] += p * w[32 + j] + q * w[48 + j];
            }
            edge0 += even[16] * tables->windowEdge[i][0] + odd[16] * tables->windowEdge[i][1];
            edge16 += odd[0] * tables->windowEdge[i][2];
        }
        int16_t* out = pcm + s * 32 * pcmStride;
        out[0] = MpaClipSample(edge0);
        out[16 * pcmStride] = MpaClipSample(edge16);
        for (int j = 1; j < 16; ++j) {
            out[j * pcmStride] = MpaClipSample(front[j]);
            out[(32 - j) * pcmStride] = MpaClipSample(back[j]);
        }
    }
    std::memmove(history, history + sets * 32, sizeof(float) * kMpaHistorySlots * 32);
}

void Imdct36Plain(const float* lines, float* overlap, float* out, const float* window, const MpaTables* tables,
                  int subbands)
{
    for (int j = 0; j < subbands; ++j) {
        float z[18];
        for (int m = 0; m < 18; ++m) {
            const float* row = tables->imdctMatrix[m];
            float sum = 0.0f;
            for (int k = 0; k < 18; ++k)
                sum += row[k] * lines[18 * j + k];
            z[m] = sum;
        }
        MpaImdct36Overlap(z, overlap + j, out + j, window);
    }
}

const MpaDsp kPlain = {"plain", SynthesizePlain, Imdct36Plain, MpaRequantisePlain, MpaAntialiasPlain};

}  // namespace

int MpaRequantisePlain(const int32_t* q, float* out, int count, float factor, const float* pow43)
{
    int32_t any = 0;
    for (int i = 0; i < count; ++i) {
        out[i] = MpaRequantiseLine(pow43, q[i], factor);
        any |= q[i];
    }
    return any != 0;
}

void MpaAntialiasPlain(float* x, int boundaries, const MpaTables* tables)
{
    for (int b = 1; b <= boundaries; ++b) {
        float* lo = x + 18 * b - 1;
        float* hi = x + 18 * b;
        for (int i = 0; i < 8; ++i) {
            const float a = lo[-i], c = hi[i];
            lo[-i] = a * tables->antialiasCs[i] - c * tables->antialiasCa[i];
            hi[i] = c * tables->antialiasCs[i] + a * tables->antialiasCa[i];
        }
    }
}

int16_t MpaClipSample(float value)
{
    if (value >= 32767.0f)
        return 32767;
    if (value > -32768.0f)
        return int16_t(value);
    return -32768;  // also for a NaN
}

const MpaDsp* MpaDspPlain()
{
    return &kPlain;
}

const MpaDsp* MpaDspAvx2()
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? MpaDspAvx2Table() : nullptr;
#else
    return nullptr;
#endif
}

const MpaDsp* MpaDspDefault()
{
    const MpaDsp* best = MpaDspAvx2();
    if (!best)
        best = MpaDspSse2();
    if (!best)
        best = MpaDspPlain();
    if (const char* name = std::getenv("KS_MPA_DSP")) {
        if (std::strcmp(name, "plain") == 0)
            return MpaDspPlain();
        if (std::strcmp(name, "sse2") == 0 && MpaDspSse2())
            return MpaDspSse2();
        if (std::strcmp(name, "avx2") == 0 && MpaDspAvx2())
            return MpaDspAvx2();
    }
    return best;
}

}  // namespace kevra
