// Layer III output options on lame streams made at test time (native build,
// where lame is installed): the channel conversions against the stereo
// decode, 8-bit output, the reduced rates, the equalizer, the kernel sets,
// and the lines the decoder leaves out by design.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/audio/mpeg/mpa_support.h"

using namespace kevra;
using namespace mpatest;

namespace {

const char kLame[] = "lame -r --bitwidth 16 --signed --little-endian -t --quiet ";

Bytes Stream(const char* name, int rate, int channels, double maxHz, const std::string& options)
{
    return Encode(name, MakeSignal(rate, channels, 1.0, maxHz), std::string(kLame) + options + " {in} {out}");
}

int Worst(const std::vector<int16_t>& mono, const std::vector<int16_t>& stereo, int conversion)
{
    int worst = 0;
    for (size_t i = 0; i < mono.size() && 2 * i + 1 < stereo.size(); ++i) {
        const int l = stereo[2 * i], r = stereo[2 * i + 1];
        const int want = conversion == 2 ? l : conversion == 3 ? r : (l + r) / 2;
        worst = std::max(worst, std::abs(mono[i] - want));
    }
    return worst;
}

TEST(MpaLayer3Options, Conversions)
{
    // Short blocks too, so that the mix also takes its path with two IMDCTs.
    for (const char* options : {"-s 44.1 -m j -b 128", "-s 44.1 -m s -b 160 --short", "-s 22.05 -m j -b 64 --lowpass 9"}) {
        const Bytes stream = Stream("l3_conversions", options[3] == '4' ? 44100 : 22050, 2, 8000, options);
        ASSERT_FALSE(stream.empty());
        Pcm stereo;
        ASSERT_TRUE(DecodeStream(stream, MpaOptions{0, 0, 24000}, &stereo));
        for (int conversion = 1; conversion <= 3; ++conversion) {
            Pcm mono;
            ASSERT_TRUE(DecodeStream(stream, MpaOptions{0, uint32_t(conversion), 24000}, &mono));
            EXPECT_EQ(mono.channels, 1);
            ASSERT_EQ(mono.samples.size() * 2, stereo.samples.size());
            // Left and right are the stereo channels; the mix is their average
            // (within the truncation of each).
            EXPECT_LE(Worst(mono.samples, stereo.samples, conversion), conversion == 1 ? 1 : 0)
                << options << " conversion " << conversion;
        }
    }
}

TEST(MpaLayer3Options, EightBitAndKernels)
{
    const Bytes stream = Stream("l3_eight", 48000, 2, 14000, "-s 48 -V 2");
    Pcm wide, narrow;
    ASSERT_TRUE(DecodeStream(stream, MpaOptions{0, 0, 24000}, &wide));
    ASSERT_TRUE(DecodeStream(stream, MpaOptions{0, 8, 24000}, &narrow));
    ASSERT_EQ(wide.samples.size(), narrow.samples.size());
    for (size_t i = 0; i < wide.samples.size(); ++i)
        ASSERT_EQ(narrow.samples[i], ((wide.samples[i] >> 8) ^ 0x80) & 0xFF);
    for (const MpaDsp* dsp : {MpaDspPlain(), MpaDspSse2(), MpaDspAvx2()}) {
        if (!dsp)
            continue;
        Pcm other;
        ASSERT_TRUE(DecodeStream(stream, MpaOptions{0, 0, 24000}, &other, dsp));
        EXPECT_EQ(other.samples, wide.samples) << dsp->name;
    }
}

TEST(MpaLayer3Options, ReducedRates)
{
    // Low-passed at 2.4 kHz: the upper subbands are empty, so the half and
    // quarter rates give every second and fourth full-rate sample.
    const Bytes stream = Stream("l3_reduced", 44100, 2, 2000, "-s 44.1 --resample 44.1 -b 128 --lowpass 2.4");
    Pcm full;
    int frames = 0;
    ASSERT_TRUE(DecodeStream(stream, MpaOptions{0, 0, 24000}, &full, nullptr, &frames));
    for (int r = 1; r <= 2; ++r) {
        Pcm reduced;
        ASSERT_TRUE(DecodeStream(stream, MpaOptions{r, 0, 24000}, &reduced));
        EXPECT_EQ(reduced.rate, 44100 >> r);
        ASSERT_EQ(reduced.samples.size(), size_t(frames) * (1152 >> r) * 2);
        int worst = 0;
        for (size_t i = 0; i < reduced.samples.size() / 2; ++i) {
            for (int c = 0; c < 2; ++c)
                worst = std::max(worst, std::abs(reduced.samples[2 * i + c] - full.samples[2 * (i << r) + c]));
        }
        EXPECT_LE(worst, 3) << "reduction " << r;
    }
}

TEST(MpaLayer3Options, Equalizer)
{
    const Bytes stream = Stream("l3_equalizer", 44100, 2, 14000, "-s 44.1 -b 128");
    const int32_t zeros[10] = {};
    const int32_t cut[10] = {-200, -200, -200, -200, -200, -200, -200, -200, -200, -200};
    Pcm off, flat, quiet;
    ASSERT_TRUE(DecodeStream(stream, MpaOptions{0, 0, 24000}, &off));
    ASSERT_TRUE(DecodeStream(stream, MpaOptions{0, 0, 24000}, &flat, nullptr, nullptr, zeros));
    ASSERT_TRUE(DecodeStream(stream, MpaOptions{0, 0, 24000}, &quiet, nullptr, nullptr, cut));
    EXPECT_EQ(off.samples, flat.samples);
    // -20 dB everywhere: a tenth of the level.
    double a = 0, b = 0;
    for (size_t i = 0; i < off.samples.size(); ++i) {
        a += std::fabs(double(off.samples[i]));
        b += std::fabs(double(quiet.samples[i]));
    }
    EXPECT_NEAR(b / a, 0.1, 0.01);
}

// Energy of a PCM stream after the first frames.
double Energy(const std::vector<int16_t>& s)
{
    double e = 0;
    for (size_t i = 4608; i < s.size(); ++i)
        e += double(s[i]) * s[i];
    return e / double(s.size() + 1);
}

TEST(MpaLayer3Options, LinesLeftOut)
{
    // A 21.8 kHz tone at 44100 Hz lies in the top subband, which is not
    // synthesised; 10 kHz at 22050 Hz lies above long band 21 (line 522).
    struct Case {
        int rate;
        double hz;
        const char* options;
    } cases[] = {{44100, 21800.0, "-s 44.1 -b 320 -k"}, {22050, 10300.0, "-s 22.05 -b 128 -k"}};
    for (const Case& c : cases) {
        Bytes raw;
        const size_t n = size_t(c.rate);
        for (size_t i = 0; i < n; ++i) {
            const int v = int(std::lrint(8000.0 * std::sin(2 * 3.141592653589793 * c.hz * double(i) / c.rate)));
            for (int ch = 0; ch < 2; ++ch) {
                raw.push_back(uint8_t(v & 0xFF));
                raw.push_back(uint8_t((v >> 8) & 0xFF));
            }
        }
        const Bytes stream = Encode("l3_left_out", raw, std::string(kLame) + c.options + " {in} {out}");
        ASSERT_FALSE(stream.empty());
        Pcm pcm;
        ASSERT_TRUE(DecodeStream(stream, MpaOptions{0, 0, 24000}, &pcm));
        // Only truncation noise and the little leakage into lower bands remain.
        EXPECT_LT(Energy(pcm.samples), 8000.0 * 8000.0 / 2 / 1000) << c.hz;
    }
}

}  // namespace
