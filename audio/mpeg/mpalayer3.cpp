// Layer III frame routine: side information, bit reservoir, scale factors
// (MPEG-1 and the low sampling frequencies), Huffman decoding, requantisation
// and the middle/side and intensity stereo stages, then the antialias
// butterflies; the hybrid routines (mpahybrid.cpp) take it from there.
//
// Every stage works only up to the channel's count of lines that can be
// non-zero. The reservoir keeps 8192 bytes; a frame that refers to bytes it
// does not hold, or whose main data cannot be stored, writes silence. Each
// channel's reader stops at the end of its part 2 and 3 data (plus four bytes
// of grace, as the reader's look-ahead allows), never past the reservoir's
// fill; a channel that overruns is silent for that granule.
#include <cstring>

#include "audio/mpeg/mpabits.h"
#include "audio/mpeg/mpahuff.h"
#include "audio/mpeg/mpaint.h"

namespace kevra {

namespace {

// Scale-factor band boundaries: long (23) and short (14), for MPEG-1 44100,
// 48000, 32000; MPEG-2 22050, 24000, 16000; MPEG 2.5 11025, 12000, 8000.
struct BandTable {
    // Entry b is the first line of long band b and entry b + 1 its end, so 22 bands need 23
    // entries, the last always 576.
    int16_t longBands[23];
    // Boundaries of the 13 short bands within one 192-line window; in the granule a short band
    // starts at three times its boundary, because the three windows are interleaved line by line.
    int16_t shortBands[14];
};

// MpaLayer3Setup picks a row as 3 * (version - 1) + samplingIndex, so version 1 takes rows 0-2 and
// version 2 rows 3-5; for example, version 2 with samplingIndex 1 takes row 4.
const BandTable kBands[9] = {
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 52, 62, 74, 90, 110, 134, 162, 196, 238, 288, 342, 418, 576},
     {0, 4, 8, 12, 16, 22, 30, 40, 52, 66, 84, 106, 136, 192}},
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 42, 50, 60, 72, 88, 106, 128, 156, 190, 230, 276, 330, 384, 576},
     {0, 4, 8, 12, 16, 22, 28, 38, 50, 64, 80, 100, 126, 192}},
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 54, 66, 82, 102, 126, 156, 194, 240, 296, 364, 448, 550, 576},
     {0, 4, 8, 12, 16, 22, 30, 42, 58, 78, 104, 138, 180, 192}},
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 24, 32, 42, 56, 74, 100, 132, 174, 192}},
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 114, 136, 162, 194, 232, 278, 332, 394, 464, 540, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 136, 180, 192}},
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},
    {{0, 12, 24, 36, 48, 60, 72, 88, 108, 132, 160, 192, 232, 280, 336, 400, 476, 566, 568, 570, 572, 574, 576},
     {0, 8, 16, 24, 36, 52, 72, 96, 124, 160, 162, 164, 166, 192}},
};

// MPEG-1 scale-factor lengths by compression.
const uint8_t kSlen[2][16] = {
    {0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4},
    {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3},
};

// Added to the long-band scale factors when preflag is set; RequantiseChannel indexes it by band,
// and band 21 gets 0.
const uint8_t kPretab[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};

// 13818-3 scale-factor counts per group: [variant][layout][group], layout
// 0 long, 1 short, 2 mixed; variants 0-2 by compression, 3-5 for the right
// channel of an intensity-stereo frame.
const uint8_t kLsfCounts[6][3][4] = {
    {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},
    {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
    {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}},
    {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}},
    {{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}},
    {{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}},
};

// IntensityRatio clamps MPEG-1 positions to this value, so every position from 7 up to the largest
// scale factor shares the ratio entry of 7.
constexpr int kIsIllegal1 = 7;  // MPEG-1 intensity positions at or above are illegal

// A mixed block also passes this test, so each caller checks mixedBlock itself where the long part
// matters.
bool IsShort(const MpaGranuleInfo& g)
{
    return g.windowSwitching && g.blockType == 2;
}

// ---- Side information ----

