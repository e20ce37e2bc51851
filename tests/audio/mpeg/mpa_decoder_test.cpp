// The decoder's interface and its hostile-input rules, on headers, tag frames
// and Layer I and Layer III frames built by the test itself (no outside
// tools, so this runs natively and under Wine): header fields and errors,
// frame sizes, the stream description with the VBR tags, the band limit,
// frames that are short, refer to missing reservoir bytes, overrun their
// Huffman data or carry out-of-range table indexes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "tests/audio/mpeg/mpa_support.h"

using namespace kevra;
using namespace mpatest;

namespace {

std::unique_ptr<MpaContext> NewContext(const MpaOptions* options = nullptr)
{
    std::unique_ptr<MpaContext> context(new MpaContext);
    MpaCreate(context.get());
    if (options)
        MpaSetOptions(context.get(), options);
    return context;
}

// ---- Headers and sizes ----

struct HeaderCase {
    uint8_t b1, b2, b3;
    bool ok;
    int32_t error;
    int version = 0, layer = 0, hasCrc = 0, bitrateIndex = 0, samplingIndex = 0, mode = 0;
};

TEST(MpaHeader, FieldsAndErrors)
{
    const HeaderCase cases[] = {
        {0xFB, 0x90, 0x64, true, 0, 1, 3, 0, 9, 0, 1},   // MPEG-1 Layer III 128 kbit/s 44100 Hz joint
        {0xFA, 0x90, 0xC0, true, 0, 1, 3, 1, 9, 0, 3},   // with CRC, single channel
        {0xF3, 0x84, 0x00, true, 0, 2, 3, 0, 8, 1, 0},   // MPEG-2
        {0xE3, 0x48, 0x80, true, 0, 3, 3, 0, 4, 2, 2},   // MPEG 2.5
        {0xEB, 0x48, 0x80, true, 0, 3, 3, 0, 4, 2, 2},   // MPEG 2.5 sync with the version bit set
        {0xFD, 0xE4, 0x00, true, 0, 1, 2, 0, 14, 1, 0},  // Layer II
        {0xFF, 0x14, 0x00, true, 0, 1, 1, 0, 1, 1, 0},   // Layer I
        {0xFB, 0x00, 0x00, false, kMpaErrorBadHeader},   // free format
        {0xFB, 0xF0, 0x00, false, kMpaErrorBadHeader},   // bit-rate index 15
        {0xFB, 0x9C, 0x00, false, kMpaErrorBadHeader},   // sampling index 3
        {0xF9, 0x90, 0x00, false, kMpaErrorBadHeader},   // layer code 0
        {0xDB, 0x90, 0x00, false, kMpaErrorNoSync},      // no sync
    };
    for (const HeaderCase& c : cases) {
        auto context = NewContext();
        const uint8_t bytes[4] = {0xFF, c.b1, c.b2, c.b3};
        MpaFrameHeader h;
        SCOPED_TRACE(testing::Message() << std::hex << int(c.b1) << " " << int(c.b2));
        EXPECT_EQ(MpaParseHeader(context.get(), &h, bytes), c.ok);
        EXPECT_EQ(MpaGetLastError(context.get()), c.error);
        if (!c.ok)
            continue;
        EXPECT_EQ(h.version, c.version);
        EXPECT_EQ(h.layer, c.layer);
        EXPECT_EQ(h.hasCrc, c.hasCrc);
        EXPECT_EQ(h.bitrateIndex, c.bitrateIndex);
        EXPECT_EQ(h.samplingIndex, c.samplingIndex);
        EXPECT_EQ(h.mode, c.mode);
    }
    auto context = NewContext();
    const uint8_t notFf[4] = {0xFE, 0xFB, 0x90, 0x00};
    MpaFrameHeader h;
    EXPECT_FALSE(MpaParseHeader(context.get(), &h, notFf));
    EXPECT_EQ(MpaGetLastError(context.get()), kMpaErrorNoSync);
}

TEST(MpaHeader, FrameSizes)
{
    EXPECT_EQ(MpaFrameSize(1, 3, 128000, 44100, 0), 417);
    EXPECT_EQ(MpaFrameSize(1, 3, 128000, 44100, 1), 418);
    EXPECT_EQ(MpaFrameSize(2, 3, 64000, 22050, 0), 208);
    EXPECT_EQ(MpaFrameSize(1, 1, 384000, 44100, 0), 416);
    EXPECT_EQ(MpaFrameSize(1, 1, 384000, 44100, 1), 420);
    EXPECT_EQ(MpaFrameSize(1, 2, 192000, 48000, 0), 576);
    EXPECT_EQ(MpaFrameSize(2, 2, 64000, 22050, 0), 417);
}

TEST(MpaHeader, FindSync)
{
    auto context = NewContext();
    const uint8_t bytes[] = {0x00, 0x12, 0xFF, 0x00, 0xFF, 0xE2, 0x00, 0x00};
    int32_t at = -1;
    EXPECT_TRUE(MpaFindSync(context.get(), bytes, sizeof(bytes), &at));
    EXPECT_EQ(at, 4);
    EXPECT_FALSE(MpaFindSync(context.get(), bytes, 3, &at));
    EXPECT_EQ(MpaGetLastError(context.get()), kMpaErrorShort);
    EXPECT_FALSE(MpaFindSync(context.get(), bytes, 5, &at));
    EXPECT_TRUE(MpaIsSync(bytes + 4, 4));
    EXPECT_FALSE(MpaIsSync(bytes + 4, 3));
}

// A 200-byte buffer that starts with an MPEG-1 Layer III 128 kbit/s 44100 Hz
// header of the given mode, with `tag` written at `tagAt`.
Bytes TagFrame(uint8_t modeBits, const char* tag, int tagAt, uint32_t flags, uint32_t frames, uint32_t bytes)
{
    Bytes b(200, 0);
    b[0] = 0xFF;
    b[1] = 0xFB;
    b[2] = 0x90;
    b[3] = modeBits;
    if (tag) {
        std::memcpy(&b[size_t(tagAt)], tag, 4);
        auto put = [&](int at, uint32_t v) {
            b[size_t(at)] = uint8_t(v >> 24);
            b[size_t(at) + 1] = uint8_t(v >> 16);
            b[size_t(at) + 2] = uint8_t(v >> 8);
            b[size_t(at) + 3] = uint8_t(v);
        };
        if (std::strcmp(tag, "Xing") == 0) {
            put(tagAt + 4, flags);
            put(tagAt + 8, frames);
            put(tagAt + 12, bytes);
        } else {
            put(tagAt + 10, bytes);
            put(tagAt + 14, frames);
        }
    }
    return b;
}

TEST(MpaInfo, PlainStream)
{
    auto context = NewContext();
    const Bytes b = TagFrame(0x40, nullptr, 0, 0, 0, 0);
    MpaStreamInfo info;
    EXPECT_FALSE(MpaDecodeInfo(context.get(), &info, b.data(), 155, 0));
    EXPECT_EQ(MpaGetLastError(context.get()), kMpaErrorShort);
    ASSERT_TRUE(MpaDecodeInfo(context.get(), &info, b.data(), 156, 0));
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.bitsPerSample, 16);
    EXPECT_EQ(info.samplingRate, 44100);
    EXPECT_EQ(info.bitRate, 128000);
    EXPECT_EQ(info.frames, 0);
    EXPECT_EQ(info.firstFrameSize, 0);
    EXPECT_EQ(info.minFrameSize, 417);
    EXPECT_EQ(info.maxFrameSize, 418);
    EXPECT_EQ(info.outputBytesPerFrame, 4608);
    // The last error stays after a success.
    EXPECT_EQ(MpaGetLastError(context.get()), kMpaErrorShort);

