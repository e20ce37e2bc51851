// A stream's play list decoded chunk by chunk: intro then loop, endless
// repeats, the silence after the end, loop starts past an entry's end, and
// the format rule.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "audio/sound/dsndwavelist.h"
#include "tests/audio/wave/wave_fixtures.h"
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
