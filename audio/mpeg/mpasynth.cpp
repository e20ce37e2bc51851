// Polyphase synthesis and output variants: the routine for every combination
// of output rate (full, half, quarter), sample width (16-bit signed, 8-bit
// unsigned), input layout (Layer I/II sample sets per channel, or one channel
// of the Layer III hybrid output) and channel layout, chosen once at decode
// start so that the per-frame path tests no option.
//
// Full rate runs the kernel behind the context's kernel pointer (plain or
// vector). The half and quarter rates matrix the lowest 16 or 8 subbands
// with the 16- or 8-point DCT, whose values are the even (every fourth)
// values of the 32-point one, and window every second (fourth) output with
// the same window rows; they run in plain code.
#include <cstring>

#include "audio/mpeg/mpadct.h"
#include "audio/mpeg/mpaint.h"

namespace kevra {

namespace {

enum Layout { kL12Mono, kL12Stereo, kL12Mix, kL12Left, kL12Right, kL3 };

// Value of the 64-entry vector V of the standard at index i, from the
// 32-point DCT values of a set (reduced rates hold every 2^r-th value).
inline float VectorValue(const float* X, int i, int r)
{
    if (i <= 16)
        return i == 16 ? 0.0f : X[(16 + i) >> r];
    if (i <= 48)
        return -X[(48 - i) >> r];
    return -X[(i - 48) >> r];
}

// Half or quarter rate synthesis of one channel; history slots hold the
// 32 >> r DCT values of a set.
void SynthesizeReduced(int r, float* history, const float* input, int setStride, int subbandStride, int sets,
                       const MpaTables* tables, int16_t* pcm, int pcmStride)
{
    const int n = 32 >> r;
    float* slots = history + kMpaHistorySlots * 32;
    for (int s = 0; s < sets; ++s) {
        float x[32], X[32];
        const float* in = input + s * setStride;
        for (int k = 0; k < n; ++k)
            x[k] = in[k * subbandStride];
        if (r == 1)
            MpaDct<16, float>::Run(x, X, tables->dctCoefficient);
        else
            MpaDct<8, float>::Run(x, X, tables->dctCoefficient);
        std::memcpy(slots + s * 32, X, sizeof(float) * size_t(n));
    }
    for (int s = 0; s < sets; ++s) {
        const float* newest = slots + s * 32;
        for (int jr = 0; jr < n; ++jr) {
            const int j = jr << r;
            float sum = 0.0f;
            for (int i = 0; i < 8; ++i) {
                const float* even = newest - 64 * i;
                const float* odd = even - 32;
                sum += VectorValue(even, j, r) * tables->windowD[64 * i + j];
                sum += VectorValue(odd, 32 + j, r) * tables->windowD[64 * i + 32 + j];
            }
            pcm[(s * n + jr) * pcmStride] = MpaClipSample(sum);
        }
    }
    std::memmove(history, history + sets * 32, sizeof(float) * kMpaHistorySlots * 32);
}

// One channel of `sets` sample sets into pcm (stride in samples).
inline void SynthesizeChannel(MpaContext* context, int r, int channel, const float* input, int setStride,
                              int subbandStride, int sets, bool equalize, int16_t* pcm, int pcmStride)
{
    float* history = context->synth.history[channel];
    const MpaTables* tables = &MpaSharedTables();
    if (r == 0) {
        const float* gains = (equalize && context->equalizer.enabled) ? context->equalizer.gains : nullptr;
        context->stream.dsp->synthesize(history, input, setStride, subbandStride, sets, gains, tables, pcm, pcmStride);
    } else {
        SynthesizeReduced(r, history, input, setStride, subbandStride, sets, tables, pcm, pcmStride);
    }
}

template <bool kEight>
inline void Store(const int16_t* pcm, int count, uint8_t* output)
{
    if (kEight) {
        for (int i = 0; i < count; ++i)
            output[i] = uint8_t((pcm[i] >> 8) ^ 0x80);
    } else {
        std::memcpy(output, pcm, sizeof(int16_t) * size_t(count));
    }
}

// Two channels' samples side by side.
inline void Interleave(const int16_t* left, const int16_t* right, int count, int16_t* pcm)
{
    for (int i = 0; i < count; ++i) {
        pcm[2 * i] = left[i];
        pcm[2 * i + 1] = right[i];
    }
}

template <int kR, bool kEight, int kLayout>
void Routine(MpaContext* context, const float* input, uint8_t* output, int count)
{
    constexpr int n = 32 >> kR;
    int16_t pcm[kMpaMaxSets * 32 * 2];
    if (kLayout == kL3) {
        // count is the channel; 18 sets of [32] floats. Of two channels, the
        // first is kept until the second comes and both are written together.
        const int channels = context->stream.outputChannels;
        if (channels == 2) {
            int16_t* first = context->layer3.firstChannel;
            if (count == 0) {
                SynthesizeChannel(context, kR, 0, input, 32, 1, 18, true, first, 1);
                return;
            }
            int16_t second[18 * 32];
            SynthesizeChannel(context, kR, 1, input, 32, 1, 18, true, second, 1);
            Interleave(first, second, 18 * n, pcm);
            Store<kEight>(pcm, 18 * n * 2, output);
        } else {
            SynthesizeChannel(context, kR, 0, input, 32, 1, 18, true, pcm, 1);
            Store<kEight>(pcm, 18 * n, output);
        }
        return;
    }
    const int sets = count;
    const float* second = input + kMpaMaxSets * 32;
    switch (kLayout) {
    case kL12Mono:
    case kL12Left:
        SynthesizeChannel(context, kR, 0, input, 32, 1, sets, true, pcm, 1);
        Store<kEight>(pcm, sets * n, output);
        break;
    case kL12Right:
        SynthesizeChannel(context, kR, 0, second, 32, 1, sets, true, pcm, 1);
        Store<kEight>(pcm, sets * n, output);
        break;
    case kL12Mix: {
        float mixed[kMpaMaxSets * 32] = {};
        for (int i = 0; i < sets * 32; ++i)
            mixed[i] = (input[i] + second[i]) * 0.5f;
        SynthesizeChannel(context, kR, 0, mixed, 32, 1, sets, false, pcm, 1);
        Store<kEight>(pcm, sets * n, output);
        break;
    }
    default: {  // kL12Stereo
        int16_t left[kMpaMaxSets * 32], right[kMpaMaxSets * 32];
        SynthesizeChannel(context, kR, 0, input, 32, 1, sets, true, left, 1);
        SynthesizeChannel(context, kR, 1, second, 32, 1, sets, true, right, 1);
        Interleave(left, right, sets * n, pcm);
        Store<kEight>(pcm, sets * n * 2, output);
        break;
    }
    }
}

// Index: 0 + 2r Layers I/II 16-bit one channel, 1 + 2r two; 6 + 2r, 7 + 2r
// the 8-bit ones; 12 to 23 the same for Layer III. (The Layer III one- and
// two-channel routines differ only in where the channel goes, which the
// routine reads from the context.)
const MpaSynthRoutine kRoutines[24] = {
    Routine<0, false, kL12Mono>, Routine<0, false, kL12Stereo>, Routine<1, false, kL12Mono>,
    Routine<1, false, kL12Stereo>, Routine<2, false, kL12Mono>, Routine<2, false, kL12Stereo>,
    Routine<0, true, kL12Mono>,  Routine<0, true, kL12Stereo>,  Routine<1, true, kL12Mono>,
    Routine<1, true, kL12Stereo>,  Routine<2, true, kL12Mono>,  Routine<2, true, kL12Stereo>,
    Routine<0, false, kL3>,      Routine<0, false, kL3>,        Routine<1, false, kL3>,
    Routine<1, false, kL3>,        Routine<2, false, kL3>,      Routine<2, false, kL3>,
    Routine<0, true, kL3>,       Routine<0, true, kL3>,         Routine<1, true, kL3>,
    Routine<1, true, kL3>,         Routine<2, true, kL3>,       Routine<2, true, kL3>,
};

// [conversion - 1][width][rate]: mix, left, right.
const MpaSynthRoutine kConversions[3][2][3] = {
    {{Routine<0, false, kL12Mix>, Routine<1, false, kL12Mix>, Routine<2, false, kL12Mix>},
     {Routine<0, true, kL12Mix>, Routine<1, true, kL12Mix>, Routine<2, true, kL12Mix>}},
    {{Routine<0, false, kL12Left>, Routine<1, false, kL12Left>, Routine<2, false, kL12Left>},
     {Routine<0, true, kL12Left>, Routine<1, true, kL12Left>, Routine<2, true, kL12Left>}},
    {{Routine<0, false, kL12Right>, Routine<1, false, kL12Right>, Routine<2, false, kL12Right>},
     {Routine<0, true, kL12Right>, Routine<1, true, kL12Right>, Routine<2, true, kL12Right>}},
};

}  // namespace

void MpaSynthClear(MpaContext* context)
{
    std::memset(context->synth.history, 0, sizeof(context->synth.history));
}

MpaSynthRoutine MpaSynthRoutineAt(int index)
{
    return index >= 0 && index < 24 ? kRoutines[index] : nullptr;
}

MpaSynthRoutine MpaSynthConversionRoutine(int conversion, int reduction, bool eightBit)
{
    if (conversion < 1 || conversion > 3 || reduction < 0 || reduction > 2)
        return nullptr;
    return kConversions[conversion - 1][eightBit ? 1 : 0][reduction];
}

void MpaChooseSynthesis(MpaContext* context, int layer)
{
    const MpaStreamState& s = context->stream;
    const int r = s.reduction;
    const bool eight = (context->options.conversion & 8) != 0;
    const int c = int(context->options.conversion & 3);
    const int width = eight ? 6 : 0;
    if (layer == 3) {
        const int two = (s.channels == 2 && c == 0) ? 1 : 0;
        context->stream.synthRoutine = kRoutines[12 + width + 2 * r + two];
        return;
    }
    if (s.channels == 1)
        context->stream.synthRoutine = kRoutines[width + 2 * r];
    else if (c == 0)
        context->stream.synthRoutine = kRoutines[width + 2 * r + 1];
    else
        context->stream.synthRoutine = kConversions[c - 1][eight ? 1 : 0][r];
}

}  // namespace kevra