void ReadSideInfo(MpaContext* context, const MpaFrame* frame, int channels)
{
    MpaLayer3State& l3 = context->layer3;
    MpaBitReader* bits = &context->bits;
    const bool lsf = l3.lsf != 0;
    // Low sampling frequencies carry one granule, an 8-bit main-data offset and no scfsi. MPEG-1
    // carries two granules, a 9-bit offset and four scfsi bits per channel.
    if (lsf) {
        l3.mainDataBegin = int32_t(MpaBitsGet(bits, 8));
        l3.privateBits = int32_t(MpaBitsGet(bits, channels == 1 ? 1 : 2));
    } else {
        l3.mainDataBegin = int32_t(MpaBitsGet(bits, 9));
        l3.privateBits = int32_t(MpaBitsGet(bits, channels == 1 ? 5 : 3));
        // An scfsi bit set for a group makes ReadScaleFactors1 skip that group in granule 1 and
        // keep granule 0's values.
        for (int ch = 0; ch < channels; ++ch) {
            for (int g = 0; g < 4; ++g)
                l3.scfsi[ch][g] = int32_t(MpaBitsGet(bits, 1));
        }
    }
    const int granules = lsf ? 1 : 2;
    for (int gr = 0; gr < granules; ++gr) {
        for (int ch = 0; ch < channels; ++ch) {
            MpaGranuleInfo& g = l3.granule[gr][ch];
            // Length in bits of this channel's scale factors and Huffman data; DecodeGranule adds
            // it to the running bit position to find where the next channel starts.
            g.part23Length = int32_t(MpaBitsGet(bits, 12));
            g.bigValues = int32_t(MpaBitsGet(bits, 9));
            g.globalGain = int32_t(MpaBitsGet(bits, 8));
            g.scalefacCompress = int32_t(MpaBitsGet(bits, lsf ? 9 : 4));
            g.windowSwitching = int32_t(MpaBitsGet(bits, 1));
            // With window switching the region counts are fixed rather than read, and only two
            // table selects are sent.
            if (g.windowSwitching) {
                g.blockType = int32_t(MpaBitsGet(bits, 2));
                g.mixedBlock = int32_t(MpaBitsGet(bits, 1));
                g.tableSelect[0] = int32_t(MpaBitsGet(bits, 5));
                g.tableSelect[1] = int32_t(MpaBitsGet(bits, 5));
                g.tableSelect[2] = 0;
                for (int w = 0; w < 3; ++w)
                    g.subblockGain[w] = int32_t(MpaBitsGet(bits, 3));
                if (lsf && g.blockType == 2) {
                    g.region0Count = 5;
                    g.region1Count = 15;
                } else {
                    g.region0Count = 7;
                    g.region1Count = 13;
                }
            } else {
                g.blockType = 0;
                g.mixedBlock = 0;
                for (int r = 0; r < 3; ++r)
                    g.tableSelect[r] = int32_t(MpaBitsGet(bits, 5));
                for (int w = 0; w < 3; ++w)
                    g.subblockGain[w] = 0;
                g.region0Count = int32_t(MpaBitsGet(bits, 4));
                g.region1Count = int32_t(MpaBitsGet(bits, 3));
            }
            // At low sampling frequencies preflag is set later by ReadScaleFactors2, from the
            // compression field.
            g.preflag = lsf ? 0 : int32_t(MpaBitsGet(bits, 1));
            g.scalefacScale = int32_t(MpaBitsGet(bits, 1));
            g.count1Table = int32_t(MpaBitsGet(bits, 1));
            // The 1/sqrt(2) of the middle/side matrix; the mix of both channels
            // into one is halved the same way.
            if (l3.msStereo)
                g.globalGain -= 2;
            if (l3.mixHalved)
                g.globalGain -= 4;
            // Keeps globalGain + 6, the index into t.gain in RequantiseChannel, at zero or above.
            // For example, a read gain of 2 with both adjustments becomes 2 - 2 - 4 = -4, which is
            // index 2.
            if (g.globalGain < -6)
                g.globalGain = -6;
        }
    }
    (void)frame;
}

// ---- Scale factors ----

void ReadScaleFactors1(MpaLayer3State& l3, MpaBitReader* bits, int gr, int ch)
{
    const MpaGranuleInfo& g = l3.granule[gr][ch];
    // The masks keep the index inside the 16-entry tables; slen1 serves the lower band groups and
    // slen2 the upper ones.
    const int slen1 = kSlen[0][g.scalefacCompress & 15];
    const int slen2 = kSlen[1][g.scalefacCompress & 15];
    // A short block reads three windows per short band, bands 0-5 with slen1 and bands 6-11 with
    // slen2. A mixed block first reads long bands 0-7 and then begins its short bands at 3.
    if (IsShort(g)) {
        int first = 0;
        if (g.mixedBlock) {
            for (int b = 0; b < 8; ++b)
                l3.scaleLong[ch][b] = uint8_t(MpaBitsGet(bits, slen1));
            first = 3;
        }
        for (int b = first; b < 12; ++b) {
            const int len = b < 6 ? slen1 : slen2;
            for (int w = 0; w < 3; ++w)
                l3.scaleShort[ch][b][w] = uint8_t(MpaBitsGet(bits, len));
        }
        // Short band 12 has no transmitted factor, so it is zeroed for requantisation and stereo.
        for (int w = 0; w < 3; ++w)
            l3.scaleShort[ch][12][w] = 0;
        return;
    }
    // The long bands form four scfsi groups: 0-5, 6-10, 11-15 and 16-20. Groups 0 and 1 use slen1,
    // groups 2 and 3 slen2.
    static const uint8_t kGroupFirst[5] = {0, 6, 11, 16, 21};
    for (int group = 0; group < 4; ++group) {
        // Skipping works because scaleLong holds one set per channel, not per granule: granule 0's
        // values for the group stay in place.
        if (gr == 1 && l3.scfsi[ch][group])
            continue;
        const int len = group < 2 ? slen1 : slen2;
        for (int b = kGroupFirst[group]; b < kGroupFirst[group + 1]; ++b)
            l3.scaleLong[ch][b] = uint8_t(MpaBitsGet(bits, len));
    }
    // Long band 21 has no transmitted factor.
    l3.scaleLong[ch][21] = 0;
}

