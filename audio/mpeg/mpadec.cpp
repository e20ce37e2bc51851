// The MPEG audio decoder's interface: context, options, equalizer, header
// parse, stream description (with the Xing and VBRI tags), frame size rule,
// band limit, and the start / frame / stop calls that drive the layer
// routines installed at decode start.
//
// Frames whose layer, version or channel count differ from the first frame's
// cannot be read by the routine installed for the stream; they are consumed
// and give a frame of silence. A restart (after a seek) keeps the first
// frame's set-up, so it never changes the output size either.
#include "audio/mpeg/mpadec.h"

#include <cmath>
#include <cstring>

#include "audio/mpeg/mpabits.h"
#include "audio/mpeg/mpaint.h"
#include "base/dlittleendian.h"

namespace kevra {

namespace {

// kbit/s by row (3 x version + layer - 4) and bit-rate index; index 15 is not allowed.
const int16_t kBitRates[9][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
};

const int32_t kSamplingRates[3][3] = {
    {44100, 48000, 32000},
    {22050, 24000, 16000},
    {11025, 12000, 8000},
};

// Records the code as the last error and returns false, so callers can write `return Fail(...)` or
// `ok || Fail(...)`; a success elsewhere never resets lastError.
bool Fail(MpaContext* context, int32_t code)
{
    context->lastError = code;
    return false;
}

// PCM samples per channel in one frame: 384 for Layer I, 1152 for Layer II and MPEG-1 Layer III,
// 576 for Layer III at the low sampling frequencies (one granule).
int SamplesPerFrame(int version, int layer)
{
    if (layer == 1)
        return 384;
    if (layer == 2 || version == 1)
        return 1152;
    return 576;
}

// Installed by MpaDecodeStop: frames are consumed and write nothing.
void StoppedFrame(MpaContext*, MpaFrame*, const uint8_t*, uint8_t*) {}

}  // namespace

bool MpaCreate(MpaContext* context)
{
    std::memset(static_cast<void*>(context), 0, sizeof(*context));
    return MpaInit(context);
}

bool MpaInit(MpaContext* context)
{
    context->options.reduction = 0;
    context->options.conversion = 0;
    // With MpaBandLimit, 24000 Hz asks for more subbands than any coded rate has, so the subband
    // cap decides (31 at full rate).
    context->options.frequencyLimit = 24000;
    context->stream.dsp = MpaDspDefault();
    return true;
}

bool MpaInitLayer3Tables(MpaContext*)
{
    return true;
}

bool MpaInitIntensityTables(MpaContext*)
{
    return true;
}

void MpaUseDsp(MpaContext* context, const MpaDsp* dsp)
{
    // A null set leaves the installed kernels in place.
    if (dsp)
        context->stream.dsp = dsp;
}

bool MpaSetOptions(MpaContext* context, const MpaOptions* options)
{
    // In this file, reduction and conversion are read only when a stream's first frame is
    // described (MpaDecodeInfo, MpaDecodeStart); frequencyLimit is read by MpaBandLimit.
    context->options = *options;
    return true;
}

bool MpaGetOptions(const MpaContext* context, MpaOptions* options)
{
    *options = context->options;
    return true;
}

bool MpaSetEqualizer(MpaContext* context, const int32_t* values)
{
    // Only the enabled flag changes; the previous gains stay in the table.
    if (!values) {
        context->equalizer.enabled = 0;
        return true;
    }
    // Subbands per value: 0-5 one each, then 2, 4, 8 and 12.
    static const uint8_t kFirst[11] = {0, 1, 2, 3, 4, 5, 6, 8, 12, 20, 32};
    // Each value v covers subbands kFirst[v] to kFirst[v+1]-1; for example, value 7 sets subbands
    // 8-11 and value 9 sets 20-31, which fills all 32 subbands.
    for (int v = 0; v < 10; ++v) {
        // The value 60 (6 dB) gives 10^0.3 ≈ 1.995.
        float gain = float(std::pow(10.0, double(values[v]) * 0.005));
        // An overflow to infinity is replaced by the largest usual float, and any other non-finite
        // result becomes 0.
        if (!std::isfinite(gain))
            gain = values[v] > 0 ? 3.0e38f : 0.0f;
        for (int sb = kFirst[v]; sb < kFirst[v + 1]; ++sb)
            context->equalizer.gains[sb] = gain;
    }
    context->equalizer.enabled = 1;
    return true;
}

int32_t MpaGetLastError(const MpaContext* context)
{
    return context->lastError;
}

bool MpaIsSync(const uint8_t* bytes, int32_t length)
{
    // bytes[1] >= 0xE0 means its top three bits are set, which completes the 11-bit sync.
    return length >= 4 && bytes[0] == 0xFF && bytes[1] >= 0xE0;
}

int32_t MpaSyncOffset(const uint8_t* bytes, int32_t length)
{
    // The last candidate is length - 4, so all four header bytes of a match lie inside the buffer;
    // fewer than 4 bytes gives -1.
    for (int32_t i = 0; i <= length - 4; ++i) {
        if (bytes[i] == 0xFF && (bytes[i + 1] & 0xE0) == 0xE0)
            return i;
    }
    return -1;
}

bool MpaFindSync(MpaContext* context, const uint8_t* bytes, int32_t length, int32_t* offset)
{
    const int32_t at = MpaSyncOffset(bytes, length);
    *offset = at < 0 ? 0 : at;
    return at >= 0 || Fail(context, kMpaErrorShort);
}

int32_t MpaReadHeader(MpaFrameHeader* header, const uint8_t* bytes)
{
    // Every field is filled before the sync check, so the caller sees them even on
    // kMpaErrorNoSync.
    const uint8_t b1 = bytes[1], b2 = bytes[2], b3 = bytes[3];
    const int layerCode = (b1 >> 1) & 3;
    header->hasCrc = (b1 & 1) ? 0 : 1;
    header->bitrateIndex = b2 >> 4;
    header->samplingIndex = (b2 >> 2) & 3;
    header->padding = (b2 >> 1) & 1;
    header->privateBit = b2 & 1;
    header->mode = b3 >> 6;
    header->modeExtension = (b3 >> 4) & 3;
    header->copyFlag = (b3 >> 3) & 1;
    header->originFlag = (b3 >> 2) & 1;
    header->emphasis = b3 & 3;
    // Code 3 gives layer 1 and code 1 gives layer 3; code 0 would give 4 and is rejected below.
    header->layer = 4 - layerCode;
    if (bytes[0] != 0xFF || (b1 & 0xE0) != 0xE0) {
        header->version = 0;
        return kMpaErrorNoSync;
    }
    // With bit 4 set, bit 3 chooses MPEG-1 (1) or MPEG-2 (2); with bit 4 clear the version is 3.
    if ((b1 & 0xF0) == 0xF0)
        header->version = (b1 & 0x08) ? 1 : 2;
    else
        header->version = 3;
    // Sampling index 3, bit-rate index 0 (free format), index 15 and layer code 0 are refused.
    if (header->samplingIndex == 3 || header->bitrateIndex == 0 || header->bitrateIndex == 15 || layerCode == 0)
        return kMpaErrorBadHeader;
    return 0;
}

bool MpaParseHeader(MpaContext* context, MpaFrameHeader* header, const uint8_t* bytes)
{
    const int32_t error = MpaReadHeader(header, bytes);
    return error == 0 || Fail(context, error);
}

int32_t MpaBitRate(int32_t version, int32_t layer, int32_t bitrateIndex)
{
    if (version < 1 || version > 3 || layer < 1 || layer > 3 || bitrateIndex < 0 || bitrateIndex > 15)
        return 0;
    return int32_t(kBitRates[3 * version + layer - 4][bitrateIndex]) * 1000;
}

int32_t MpaSamplingRate(int32_t version, int32_t samplingIndex)
{
    if (version < 1 || version > 3 || samplingIndex < 0 || samplingIndex > 2)
        return 0;
    return kSamplingRates[version - 1][samplingIndex];
}

// The result counts side-information bytes only; MPEG-1 mono has 17 and MPEG-1 stereo 32.
int32_t MpaSideInfoSize(int32_t version, int32_t mode)
{
    if (version == 1)
        return mode == 3 ? 17 : 32;
    return mode == 3 ? 9 : 17;
}

// This yields 0 for a zero rate, so callers treat sizes of 4 or less as unusable.
int32_t MpaFrameSize(int32_t version, int32_t layer, int32_t bitRate, int32_t samplingRate, int32_t padding)
{
    if (samplingRate <= 0 || bitRate < 0)
        return 0;
    const int64_t r = bitRate, f = samplingRate;
    if (layer == 1)
        return int32_t((12 * r / f + padding) * 4);
    // Layer III at the low frequencies halves the MPEG-1 figure, since it has 576 samples per
    // frame.
    if (layer == 3 && version != 1)
        return int32_t((144 * r / f) / 2 + padding);
    // MPEG-1 at 128000 bit/s and 44100 Hz gives 417 bytes, or 418 with padding.
    return int32_t(144 * r / f + padding);
}

bool MpaDecodeInfo(MpaContext* context, MpaStreamInfo* info, const uint8_t* bytes, int32_t length,
                   int32_t remember)
{
    // The fixed minimum covers the longest tag read below, which starts after up to 38 bytes of
    // header, CRC and side information.
    if (length < 156)
        return Fail(context, kMpaErrorShort);
    MpaFrameHeader& header = *info;
    if (!MpaParseHeader(context, &header, bytes))
        return false;
    const int32_t rate = MpaSamplingRate(header.version, header.samplingIndex);
    const int32_t bitRate = MpaBitRate(header.version, header.layer, header.bitrateIndex);
    info->samplingRate = rate;
    info->bitRate = bitRate;

    // The tag sits after the header, the CRC and, for Layer III, the side information; MPEG-1
    // stereo without CRC puts it at byte 36.
    int tag = 4 + (header.hasCrc ? 2 : 0);
    if (header.layer == 3)
        tag += MpaSideInfoSize(header.version, header.mode);
    bool vbr = false;
    info->frames = 0;
    info->bytes = 0;
    info->tagFlags = 0;
    if (std::memcmp(bytes + tag, "Xing", 4) == 0) {
        const uint32_t flags = ReadBe32(bytes + tag + 4);
        // A Xing tag with neither frames nor bytes flagged is a failure; the counts are read at
        // fixed offsets whatever the flags say.
        if ((flags & 3) == 0)
            return Fail(context, kMpaErrorBadHeader);
        info->tagFlags = int32_t(flags & 0x7FFFFFFF);
        info->frames = int32_t(ReadBe32(bytes + tag + 8));
        info->bytes = int32_t(ReadBe32(bytes + tag + 12));
        vbr = true;
    } else if (std::memcmp(bytes + tag, "VBRI", 4) == 0) {
        info->bytes = int32_t(ReadBe32(bytes + tag + 10));
        info->frames = int32_t(ReadBe32(bytes + tag + 14));
        info->tagFlags = 3;
        vbr = true;
    }

    // Only a reduction of 0-2 is used; any other value counts as 0.
    const int shift = context->options.reduction >= 0 && context->options.reduction <= 2 ? context->options.reduction : 0;
    const int samples = SamplesPerFrame(header.version, header.layer) >> shift;
    if (vbr) {
        int32_t low = 0, high = 0;
        // A VBR stream may use any allowed index, so the size bounds span the lowest (unpadded)
        // and highest (padded) bit rates of indices 1 to 14.
        for (int i = 1; i <= 14; ++i) {
            const int32_t r = MpaBitRate(header.version, header.layer, i);
            if (low == 0 || r < low)
                low = r;
            if (r > high)
                high = r;
        }
        info->firstFrameSize = MpaFrameSize(header.version, header.layer, bitRate, rate, header.padding);
        info->minFrameSize = MpaFrameSize(header.version, header.layer, low, rate, 0);
        info->maxFrameSize = MpaFrameSize(header.version, header.layer, high, rate, 1);
    } else {
        info->firstFrameSize = 0;
        info->minFrameSize = MpaFrameSize(header.version, header.layer, bitRate, rate, 0);
        info->maxFrameSize = MpaFrameSize(header.version, header.layer, bitRate, rate, 1);
    }
    // Mono output when the stream is single-channel or the conversion is mix, left or right.
    info->channels = (header.mode == 3 || (context->options.conversion & 3) != 0) ? 1 : 2;
    info->bitsPerSample = (context->options.conversion & 8) ? 8 : 16;
    // MPEG-1 Layer III stereo at 16 bits gives 1152 × 2 × 2 = 4608 bytes; with reduction 1 it
    // gives 2304.
    info->outputBytesPerFrame = samples * info->channels * (info->bitsPerSample == 16 ? 2 : 1);
    if (remember == 1) {
        // This stores the coded rate, before reduction: MpaDecodeFrame sizes frames with it and
        // MpaBandLimit divides by it.
        context->stream.samplingRate = rate;
        context->stream.outputBytesPerFrame = info->outputBytesPerFrame;
    }
    info->samplingRate = rate >> shift;
    if (vbr)
        info->bitRate = 0;
    return true;
}

int32_t MpaTagFrames(const MpaStreamInfo* info)
{
    return (info->tagFlags & 1) && info->frames > 0 ? info->frames : 0;
}

int32_t MpaBandLimit(const MpaContext* context)
{
    const int64_t f = context->stream.samplingRate;
    if (f <= 0)
        return 0;
    // A subband is f/64 Hz wide, so this rounds limit / (f/64) to the nearest whole number; 24000
    // Hz at 44100 Hz gives 35.
    int64_t limit = (f / 2 + int64_t(context->options.frequencyLimit) * 64) / f;
    const int r = context->stream.reduction;
    // The cap is 31 at full rate, 15 at half and 8 at quarter, since 8 is not above 8.
    int64_t cap = 32 >> r;
    if (cap > 8)
        cap -= 1;
    if (limit > cap)
        limit = cap;
    if (limit < 0)
        limit = 0;
    return int32_t(limit);
}

void MpaWriteSilence(const MpaContext* context, uint8_t* output)
{
    if (!output || context->stream.outputBytesPerFrame <= 0)
        return;
    // 8-bit output is unsigned, so its silence is the midpoint 0x80.
    std::memset(output, context->stream.bytesPerSample == 1 ? 0x80 : 0, size_t(context->stream.outputBytesPerFrame));
}

void MpaLoadFrame(MpaContext* context, const uint8_t* input, int32_t size, int32_t start)
{
    // The size is clamped to the buffer, and the zeroed slack after the copy makes reads past the
    // frame data yield zero bits.
    if (size > kMpaFrameBufferSize)
        size = kMpaFrameBufferSize;
    if (size < 0)
        size = 0;
    std::memcpy(context->stream.frame, input, size_t(size));
    std::memset(context->stream.frame + size, 0, kMpaReservoirSlack);
    // The reader starts at bit start × 8 and ends at bit size × 8.
    MpaBitsStart(&context->bits, context->stream.frame, start * 8, size * 8);
}

bool MpaSelectLayer(MpaContext* context, const MpaFrameHeader* header)
{
    switch (header->layer) {
    case 1:
        context->stream.frameRoutine = MpaLayer1Frame;
        return true;
    case 2:
        context->stream.frameRoutine = MpaLayer2Frame;
        return true;
    case 3:
        context->stream.frameRoutine = MpaLayer3Frame;
        // Each Layer III start empties the bit reservoir. For layers other than 1-3 the installed
        // routine is left unchanged.
        MpaResetReservoir(context);
        return true;
    }
    return false;
}

bool MpaResetReservoir(MpaContext* context)
{
    context->layer3.fill = 0;
    context->layer3.start = 0;
    return true;
}

bool MpaDecodeStart(MpaContext* context, const uint8_t* bytes, int32_t length)
{
    MpaStreamInfo info;
    std::memset(&info, 0, sizeof(info));
    if (!MpaDecodeInfo(context, &info, bytes, length, 1))
        return false;
    MpaStreamState& s = context->stream;
    // The routine is cleared first, so if set-up fails the stream stays unstarted and the next
    // MpaDecode tries again to start it.
    s.frameRoutine = nullptr;
    s.reduction = (context->options.reduction >= 0 && context->options.reduction <= 2) ? context->options.reduction : 0;
    // channels is the coded count, which MpaDecodeFrame compares, and outputChannels is what the
    // conversion writes.
    s.channels = info.mode == 3 ? 1 : 2;
    s.outputChannels = info.channels;
    s.bytesPerSample = info.bitsPerSample / 8;
    MpaSynthClear(context);
    bool ok = false;
    switch (info.layer) {
    case 1:
        ok = MpaLayer1Setup(context, &info);
        break;
    case 2:
        ok = MpaLayer2Setup(context, &info);
        break;
    default:
        ok = MpaLayer3Setup(context, &info);
        break;
    }
    if (!ok)
        return Fail(context, kMpaErrorBadHeader);
    // Layer and version are recorded for MpaDecodeFrame's check that later frames are the same
    // kind.
    s.layer = info.layer;
    s.version = info.version;
    MpaSelectLayer(context, &info);
    return true;
}

bool MpaDecodeFrame(MpaContext* context, MpaFrame* frame)
{
    if (frame->inputSize <= 4)
        return Fail(context, kMpaErrorShort);
    if (!MpaParseHeader(context, frame, frame->input))
        return false;
    frame->bitRate = MpaBitRate(frame->version, frame->layer, frame->bitrateIndex);
    MpaStreamState& s = context->stream;
    // The size uses the stream's stored rate, not this frame's sampling index.
    const int32_t size = MpaFrameSize(frame->version, frame->layer, frame->bitRate, s.samplingRate, frame->padding);
    s.frameSize = size;
    if (size <= 4 || frame->inputSize < size)
        return Fail(context, kMpaErrorShort);
    uint8_t* output = static_cast<uint8_t*>(frame->output);
    // Before a start no PCM is written; after MpaDecodeStop the frame is only consumed.
    if (s.frameRoutine && s.frameRoutine != StoppedFrame) {
        const bool sameKind = frame->layer == s.layer && frame->version == s.version &&
                              (frame->mode == 3 ? 1 : 2) == s.channels;
        if (!sameKind || size > kMpaFrameBufferSize) {
            MpaWriteSilence(context, output);
            // A skipped Layer III frame breaks the chain of main data, so the reservoir is
            // emptied.
            if (s.layer == 3)
                MpaResetReservoir(context);
        } else {
            s.frameRoutine(context, frame, frame->input, output);
        }
    }
    // The input size now gives the bytes used, so the caller can step to the next frame.
    frame->inputSize = size;
    // The stopped routine counts as installed, so stopped frames still report the full output
    // size.
    frame->outputSize = s.frameRoutine ? s.outputBytesPerFrame : 0;
    return true;
}

bool MpaDecodeStop(MpaContext* context)
{
    context->stream.frameRoutine = StoppedFrame;
    return true;
}

int32_t MpaDecode(MpaContext* context, const uint8_t* bytes, int32_t length, void* pcm, MpaFrameInfo* info)
{
    std::memset(info, 0, sizeof(*info));
    const int32_t at = MpaSyncOffset(bytes, length);
    if (at < 0) {
        // The last 3 bytes are kept because a sync may begin in them once more input arrives.
        info->frameBytes = length > 3 ? length - 3 : 0;
        Fail(context, kMpaErrorNoSync);
        return 0;
    }
    info->skipped = info->frameBytes = at;
    MpaStreamState& s = context->stream;
    // Only the first call, or one after a failed start, describes and sets up the stream.
    if (!s.frameRoutine && !MpaDecodeStart(context, bytes + at, length - at))
        return 0;
    MpaFrame frame;
    std::memset(&frame, 0, sizeof(frame));
    frame.input = bytes + at;
    frame.inputSize = length - at;
    frame.output = pcm;
    if (!MpaDecodeFrame(context, &frame))
        return 0;
    info->frameBytes = at + frame.inputSize;
    info->channels = s.outputChannels;
    info->samplingRate = s.samplingRate >> s.reduction;
    info->layer = frame.layer;
    info->bitRate = frame.bitRate;
    const int32_t sampleBytes = s.outputChannels * s.bytesPerSample;
    // The result counts samples per channel; 4608 bytes of 16-bit stereo give 1152.
    info->samples = sampleBytes > 0 ? frame.outputSize / sampleBytes : 0;
    return info->samples;
}

bool MpaDecodeRestart(MpaContext* context)
{
    // The stream keeps what its first frame set up (layer, version,
    // channels, rate, output size): a frame of another kind where decoding
    // resumes is silence of that size, as it is anywhere else in the stream.
    // Only what carries from frame to frame is cleared.
    if (!context->stream.frameRoutine)
        return true;
    // Synthesis history is cleared for every layer; Layer III also needs its reservoir and overlap
    // emptied.
    MpaSynthClear(context);
    if (context->stream.layer == 3)
        MpaLayer3Clear(context);
    return true;
}

}  // namespace kevra
