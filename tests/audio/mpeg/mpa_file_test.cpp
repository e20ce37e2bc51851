// Streams made by the native side at test time (make_fixtures.sh: lame and
// twolame) against the mpg123 program's decode of the same files, within
// 1 LSB RMS and 2 LSB peak. This is how the Windows build, which cannot run
// the encoders, checks its decoder on real Layer II and III streams; the
// native build runs it too.
#include <gtest/gtest.h>

#include "tests/audio/mpeg/mpa_support.h"

using namespace kevra;
using namespace mpatest;

namespace {

class MpaFile : public ::testing::TestWithParam<const char*> {};

TEST_P(MpaFile, MatchesTheReferenceDecode)
{
    const std::string base = std::string(KS_MPA_FIXTURES "/") + GetParam();
    Bytes stream = ReadFile(base + ".mp3");
    if (stream.empty())
        stream = ReadFile(base + ".mp2");
    const Bytes reference = ReadFile(base + ".pcm");
    ASSERT_FALSE(stream.empty()) << base;
    ASSERT_GT(reference.size(), 1000u) << base;
    Pcm ours;
    ASSERT_TRUE(DecodeStream(stream, MpaOptions{0, 0, 24000}, &ours));
    std::vector<int16_t> want(reference.size() / 2);
    for (size_t i = 0; i < want.size(); ++i)
        want[i] = int16_t(reference[2 * i] | (reference[2 * i + 1] << 8));
    EXPECT_EQ(ours.samples.size(), want.size());
    const Difference d = Compare(ours.samples, want);
    EXPECT_GT(d.compared, 1000u);
    EXPECT_LE(d.maxAbs, 2);
    EXPECT_LE(d.rms, 1.0);
    // Every kernel set the processor runs gives the same.
    for (const MpaDsp* dsp : {MpaDspPlain(), MpaDspSse2(), MpaDspAvx2()}) {
        if (!dsp)
            continue;
        Pcm other;
        ASSERT_TRUE(DecodeStream(stream, MpaOptions{0, 0, 24000}, &other, dsp));
        EXPECT_EQ(Compare(other.samples, ours.samples).maxAbs, 0) << dsp->name;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, MpaFile,
                         ::testing::Values("l3_joint_44k", "l3_vbr_48k", "l3_mono_32k", "l3_short_44k", "l3_lsf_22k",
                                           "l3_lsf_8k", "l2_stereo_44k", "l2_lsf_24k"));

}  // namespace