    const MpaOptions half = {1, 0, 24000};
    MpaSetOptions(context.get(), &half);
    ASSERT_TRUE(MpaDecodeInfo(context.get(), &info, b.data(), 156, 0));
    EXPECT_EQ(info.outputBytesPerFrame, 2304);
    EXPECT_EQ(info.samplingRate, 22050);
    for (uint32_t conversion : {1u, 2u, 3u, 9u}) {
        const MpaOptions c = {0, conversion, 24000};
        MpaSetOptions(context.get(), &c);
        ASSERT_TRUE(MpaDecodeInfo(context.get(), &info, b.data(), 156, 0));
        EXPECT_EQ(info.channels, 1);
        EXPECT_EQ(info.bitsPerSample, conversion & 8 ? 8 : 16);
    }
}

TEST(MpaInfo, LowSamplingFrequency)
{
    auto context = NewContext();
    Bytes b(160, 0);
    b[0] = 0xFF, b[1] = 0xF3, b[2] = 0x80, b[3] = 0xC0;  // MPEG-2 Layer III 64 kbit/s 22050 Hz mono
    MpaStreamInfo info;
    ASSERT_TRUE(MpaDecodeInfo(context.get(), &info, b.data(), int32_t(b.size()), 1));
    EXPECT_EQ(info.minFrameSize, 208);
    EXPECT_EQ(info.outputBytesPerFrame, 576 * 2);
    EXPECT_EQ(info.channels, 1);
}

TEST(MpaInfo, VbrTags)
{
    auto context = NewContext();
    MpaStreamInfo info;
    // Xing after the 32 bytes of two-channel side information.
    Bytes b = TagFrame(0x40, "Xing", 36, 3, 1000, 400000);
    ASSERT_TRUE(MpaDecodeInfo(context.get(), &info, b.data(), int32_t(b.size()), 0));
    EXPECT_EQ(info.frames, 1000);
    EXPECT_EQ(MpaTagFrames(&info), 1000);
    EXPECT_EQ(info.bytes, 400000);
    EXPECT_EQ(info.bitRate, 0);
    EXPECT_EQ(info.firstFrameSize, 417);
    EXPECT_EQ(info.minFrameSize, MpaFrameSize(1, 3, 32000, 44100, 0));
    EXPECT_EQ(info.maxFrameSize, MpaFrameSize(1, 3, 320000, 44100, 1));
    // Only the frames flag: the byte count is still read from its place.
    b = TagFrame(0x40, "Xing", 36, 1, 77, 1234);
    ASSERT_TRUE(MpaDecodeInfo(context.get(), &info, b.data(), int32_t(b.size()), 0));
    EXPECT_EQ(info.frames, 77);
    EXPECT_EQ(info.bytes, 1234);
    // Only the bytes flag: `frames` is read as it stands, but is no frame count.
    b = TagFrame(0x40, "Xing", 36, 2, 400000, 400000);
    ASSERT_TRUE(MpaDecodeInfo(context.get(), &info, b.data(), int32_t(b.size()), 0));
    EXPECT_EQ(info.frames, 400000);
    EXPECT_EQ(info.tagFlags, 2);
    EXPECT_EQ(MpaTagFrames(&info), 0);
    // Neither flag: refused.
    b = TagFrame(0x40, "Xing", 36, 0, 77, 1234);
    EXPECT_FALSE(MpaDecodeInfo(context.get(), &info, b.data(), int32_t(b.size()), 0));
    EXPECT_EQ(MpaGetLastError(context.get()), kMpaErrorBadHeader);
    // Single channel: the tag sits after 17 bytes.
    b = TagFrame(0xC0, "Xing", 21, 2, 5, 6);
    ASSERT_TRUE(MpaDecodeInfo(context.get(), &info, b.data(), int32_t(b.size()), 0));
    EXPECT_EQ(info.frames, 5);
    // VBRI is found at the Xing position only.
    b = TagFrame(0x40, "VBRI", 36, 0, 321, 65432);
    ASSERT_TRUE(MpaDecodeInfo(context.get(), &info, b.data(), int32_t(b.size()), 0));
    EXPECT_EQ(info.frames, 321);
    EXPECT_EQ(MpaTagFrames(&info), 321);
    EXPECT_EQ(info.bytes, 65432);
    EXPECT_EQ(info.bitRate, 0);
    b = TagFrame(0xC0, "VBRI", 36, 0, 321, 65432);
    ASSERT_TRUE(MpaDecodeInfo(context.get(), &info, b.data(), int32_t(b.size()), 0));
    EXPECT_EQ(info.frames, 0);
    EXPECT_EQ(info.bitRate, 128000);
}