void ReadScaleFactors2(MpaLayer3State& l3, MpaBitReader* bits, int ch)
{
    MpaGranuleInfo& g = l3.granule[0][ch];
    // For the right channel of an intensity-stereo frame, the lowest compression bit is the
    // intensity scale and the rest selects variants 3-5.
    const bool intensityRight = ch == 1 && l3.intensity;
    int sfc = g.scalefacCompress;
    int slen[4] = {0, 0, 0, 0};
    int variant;
    if (intensityRight) {
        // For example, a compression of 75 gives isScale 1 and sfc 37; 37 / 36 = 1, 37 % 36 = 1,
        // so slen is {1, 0, 1} with variant 3.
        l3.isScale = sfc & 1;
        sfc >>= 1;
        if (sfc < 180) {
            slen[0] = sfc / 36;
            slen[1] = (sfc % 36) / 6;
            slen[2] = (sfc % 36) % 6;
            variant = 3;
        } else if (sfc < 244) {
            sfc -= 180;
            slen[0] = (sfc % 64) >> 4;
            slen[1] = (sfc % 16) >> 2;
            slen[2] = sfc % 4;
            variant = 4;
        } else {
            sfc -= 244;
            slen[0] = sfc / 3;
            slen[1] = sfc % 3;
            variant = 5;
        }
        g.preflag = 0;
    } else if (sfc < 400) {
        // For example, sfc 100 gives 100 >> 4 = 6, so slen0 = 1 and slen1 = 1; (100 & 15) >> 2 = 1
        // and 100 & 3 = 0, so slen is {1, 1, 1, 0}.
        slen[0] = (sfc >> 4) / 5;
        slen[1] = (sfc >> 4) % 5;
        slen[2] = (sfc & 15) >> 2;
        slen[3] = sfc & 3;
        variant = 0;
        g.preflag = 0;
    } else if (sfc < 500) {
        sfc -= 400;
        slen[0] = (sfc >> 2) / 5;
        slen[1] = (sfc >> 2) % 5;
        slen[2] = sfc & 3;
        variant = 1;
        g.preflag = 0;
    } else {
        sfc -= 500;
        slen[0] = sfc / 3;
        slen[1] = sfc % 3;
        variant = 2;
        // Only this range of the compression field turns on the pretab emphasis.
        g.preflag = 1;
    }
    for (int i = 0; i < 4; ++i) {
        if (slen[i] > 5)  // the compression field reaches no more; kept in range for the tables
            slen[i] = 5;
    }
    const int layout = IsShort(g) ? (g.mixedBlock ? 2 : 1) : 0;
    const uint8_t* counts = kLsfCounts[variant][layout];
    int longBand = 0, shortBand = 0;
    // A mixed block's long part is six long bands here (mixedLongBands is 6 at low sampling
    // frequencies), so its short bands begin at 3.
    if (layout == 2)
        shortBand = 3;
    for (int group = 0; group < 4; ++group) {
        const int len = slen[group];
        // The all-ones value of the group's width is the illegal intensity position; width 0 gives
        // 0. isMaxLong and isMaxShort are shared by both channels, so channel 1, read after
        // channel 0, leaves the values that Stereo reads.
        const uint8_t illegal = uint8_t((1 << len) - 1);
        int count = counts[group];
        if (layout == 0) {
            for (int i = 0; i < count && longBand < 21; ++i, ++longBand) {
                l3.scaleLong[ch][longBand] = uint8_t(MpaBitsGet(bits, len));
                l3.isMaxLong[longBand] = illegal;
            }
            continue;
        }
        // In a mixed block, group 0's first six factors are long bands and the rest are short
        // bands in threes. For example, variant 2's count of 15 gives 6 long bands, then 9 / 3 = 3
        // short bands.
        if (layout == 2 && group == 0) {
            for (int i = 0; i < 6; ++i, ++longBand) {
                l3.scaleLong[ch][longBand] = uint8_t(MpaBitsGet(bits, len));
                l3.isMaxLong[longBand] = illegal;
            }
            count -= 6;
        }
        for (int i = 0; i < count / 3 && shortBand < 12; ++i, ++shortBand) {
            for (int w = 0; w < 3; ++w)
                l3.scaleShort[ch][shortBand][w] = uint8_t(MpaBitsGet(bits, len));
            l3.isMaxShort[shortBand] = illegal;
        }
    }
    // Bands the groups did not reach get factor 0 and illegal position 0, so later stages never
    // read stale values.
    for (; longBand < 22; ++longBand) {
        l3.scaleLong[ch][longBand] = 0;
        l3.isMaxLong[longBand] = 0;
    }
    for (; shortBand < 13; ++shortBand) {
        for (int w = 0; w < 3; ++w)
            l3.scaleShort[ch][shortBand][w] = 0;
        l3.isMaxShort[shortBand] = 0;
    }
}

// ---- Huffman ----

struct HuffReader {
    const uint8_t* data;
    // Bit position from the start of the reservoir.
    int32_t pos;
};

// The four values of a count-1 quadruple, [flags v (line 0 in bit 3)][the
// next four bits]: the leading bits are the signs of the set flags in order;
// and the count of sign bits of each v.
struct Count1Values {
    int8_t value[16 * 16][4];
    uint8_t signBits[16];
};

