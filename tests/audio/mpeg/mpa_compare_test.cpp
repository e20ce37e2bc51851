// The decoder against libmpg123 on streams made at test time: Layer III from
// lame in every channel mode, CBR and VBR, at the MPEG-1, MPEG-2 and MPEG 2.5
// sampling rates; Layer II from twolame; Layer I from the tests' own encoder.
// Each decode must stay within 1 LSB RMS and 2 LSB peak of libmpg123's, sample
// for sample from the first frame on.
//
// Signals stay below what the decoder leaves out by design: the top subband
// at full rate, and the lines above long band 21 at the low sampling rates.
#include <gtest/gtest.h>

#include "tests/audio/mpeg/mpa_reference.h"
#include "tests/audio/mpeg/mpa_support.h"

using namespace kevra;
using namespace mpatest;

namespace {

struct StreamCase {
    const char* name;
    int rate;
    int channels;
    double maxHz;
    const char* encoder;  // {in} raw 16-bit little-endian, {out} the stream
};

const char kLame[] = "lame -r --bitwidth 16 --signed --little-endian -t --quiet ";

void ExpectLikeMpg123(const Bytes& stream, const char* name)
{
    ASSERT_FALSE(stream.empty()) << name << ": the encoder made nothing";
    Pcm ours, reference;
    const MpaOptions options = {0, 0, 24000};
    ASSERT_TRUE(DecodeStream(stream, options, &ours)) << name;
    ASSERT_TRUE(DecodeWithMpg123(stream, &reference)) << name;
    EXPECT_EQ(ours.channels, reference.channels) << name;
    EXPECT_EQ(ours.rate, reference.rate) << name;
    EXPECT_EQ(ours.samples.size(), reference.samples.size()) << name;
    const Difference d = Compare(ours.samples, reference.samples);
    EXPECT_GT(d.compared, 1000u) << name;
    EXPECT_LE(d.maxAbs, 2) << name;
    EXPECT_LE(d.rms, 1.0) << name;
    // The signal must be there (not a silent match).
    double energy = 0.0;
    for (int16_t s : reference.samples)
        energy += double(s) * s;
    EXPECT_GT(energy / double(reference.samples.size() + 1), 1e5) << name;
    std::printf("%-28s frames' samples %zu, max %d, rms %.3f\n", name, d.compared, d.maxAbs, d.rms);
}

class Layer3Compare : public ::testing::TestWithParam<StreamCase> {};

TEST_P(Layer3Compare, MatchesLibmpg123)
{
    const StreamCase& c = GetParam();
    const Bytes raw = MakeSignal(c.rate, c.channels, 2.0, c.maxHz);
    const std::string encoder = std::string(kLame) + c.encoder;
    ExpectLikeMpg123(Encode(c.name, raw, encoder), c.name);
}

const StreamCase kLayer3[] = {
    {"l3_stereo_44k_128", 44100, 2, 16000, "-s 44.1 -m s -b 128 {in} {out}"},
    {"l3_joint_44k_128", 44100, 2, 16000, "-s 44.1 -m j -b 128 {in} {out}"},
    {"l3_forced_ms_48k_160", 48000, 2, 16000, "-s 48 -m f -b 160 {in} {out}"},
    {"l3_dual_32k_96", 32000, 2, 14000, "-s 32 -m d -b 96 {in} {out}"},
    {"l3_mono_44k_64", 44100, 1, 14000, "-s 44.1 -m m -b 64 {in} {out}"},
    {"l3_vbr_44k_v2", 44100, 2, 16000, "-s 44.1 -V 2 {in} {out}"},
    {"l3_vbr_mono_48k_v5", 48000, 1, 12000, "-s 48 -m m -V 5 {in} {out}"},
    {"l3_320_44k", 44100, 2, 20000, "-s 44.1 -b 320 --lowpass 20.5 {in} {out}"},
    {"l3_short_blocks_44k", 44100, 2, 16000, "-s 44.1 -b 192 --short {in} {out}"},
    {"l3_all_short_44k", 44100, 2, 16000, "-s 44.1 -b 192 --allshort {in} {out}"},
    {"l3_no_reservoir_44k", 44100, 2, 16000, "-s 44.1 -b 128 --nores {in} {out}"},
    {"l3_crc_44k", 44100, 2, 16000, "-s 44.1 -b 128 -p {in} {out}"},
    {"l3_mpeg2_22k_64", 22050, 2, 9000, "-s 22.05 -b 64 --lowpass 9 {in} {out}"},
    {"l3_mpeg2_24k_joint", 24000, 2, 10000, "-s 24 -m j -b 56 --lowpass 10 {in} {out}"},
    {"l3_mpeg2_16k_mono", 16000, 1, 6500, "-s 16 -m m -b 32 --lowpass 6.5 {in} {out}"},
    {"l3_mpeg2_22k_vbr", 22050, 2, 9000, "-s 22.05 -V 4 --lowpass 9 {in} {out}"},
    {"l3_mpeg2_22k_short", 22050, 2, 9000, "-s 22.05 -b 64 --allshort --lowpass 9 {in} {out}"},
    {"l3_mpeg25_11k", 11025, 2, 4500, "-s 11.025 -b 32 --lowpass 4.5 {in} {out}"},
    {"l3_mpeg25_12k_mono", 12000, 1, 4500, "-s 12 -m m -b 24 --lowpass 4.5 {in} {out}"},
    {"l3_mpeg25_8k", 8000, 2, 3500, "-s 8 -b 16 --lowpass 3.5 {in} {out}"},
};

INSTANTIATE_TEST_SUITE_P(Lame, Layer3Compare, ::testing::ValuesIn(kLayer3),
                         [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

class Layer2Compare : public ::testing::TestWithParam<StreamCase> {};

TEST_P(Layer2Compare, MatchesLibmpg123)
{
    const StreamCase& c = GetParam();
    const Bytes raw = MakeSignal(c.rate, c.channels, 2.0, c.maxHz);
    const std::string encoder = "twolame --quiet -r --samplesize 16 -s " + std::to_string(c.rate) + " -N " +
                                std::to_string(c.channels) + " " + c.encoder;
    ExpectLikeMpg123(Encode(c.name, raw, encoder), c.name);
}

// One case per allocation table: B.2a (44.1 kHz, 64 kbit/s per channel),
// B.2b (96 and up), B.2c (48 kbit/s per channel at 44.1/48 kHz), B.2d (the same
// at 32 kHz) and the low sampling frequencies' table.
const StreamCase kLayer2[] = {
    {"l2_joint_44k_128_table_a", 44100, 2, 16000, "-m j -b 128 {in} {out}"},
    {"l2_stereo_44k_192_table_b", 44100, 2, 16000, "-m s -b 192 {in} {out}"},
    {"l2_dual_48k_384", 48000, 2, 18000, "-m d -b 384 {in} {out}"},
    {"l2_mono_44k_48_table_c", 44100, 1, 7000, "-m m -b 48 {in} {out}"},
    {"l2_mono_32k_48_table_d", 32000, 1, 5000, "-m m -b 48 {in} {out}"},
    {"l2_mono_48k_160", 48000, 1, 16000, "-m m -b 160 {in} {out}"},
    {"l2_crc_44k_256", 44100, 2, 16000, "-m s -b 256 -p {in} {out}"},
    {"l2_mpeg2_22k_64", 22050, 2, 9000, "-m j -b 64 {in} {out}"},
    {"l2_mpeg2_24k_mono_48", 24000, 1, 9000, "-m m -b 48 {in} {out}"},
    {"l2_mpeg2_16k_32", 16000, 2, 7000, "-m s -b 32 {in} {out}"},
};

INSTANTIATE_TEST_SUITE_P(Twolame, Layer2Compare, ::testing::ValuesIn(kLayer2),
                         [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

struct Layer1Case {
    const char* name;
    int rate;
    int channels;
    int mode;
    int modeExtension;
    int bitrateIndex;
    bool crc;
};

class Layer1Compare : public ::testing::TestWithParam<Layer1Case> {};

TEST_P(Layer1Compare, MatchesLibmpg123)
{
    const Layer1Case& c = GetParam();
    const Bytes raw = MakeSignal(c.rate, c.channels, 1.5, c.rate * 0.4);
    ExpectLikeMpg123(EncodeLayer1(raw, c.rate, c.channels, c.mode, c.modeExtension, c.bitrateIndex, c.crc), c.name);
}

const Layer1Case kLayer1[] = {
    {"l1_stereo_44k_384", 44100, 2, 0, 0, 12, false},
    {"l1_joint_ext0_44k", 44100, 2, 1, 0, 10, false},
    {"l1_joint_ext1_48k", 48000, 2, 1, 1, 10, false},
    {"l1_joint_ext2_32k", 32000, 2, 1, 2, 8, false},
    {"l1_joint_ext3_44k", 44100, 2, 1, 3, 8, false},
    {"l1_dual_48k_448", 48000, 2, 2, 0, 14, false},
    {"l1_mono_48k_192", 48000, 1, 3, 0, 6, false},
    {"l1_mono_32k_crc", 32000, 1, 3, 0, 4, true},
};

INSTANTIATE_TEST_SUITE_P(Generated, Layer1Compare, ::testing::ValuesIn(kLayer1),
                         [](const ::testing::TestParamInfo<Layer1Case>& info) { return std::string(info.param.name); });

}  // namespace