TEST(MpaStart, BandLimitAndLayer2Tables)
{
    // A 4000 Hz limit at 44100 Hz: 6 subbands.
    const MpaOptions limited = {0, 0, 4000};
    auto context = NewContext(&limited);
    Bytes b = TagFrame(0x40, nullptr, 0, 0, 0, 0);
    ASSERT_TRUE(MpaDecodeStart(context.get(), b.data(), int32_t(b.size())));
    EXPECT_EQ(context->stream.bandLimit, 6);
    EXPECT_EQ(context->layer3.decodeLimit, 6 * 18);
    // The defaults: 31 subbands at full rate, 15 at half, 8 at quarter.
    const int expected[3] = {31, 15, 8};
    for (int r = 0; r < 3; ++r) {
        const MpaOptions o = {r, 0, 24000};
        context = NewContext(&o);
        ASSERT_TRUE(MpaDecodeStart(context.get(), b.data(), int32_t(b.size())));
        EXPECT_EQ(context->stream.bandLimit, expected[r]);
    }
    // Layer II, MPEG-1 two channels at 32 kbit/s is not allowed.
    b[1] = 0xFD;
    b[2] = 0x10;
    b[3] = 0x00;
    context = NewContext();
    EXPECT_FALSE(MpaDecodeStart(context.get(), b.data(), int32_t(b.size())));
    EXPECT_EQ(MpaGetLastError(context.get()), kMpaErrorBadHeader);
    // Table choice: two channels at 128 kbit/s 44100 Hz take B.2a; one channel at 48 kbit/s B.2c.
    EXPECT_EQ(MpaLayer2TableIndex(0, 0, 8), 0);
    EXPECT_EQ(MpaLayer2TableIndex(3, 0, 2), 2);
    EXPECT_EQ(MpaLayer2TableIndex(3, 2, 2), 3);
    EXPECT_EQ(MpaLayer2TableIndex(0, 0, 10), 1);
    EXPECT_EQ(MpaLayer2TableIndex(0, 1, 10), 0);
    EXPECT_EQ(MpaLayer2TableIndex(3, 0, 11), -1);
    EXPECT_EQ(MpaLayer2TableIndex(1, 0, 5), -1);
}

TEST(MpaSynthesis, ClipAndTruncate)
{
    EXPECT_EQ(MpaClipSample(40000.0f), 32767);
    EXPECT_EQ(MpaClipSample(-40000.0f), -32768);
    EXPECT_EQ(MpaClipSample(1.9f), 1);
    EXPECT_EQ(MpaClipSample(-1.9f), -1);
    EXPECT_EQ(MpaClipSample(32767.5f), 32767);
}

// ---- Layer I frames ----

Bytes Layer1Stream(int channels, int mode, int extension, bool crc, double seconds = 0.3)
{
    const Bytes raw = MakeSignal(44100, channels, seconds, 15000);
    return EncodeLayer1(raw, 44100, channels, mode, extension, 12, crc);
}