constexpr Count1Values MakeCount1Values()
{
    Count1Values t{};
    for (int v = 0; v < 16; ++v) {
        for (int signs = 0; signs < 16; ++signs) {
            int next = 3;
            for (int k = 0; k < 4; ++k) {
                int value = 0;
                if ((v >> (3 - k)) & 1) {
                    value = ((signs >> next) & 1) ? -1 : 1;
                    --next;
                }
                t.value[16 * v + signs][k] = int8_t(value);
            }
            t.signBits[v] = uint8_t(3 - next);
        }
    }
    return t;
}

constexpr Count1Values kCount1Values = MakeCount1Values();

// Decodes pairs from `from` to `to` with one code table (kLinbits: an
// escape table, whose 15s are extended by `linbits` bits); false when the
// reader passed `endMark`.
template <bool kLinbits>
bool DecodePairsWith(HuffReader& r, int32_t* out, int from, int to, MpaHuffInfo info, int linbits, int32_t endMark)
{
    // Each entry leads to a leaf or a subtable; the whole pair, its code, linbits and signs, must
    // lie inside one 64-bit peek at pos.
    const uint16_t* tree = kMpaHuffTree + info.start;
    const uint8_t* data = r.data;
    int32_t pos = r.pos;
    for (int i = from; i < to; i += 2) {
        const uint64_t w = MpaPeekWindow(data, pos);
        int used = 0;
        int width = info.bits;
        // The top info.bits bits index the first level. An entry with bit 15 set points to a
        // subtable: its low 11 bits give the offset and bits 11-14 the width of the next index.
        unsigned e = tree[w >> (64 - width)];
        while (e & 0x8000) {
            used += width;
            width = (e >> 11) & 15;
            e = tree[(e & 0x7FF) + unsigned((w << used) >> (64 - width))];
        }
        // A leaf holds the code length in bits 8-12 and the pair's two values in bits 4-7 and 0-3.
        used += (e >> 8) & 31;
        // A value of the pair: 15 extended by linbits, then its sign bit when
        // it is not zero (without a branch: zeros and signs are as good as
        // random).
        auto value = [&](int v) {
            if (kLinbits && v == 15) {
                v += int((w << used) >> (64 - linbits));
                used += linbits;
            }
            const int nonzero = v != 0;
            // negative is all ones only for a non-zero value whose sign bit is 1, and (v ^ -1) + 1
            // = -v; for example, v = 3 gives -4 + 1 = -3.
            const int negative = -int((w << used) >> 63) & -nonzero;
            used += nonzero;
            return (v ^ negative) - negative;
        };
        out[i] = value((e >> 4) & 15);
        out[i + 1] = value(e & 15);
        pos += used;
        // The check runs after every pair, so an overrun stops within one pair of endMark; the
        // caller still gets the reader's position.
        if (pos > endMark) {
            r.pos = pos;
            return false;
        }
    }
    r.pos = pos;
    return true;
}

// Decodes pairs from `from` to `to` with one table select; false when the
// reader passed `endMark`.
bool DecodePairs(HuffReader& r, int32_t* out, int from, int to, int select, int32_t endMark)
{
    // Linbits by table select; selects 16-23 share one escape tree and 24-31 the other, and they
    // differ only in these counts.
    static const uint8_t kLinbits[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                         1, 2, 3, 4, 6, 8, 10, 13, 4, 5, 6, 7, 8, 9, 11, 13};
    if (from >= to)
        return true;
    const MpaHuffInfo info = select < 16 ? kMpaHuffInfo[select] : kMpaHuffEscape[select >= 24 ? 1 : 0];
    // A table with no code bits stands for all zeros: its lines are cleared and no bits are read.
    if (info.bits == 0) {
        for (int i = from; i < to; ++i)
            out[i] = 0;
        return true;
    }
    if (kLinbits[select])
        return DecodePairsWith<true>(r, out, from, to, info, kLinbits[select], endMark);
    return DecodePairsWith<false>(r, out, from, to, info, 0, endMark);
}

