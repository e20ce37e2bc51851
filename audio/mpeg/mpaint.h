// What the MPEG audio decoder's files share among themselves: the layer
// set-ups and frame routines, the shared tables (static data; their
// derivation is mpatablebuild.cpp), the synthesis choice and the kernels
// behind one pointer (plain, SSE2 or AVX2).
#ifndef KS_AUDIO_MPEG_MPAINT_H
#define KS_AUDIO_MPEG_MPAINT_H

#include <cstdint>
#include <cstring>

#include "audio/mpeg/mpadec.h"

namespace kevra {

constexpr double kMpaPi = 3.14159265358979323846;

// The hot loops. Each kernel set computes the same results as the plain one
// within float rounding; MpaInit picks the best the processor runs.
struct MpaDsp {
    const char* name;
    // Full-rate synthesis of one channel: matrixes `sets` sample sets (32
    // subband values each; subband k of set s at input[s * setStride + k *
    // subbandStride]) into history[15 * 32 ...], then windows them into
    // 32 x sets samples at pcm[i * pcmStride], truncated and clipped. `gains`
    // (32 values) multiplies the inputs when not null.
    void (*synthesize)(float* history, const float* input, int setStride, int subbandStride, int sets,
                       const float* gains, const MpaTables* tables, int16_t* pcm, int pcmStride);
    // 36-point IMDCT of the 18 lines of each of `subbands` subbands (subband j's
    // at lines[18 * j]), windowed; adds the overlap to the first half and
    // stores the second half back into it. Sample t of subband j is at
    // out[t * 32 + j] and overlap[t * 32 + j].
    void (*imdct36)(const float* lines, float* overlap, float* out, const float* window, const MpaTables* tables,
                    int subbands);
    // Layer III requantisation of `count` lines of one scale-factor band
    // (MpaRequantiseLine each); returns non-zero when any q is.
    int (*requantise)(const int32_t* q, float* out, int count, float factor, const float* pow43);
    // The alias-reduction butterflies at subband boundaries 1 to `boundaries`
    // of the 576 lines x.
    void (*antialias)(float* x, int boundaries, const MpaTables* tables);
};

// |q|^(4/3) x factor with the sign of q, from the table of |q|^(4/3); |q| is
// at most 15 + 2^13 - 1 = 8206 (the largest escape), inside the table.
inline float MpaRequantiseLine(const float* pow43, int32_t q, float factor)
{
    const int32_t sign = q >> 31;
    float v = pow43[(q ^ sign) - sign] * factor;
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    bits ^= uint32_t(sign) & 0x80000000u;  // no branch on a random sign
    std::memcpy(&v, &bits, 4);
    return v;
}

// The plain requantisation and antialias kernels, which the SSE2 set shares.
int MpaRequantisePlain(const int32_t* q, float* out, int count, float factor, const float* pow43);
void MpaAntialiasPlain(float* x, int boundaries, const MpaTables* tables);

// The last step of every imdct36 of one subband: the 18 IMDCT values z (of
// 36, by their symmetry) windowed, the first half added to `overlap` into
// out, the second half kept in `overlap` (both with a stride of 32).
inline void MpaImdct36Overlap(const float* z, float* overlap, float* out, const float* window)
{
    for (int t = 0; t < 9; ++t) {
        out[t * 32] = overlap[t * 32] + z[9 + t] * window[t];
        out[(9 + t) * 32] = overlap[(9 + t) * 32] + z[17 - t] * window[9 + t];
        overlap[t * 32] = z[8 - t] * window[18 + t];
        overlap[(9 + t) * 32] = z[t] * window[27 + t];
    }
}

const MpaDsp* MpaDspPlain();
const MpaDsp* MpaDspSse2();  // null where the build has no SSE2 version
const MpaDsp* MpaDspAvx2();  // null where the build or the processor has no AVX2
const MpaDsp* MpaDspAvx2Table();  // the AVX2 set without the processor check (mpakernel_avx2.cpp)
// The kernels MpaInit installs: the fastest available, unless the
// environment variable KS_MPA_DSP names "plain", "sse2" or "avx2".
const MpaDsp* MpaDspDefault();
// Installs a kernel set in a context (tests and the benchmark compare them).
void MpaUseDsp(MpaContext* context, const MpaDsp* dsp);

// The constant tables, static data shared by every context (mpatables.cpp).
const MpaTables& MpaSharedTables();

// Synthesis (mpasynth.cpp).
void MpaSynthClear(MpaContext* context);
MpaSynthRoutine MpaSynthRoutineAt(int index);        // the table of the Layer I/II and Layer III routines
MpaSynthRoutine MpaSynthConversionRoutine(int conversion, int reduction, bool eightBit);  // Layer I/II mix, left, right
void MpaChooseSynthesis(MpaContext* context, int layer);
int16_t MpaClipSample(float value);

// Layers I and II (mpalayer12.cpp).
bool MpaLayer1Setup(MpaContext* context, const MpaFrameHeader* header);
bool MpaLayer2Setup(MpaContext* context, const MpaFrameHeader* header);
void MpaLayer1Frame(MpaContext* context, MpaFrame* frame, const uint8_t* input, uint8_t* output);
void MpaLayer2Frame(MpaContext* context, MpaFrame* frame, const uint8_t* input, uint8_t* output);
// The Layer II allocation table for an MPEG-1 mode, sampling and bit-rate
// index: 0-3 for tables B.2a-d, -1 when the standard does not allow it.
int MpaLayer2TableIndex(int mode, int samplingIndex, int bitrateIndex);

// Layer III (mpalayer3.cpp, mpahybrid.cpp).
bool MpaLayer3Setup(MpaContext* context, const MpaFrameHeader* header);
void MpaLayer3Frame(MpaContext* context, MpaFrame* frame, const uint8_t* input, uint8_t* output);
// Empties the reservoir and what the granules carry to the next (overlap,
// spectra, granule slot), as at set-up.
void MpaLayer3Clear(MpaContext* context);
MpaHybridRoutine MpaHybridRoutineAt(int index);  // 0 single, 1 two channels, 2 mix, 3 left, 4 right

// Shared by the layers (mpadec.cpp).
int32_t MpaBandLimit(const MpaContext* context);
// Writes a frame of silence (0, or 0x80 for 8-bit output).
void MpaWriteSilence(const MpaContext* context, uint8_t* output);
// Copies `size` frame bytes into the context's frame buffer with zeroed slack
// and starts the bit reader on it at byte `start`.
void MpaLoadFrame(MpaContext* context, const uint8_t* input, int32_t size, int32_t start);

}  // namespace kevra

#endif
