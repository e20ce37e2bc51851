// Layer I and Layer II frame routines and their set-up: allocation, scale
// factors (Layer II with the selection information), sample reading and
// requantisation into the sample-set buffer, then the synthesis routine.
//
// The frame is copied into the context with zeroed slack, so a frame whose
// fields ask for more bits than it holds reads zero bits past its end. The
// CRC is skipped, never checked. Subbands at or above the band limit are
// read to keep the walk in step and left at zero. Requantisation is one
// multiply: scale factor (which carries the 16-bit output scale), class
// factor and sign are folded per slot and part.
#include <cstring>

#include "audio/mpeg/mpabits.h"
#include "audio/mpeg/mpaint.h"

namespace kevra {

namespace {

// Layer II quantisation classes 1-17: bits per sample (grouped classes 1, 2
// and 4 read one code of 5, 7 or 10 bits for three samples); their levels
// make the class factors (mpatablebuild.cpp).
const uint8_t kClassBits[18] = {0, 5, 7, 3, 10, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// An allocation table: subbands per field width (4, 4, 3, 2 bits) and the
// class of each allocation code per segment.
struct AllocTable {
    uint8_t counts[4];
    uint8_t classes[4][16];
};

const AllocTable kAllocTables[5] = {
    // B.2a: 27 subbands.
    {{3, 8, 12, 4},
     {{0, 1, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17},
      {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17},
      {0, 1, 2, 3, 4, 5, 6, 17},
      {0, 1, 2, 17}}},
    // B.2b: 30 subbands.
    {{3, 8, 12, 7},
     {{0, 1, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17},
      {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17},
      {0, 1, 2, 3, 4, 5, 6, 17},
      {0, 1, 2, 17}}},
    // B.2c: 8 subbands.
    {{2, 0, 6, 0}, {{0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, {}, {0, 1, 2, 4, 5, 6, 7, 8}, {}}},
    // B.2d: 12 subbands.
    {{2, 0, 10, 0}, {{0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, {}, {0, 1, 2, 4, 5, 6, 7, 8}, {}}},
    // 13818-3 B.1: 30 subbands.
    {{4, 0, 7, 19},
     {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {}, {0, 1, 2, 4, 5, 6, 7, 8}, {0, 1, 2, 4}}},
};
const uint8_t kFieldBits[4] = {4, 4, 3, 2};

// The joint-stereo bound in subbands.
int Bound(const MpaFrame* frame, int subbands)
{
    if (frame->mode == 1) {
        const int bound = 4 * (frame->modeExtension + 1);
        return bound < subbands ? bound : subbands;
    }
    return subbands;
}

}  // namespace

int MpaLayer2TableIndex(int mode, int samplingIndex, int bitrateIndex)
{
    static const int16_t kRates[16] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0};
    if (mode < 0 || mode > 3 || samplingIndex < 0 || samplingIndex > 2 || bitrateIndex < 1 || bitrateIndex > 14)
        return -1;
    int perChannel = kRates[bitrateIndex];
    if (mode != 3) {
        // Two channels: the rates below 64 kbit/s and 80 kbit/s are not allowed.
        if (perChannel < 64 || perChannel == 80)
            return -1;
        perChannel /= 2;
    } else if (perChannel >= 224) {
        return -1;
    }
    if (perChannel <= 48)
        return samplingIndex == 2 ? 3 : 2;
    if (perChannel <= 80 || samplingIndex == 1)
        return 0;
    return 1;
}

bool MpaLayer1Setup(MpaContext* context, const MpaFrameHeader* header)
{
    MpaLayer12State& l = context->layer12;
    const int channels = header->mode == 3 ? 1 : 2;
    int limit = MpaBandLimit(context);
    if (limit > 32)
        limit = 32;
    context->stream.bandLimit = limit;
    l.subbandLimit = 32;
    l.slotCount = 32 * channels;
    l.bandLimitSlots = limit * channels;
    MpaChooseSynthesis(context, 1);
    std::memset(l.samples, 0, sizeof(l.samples));
    return true;
}

bool MpaLayer2Setup(MpaContext* context, const MpaFrameHeader* header)
{
    MpaLayer12State& l = context->layer12;
    int index = 4;
    if (header->version == 1) {
        index = MpaLayer2TableIndex(header->mode, header->samplingIndex, header->bitrateIndex);
        if (index < 0)
            return false;
    }
    const AllocTable& table = kAllocTables[index];
    const int channels = header->mode == 3 ? 1 : 2;
    int subbands = 0;
    for (int s = 0; s < 4; ++s) {
        l.segmentCount[s] = table.counts[s];
        subbands += table.counts[s];
        std::memcpy(l.classMap[s], table.classes[s], 16);
    }
    int limit = MpaBandLimit(context);
    if (limit > subbands)
        limit = subbands;
    context->stream.bandLimit = limit;
    l.subbandLimit = subbands;
    l.slotCount = subbands * channels;
    l.bandLimitSlots = limit * channels;
    MpaChooseSynthesis(context, 2);
    std::memset(l.samples, 0, sizeof(l.samples));
    return true;
}

void MpaLayer1Frame(MpaContext* context, MpaFrame* frame, const uint8_t* input, uint8_t* output)
{
    MpaLayer12State& l = context->layer12;
    const MpaTables& t = MpaSharedTables();
    MpaBitReader* bits = &context->bits;
    const int channels = context->stream.channels;
    const int limit = context->stream.bandLimit;
    MpaLoadFrame(context, input, context->stream.frameSize, frame->hasCrc ? 6 : 4);
    const int bound = channels == 2 ? Bound(frame, 32) : 32;
    int alloc[32][2];
    for (int sb = 0; sb < 32; ++sb) {
        if (sb < bound) {
            for (int ch = 0; ch < channels; ++ch)
                alloc[sb][ch] = int(MpaBitsGet(bits, 4));
        } else {
            alloc[sb][0] = alloc[sb][1] = int(MpaBitsGet(bits, 4));
        }
        for (int ch = 0; ch < channels; ++ch) {
            if (alloc[sb][ch] == 15)  // forbidden: read as no samples
                alloc[sb][ch] = 0;
        }
    }
    for (int sb = 0; sb < 32; ++sb) {
        for (int ch = 0; ch < channels; ++ch) {
            const int a = alloc[sb][ch];
            l.factor[0][2 * sb + ch] = a ? t.scale[MpaBitsGet(bits, 6)] * t.layer1Factor[a] : 0.0f;
        }
    }
    for (int set = 0; set < 12; ++set) {
        float* out[2] = {l.samples[0][set], l.samples[1][set]};
        for (int sb = 0; sb < 32; ++sb) {
            const bool keep = sb < limit;
            if (sb < bound) {
                for (int ch = 0; ch < channels; ++ch) {
                    const int a = alloc[sb][ch];
                    float v = 0.0f;
                    if (a) {
                        const int d = int(MpaBitsGet(bits, a + 1));
                        v = float(d - ((1 << a) - 1)) * l.factor[0][2 * sb + ch];
                    }
                    if (keep)
                        out[ch][sb] = v;
                }
            } else {
                const int a = alloc[sb][0];
                float v0 = 0.0f, v1 = 0.0f;
                if (a) {
                    const float d = float(int(MpaBitsGet(bits, a + 1)) - ((1 << a) - 1));
                    v0 = d * l.factor[0][2 * sb];
                    v1 = d * l.factor[0][2 * sb + 1];
                }
                if (keep) {
                    out[0][sb] = v0;
                    out[1][sb] = v1;
                }
            }
        }
    }
    context->stream.synthRoutine(context, &l.samples[0][0][0], output, 12);
}

namespace {

// Bits of one granule's three samples of a class (grouped classes 1, 2 and 4
// read one code).
int TripleBits(int cls)
{
    return cls == 0 ? 0 : (cls == 1 || cls == 2 || cls == 4) ? kClassBits[cls] : 3 * kClassBits[cls];
}

// The next n bits (1 to 32). kInside: the frame is known to hold them, so
// no limit is checked.
template <bool kInside>
inline uint32_t Take(MpaBitReader* bits, int n)
{
    if (!kInside)
        return MpaBitsGet(bits, n);
    const uint32_t value = uint32_t(MpaPeekWindow(bits->data, bits->pos) >> (64 - n));
    bits->pos += n;
    return value;
}

// Three samples of a class into v (centred codes, before the factor).
template <bool kInside>
inline void ReadTriple(MpaBitReader* bits, const MpaTables& t, int cls, float v[3])
{
    switch (cls) {
    case 1: {
        const int8_t* g = t.group3[Take<kInside>(bits, 5)];
        v[0] = g[0], v[1] = g[1], v[2] = g[2];
        return;
    }
    case 2: {
        const int8_t* g = t.group5[Take<kInside>(bits, 7)];
        v[0] = g[0], v[1] = g[1], v[2] = g[2];
        return;
    }
    case 4: {
        const int16_t* g = t.group9[Take<kInside>(bits, 10)];
        v[0] = g[0], v[1] = g[1], v[2] = g[2];
        return;
    }
    default: {
        const int w = kClassBits[cls];
        const int centre = (1 << (w - 1)) - 1;
        if (kInside || bits->pos + 3 * w <= bits->limit) {
            // One look at the next 48 bits at most.
            const uint64_t window = MpaPeekWindow(bits->data, bits->pos);
            bits->pos += 3 * w;
            for (int k = 0; k < 3; ++k)
                v[k] = float(int((window << (k * w)) >> (64 - w)) - centre);
            return;
        }
        for (int k = 0; k < 3; ++k)
            v[k] = float(int(MpaBitsGet(bits, w)) - centre);
        return;
    }
    }
}

// A slot of the sample walk: its class, where its samples go in the sample
// buffer's first set and which factor scales them; above the joint-stereo
// bound one read gives both channels (the second at `other`, else -1); a slot
// at or above the band limit is read and dropped (`sample` -1).
struct SampleSlot {
    int cls;
    int sample;
    int factor;
    int other;
};

// The 36 sample sets of a frame: per part and granule, three samples of
// every slot in stream order, scaled into the sample buffer.
template <bool kInside>
void ReadSamples(MpaLayer12State& l, MpaBitReader* bits, const MpaTables& t, const SampleSlot* slots, int count)
{
    MpaBitReader reader = *bits;
    for (int part = 0; part < 3; ++part) {
        const float* factor = l.factor[part];
        for (int gran = 0; gran < 4; ++gran) {
            float* samples = &l.samples[0][part * 12 + gran * 3][0];
            for (int i = 0; i < count; ++i) {
                const SampleSlot slot = slots[i];
                float v[3] = {0.0f, 0.0f, 0.0f};
                if (slot.cls)
                    ReadTriple<kInside>(&reader, t, slot.cls, v);
                if (slot.sample < 0)
                    continue;
                float* out = samples + slot.sample;
                const float f = factor[slot.factor];
                out[0] = v[0] * f;
                out[32] = v[1] * f;
                out[64] = v[2] * f;
                if (slot.other >= 0) {
                    out = samples + slot.other;
                    const float f1 = factor[slot.factor + 1];
                    out[0] = v[0] * f1;
                    out[32] = v[1] * f1;
                    out[64] = v[2] * f1;
                }
            }
        }
    }
    *bits = reader;
}

}  // namespace

void MpaLayer2Frame(MpaContext* context, MpaFrame* frame, const uint8_t* input, uint8_t* output)
{
    MpaLayer12State& l = context->layer12;
    const MpaTables& t = MpaSharedTables();
    MpaBitReader* bits = &context->bits;
    const int channels = context->stream.channels;
    const int limit = context->stream.bandLimit;
    const int subbands = l.subbandLimit;
    MpaLoadFrame(context, input, context->stream.frameSize, frame->hasCrc ? 6 : 4);
    const int bound = channels == 2 ? Bound(frame, subbands) : subbands;
    int cls[32][2] = {};
    int sb = 0;
    for (int s = 0; s < 4; ++s) {
        for (int i = 0; i < l.segmentCount[s]; ++i, ++sb) {
            if (sb < bound) {
                for (int ch = 0; ch < channels; ++ch)
                    cls[sb][ch] = l.classMap[s][MpaBitsGet(bits, kFieldBits[s])];
            } else {
                cls[sb][0] = cls[sb][1] = l.classMap[s][MpaBitsGet(bits, kFieldBits[s])];
            }
        }
    }
    int scfsi[32][2];
    for (sb = 0; sb < subbands; ++sb) {
        for (int ch = 0; ch < channels; ++ch)
            scfsi[sb][ch] = cls[sb][ch] ? int(MpaBitsGet(bits, 2)) : 0;
    }
    for (sb = 0; sb < subbands; ++sb) {
        for (int ch = 0; ch < channels; ++ch) {
            const int c = cls[sb][ch];
            float* f = &l.factor[0][2 * sb + ch];
            if (!c) {
                f[0] = f[64] = f[128] = 0.0f;
                continue;
            }
            int s0, s1, s2;
            switch (scfsi[sb][ch]) {
            case 0:
                s0 = int(MpaBitsGet(bits, 6));
                s1 = int(MpaBitsGet(bits, 6));
                s2 = int(MpaBitsGet(bits, 6));
                break;
            case 1:
                s0 = s1 = int(MpaBitsGet(bits, 6));
                s2 = int(MpaBitsGet(bits, 6));
                break;
            case 2:
                s0 = s1 = s2 = int(MpaBitsGet(bits, 6));
                break;
            default:
                s0 = int(MpaBitsGet(bits, 6));
                s1 = s2 = int(MpaBitsGet(bits, 6));
                break;
            }
            const float cf = t.layer2Factor[c];
            f[0] = t.scale[s0] * cf;
            f[64] = t.scale[s1] * cf;
            f[128] = t.scale[s2] * cf;
        }
    }
    SampleSlot slots[64];
    int count = 0, granuleBits = 0;
    for (sb = 0; sb < subbands; ++sb) {
        const int readers = sb < bound ? channels : 1;
        for (int ch = 0; ch < readers; ++ch) {
            const bool keep = sb < limit;
            const int channel1 = kMpaMaxSets * 32 + sb;
            slots[count++] = {cls[sb][ch], keep ? ch * kMpaMaxSets * 32 + sb : -1, 2 * sb + ch,
                              keep && sb >= bound ? channel1 : -1};
            granuleBits += TripleBits(cls[sb][ch]);
        }
    }
    if (bits->pos + 12 * granuleBits <= bits->limit)
        ReadSamples<true>(l, bits, t, slots, count);
    else
        ReadSamples<false>(l, bits, t, slots, count);
    context->stream.synthRoutine(context, &l.samples[0][0][0], output, 36);
}

}  // namespace kevra