// Huffman data of one granule and channel into l3.quantised[ch]; returns the
// count of lines that can be non-zero, or -1 when the reader overran.
int DecodeHuffman(MpaLayer3State& l3, HuffReader& r, const MpaGranuleInfo& g, int ch, int32_t partEnd,
                  int32_t endMark)
{
    int32_t* out = l3.quantised[ch];
    // Cleared first, so lines that are never decoded, and a quadruple dropped at the part's end,
    // read as zero.
    std::memset(out, 0, sizeof(l3.quantised[ch]));
    // bigValues counts pairs, so the big-value region spans twice as many lines, capped at the
    // decode limit.
    int bigLines = 2 * g.bigValues;
    if (bigLines > l3.decodeLimit)
        bigLines = l3.decodeLimit;
    // For example, region counts 3 and 4 give r0 = 4 and r1 = 9, so with row 0 of kBands the three
    // tables cover lines [0, 16), [16, 52) and [52, bigLines).
    int r0 = g.region0Count + 1, r1 = g.region0Count + g.region1Count + 2;
    if (r0 > 22)
        r0 = 22;
    if (r1 > 22)
        r1 = 22;
    int region1 = l3.sfbLong[r0], region2 = l3.sfbLong[r1];
    if (region1 > bigLines)
        region1 = bigLines;
    if (region2 > bigLines)
        region2 = bigLines;
    if (!DecodePairs(r, out, 0, region1, g.tableSelect[0], endMark) ||
        !DecodePairs(r, out, region1, region2, g.tableSelect[1], endMark) ||
        !DecodePairs(r, out, region2, bigLines, g.tableSelect[2], endMark))
        return -1;
    int line = bigLines;
    const uint8_t* data = r.data;
    int32_t pos = r.pos;
    const int limit = l3.decodeLimit < 572 ? l3.decodeLimit : 572;
    while (line < limit && pos < partEnd) {
        const uint64_t w = MpaPeekWindow(data, pos);
        int used, v;
        if (g.count1Table) {
            // Table B sends the four flags inverted in four bits; table A needs a 6-bit lookup
            // whose low nibble holds the flags and whose high bits hold the code length.
            v = int(~(w >> 60)) & 15;
            used = 4;
        } else {
            const unsigned e = kMpaCount1A[w >> 58];
            v = e & 15;
            used = int(e >> 4);
        }
        if (v == 0) {  // the commonest quadruple: four zeros, no signs (the lines are cleared)
            pos += used;
            // A code that ends past the part is dropped without advancing line.
            if (pos > partEnd)
                break;
            line += 4;
            continue;
        }
        const int8_t* values = kCount1Values.value[16 * v + int((w << used) >> 60)];
        pos += used + kCount1Values.signBits[v];
        if (pos > partEnd)  // the quadruple ends past the part: cleared
            break;
        for (int k = 0; k < 4; ++k)
            out[line + k] = values[k];
        line += 4;
    }
    r.pos = pos;
    // Reading past the grace mark fails the channel, which DecodeGranule then silences.
    if (pos > endMark)
        return -1;
    return line;
}

// ---- Requantisation ----

// Lines [0, nonzero) of channel ch into l3.spectrum (long bands through the
// kernel); returns the new count (short bands are reordered, which can move a
// value to the end of its band).
int RequantiseChannel(const MpaDsp* dsp, const MpaTables& t, MpaLayer3State& l3, int gr, int ch, int nonzero)
{
    const MpaGranuleInfo& g = l3.granule[gr][ch];
    const int32_t* q = l3.quantised[ch];
    float* xr = l3.spectrum[ch];
    // Cleared so every line the loops below do not write is zero for the stereo and antialias
    // stages.
    std::memset(xr, 0, sizeof(l3.spectrum[ch]));
    // The offset of 6 matches the lowest global gain ReadSideInfo allows.
    const float gain = t.gain[g.globalGain + 6];
    const int scale = g.scalefacScale ? 1 : 0;
    // -1 means no band holds data; Stereo starts intensity one band past these.
    l3.lastLongBand[ch] = -1;
    l3.lastShortBand[ch][0] = l3.lastShortBand[ch][1] = l3.lastShortBand[ch][2] = -1;
    // A long block requantises all 22 bands; a pure short block none, a mixed one its
    // mixedLongBands.
    int longBands = 22;
    int firstShort = 13;
    if (IsShort(g)) {
        longBands = g.mixedBlock ? l3.mixedLongBands : 0;
        firstShort = g.mixedBlock ? 3 : 0;
    }
    int end = 0;
    for (int b = 0; b < longBands && l3.sfbLong[b] < nonzero; ++b) {
        const int pre = g.preflag ? kPretab[b] : 0;
        const float factor = gain * t.scaleMultiplier[scale][pre][l3.scaleLong[ch][b]];
        const int start = l3.sfbLong[b];
        const int stop = l3.sfbLong[b + 1] < nonzero ? l3.sfbLong[b + 1] : nonzero;
        // The kernel's result marks the band as holding a non-zero line.
        if (dsp->requantise(q + start, xr + start, stop - start, factor, t.pow43))
            l3.lastLongBand[ch] = b;
        end = stop;
    }
    if (firstShort < 13) {
        for (int b = firstShort; b < 13 && 3 * l3.sfbShort[b] < nonzero; ++b) {
            const int start = 3 * l3.sfbShort[b];
            const int width = l3.sfbShort[b + 1] - l3.sfbShort[b];
            for (int w = 0; w < 3; ++w) {
                const float factor =
                    gain * t.subblockGain[g.subblockGain[w] & 7] * t.scaleMultiplier[scale][0][l3.scaleShort[ch][b][w]];
                const int32_t* src = q + start + w * width;
                float* dst = xr + start + w;
                int any = 0;
                for (int f = 0; f < width; ++f) {
                    dst[3 * f] = MpaRequantiseLine(t.pow43, src[f], factor);
                    any |= src[f];
                }
                if (any)
                    l3.lastShortBand[ch][w] = b;
            }
            end = start + 3 * width;
        }
        // Reordering can move a value past nonzero, so the count covers every band walked, capped
        // at 576.
        if (end < nonzero)
            end = nonzero;
    }
    return end > 576 ? 576 : end;
}

// ---- Stereo ----

inline void MiddleSide(float* l, float* r, int from, int to)
{
    for (int i = from; i < to; ++i) {
        const float m = l[i], s = r[i];
        l[i] = m + s;
        r[i] = m - s;
    }
}