TEST(MpaLayer1, SilenceGivesZeroOrMidpoint)
{
    // Frames with no allocation at all.
    Bytes stream;
    for (int f = 0; f < 4; ++f) {
        Bytes frame(size_t(MpaFrameSize(1, 1, 384000, 44100, 0)), 0);
        frame[0] = 0xFF, frame[1] = 0xFF, frame[2] = 0xC0, frame[3] = 0x00;
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    for (uint32_t conversion : {0u, 8u}) {
        Pcm pcm;
        int frames = 0;
        const MpaOptions o = {0, conversion, 24000};
        ASSERT_TRUE(DecodeStream(stream, o, &pcm, nullptr, &frames));
        EXPECT_EQ(frames, 4);
        ASSERT_EQ(pcm.samples.size(), 4u * 384 * 2);
        for (int16_t s : pcm.samples)
            ASSERT_EQ(s, conversion ? 0x80 : 0);
    }
}

TEST(MpaLayer1, CrcIsNeverChecked)
{
    Bytes stream = Layer1Stream(2, 0, 0, true);
    Pcm a, b;
    const MpaOptions o = {0, 0, 24000};
    ASSERT_TRUE(DecodeStream(stream, o, &a));
    const size_t frame = size_t(MpaFrameSize(1, 1, 384000, 44100, 0));
    for (size_t at = 0; at + frame <= stream.size(); at += frame) {
        stream[at + 4] ^= 0x5A;
        stream[at + 5] ^= 0xA5;
    }
    ASSERT_TRUE(DecodeStream(stream, o, &b));
    EXPECT_EQ(a.samples, b.samples);
}

TEST(MpaLayer1, LimitedBandStillGivesFullFrames)
{
    const Bytes stream = Layer1Stream(2, 0, 0, false);
    Pcm full, limited;
    int frames = 0;
    const MpaOptions o = {0, 0, 24000}, low = {0, 0, 4000};
    ASSERT_TRUE(DecodeStream(stream, o, &full, nullptr, &frames));
    ASSERT_TRUE(DecodeStream(stream, low, &limited));
    EXPECT_EQ(limited.samples.size(), size_t(frames) * 384 * 2);
    EXPECT_EQ(limited.samples.size(), full.samples.size());
    EXPECT_NE(limited.samples, full.samples);
}

TEST(MpaLayer1, ConversionsMatchTheStereoDecode)
{
    const Bytes stream = Layer1Stream(2, 1, 0, false);
    Pcm stereo;
    ASSERT_TRUE(DecodeStream(stream, MpaOptions{0, 0, 24000}, &stereo));
    for (uint32_t conversion : {1u, 2u, 3u}) {
        Pcm mono;
        ASSERT_TRUE(DecodeStream(stream, MpaOptions{0, conversion, 24000}, &mono));
        EXPECT_EQ(mono.channels, 1);
        ASSERT_EQ(mono.samples.size() * 2, stereo.samples.size());
        int worst = 0;
        for (size_t i = 0; i < mono.samples.size(); ++i) {
            const int l = stereo.samples[2 * i], r = stereo.samples[2 * i + 1];
            const int want = conversion == 2 ? l : conversion == 3 ? r : (l + r) / 2;
            worst = std::max(worst, std::abs(mono.samples[i] - want));
        }
        EXPECT_LE(worst, conversion == 1 ? 1 : 0) << "conversion " << conversion;
    }
}

TEST(MpaLayer1, EightBitIsTheHighByte)
{
    const Bytes stream = Layer1Stream(2, 0, 0, false);
    Pcm wide, narrow;
    ASSERT_TRUE(DecodeStream(stream, MpaOptions{0, 0, 24000}, &wide));
    ASSERT_TRUE(DecodeStream(stream, MpaOptions{0, 8, 24000}, &narrow));
    ASSERT_EQ(wide.samples.size(), narrow.samples.size());
    for (size_t i = 0; i < wide.samples.size(); ++i)
        ASSERT_EQ(narrow.samples[i], ((wide.samples[i] >> 8) ^ 0x80) & 0xFF) << i;
}

TEST(MpaLayer1, ReducedRates)
{
    // A signal below 2.5 kHz has nothing in the upper subbands, so the half
    // and quarter rates give every second and fourth full-rate sample (after
    // the first frames, where the signal's abrupt start spreads wide).
    const Bytes raw = MakeSignal(44100, 2, 0.3, 1500, 0.3, 0.0);
    const Bytes stream = EncodeLayer1(raw, 44100, 2, 0, 0, 12, false);
    Pcm full;
    int frames = 0;
    ASSERT_TRUE(DecodeStream(stream, MpaOptions{0, 0, 24000}, &full, nullptr, &frames));
    for (int r = 1; r <= 2; ++r) {
        Pcm reduced;
        ASSERT_TRUE(DecodeStream(stream, MpaOptions{r, 0, 24000}, &reduced));
        EXPECT_EQ(reduced.rate, 44100 >> r);
        ASSERT_EQ(reduced.samples.size(), size_t(frames) * (384 >> r) * 2);
        int worst = 0;
        for (size_t i = 3 * size_t(384 >> r); i < reduced.samples.size() / 2; ++i) {
            for (int c = 0; c < 2; ++c)
                worst = std::max(worst, std::abs(reduced.samples[2 * i + c] - full.samples[2 * (i << r) + c]));
        }
        EXPECT_LE(worst, 2) << "reduction " << r;
    }
}

TEST(MpaLayer1, Equalizer)
{
    const Bytes stream = Layer1Stream(2, 0, 0, false);
    const int32_t zeros[10] = {};
    const int32_t boost[10] = {60, 0, -60, 0, 0, 30, 0, 0, -100, 0};
    Pcm off, flat, boosted, halfOff, halfBoosted;
    ASSERT_TRUE(DecodeStream(stream, MpaOptions{0, 0, 24000}, &off));
    ASSERT_TRUE(DecodeStream(stream, MpaOptions{0, 0, 24000}, &flat, nullptr, nullptr, zeros));
    ASSERT_TRUE(DecodeStream(stream, MpaOptions{0, 0, 24000}, &boosted, nullptr, nullptr, boost));
    EXPECT_EQ(off.samples, flat.samples);
    EXPECT_NE(off.samples, boosted.samples);
    ASSERT_TRUE(DecodeStream(stream, MpaOptions{1, 0, 24000}, &halfOff));
    ASSERT_TRUE(DecodeStream(stream, MpaOptions{1, 0, 24000}, &halfBoosted, nullptr, nullptr, boost));
    EXPECT_EQ(halfOff.samples, halfBoosted.samples);
}

TEST(MpaLayer1, KernelsAgree)
{
    const Bytes stream = Layer1Stream(2, 0, 0, false);
    Pcm plain;
    ASSERT_TRUE(DecodeStream(stream, MpaOptions{0, 0, 24000}, &plain, MpaDspPlain()));
    for (const MpaDsp* dsp : {MpaDspSse2(), MpaDspAvx2()}) {
        if (!dsp)
            continue;
        Pcm vector;
        ASSERT_TRUE(DecodeStream(stream, MpaOptions{0, 0, 24000}, &vector, dsp));
        EXPECT_EQ(Compare(plain.samples, vector.samples).maxAbs, 0) << dsp->name;
    }
}

TEST(MpaFrame, ShortInputConsumesNothing)
{
    const Bytes stream = Layer1Stream(2, 0, 0, false);
    auto context = NewContext();
    ASSERT_TRUE(MpaDecodeStart(context.get(), stream.data(), int32_t(stream.size())));
    std::vector<uint8_t> out(384 * 4);
    MpaFrame frame;
    std::memset(&frame, 0, sizeof(frame));
    frame.input = stream.data();
    frame.inputSize = 415;  // one byte short of the frame
    frame.output = out.data();
    EXPECT_FALSE(MpaDecodeFrame(context.get(), &frame));
    EXPECT_EQ(MpaGetLastError(context.get()), kMpaErrorShort);
    EXPECT_EQ(frame.inputSize, 415);
    frame.inputSize = 4;
    EXPECT_FALSE(MpaDecodeFrame(context.get(), &frame));
    frame.inputSize = 416;
    EXPECT_TRUE(MpaDecodeFrame(context.get(), &frame));
    EXPECT_EQ(frame.inputSize, 416);
    EXPECT_EQ(frame.outputSize, 384 * 4);
    EXPECT_EQ(MpaGetLastError(context.get()), kMpaErrorShort);
    // After stop, frames are consumed and report their size, but no PCM is
    // written: not even for a frame of another kind.
    MpaDecodeStop(context.get());
    const Bytes mono = Layer1Stream(1, 3, 0, false);
    for (const uint8_t* input : {stream.data() + 416, mono.data()}) {
        std::memset(out.data(), 0x55, out.size());
        frame.input = input;
        frame.inputSize = 416;
        EXPECT_TRUE(MpaDecodeFrame(context.get(), &frame));
        EXPECT_EQ(frame.outputSize, 384 * 4);
        for (uint8_t v : out)
            ASSERT_EQ(v, 0x55);
    }
}

TEST(MpaInit, TableSubsetsAreStaticAndChangeNothing)
{
    // Called in the middle of a stream, the two table rebuilds change
    // nothing in what it decodes.
    const Bytes stream = Layer1Stream(2, 0, 0, false);
    Pcm plain;
    ASSERT_TRUE(DecodeStream(stream, MpaOptions{0, 0, 24000}, &plain));
    auto context = NewContext();
    std::vector<int16_t> out(384 * 2), all;
    MpaFrameInfo info;
    size_t at = 0;
    for (int calls = 0; MpaDecode(context.get(), stream.data() + at, int32_t(stream.size() - at), out.data(), &info) > 0;
         ++calls) {
        all.insert(all.end(), out.begin(), out.end());
        at += size_t(info.frameBytes);
        if (calls == 5) {
            EXPECT_TRUE(MpaInitLayer3Tables(context.get()));
            EXPECT_TRUE(MpaInitIntensityTables(context.get()));
        }
    }
    EXPECT_EQ(all, plain.samples);
}

TEST(MpaFrame, OneCallFindsTheSyncAndMatchesTheFrameCalls)
{
    const Bytes stream = Layer1Stream(2, 0, 0, false);
    Pcm framed;
    ASSERT_TRUE(DecodeStream(stream, MpaOptions{0, 0, 24000}, &framed));
    // Junk before the first frame is skipped; each call then takes one frame.
    Bytes input(7, 0x11);
    input.insert(input.end(), stream.begin(), stream.end());
    auto context = NewContext();
    std::vector<int16_t> out(384 * 2), all;
    MpaFrameInfo info;
    size_t at = 0;
    int calls = 0;
    while (MpaDecode(context.get(), input.data() + at, int32_t(input.size() - at), out.data(), &info) > 0) {
        EXPECT_EQ(info.skipped, calls == 0 ? 7 : 0);
        EXPECT_EQ(info.frameBytes, info.skipped + 416);
        EXPECT_EQ(info.samples, 384);
        EXPECT_EQ(info.channels, 2);
        EXPECT_EQ(info.layer, 1);
        all.insert(all.end(), out.begin(), out.end());
        at += size_t(info.frameBytes);
        ++calls;
    }
    EXPECT_EQ(all, framed.samples);
    // Without a sync nothing is decoded, and all but the last 3 bytes may go.
    const uint8_t none[10] = {};
    EXPECT_EQ(MpaDecode(context.get(), none, 10, out.data(), &info), 0);
    EXPECT_EQ(info.frameBytes, 7);
    EXPECT_EQ(MpaGetLastError(context.get()), kMpaErrorNoSync);
}

// A frame of a valid header and zero bytes (Layer III: no main data, silence).
Bytes ZeroFrame(uint8_t b1, uint8_t b2, uint8_t b3, size_t size)
{
    Bytes frame(size, 0);
    frame[0] = 0xFF;
    frame[1] = b1;
    frame[2] = b2;
    frame[3] = b3;
    return frame;
}

TEST(MpaFrame, RestartKeepsTheFirstFramesKindAndOutputSize)
{
    // A restart (after a seek) on a frame of another layer, version or
    // channel count decodes it as the stream does anywhere else: a frame of
    // silence of the first frame's size, never more.
    const Bytes stereo3 = ZeroFrame(0xFB, 0x90, 0x00, 417), mono3 = ZeroFrame(0xFB, 0x90, 0xC0, 417);
    const Bytes lsfMono3 = ZeroFrame(0xF3, 0x80, 0xC0, 208);
    const Bytes mono1 = EncodeLayer1(MakeSignal(44100, 1, 0.05, 15000), 44100, 1, 3, 0, 12, false);
    // Frame sizes follow the first frame's sampling rate: an MPEG-1 frame
    // of 128 kbit/s in a 22050 Hz stream takes 835 bytes.
    struct Case {
        const char* name;
        const Bytes* first;
        const Bytes* restart;
        int samples, channels, restartBytes;
    } cases[] = {
        {"mono Layer III, then stereo", &mono3, &stereo3, 1152, 1, 417},
        {"mono Layer I, then stereo Layer III", &mono1, &stereo3, 384, 1, 417},
        {"mono MPEG-2 Layer III, then stereo MPEG-1", &lsfMono3, &stereo3, 576, 1, 835},
        {"stereo Layer III, then mono", &stereo3, &mono3, 1152, 2, 417},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto context = NewContext();
        const size_t size = size_t(c.samples * c.channels * 2);
        std::vector<uint8_t> out(size + 4096, 0x5A);  // a guard behind the frame's bytes
        MpaFrameInfo info;
        ASSERT_EQ(MpaDecode(context.get(), c.first->data(), int32_t(c.first->size()), out.data(), &info), c.samples);
        ASSERT_TRUE(MpaDecodeRestart(context.get()));
        std::fill(out.begin(), out.end(), uint8_t(0x5A));
        Bytes restart = *c.restart;
        restart.resize(1000, 0);
        EXPECT_EQ(MpaDecode(context.get(), restart.data(), int32_t(restart.size()), out.data(), &info), c.samples);
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_EQ(info.frameBytes, c.restartBytes);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], i < size ? 0 : 0x5A) << i;
        // The stream's own kind decodes on after it.
        EXPECT_EQ(MpaDecode(context.get(), c.first->data(), int32_t(c.first->size()), out.data(), &info), c.samples);
    }
}

