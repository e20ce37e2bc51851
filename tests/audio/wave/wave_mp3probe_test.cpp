// The MPEG audio probe over files made in memory: plain frames, ID3v2 tags
// holding false syncs, a trailing "TAG" block, tags larger than the file.
#include <gtest/gtest.h>

#include "audio/wave/wavemp3probe.h"
#include "tests/audio/wave/wave_fixtures.h"

using namespace kevra;
using namespace wavetest;

namespace {

// A tag body full of byte pairs that look like syncs: a UTF-16 text frame
// (BOM FF FE then 'T') and JPEG marker bytes.
Bytes FalseSyncs(size_t n)
{
    Bytes body = {'T', 'I', 'T', '2', 0, 0, 0, 9, 0, 0, 1, 0xFF, 0xFE, 'T', 0, 'i', 0};
    const uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0xFF, 0xFB, 0x10, 0x00};
    while (body.size() < n)
        body.insert(body.end(), jpeg, jpeg + sizeof jpeg);
    body.resize(n);
    return body;
}

Bytes Cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Case {
    const char* name;
    Bytes file;
    bool found;
    uint64_t offset, length;
};

}  // namespace

TEST(WaveMp3Probe, FileTable)
{
    const Bytes frames = Mp3Frames(4);
    const Bytes tag = Id3v2(3, FalseSyncs(3000));
    const Bytes tag4 = Id3v2(4, FalseSyncs(700), true);
    Bytes trailer = {'T', 'A', 'G'};
    trailer.resize(128, 0xFF);
    Bytes junk = FalseSyncs(1500);  // untagged junk in front: the false syncs fail confirmation
    Bytes hugeTag = Id3v2(3, Bytes(20, 0));
    hugeTag[6] = 0x7F;  // claims about 256 MiB
    const std::vector<Case> cases = {
        {"plain", frames, true, 0, frames.size()},
        {"id3v2_3", Cat(tag, frames), true, tag.size(), frames.size()},
        {"id3v2_4_footer", Cat(tag4, frames), true, tag4.size(), frames.size()},
        {"two_tags", Cat(Cat(tag, tag4), frames), true, tag.size() + tag4.size(), frames.size()},
        {"tag_and_trailer", Cat(Cat(tag, frames), trailer), true, tag.size(), frames.size()},
        {"junk_in_front", Cat(junk, frames), true, junk.size(), frames.size()},
        {"one_frame", Mp3Frames(1), true, 0, 417},
        {"tag_larger_than_file", Cat(hugeTag, frames), false, 0, 0},
        {"tag_only", tag, false, 0, 0},
        {"false_syncs_only", FalseSyncs(5000), false, 0, 0},
        {"empty", Bytes(), false, 0, 0},
        {"three_bytes", Bytes{0xFF, 0xFB, 0x90}, false, 0, 0},
        {"cut_frame", Bytes(frames.begin(), frames.begin() + 200), false, 0, 0},
    };
    for (const Case& c : cases) {
        WaveMemoryInput input(c.file.data(), c.file.size());
        WaveMp3Location location;
        ASSERT_EQ(WaveProbeMp3(input, &location), c.found) << c.name;
        EXPECT_EQ(location.offset, c.offset) << c.name;
        EXPECT_EQ(location.length, c.length) << c.name;
    }
}

TEST(WaveMp3Probe, SyncAcrossAScanBlockEdgeIsSeen)
{
    for (size_t lead = 1018; lead <= 1024; ++lead) {
        const Bytes file = Cat(Bytes(lead, 0), Mp3Frames(3));
        WaveMemoryInput input(file.data(), file.size());
        WaveMp3Location location;
        ASSERT_TRUE(WaveProbeMp3(input, &location)) << lead;
        EXPECT_EQ(location.offset, lead);
    }
}

TEST(WaveMp3Probe, TrailerIsLookedForOnlyPastOneHundredTwentySevenBytes)
{
    // 128 bytes in all: "TAG" at the start is not a trailer, and no frame is there.
    Bytes file = {'T', 'A', 'G'};
    file.resize(128, 0);
    WaveMemoryInput input(file.data(), file.size());
    WaveMp3Location location;
    EXPECT_FALSE(WaveProbeMp3(input, &location));
}

TEST(WaveMp3Probe, Id3v2Size)
{
    const Bytes v3 = Id3v2(3, Bytes(300, 0));
    EXPECT_EQ(WaveId3v2Size(v3.data(), 10), 310u);
    const Bytes v4 = Id3v2(4, Bytes(300, 0), true);
    EXPECT_EQ(WaveId3v2Size(v4.data(), 10), 320u);
    Bytes notSyncsafe = v3;
    notSyncsafe[8] |= 0x80;
    EXPECT_EQ(WaveId3v2Size(notSyncsafe.data(), 10), 0u);
    EXPECT_EQ(WaveId3v2Size(v3.data(), 9), 0u);
    const uint8_t max[10] = {'I', 'D', '3', 4, 0, 0x10, 0x7F, 0x7F, 0x7F, 0x7F};
    EXPECT_EQ(WaveId3v2Size(max, 10), 20u + 0x0FFFFFFF);
}