// Ratios (left, right) for a position in a band.
inline const float* IntensityRatio(const MpaTables& t, const MpaLayer3State& l3, int position, int illegal)
{
    // Middle/side frames use their own ratio tables.
    const int ms = l3.msStereo ? 1 : 0;
    if (!l3.lsf)
        return t.isRatio1[ms][position >= kIsIllegal1 ? kIsIllegal1 : position];
    // Recovers the group's width from its illegal position: the smallest len with (1 << len) - 1
    // >= illegal, for example illegal 7 gives len 3.
    int len = 0;
    while (len < 5 && (1 << len) - 1 < illegal)
        ++len;
    if (position > illegal)
        position = illegal;
    return t.isRatio2[ms][l3.isScale][len][position];
}

void Stereo(const MpaTables& t, MpaLayer3State& l3, int gr)
{
    const MpaGranuleInfo& g = l3.granule[gr][1];
    float* left = l3.spectrum[0];
    float* right = l3.spectrum[1];
    // Intensity takes its values only from the left channel's lines, so lines at or above this
    // count stay zero in both channels.
    const int leftLines = l3.nonzero[0];
    int top = l3.nonzero[0] > l3.nonzero[1] ? l3.nonzero[0] : l3.nonzero[1];
    // Without intensity, middle/side runs over the longer channel's lines, and both channels then
    // share that count.
    if (!l3.intensity) {
        if (l3.msStereo)
            MiddleSide(left, right, 0, top);
        l3.nonzero[0] = l3.nonzero[1] = top;
        return;
    }
    const bool shortBlock = IsShort(g);
    // Intensity starts after the right channel's last non-zero band: in the
    // long bands when the right channel has no data in short windows (a long
    // block, or a mixed block whose short part is empty), else in the short
    // part, whose long bands all lie below it.
    bool shortData = false;
    for (int w = 0; w < 3; ++w)
        shortData = shortData || l3.lastShortBand[1][w] >= 0;
    const bool intensityLong = !shortBlock || (g.mixedBlock && !shortData);
    int shortStart[3] = {0, 0, 0};
    if (intensityLong) {
        // Intensity covers long bands 0-20 of a long block, or the bands below mixedLongBands of a
        // mixed one.
        const int longBands = shortBlock ? l3.mixedLongBands : 21;
        // Starts at band 0 when the right channel has no non-zero long band.
        const int first = l3.lastLongBand[1] + 1;
        // Middle/side applies only below the band where intensity begins.
        if (l3.msStereo)
            MiddleSide(left, right, 0, l3.sfbLong[first] < top ? l3.sfbLong[first] : top);
        for (int b = first; b < longBands; ++b) {
            const int from = l3.sfbLong[b];
            int to = l3.sfbLong[b + 1];
            if (to > leftLines)
                to = leftLines;
            if (from >= to)
                break;
            const int illegal = l3.lsf ? l3.isMaxLong[b] : kIsIllegal1;
            const float* ratio = IntensityRatio(t, l3, l3.scaleLong[1][b], illegal);
            for (int i = from; i < to; ++i) {
                const float v = left[i];
                left[i] = v * ratio[0];
                right[i] = v * ratio[1];
            }
        }
        // When the intensity region begins in the long part of a mixed block, every short band
        // from 3 up is intensity coded too.
        if (shortBlock)
            shortStart[0] = shortStart[1] = shortStart[2] = 3;
    }
    if (shortBlock) {
        if (!intensityLong) {
            // At low sampling frequencies each window starts after its own last non-zero band;
            // MPEG-1 starts all three after the highest of them.
            if (l3.lsf) {
                for (int w = 0; w < 3; ++w)
                    shortStart[w] = l3.lastShortBand[1][w] + 1;
            } else {
                int last = l3.lastShortBand[1][0];
                for (int w = 1; w < 3; ++w)
                    last = l3.lastShortBand[1][w] > last ? l3.lastShortBand[1][w] : last;
                shortStart[0] = shortStart[1] = shortStart[2] = last + 1;
            }
            for (int w = 0; w < 3; ++w) {
                if (g.mixedBlock && shortStart[w] < 3)
                    shortStart[w] = 3;
            }
            // Middle/side covers the mixed block's long part and, in each window, the short bands
            // below that window's intensity start.
            if (l3.msStereo) {
                if (g.mixedBlock)
                    MiddleSide(left, right, 0, 3 * l3.sfbShort[3] < top ? 3 * l3.sfbShort[3] : top);
                for (int b = g.mixedBlock ? 3 : 0; b < 13; ++b) {
                    const int start = 3 * l3.sfbShort[b];
                    const int width = l3.sfbShort[b + 1] - l3.sfbShort[b];
                    for (int w = 0; w < 3; ++w) {
                        if (b >= shortStart[w])
                            continue;
                        for (int f = 0; f < width; ++f) {
                            const int i = start + 3 * f + w;
                            const float m = left[i], s = right[i];
                            left[i] = m + s;
                            right[i] = m - s;
                        }
                    }
                }
            }
        }
        // Band 12 is never intensity coded, as it has no scale factor.
        for (int b = 0; b < 12; ++b) {
            const int start = 3 * l3.sfbShort[b];
            const int width = l3.sfbShort[b + 1] - l3.sfbShort[b];
            for (int w = 0; w < 3; ++w) {
                if (b < shortStart[w])
                    continue;
                const int illegal = l3.lsf ? l3.isMaxShort[b] : kIsIllegal1;
                const float* ratio = IntensityRatio(t, l3, l3.scaleShort[1][b][w], illegal);
                for (int f = 0; f < width; ++f) {
                    const int i = start + 3 * f + w;
                    if (i >= leftLines)
                        break;
                    const float v = left[i];
                    left[i] = v * ratio[0];
                    right[i] = v * ratio[1];
                }
            }
        }
    }
    // Both channels end up with the same count, at least the left channel's, since the right now
    // holds copies scaled from the left.
    if (leftLines > top)
        top = leftLines;
    l3.nonzero[0] = l3.nonzero[1] = top;
}