// ---- Layer III frames built bit by bit ----

struct Granule {
    int part23 = 0, bigValues = 0, globalGain = 210, sfc = 0, windowSwitching = 0, blockType = 0, mixed = 0;
    int tables[3] = {0, 0, 0}, subblockGain[3] = {0, 0, 0}, region0 = 0, region1 = 0;
    int preflag = 0, sfScale = 0, count1Table = 0;
};

// An MPEG-1 Layer III frame, 128 kbit/s 44100 Hz (417 bytes), of `mode` with
// side information from `g` and main data `main` (zero-padded).
Bytes Layer3Frame(int mode, int extension, int mainDataBegin, const Granule g[2][2], const Bytes& main)
{
    const int channels = mode == 3 ? 1 : 2;
    BitWriter w;
    w.Put(0xFFFB, 16);
    w.Put(0x90, 8);
    w.Put(uint32_t(mode << 6 | extension << 4), 8);
    w.Put(uint32_t(mainDataBegin), 9);
    w.Put(0, channels == 1 ? 5 : 3);
    w.Put(0, 4 * channels);  // scale-factor selection
    for (int gr = 0; gr < 2; ++gr) {
        for (int ch = 0; ch < channels; ++ch) {
            const Granule& x = g[gr][ch];
            w.Put(uint32_t(x.part23), 12);
            w.Put(uint32_t(x.bigValues), 9);
            w.Put(uint32_t(x.globalGain), 8);
            w.Put(uint32_t(x.sfc), 4);
            w.Put(uint32_t(x.windowSwitching), 1);
            if (x.windowSwitching) {
                w.Put(uint32_t(x.blockType), 2);
                w.Put(uint32_t(x.mixed), 1);
                w.Put(uint32_t(x.tables[0]), 5);
                w.Put(uint32_t(x.tables[1]), 5);
                for (int k = 0; k < 3; ++k)
                    w.Put(uint32_t(x.subblockGain[k]), 3);
            } else {
                for (int k = 0; k < 3; ++k)
                    w.Put(uint32_t(x.tables[k]), 5);
                w.Put(uint32_t(x.region0), 4);
                w.Put(uint32_t(x.region1), 3);
            }
            w.Put(uint32_t(x.preflag), 1);
            w.Put(uint32_t(x.sfScale), 1);
            w.Put(uint32_t(x.count1Table), 1);
        }
    }
    Bytes frame = w.bytes_;
    frame.insert(frame.end(), main.begin(), main.end());
    frame.resize(417, 0);
    return frame;
}

