// A stream's play list decoded chunk by chunk: intro then loop, endless
// repeats, the silence after the end, loop starts past an entry's end, an
// MPEG loop over frames of another kind, and the format rule.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "audio/sound/dsndwavelist.h"
#include "tests/audio/wave/wave_fixtures.h"
#include "tests/audio/wave/wave_mixed_mpeg.h"
#include "tests/audio/wave/wave_support.h"

using namespace kevra;
using namespace wavetest;

namespace {

bool Add(DsndWaveList& list, const Bytes& file, int32_t repeat, float loopStart, int32_t flag = 0)
{
    return list.AddInput(std::make_unique<OwnedInput>(file), "entry", repeat, loopStart, flag);
}

// Decodes chunks of one second until the list reports its end (at most limit
// chunks); the samples in order and the number of chunks.
std::vector<int> Play(DsndWaveList& list, int* chunks, int limit = 100)
{
    list.Rewind();
    list.BeginPlaying();
    std::vector<int> out;
    Bytes chunk(2000);
    for (*chunks = 1; *chunks <= limit; ++*chunks) {
        const bool ended = list.DecodeChunk(chunk.data(), 2000);
        for (size_t i = 0; i < chunk.size(); i += 2)
            out.push_back(chunk[i] | chunk[i + 1] << 8);
        if (ended)
            return out;
    }
    return out;
}

TEST(WaveListTest, IntroThenRepeatsFromTheLoopStartThenTheNextEntry)
{
    DsndWaveList list;
    ASSERT_TRUE(Add(list, Tagged(1, 2500), 2, 1.0f));
    ASSERT_TRUE(Add(list, Tagged(2, 700), 0, 0.0f));
    int chunks = 0;
    const std::vector<int> got = Play(list, &chunks);
    std::vector<int> want = Samples(1, 0, 2500);
    Append(want, Samples(1, 1000, 2500));
    Append(want, Samples(1, 1000, 2500));
    Append(want, Samples(2, 0, 700));
    want.resize(7000, 0);  // the last chunk is padded with silence
    EXPECT_EQ(got, want);
    EXPECT_EQ(chunks, 7);
    // Played again: the used-up repeats stay used up.
    const std::vector<int> again = Play(list, &chunks);
    std::vector<int> second = Samples(1, 0, 2500);
    Append(second, Samples(2, 0, 700));
    second.resize(4000, 0);
    EXPECT_EQ(again, second);
}

TEST(WaveListTest, FlagStartsTheFirstPassAtTheLoopStart)
{
    DsndWaveList list;
    ASSERT_TRUE(Add(list, Tagged(1, 1500), 0, 0.5f, 1));
    ASSERT_TRUE(Add(list, Tagged(2, 1200), 1, 0.25f, 1));
    int chunks = 0;
    std::vector<int> want = Samples(1, 500, 1500);
    Append(want, Samples(2, 250, 1200));
    Append(want, Samples(2, 250, 1200));
    want.resize(3000, 0);
    EXPECT_EQ(Play(list, &chunks), want);
}

TEST(WaveListTest, EndlessRepeatNeverAdvances)
{
    DsndWaveList list;
    ASSERT_TRUE(Add(list, Tagged(1, 700), -1, 0.2f));
    ASSERT_TRUE(Add(list, Tagged(2, 500), 0, 0.0f));
    int chunks = 0;
    const std::vector<int> got = Play(list, &chunks, 10);
    EXPECT_EQ(chunks, 11);  // never ended
    std::vector<int> want = Samples(1, 0, 700);
    while (want.size() < got.size())
        Append(want, Samples(1, 200, 700));
    want.resize(got.size());
    EXPECT_EQ(got, want);
}

TEST(WaveListTest, AnEntryThatGivesNothingInAPassEnds)
{
    // A loop start at or past the end with endless repeats: the first pass
    // plays, the repetitions give nothing, so the list moves on.
    for (float loopStart : {0.7f, 0.9f, 1e9f}) {
        DsndWaveList list;
        ASSERT_TRUE(Add(list, Tagged(1, 700), -1, loopStart));
        ASSERT_TRUE(Add(list, Tagged(2, 300), 0, 0.0f));
        int chunks = 0;
        std::vector<int> want = Samples(1, 0, 700);
        Append(want, Samples(2, 0, 300));
        want.resize(2000, 0);
        EXPECT_EQ(Play(list, &chunks), want) << loopStart;
    }
    // Started at such a loop start, and as the only entry.
    DsndWaveList list;
    ASSERT_TRUE(Add(list, Tagged(1, 700), -1, 5.0f, 1));
    int chunks = 0;
    EXPECT_EQ(Play(list, &chunks), std::vector<int>(1000, 0));
    EXPECT_EQ(chunks, 1);
}

// Every PCM byte of a file, read from the start.
Bytes DecodeWhole(const Bytes& file)
{
    DWave wave;
    Bytes out;
    if (!wave.OpenInput(std::make_unique<OwnedInput>(file), "whole") || !wave.BeginDecode())
        return out;
    Bytes buffer(4096);
    for (int32_t got; (got = wave.Read(buffer.data(), 4096)) > 0;)
        out.insert(out.end(), buffer.begin(), buffer.begin() + got);
    return out;
}

// The list decoded in chunks of `size` bytes until it reports its end.
Bytes PlayBytes(DsndWaveList& list, uint32_t size, int limit = 1000)
{
    list.Rewind();
    list.BeginPlaying();
    Bytes out, chunk(size);
    for (int i = 0; i < limit; ++i) {
        const bool ended = list.DecodeChunk(chunk.data(), size);
        out.insert(out.end(), chunk.begin(), chunk.end());
        if (ended)
            break;
    }
    return out;
}

TEST(WaveListTest, MpegLoopSeekOverFramesOfAnotherKind)
{
    // Mono frames then stereo ones, and the reverse; the loop start lies
    // in the second part, so the seek restarts the decoder on a frame of
    // the other kind. Such frames are silence of the first frame's size in
    // the pass from the start; the repetition from the loop start must be
    // the same PCM, and never write past the first frame's output.
    for (bool monoFirst : {true, false}) {
        SCOPED_TRACE(monoFirst ? "mono first" : "stereo first");
        const Bytes file = MpegOfMixedKinds(monoFirst, 40);
        const Bytes whole = DecodeWhole(file);
        const size_t frameBytes = monoFirst ? 768 : 1536;
        ASSERT_EQ(whole.size(), 80 * frameBytes);
        EXPECT_NE(Bytes(whole.begin(), whole.begin() + long(40 * frameBytes)), Bytes(40 * frameBytes, 0));
        EXPECT_EQ(Bytes(whole.begin() + long(40 * frameBytes), whole.end()), Bytes(40 * frameBytes, 0));
        // Frame 60: the decoder restarts 16 frames earlier, on frame 44.
        const float loopStart = 60 * 384 / 44100.0f;
        DsndWaveList list;
        ASSERT_TRUE(list.AddInput(std::make_unique<OwnedInput>(file), "mixed.mp3", 1, loopStart, 0));
        const WaveFormat format = list.GetFormat();
        ASSERT_EQ(format.channels, monoFirst ? 1 : 2);
        uint32_t skip = uint32_t(std::nearbyint(double(loopStart) * format.avgBytesPerSec));
        skip -= skip % format.blockAlign;
        ASSERT_NEAR(double(skip), 60.0 * double(frameBytes), double(format.blockAlign));
        Bytes want = whole;
        want.insert(want.end(), whole.begin() + skip, whole.end());
        const Bytes got = PlayBytes(list, 4096);
        ASSERT_GE(got.size(), want.size());
        EXPECT_EQ(Bytes(got.begin(), got.begin() + long(want.size())), want);
        EXPECT_EQ(Bytes(got.begin() + long(want.size()), got.end()), Bytes(got.size() - want.size(), 0));
    }
}

TEST(WaveListTest, EightBitStreamsPadWith0x80)
{
    DsndWaveList list;
    ASSERT_TRUE(Add(list, PcmWave(1, 2000, 8, 300), 0, 0.0f));
    list.Rewind();
    list.BeginPlaying();
    Bytes chunk(2000);
    EXPECT_TRUE(list.DecodeChunk(chunk.data(), 2000));
    for (size_t i = 300; i < 2000; ++i)
        ASSERT_EQ(chunk[i], 0x80) << i;
    EXPECT_TRUE(list.DecodeChunk(chunk.data(), 2000));
    EXPECT_EQ(chunk, Bytes(2000, 0x80));
}

TEST(WaveListTest, EntriesOfAnotherFormatAreRefused)
{
    DsndWaveList list;
    ASSERT_TRUE(Add(list, PcmWave(2, 22050, 16, 100), 0, 0.0f));
    EXPECT_FALSE(Add(list, PcmWave(1, 22050, 8, 100), 0, 0.0f));
    EXPECT_FALSE(Add(list, PcmWave(2, 44100, 16, 100), 0, 0.0f));
    EXPECT_FALSE(Add(list, Bytes(100, 0), 0, 0.0f));
    EXPECT_TRUE(Add(list, PcmWave(2, 22050, 16, 7), -1, 0.0f));
    EXPECT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list.GetFormat().channels, 2);
    list.Clear();
    EXPECT_TRUE(list.IsEmpty());
    Bytes chunk(16, 1);
    EXPECT_TRUE(list.DecodeChunk(chunk.data(), 16));
    EXPECT_EQ(chunk, Bytes(16, 0));
}

}  // namespace
