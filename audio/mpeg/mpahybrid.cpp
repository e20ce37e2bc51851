// Layer III hybrid routines: the IMDCT with overlap of each channel's granule
// (long blocks through the kernel pointer, short blocks here), frequency
// inversion, the channel conversion that Layer III does before the synthesis,
// and the call of the synthesis routine. One routine per stream layout and
// conversion: single channel, two channels, mix, left (the single-channel
// routine) and right.
#include <cstring>

#include "audio/mpeg/mpaint.h"

namespace kevra {

namespace {

// Three 12-point IMDCTs of the window-interleaved lines of one subband,
// windowed and overlapped into 36 samples.
void ImdctShort(const MpaTables& t, const float* lines, float* overlap, float* out)
{
    float y[36] = {};
    for (int w = 0; w < 3; ++w) {
        for (int i = 0; i < 12; ++i) {
            float sum = 0.0f;
            for (int k = 0; k < 6; ++k)
                sum += lines[3 * k + w] * t.shortCos[i][k];
            y[6 + 6 * w + i] += sum * t.shortWindow[i];
        }
    }
    for (int i = 0; i < 18; ++i) {
        out[i * 32] = overlap[i * 32] + y[i];
        overlap[i * 32] = y[18 + i];
    }
}

// IMDCT of one channel's granule into hybrid; returns the new extent in lines.
void Imdct(MpaContext* context, int ch, int gr, float (*hybrid)[32])
{
    MpaLayer3State& l3 = context->layer3;
    const MpaTables& t = MpaSharedTables();
    const MpaGranuleInfo& g = l3.granule[gr][ch];
    int bands = (l3.nonzero[ch] + 17) / 18;
    if (bands > l3.imdctSubbands)
        bands = l3.imdctSubbands;
    const int previous = l3.extent[ch] / 18;
    const bool shortBlock = g.windowSwitching && g.blockType == 2;
    const float* longWindow = t.imdctWindow[shortBlock ? 0 : (g.blockType & 3)];
    const float* lines = l3.spectrum[ch];
    float* overlap = l3.overlap[ch];
    const MpaDsp* dsp = context->stream.dsp;
    // Long blocks (of a mixed block, the two lowest subbands) in one kernel call.
    const int longBands = !shortBlock ? bands : g.mixedBlock ? (bands < 2 ? bands : 2) : 0;
    dsp->imdct36(lines, overlap, &hybrid[0][0], longWindow, &t, longBands);
    for (int sb = longBands; sb < bands; ++sb)
        ImdctShort(t, lines + 18 * sb, overlap + sb, &hybrid[0][sb]);
    int sb = bands;
    for (; sb < previous && sb < l3.imdctSubbands; ++sb) {
        for (int i = 0; i < 18; ++i) {
            hybrid[i][sb] = overlap[i * 32 + sb];
            overlap[i * 32 + sb] = 0.0f;
        }
    }
    const int used = sb;
    for (int i = 0; i < 18; ++i) {
        for (sb = used; sb < l3.imdctSubbands; ++sb)
            hybrid[i][sb] = 0.0f;
    }
    // Frequency inversion: odd subbands, odd time samples.
    for (int i = 1; i < 18; i += 2) {
        for (int b = 1; b < used; b += 2)
            hybrid[i][b] = -hybrid[i][b];
    }
    l3.extent[ch] = bands * 18;
}

int GranuleOf(const MpaContext* context, int slot)
{
    // MPEG-1 decodes granule 0 in slot 0 and granule 1 in slot 1; the low
    // sampling frequencies have one granule per frame.
    return context->layer3.lsf ? 0 : slot;
}

void HybridSingle(MpaContext* context, int slot, uint8_t* output)
{
    Imdct(context, 0, GranuleOf(context, slot), context->layer3.hybrid);
    context->stream.synthRoutine(context, &context->layer3.hybrid[0][0], output, 0);
}

void HybridTwo(MpaContext* context, int slot, uint8_t* output)
{
    for (int ch = 0; ch < 2; ++ch) {
        Imdct(context, ch, GranuleOf(context, slot), context->layer3.hybrid);
        context->stream.synthRoutine(context, &context->layer3.hybrid[0][0], output, ch);
    }
}

// Both channels into one (the global gains were lowered by 6 dB, so this is
// the average of the channels).
void HybridMix(MpaContext* context, int slot, uint8_t* output)
{
    MpaLayer3State& l3 = context->layer3;
    const int gr = GranuleOf(context, slot);
    const MpaGranuleInfo& a = l3.granule[gr][0];
    const MpaGranuleInfo& b = l3.granule[gr][1];
    const bool aShort = a.windowSwitching && a.blockType == 2;
    const bool bShort = b.windowSwitching && b.blockType == 2;
    if (aShort == bShort && a.blockType == b.blockType && !a.mixedBlock && !b.mixedBlock) {
        int lines = l3.nonzero[0] > l3.nonzero[1] ? l3.nonzero[0] : l3.nonzero[1];
        if (lines > l3.decodeLimit)
            lines = l3.decodeLimit;
        for (int i = 0; i < lines; ++i)
            l3.spectrum[0][i] += l3.spectrum[1][i];
        // The transform is linear: the right channel's overlap joins the left's.
        for (int i = 0; i < 32 * 18; ++i) {
            l3.overlap[0][i] += l3.overlap[1][i];
            l3.overlap[1][i] = 0.0f;
        }
        if (l3.extent[1] > l3.extent[0])
            l3.extent[0] = l3.extent[1];
        l3.extent[1] = 0;
        l3.nonzero[0] = lines;
        Imdct(context, 0, gr, l3.hybrid);
    } else {
        float second[18][32] = {};
        Imdct(context, 0, gr, l3.hybrid);
        Imdct(context, 1, gr, second);
        for (int i = 0; i < 18; ++i) {
            for (int sb = 0; sb < 32; ++sb)
                l3.hybrid[i][sb] += second[i][sb];
        }
    }
    context->stream.synthRoutine(context, &l3.hybrid[0][0], output, 0);
}

void HybridRight(MpaContext* context, int slot, uint8_t* output)
{
    Imdct(context, 1, GranuleOf(context, slot), context->layer3.hybrid);
    context->stream.synthRoutine(context, &context->layer3.hybrid[0][0], output, 0);
}

const MpaHybridRoutine kHybrid[5] = {HybridSingle, HybridTwo, HybridMix, HybridSingle, HybridRight};

}  // namespace

MpaHybridRoutine MpaHybridRoutineAt(int index)
{
    return index >= 0 && index < 5 ? kHybrid[index] : nullptr;
}

}  // namespace kevra