struct Layer3Run {
    std::vector<int16_t> samples;  // of every frame
    std::vector<bool> ok;
};

Layer3Run DecodeFrames(const std::vector<Bytes>& frames, const MpaOptions& options = MpaOptions{0, 0, 24000})
{
    auto context = NewContext(&options);
    Bytes first = frames[0];
    first.resize(std::max<size_t>(first.size(), 200), 0);
    Layer3Run run;
    if (!MpaDecodeStart(context.get(), first.data(), int32_t(first.size())))
        return run;
    for (const Bytes& f : frames) {
        std::vector<int16_t> out(1152 * 2, 0x5555);
        MpaFrame frame;
        std::memset(&frame, 0, sizeof(frame));
        frame.input = f.data();
        frame.inputSize = int32_t(f.size());
        frame.output = out.data();
        const bool ok = MpaDecodeFrame(context.get(), &frame);
        run.ok.push_back(ok);
        if (ok)
            run.samples.insert(run.samples.end(), out.begin(), out.begin() + frame.outputSize / 2);
    }
    return run;
}

// Count-1 data that makes every line 1 (table B, code 0000 read inverted as
// 1111, then four plus signs), `quads` times.
void PutOnes(BitWriter& w, int quads)
{
    for (int i = 0; i < quads; ++i) {
        w.Put(0, 4);
        w.Put(0, 4);
    }
}

int Peak(const std::vector<int16_t>& s, size_t from, size_t to, size_t step, size_t offset)
{
    int peak = 0;
    for (size_t i = from + offset; i < to && i < s.size(); i += step)
        peak = std::max(peak, std::abs(int(s[i])));
    return peak;
}

TEST(MpaLayer3, FirstFrameWithMissingReservoirIsSilent)
{
    Granule g[2][2];
    for (auto& gr : g)
        for (auto& c : gr) {
            c.part23 = 64;
            c.count1Table = 1;
        }
    BitWriter main;
    for (int i = 0; i < 4; ++i)
        PutOnes(main, 8);
    const Bytes frame = Layer3Frame(0, 0, 100, g, main.bytes_);
    const Layer3Run run = DecodeFrames({frame, frame});
    ASSERT_EQ(run.ok.size(), 2u);
    EXPECT_TRUE(run.ok[0]);
    ASSERT_EQ(run.samples.size(), 2u * 2304);
    for (size_t i = 0; i < 2304; ++i)
        ASSERT_EQ(run.samples[i], 0) << i;  // filled, not left as it was
    // The second frame finds 100 bytes behind it and plays.
    EXPECT_GT(Peak(run.samples, 2304, 4608, 1, 0), 0);
}

TEST(MpaLayer3, OverrunSilencesOnlyThatChannel)
{
    Granule g[2][2];
    BitWriter main;
    for (int gr = 0; gr < 2; ++gr) {
        // Left: 576 big-value lines with table 1 where the part holds 40 bits.
        Granule& l = g[gr][0];
        l.part23 = 40;
        l.bigValues = 288;
        l.tables[0] = l.tables[1] = l.tables[2] = 1;
        l.region0 = 15;
        l.region1 = 7;  // indexes past the band table: capped
        for (int i = 0; i < 8; ++i)
            main.Put(0, 5);  // pairs (1, 1) with plus signs
        // Right: eight quadruples of ones.
        Granule& r = g[gr][1];
        r.part23 = 64;
        r.count1Table = 1;
        PutOnes(main, 8);
    }
    const Bytes frame = Layer3Frame(0, 0, 0, g, main.bytes_);
    const Layer3Run run = DecodeFrames({frame, frame});
    ASSERT_EQ(run.samples.size(), 2u * 2304);
    EXPECT_EQ(Peak(run.samples, 0, run.samples.size(), 2, 0), 0);
    EXPECT_GT(Peak(run.samples, 0, run.samples.size(), 2, 1), 0);
}

TEST(MpaLayer3, EmptyTablesReadNoBits)
{
    // Table selects 0, 4 and 14 give zeros without reading, so the count-1
    // data right behind them decodes.
    Granule g[2][2];
    BitWriter main;
    for (int gr = 0; gr < 2; ++gr) {
        Granule& x = g[gr][0];
        x.part23 = 64;
        x.bigValues = 30;
        x.tables[0] = 4;
        x.tables[1] = 14;
        x.tables[2] = 0;
        x.region0 = 2;
        x.region1 = 2;
        x.count1Table = 1;
        PutOnes(main, 8);
    }
    const Bytes frame = Layer3Frame(3, 0, 0, g, main.bytes_);
    const Layer3Run run = DecodeFrames({frame, frame});
    ASSERT_EQ(run.samples.size(), 2u * 1152);
    EXPECT_GT(Peak(run.samples, 0, run.samples.size(), 1, 0), 0);
}

TEST(MpaLayer3, IllegalIntensityPositions)
{
    // Joint stereo with intensity: the right channel is empty and its scale
    // factors (4 bits) say position 15 in every low band. Positions from 7
    // on are illegal: the left keeps its signal, the right stays silent.
    Granule g[2][2];
    BitWriter main;
    for (int gr = 0; gr < 2; ++gr) {
        Granule& l = g[gr][0];
        l.part23 = 64;
        l.count1Table = 1;
        PutOnes(main, 8);
        Granule& r = g[gr][1];
        r.sfc = 15;  // slen1 4, slen2 3
        r.part23 = 11 * 4 + 10 * 3;
        for (int b = 0; b < 11; ++b)
            main.Put(15, 4);
        for (int b = 11; b < 21; ++b)
            main.Put(7, 3);
    }
    const Bytes frame = Layer3Frame(1, 1, 0, g, main.bytes_);
    const Layer3Run run = DecodeFrames({frame, frame});
    ASSERT_EQ(run.samples.size(), 2u * 2304);
    EXPECT_GT(Peak(run.samples, 0, run.samples.size(), 2, 0), 0);
    EXPECT_EQ(Peak(run.samples, 0, run.samples.size(), 2, 1), 0);
    // With middle/side on as well, both channels get the middle signal.
    const Bytes both = Layer3Frame(1, 3, 0, g, main.bytes_);
    const Layer3Run ms = DecodeFrames({both, both});
    ASSERT_EQ(ms.samples.size(), 2u * 2304);
    for (size_t i = 0; i < ms.samples.size(); i += 2)
        ASSERT_EQ(ms.samples[i], ms.samples[i + 1]) << i;
    EXPECT_GT(Peak(ms.samples, 0, ms.samples.size(), 1, 0), 0);
}

