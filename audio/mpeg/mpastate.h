// The records inside an MPEG audio decoder context (audio/mpeg/mpadec.h):
// options, stream values fixed at decode start, the synthesis history, the
// Layer I/II sample buffer, the Layer III state and reservoir, and the bit
// reader; and the constant tables every context shares (MpaSharedTables). Only
// the decoder's own files read them.
#ifndef KS_AUDIO_MPEG_MPASTATE_H
#define KS_AUDIO_MPEG_MPASTATE_H

#include <cstdint>

namespace kevra {

struct MpaContext;
struct MpaFrame;
struct MpaFrameHeader;
struct MpaDsp;

constexpr int kMpaReservoirSize = 8192;
constexpr int kMpaReservoirSlack = 64;   // zeroed bytes past the end for the readers' look-ahead
constexpr int kMpaFrameBufferSize = 8192;  // the largest frame any header can describe is 6913 bytes
constexpr int kMpaHistorySlots = 15;     // sample sets of history the windowing needs
constexpr int kMpaMaxSets = 36;          // sample sets per call (Layer II)

// Frame routine of a layer: decodes one frame whose header is in the record.
using MpaFrameRoutine = void (*)(MpaContext* context, MpaFrame* frame, const uint8_t* input, uint8_t* output);
// Synthesis and output of Layers I/II: `count` sample sets of 32 floats per
// channel, the second channel kMpaMaxSets sets after the first.
// Of Layer III: 18 sets of one channel's [18][32] hybrid output; `count` is the channel.
using MpaSynthRoutine = void (*)(MpaContext* context, const float* input, uint8_t* output, int count);
// Layer III hybrid routine: IMDCT, channel conversion and synthesis of one granule.
using MpaHybridRoutine = void (*)(MpaContext* context, int slot, uint8_t* output);

struct MpaEqualizer {
    int32_t enabled;
    float gains[32];
};

struct MpaStreamState {
    int32_t samplingRate;         // of the first frame, before reduction
    int32_t outputBytesPerFrame;
    int32_t bandLimit;            // subbands synthesised (Layers I/II: in slots)
    int32_t frameSize;            // of the frame being decoded
    int32_t channels;             // of the stream: 1 or 2
    int32_t layer;                // of the first frame
    int32_t version;              // of the first frame
    int32_t outputChannels;       // 1 or 2
    int32_t bytesPerSample;       // 1 or 2
    int32_t reduction;
    int32_t equalize;             // equalizer applied by the synthesis
    MpaFrameRoutine frameRoutine;
    MpaSynthRoutine synthRoutine;
    MpaHybridRoutine hybridRoutine;
    const MpaDsp* dsp;            // plain or vector kernels, chosen at MpaInit
    uint8_t frame[kMpaFrameBufferSize + kMpaReservoirSlack];
};

// Synthesis history per channel: the matrixed values of the last 15 sample
// sets (oldest first), then room for the sets of one call.
struct MpaSynthState {
    alignas(32) float history[2][(kMpaHistorySlots + kMpaMaxSets) * 32];
};

struct MpaLayer12State {
    alignas(32) float samples[2][kMpaMaxSets][32];  // [channel][set][subband]
    int32_t slotCount;          // slots of the allocation walk (twice the subbands for two channels)
    int32_t bandLimitSlots;
    int32_t subbandLimit;       // Layer II: of the allocation table (in slots for two channels)
    int32_t segmentCount[4];    // Layer II: subbands per allocation field width (in slots)
    uint8_t classMap[4][16];    // Layer II: allocation code to quantisation class, per segment
    int32_t code[65];           // slot codes of the current frame
    int32_t scfsi[64];
    float factor[3][64];        // scale factor x class factor, per part and slot
    int32_t skipBits;           // bits of the slots above the band limit, per sample set or granule
};

struct MpaGranuleInfo {
    int32_t part23Length;
    int32_t bigValues;
    int32_t globalGain;
    int32_t scalefacCompress;
    int32_t windowSwitching;
    int32_t blockType;
    int32_t mixedBlock;
    int32_t tableSelect[3];
    int32_t subblockGain[3];
    int32_t region0Count;
    int32_t region1Count;
    int32_t preflag;
    int32_t scalefacScale;
    int32_t count1Table;
};

struct MpaLayer3State {
    uint8_t reservoir[kMpaReservoirSize + kMpaReservoirSlack];
    int32_t fill;
    int32_t start;
    MpaGranuleInfo granule[2][2];  // [granule][channel]
    int32_t mainDataBegin;
    int32_t privateBits;
    int32_t scfsi[2][4];
    int16_t sfbLong[23];
    int16_t sfbShort[14];
    int32_t decodeLimit;
    int32_t longLimit;
    int32_t shortLimit;
    int32_t imdctSubbands;
    int32_t mixedLongBands;
    int32_t msStereo;
    int32_t intensity;
    int32_t lsfSlot;
    int32_t lsf;
    int32_t mixHalved;        // conversion 1: both channels 6 dB down before they are summed
    // Scale factors of the current granule per channel; the long ones of
    // granule 0 stay for the selection bits of granule 1.
    uint8_t scaleLong[2][22];
    uint8_t scaleShort[2][13][3];
    // Intensity positions at or above these are illegal (13818-3 right channel).
    uint8_t isMaxLong[22];
    uint8_t isMaxShort[13];
    int32_t isScale;
    alignas(32) int32_t quantised[2][576 + 8];
    alignas(32) float spectrum[2][576 + 8];
    int32_t nonzero[2];       // lines from here up are zero
    int32_t lastLongBand[2];      // last non-zero long band (in the long part of a mixed block), -1 none
    int32_t lastShortBand[2][3];  // last non-zero short band per window, -1 none
    alignas(32) float overlap[2][18 * 32];  // [channel][time][subband]
    int32_t extent[2];        // lines of the previous granule that left an overlap
    alignas(32) float hybrid[18][32];
    int16_t firstChannel[18 * 32];  // two channels: channel 0's samples until channel 1 joins them
};

// Static constant data (mpatables.cpp, written by mkmpatables from
// mpatablebuild.cpp), shared by every context through MpaSharedTables.
struct MpaTables {
    float layer1Factor[16];
    float layer2Factor[18];
    float scale[64];
    int8_t group3[32][3];
    int8_t group5[128][3];
    int16_t group9[1024][3];
    float pow43[8208];
    float gain[262];
    float scaleMultiplier[2][4][32];
    float subblockGain[8];
    float isRatio1[2][8][2];            // [middle/side][position][left, right]
    float isRatio2[2][2][6][32][2];     // [middle/side][intensity scale][length][position][left, right]
    float antialiasCs[8];
    float antialiasCa[8];
    alignas(32) float imdctMatrix[18][24];  // DCT-IV rows, columns padded for vector loads
    float imdctWindow[4][36];
    float shortCos[12][6];
    float shortWindow[12];
    float dctCoefficient[31];
    alignas(32) float window[8][4][16];  // synthesis window in the order the full-rate windowing reads it
    float windowEdge[8][3];              // the two outputs outside the vector lanes
    float windowD[512];
};

// The shared bit reader over a byte buffer with zeroed slack behind its end:
// positions in bits; reads past the limit give zero bits.
struct MpaBitReader {
    const uint8_t* data;
    int32_t pos;
    int32_t limit;
};

}  // namespace kevra

#endif