// ---- Antialias ----

void Antialias(const MpaDsp* dsp, const MpaTables& t, MpaLayer3State& l3, int gr, int ch)
{
    const MpaGranuleInfo& g = l3.granule[gr][ch];
    int boundaries;
    // Pure short blocks get no butterflies; a mixed block gets only the boundary between subbands
    // 0 and 1.
    if (IsShort(g)) {
        if (!g.mixedBlock)
            return;
        boundaries = 1;
    } else {
        boundaries = (l3.nonzero[ch] + 7) / 18;
        if (boundaries > 31)
            boundaries = 31;
    }
    dsp->antialias(l3.spectrum[ch], boundaries, &t);
    // The butterfly at the last boundary writes up to 8 lines past it. In that example 5 * 18 + 8
    // = 98 exceeds 85, so the count grows to 98.
    const int grown = boundaries * 18 + 8;
    if (grown > l3.nonzero[ch])
        l3.nonzero[ch] = grown > 576 ? 576 : grown;
}

// ---- Granule ----

void DecodeGranule(MpaContext* context, int gr, int32_t* bitPos, int channels, int slot, uint8_t* output)
{
    MpaLayer3State& l3 = context->layer3;
    const MpaTables& t = MpaSharedTables();
    const int32_t fillBits = l3.fill * 8;
    for (int ch = 0; ch < channels; ++ch) {
        MpaGranuleInfo& g = l3.granule[gr][ch];
        // The channels' parts lie back to back: each starts where the previous part23Length ends,
        // however many bits were actually read.
        const int32_t partStart = *bitPos;
        const int32_t partEnd = partStart + g.part23Length;
        *bitPos = partEnd;
        // Allows four bytes past the part or the reservoir's fill, whichever ends first, before a
        // read counts as an overrun.
        const int32_t endMark = (partEnd < fillBits ? partEnd : fillBits) + 32;
        MpaBitReader bits;
        MpaBitsStart(&bits, l3.reservoir, partStart, fillBits);
        if (l3.lsf)
            ReadScaleFactors2(l3, &bits, ch);
        else
            ReadScaleFactors1(l3, &bits, gr, ch);
        // Huffman decoding starts where the scale factors stopped.
        HuffReader reader = {l3.reservoir, bits.pos};
        // A part that starts beyond the stored data is silent for this granule.
        int lines = partStart >= fillBits ? -1 : DecodeHuffman(l3, reader, g, ch, partEnd, endMark);
        if (bits.pos > endMark)
            lines = -1;
        if (lines < 0) {
            std::memset(l3.quantised[ch], 0, sizeof(l3.quantised[ch]));
            lines = 0;
        } else {
            const int limit = IsShort(g) ? l3.shortLimit : l3.longLimit;
            // Lines beyond the block type's limit are zeroed before requantisation.
            for (int i = limit; i < lines; ++i)
                l3.quantised[ch][i] = 0;
        }
        l3.nonzero[ch] = RequantiseChannel(context->stream.dsp, t, l3, gr, ch, lines);
    }
    // Stereo runs only after both channels are requantised, since it reads their last bands and
    // non-zero counts.
    if (channels == 2 && (l3.msStereo || l3.intensity))
        Stereo(t, l3, gr);
    for (int ch = 0; ch < channels; ++ch)
        Antialias(context->stream.dsp, t, l3, gr, ch);
    // Consumes the spectra for this output slot.
    context->stream.hybridRoutine(context, slot, output);
}

}  // namespace