// Peak of one channel of a two-channel run after its first frame.
int ChannelPeak(const Layer3Run& run, int channel, size_t frameSamples)
{
    return Peak(run.samples, frameSamples, run.samples.size(), 2, size_t(channel));
}

TEST(MpaLayer3, IntensityPositions)
{
    // The right channel carries only positions (4-bit scale factors); the
    // left one has eight quadruples of ones. MPEG-1: right / left =
    // cot(position x pi / 12). With middle/side on too, the same output.
    for (int position = 0; position < 7; ++position) {
        Granule g[2][2];
        BitWriter main;
        for (int gr = 0; gr < 2; ++gr) {
            Granule& l = g[gr][0];
            l.part23 = 64;
            l.count1Table = 1;
            l.globalGain = 180;  // well below clipping
            PutOnes(main, 8);
            Granule& r = g[gr][1];
            r.sfc = 15;
            r.part23 = 11 * 4 + 10 * 3;
            for (int b = 0; b < 11; ++b)
                main.Put(uint32_t(position), 4);
            for (int b = 11; b < 21; ++b)
                main.Put(uint32_t(position), 3);
        }
        const Bytes frame = Layer3Frame(1, 1, 0, g, main.bytes_);
        const Layer3Run run = DecodeFrames({frame, frame, frame});
        ASSERT_EQ(run.samples.size(), 3u * 2304);
        const int left = ChannelPeak(run, 0, 2304), right = ChannelPeak(run, 1, 2304);
        SCOPED_TRACE(position);
        if (position == 0) {
            EXPECT_EQ(left, 0);
            EXPECT_GT(right, 1000);
        } else {
            const double want = 1.0 / std::tan(position * 3.141592653589793 / 12.0);
            EXPECT_NEAR(double(right) / left, want, 0.02 * want + 0.002);
        }
        const Bytes both = Layer3Frame(1, 3, 0, g, main.bytes_);
        const Layer3Run ms = DecodeFrames({both, both, both});
        EXPECT_LE(Compare(ms.samples, run.samples).maxAbs, 1);
    }
}

// Count-1 data of four zero lines (table B, code 1111 read inverted as 0000,
// no signs), `quads` times.
void PutZeros(BitWriter& w, int quads)
{
    for (int i = 0; i < quads; ++i)
        w.Put(15, 4);
}