bool MpaLayer3Setup(MpaContext* context, const MpaFrameHeader* header)
{
    MpaLayer3State& l3 = context->layer3;
    l3.lsf = header->version == 1 ? 0 : 1;
    // The long part of a mixed block covers 8 long bands in MPEG-1 and 6 at low sampling
    // frequencies.
    l3.mixedLongBands = l3.lsf ? 6 : 8;
    const BandTable& bands = kBands[3 * (header->version - 1) + header->samplingIndex];
    std::memcpy(l3.sfbLong, bands.longBands, sizeof(l3.sfbLong));
    std::memcpy(l3.sfbShort, bands.shortBands, sizeof(l3.sfbShort));
    const int bandLimit = MpaBandLimit(context);
    context->stream.bandLimit = bandLimit;
    l3.longLimit = l3.lsf ? l3.sfbLong[21] : 576;
    l3.shortLimit = l3.lsf ? 3 * l3.sfbShort[12] : 3 * 192;
    l3.decodeLimit = l3.longLimit + 8;
    // The band limit counts subbands of 18 lines; for example, a limit of 16 caps decoding at 288
    // lines.
    if (l3.decodeLimit > bandLimit * 18)
        l3.decodeLimit = bandLimit * 18;
    if (l3.longLimit > l3.decodeLimit)
        l3.longLimit = l3.decodeLimit;
    if (l3.shortLimit > l3.decodeLimit)
        l3.shortLimit = l3.decodeLimit;
    // Rounds up to whole subbands, so a 585-line limit gives 33 and 576 gives 32.
    l3.imdctSubbands = (l3.decodeLimit + 17) / 18;
    MpaChooseSynthesis(context, 3);
    // The low two bits of the conversion option choose hybrid routines 1-4 for stereo streams;
    // mono always uses routine 0.
    const int c = int(context->options.conversion & 3);
    int hybrid = 0;
    if (context->stream.channels == 2)
        hybrid = c == 0 ? 1 : c == 1 ? 2 : c == 2 ? 3 : 4;
    context->stream.hybridRoutine = MpaHybridRoutineAt(hybrid);
    // Routine 2 mixes both channels into one, and ReadSideInfo then lowers each global gain by 4
    // to halve the mix.
    l3.mixHalved = hybrid == 2 ? 1 : 0;
    MpaLayer3Clear(context);
    return true;
}

void MpaLayer3Clear(MpaContext* context)
{
    MpaLayer3State& l3 = context->layer3;
    // A reset leaves no old main data to refer to; the overlap and spectra restart at zero.
    MpaResetReservoir(context);
    // Low sampling frequencies output one granule per frame, alternating between two slots; this
    // restarts at slot 0.
    l3.lsfSlot = 0;
    std::memset(l3.hybrid, 0, sizeof(l3.hybrid));
    std::memset(l3.spectrum, 0, sizeof(l3.spectrum));
    std::memset(l3.overlap, 0, sizeof(l3.overlap));
    l3.extent[0] = l3.extent[1] = 0;
}

void MpaLayer3Frame(MpaContext* context, MpaFrame* frame, const uint8_t* input, uint8_t* output)
{
    MpaLayer3State& l3 = context->layer3;
    const int channels = context->stream.channels;
    const int crc = frame->hasCrc ? 2 : 0;
    // Side information takes 9 or 17 bytes at low sampling frequencies and 17 or 32 in MPEG-1, for
    // mono and stereo.
    const int sideSize = l3.lsf ? (channels == 1 ? 9 : 17) : (channels == 1 ? 17 : 32);
    const int32_t size = context->stream.frameSize;
    const int32_t mainSize = size - 4 - crc - sideSize;
    // A frame too short for its side information clears the reservoir and writes silence.
    if (mainSize < 0) {
        MpaResetReservoir(context);
        MpaWriteSilence(context, output);
        return;
    }
    // modeExtension bit 1 turns on middle/side and bit 0 turns on intensity, only in joint-stereo
    // mode.
    l3.msStereo = frame->mode == 1 ? (frame->modeExtension >> 1) & 1 : 0;
    l3.intensity = frame->mode == 1 ? frame->modeExtension & 1 : 0;
    // Loads only the header, CRC and side information, with reading starting after the header and
    // CRC.
    MpaLoadFrame(context, input, 4 + crc + sideSize, 4 + crc);
    ReadSideInfo(context, frame, channels);

    // Reservoir: keep only what later frames can still refer to.
    const int32_t begin = l3.mainDataBegin;
    // Compacts the reservoir to its last mainDataBegin bytes, or to everything stored if fewer.
    // For example, fill 7000 with begin 300 moves bytes 6700-6999 to the front and leaves fill
    // 300.
    if (l3.fill > kMpaReservoirSize - 1500 || l3.fill + mainSize > kMpaReservoirSize) {
        const int32_t keep = begin < l3.fill ? begin : l3.fill;
        std::memmove(l3.reservoir, l3.reservoir + l3.fill - keep, size_t(keep));
        l3.fill = keep;
    }
    if (l3.fill + mainSize > kMpaReservoirSize) {
        MpaResetReservoir(context);
        MpaWriteSilence(context, output);
        return;
    }
    // Computed from the fill before this frame is appended, since mainDataBegin counts back from
    // the end of earlier frames.
    const int32_t start = l3.fill - begin;
    std::memcpy(l3.reservoir + l3.fill, input + 4 + crc + sideSize, size_t(mainSize));
    l3.fill += mainSize;
    std::memset(l3.reservoir + l3.fill, 0, kMpaReservoirSlack);
    l3.start = start;
    // The frame refers to bytes no longer held; its main data stays stored for later frames.
    if (start < 0) {
        MpaWriteSilence(context, output);
        return;
    }
    // Both granules share the running position, so granule 1 starts where granule 0's last part
    // ended.
    int32_t bitPos = start * 8;
    if (!l3.lsf) {
        DecodeGranule(context, 0, &bitPos, channels, 0, output);
        // Granule 1 writes the second half of the frame's output.
        DecodeGranule(context, 1, &bitPos, channels, 1, output + context->stream.outputBytesPerFrame / 2);
    } else {
        DecodeGranule(context, 0, &bitPos, channels, l3.lsfSlot, output);
        l3.lsfSlot ^= 1;
    }
}

}  // namespace kevra