TEST(MpaLayer3, MixedBlockIntensityStartsAfterTheRightChannelsLastBand)
{
    // Mixed blocks (8 long bands, lines 0-35, then short bands from 3),
    // joint stereo with intensity only. Intensity starts after the right
    // channel's last non-zero band: where the left channel has nothing past
    // that band, or the positions leave it as it is, the output equals the
    // same frame decoded as plain stereo.
    struct Case {
        const char* name;
        int rightSfc;           // right scale-factor compression (slen1 / slen2)
        uint32_t rightPosition;  // every right scale factor (an intensity position)
        int rightZeroQuads, rightOneQuads, leftOneQuads;
    } cases[] = {
        // Right: long bands 0-3 only; positions 7 (illegal: left kept,
        // right zero). Left: lines 0-47, up into short band 3.
        {"right data in the long part only", 4, 7, 0, 4, 12},
        // Right: lines 68-71 only, short band 5 window 0 (MPEG-1: one start
        // for all windows, band 6). Left: lines 0-35, the long part, which
        // lies below the intensity region; positions 0 would move it right.
        {"right data in one short window", 0, 0, 17, 1, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Granule g[2][2];
        BitWriter main;
        for (int gr = 0; gr < 2; ++gr) {
            for (int ch = 0; ch < 2; ++ch) {
                Granule& x = g[gr][ch];
                x.windowSwitching = 1;
                x.blockType = 2;
                x.mixed = 1;
                x.count1Table = 1;
                x.globalGain = 180;
            }
            g[gr][0].part23 = 8 * c.leftOneQuads;
            PutOnes(main, c.leftOneQuads);
            Granule& r = g[gr][1];
            r.sfc = c.rightSfc;
            // Long bands 0-7 and short bands 3-5 with slen1 bits, short bands 6-11 with slen2.
            const int slen1 = c.rightSfc == 4 ? 3 : 0, slen2 = 0;
            for (int b = 0; b < 8; ++b)
                main.Put(c.rightPosition, slen1);
            for (int b = 3; b < 12; ++b)
                for (int w = 0; w < 3; ++w)
                    main.Put(c.rightPosition, b < 6 ? slen1 : slen2);
            PutZeros(main, c.rightZeroQuads);
            PutOnes(main, c.rightOneQuads);
            r.part23 = 8 * slen1 + 9 * slen1 + 4 * c.rightZeroQuads + 8 * c.rightOneQuads;
        }
        const Bytes joint = Layer3Frame(1, 1, 0, g, main.bytes_);
        const Bytes plain = Layer3Frame(0, 0, 0, g, main.bytes_);
        const Layer3Run a = DecodeFrames({joint, joint, joint});
        const Layer3Run b = DecodeFrames({plain, plain, plain});
        ASSERT_EQ(a.samples.size(), 3u * 2304);
        ASSERT_GT(ChannelPeak(b, 0, 2304), 0);
        ASSERT_GT(ChannelPeak(b, 1, 2304), 0);
        EXPECT_EQ(Compare(a.samples, b.samples).maxAbs, 0);
    }
}

// An MPEG-2 Layer III frame, 64 kbit/s 22050 Hz joint stereo (208 bytes).
Bytes Layer3LsfFrame(int extension, const Granule g[2], const Bytes& main)
{
    BitWriter w;
    w.Put(0xFFF3, 16);
    w.Put(0x80, 8);
    w.Put(uint32_t(1 << 6 | extension << 4), 8);
    w.Put(0, 8);  // main data begin
    w.Put(0, 2);
    for (int ch = 0; ch < 2; ++ch) {
        const Granule& x = g[ch];
        w.Put(uint32_t(x.part23), 12);
        w.Put(uint32_t(x.bigValues), 9);
        w.Put(uint32_t(x.globalGain), 8);
        w.Put(uint32_t(x.sfc), 9);
        w.Put(0, 1);
        for (int k = 0; k < 3; ++k)
            w.Put(uint32_t(x.tables[k]), 5);
        w.Put(uint32_t(x.region0), 4);
        w.Put(uint32_t(x.region1), 3);
        w.Put(uint32_t(x.sfScale), 1);
        w.Put(uint32_t(x.count1Table), 1);
    }
    Bytes frame = w.bytes_;
    frame.insert(frame.end(), main.begin(), main.end());
    frame.resize(208, 0);
    return frame;
}

TEST(MpaLayer3, LowSamplingFrequencyIntensity)
{
    // 13818-3 intensity: the right channel's compression 258 gives three
    // groups of 7 bands with 3-bit positions (7 is illegal) and intensity
    // scale 0 (io = 2^-1/4). Right / left: position 0 -> 1, odd p ->
    // 1 / io^((p + 1) / 2), even p -> io^(p / 2); 7 -> silent right.
    const double io = std::pow(2.0, -0.25);
    for (int position = 0; position < 8; ++position) {
        Granule g[2];
        BitWriter main;
        g[0].part23 = 64;
        g[0].count1Table = 1;
        g[0].globalGain = 180;
        PutOnes(main, 8);
        g[1].sfc = 258;
        g[1].part23 = 21 * 3;
        for (int b = 0; b < 21; ++b)
            main.Put(uint32_t(position), 3);
        const Bytes frame = Layer3LsfFrame(1, g, main.bytes_);
        const Layer3Run run = DecodeFrames({frame, frame, frame, frame});
        ASSERT_EQ(run.samples.size(), 4u * 1152);
        const int left = ChannelPeak(run, 0, 1152), right = ChannelPeak(run, 1, 1152);
        SCOPED_TRACE(position);
        ASSERT_GT(left, 1000);
        if (position == 7) {
            EXPECT_EQ(right, 0);
            continue;
        }
        const double want = position == 0 ? 1.0 : (position & 1) ? 1.0 / std::pow(io, (position + 1) / 2)
                                                                    : std::pow(io, position / 2);
        EXPECT_NEAR(double(right) / left, want, 0.02 * want);
    }
}

TEST(MpaLayer3, PartsBeyondTheReservoir)
{
    // Part lengths far beyond the frame's main data: no read outside the
    // reservoir, and the channels are silent.
    Granule g[2][2];
    for (auto& gr : g)
        for (auto& c : gr) {
            c.part23 = 4095;
            c.bigValues = 288;
            c.tables[0] = c.tables[1] = c.tables[2] = 24;
            c.windowSwitching = 1;
            c.blockType = 2;
            c.mixed = 1;
            c.sfc = 15;
        }
    Bytes main(381, 0xFF);
    const Bytes frame = Layer3Frame(1, 3, 0, g, main);
    const Layer3Run run = DecodeFrames({frame, frame, frame});
    ASSERT_EQ(run.ok.size(), 3u);
    for (bool ok : run.ok)
        EXPECT_TRUE(ok);
}

TEST(MpaLayer3, ForeignFramesAreSilent)
{
    Granule g[2][2];
    BitWriter main;
    for (auto& gr : g)
        for (auto& c : gr) {
            c.part23 = 64;
            c.count1Table = 1;
            PutOnes(main, 8);
        }
    const Bytes frame = Layer3Frame(0, 0, 0, g, main.bytes_);
    // An MPEG-2 8 kbit/s header inside an MPEG-1 stream: 13 bytes by the rule,
    // less than its own side information.
    Bytes tiny(13, 0);
    tiny[0] = 0xFF, tiny[1] = 0xF3, tiny[2] = 0x10, tiny[3] = 0x00;
    auto context = NewContext();
    Bytes first = frame;
    ASSERT_TRUE(MpaDecodeStart(context.get(), first.data(), int32_t(first.size())));
    std::vector<int16_t> out(2304, 0x5555);
    MpaFrame f;
    std::memset(&f, 0, sizeof(f));
    f.input = frame.data();
    f.inputSize = int32_t(frame.size());
    f.output = out.data();
    ASSERT_TRUE(MpaDecodeFrame(context.get(), &f));
    f.input = tiny.data();
    f.inputSize = int32_t(tiny.size());
    std::fill(out.begin(), out.end(), int16_t(0x5555));
    ASSERT_TRUE(MpaDecodeFrame(context.get(), &f));
    EXPECT_EQ(f.inputSize, 13);
    EXPECT_EQ(f.outputSize, 4608);
    for (int16_t s : out)
        ASSERT_EQ(s, 0);
}

TEST(MpaLayer3, GarbageAfterValidHeaders)
{
    // Random bytes behind valid headers of every kind decode without faults
    // (the sanitizers watch) and always report a full frame.
    uint32_t seed = 1;
    auto next = [&]() {
        seed = seed * 1103515245u + 12345u;
        return uint8_t(seed >> 16);
    };
    const uint8_t headers[][4] = {
        {0xFF, 0xFB, 0x90, 0x64}, {0xFF, 0xFB, 0x90, 0xC0}, {0xFF, 0xF3, 0x80, 0x44}, {0xFF, 0xF3, 0x80, 0xC0},
        {0xFF, 0xE3, 0x48, 0x14}, {0xFF, 0xFD, 0xA0, 0x04}, {0xFF, 0xF5, 0x80, 0x00}, {0xFF, 0xFF, 0xC0, 0x64},
        {0xFF, 0xF7, 0x80, 0x00},
    };
    for (const auto& h : headers) {
        for (uint32_t conversion : {0u, 1u, 3u, 9u}) {
            std::vector<Bytes> frames;
            for (int f = 0; f < 6; ++f) {
                Bytes b(2000);
                for (uint8_t& v : b)
                    v = next();
                std::memcpy(b.data(), h, 4);
                frames.push_back(b);
            }
            const Layer3Run run = DecodeFrames(frames, MpaOptions{int(conversion & 1) * 2, conversion, 24000});
            for (bool ok : run.ok)
                EXPECT_TRUE(ok);
        }
    }
}

}  // namespace
