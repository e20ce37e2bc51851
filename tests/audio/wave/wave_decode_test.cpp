// The wave reader on files made at test time by sox, lame and oggenc: its PCM
// against sox's, mpg123's and oggdec's decode of the same files.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/wave/dwave.h"
#include "audio/wave/waveconverter.h"

using namespace kevra;

namespace {

using Bytes = std::vector<uint8_t>;

std::string Fixture(const std::string& name) { return std::string(KS_WAVE_FIXTURES) + "/" + name; }

Bytes FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool HasConverter() { return WaveCreateConverter() != nullptr; }

struct Decoded {
    bool opened = false;
    uint8_t kind = 0;
    WaveFormat format{};
    uint32_t decodedLength = 0;
    Bytes pcm;
};

Decoded Decode(const std::string& name, int32_t piece = 8192)
{
    Decoded out;
    DFile file;
    if (!file.Open(Fixture(name).c_str(), DFILE_READ))
        return out;
    DWave wave;
    out.opened = wave.Open(file);
    if (!out.opened)
        return out;
    out.kind = wave.GetKind();
    out.format = wave.GetFormat();
    out.decodedLength = wave.GetDecodedLength();
    if (!wave.BeginDecode())
        return out;
    Bytes buffer(size_t(piece), 0);
    for (;;) {
        const int32_t got = wave.Read(buffer.data(), piece);
        EXPECT_GE(got, 0) << name;
        if (got <= 0)
            break;
        out.pcm.insert(out.pcm.end(), buffer.begin(), buffer.begin() + got);
    }
    return out;
}

struct Difference {
    int maxDelta = 0;
    double rms = 0;
    size_t compared = 0;
};

// 16-bit little-endian samples compared over the shorter length.
Difference Compare16(const Bytes& a, const Bytes& b)
{
    Difference d;
    const size_t n = std::min(a.size(), b.size()) / 2;
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const int x = int16_t(a[2 * i] | a[2 * i + 1] << 8), y = int16_t(b[2 * i] | b[2 * i + 1] << 8);
        const int delta = std::abs(x - y);
        d.maxDelta = std::max(d.maxDelta, delta);
        sum += double(delta) * delta;
    }
    d.compared = n;
    d.rms = n ? std::sqrt(sum / double(n)) : 0;
    return d;
}

struct Case {
    const char* file;
    uint8_t kind;
    bool converted;      // needs the platform's converter
    int maxDelta;        // largest sample difference allowed
    double maxRms;       // largest RMS difference allowed
    size_t lengthSlack;  // PCM bytes the two lengths may differ by
};

class WaveDecodeTest : public testing::TestWithParam<Case> {};

TEST_P(WaveDecodeTest, MatchesTheReferenceDecoder)
{
    const Case& c = GetParam();
    const Decoded d = Decode(c.file);
    if (c.converted && !HasConverter()) {
        EXPECT_FALSE(d.opened) << "no converter in this build";
        return;
    }
    ASSERT_TRUE(d.opened);
    EXPECT_EQ(d.kind, c.kind);
    const Bytes ref = FileBytes(Fixture(std::string(c.file).substr(0, std::string(c.file).rfind('.')) + ".ref"));
    ASSERT_FALSE(ref.empty());
    const size_t longer = std::max(d.pcm.size(), ref.size()), shorter = std::min(d.pcm.size(), ref.size());
    EXPECT_LE(longer - shorter, c.lengthSlack) << d.pcm.size() << " vs " << ref.size();
    if (d.format.bitsPerSample == 8) {
        EXPECT_EQ(d.pcm, ref);
        return;
    }
    ASSERT_EQ(d.format.bitsPerSample, 16);
    const Difference diff = Compare16(d.pcm, ref);
    EXPECT_GE(diff.compared * 2 + c.lengthSlack, ref.size());
    EXPECT_LE(diff.maxDelta, c.maxDelta);
    EXPECT_LE(diff.rms, c.maxRms);
    std::printf("%-18s bytes %7zu ref %7zu max |d| %5d rms %.3f\n", c.file, d.pcm.size(), ref.size(), diff.maxDelta,
                diff.rms);
}

INSTANTIATE_TEST_SUITE_P(
    Files, WaveDecodeTest,
    testing::Values(Case{"pcm8_mono.wav", DWave::kKindPcm, false, 0, 0, 0},
                    Case{"pcm8_stereo.wav", DWave::kKindPcm, false, 0, 0, 0},
                    Case{"pcm16_mono.wav", DWave::kKindPcm, false, 0, 0, 0},
                    Case{"pcm16_stereo.wav", DWave::kKindPcm, false, 0, 0, 0},
                    Case{"avi_pcm.avi", DWave::kKindAviPcm, false, 0, 0, 0},
                    // G.711 exactly; ADPCM and GSM to a step of the coder.
                    Case{"alaw.wav", DWave::kKindAcm, true, 0, 0, 0},
                    Case{"ulaw.wav", DWave::kKindAcm, true, 0, 0, 0},
                    Case{"ima.wav", DWave::kKindAcm, true, 1, 0.5, 4096},
                    // Wine's MS ADPCM decoder rounds its predictor unlike sox's:
                    // the two drift apart by a few dozen steps at most.
                    Case{"msadpcm.wav", DWave::kKindAcm, true, 128, 16.0, 4096},
                    Case{"gsm.wav", DWave::kKindAcm, true, 1, 0.5, 4096},
                    Case{"avi_ima.avi", DWave::kKindAviAcm, true, 1, 0.5, 4096},
                    // The engine's MPEG decoder against mpg123: within 2 LSB, RMS under 1.
                    Case{"id3v2.mp3", DWave::kKindMpeg, false, 2, 1.0, 4608},
                    Case{"tag.mp3", DWave::kKindMpeg, false, 2, 1.0, 2304},
                    Case{"lsf.mp3", DWave::kKindMpeg, false, 2, 1.0, 1152},
                    // The same libvorbis on both sides.
                    Case{"stereo.ogg", DWave::kKindOgg, false, 1, 0.1, 0},
                    Case{"mono.ogg", DWave::kKindOgg, false, 1, 0.1, 0}),
    [](const testing::TestParamInfo<Case>& info) {
        std::string name = info.param.file;
        for (char& ch : name)
            if (ch == '.')
                ch = '_';
        return name;
    });

// Rewinding gives the same PCM again; a seek lands where the reference does.
TEST(WaveDecodeSeekTest, RewindAndSeekOnEveryDecoder)
{
    for (const char* name : {"pcm16_stereo.wav", "id3v2.mp3", "stereo.ogg", "avi_pcm.avi"}) {
        DFile file;
        ASSERT_TRUE(file.Open(Fixture(name).c_str(), DFILE_READ)) << name;
        DWave wave;
        ASSERT_TRUE(wave.Open(file)) << name;
        ASSERT_TRUE(wave.BeginDecode());
        Bytes first(40000), again(40000);
        ASSERT_EQ(wave.Read(first.data(), 40000), 40000);
        wave.Rewind();
        ASSERT_EQ(wave.Read(again.data(), 40000), 40000);
        EXPECT_EQ(first, again) << name;
        // 0.5 s forward from the start.
        wave.Rewind();
        wave.Seek(0.5f);
        Bytes sought(4000);
        ASSERT_EQ(wave.Read(sought.data(), 4000), 4000) << name;
        const Bytes full = Decode(name).pcm;
        const size_t at = size_t(wave.GetFormat().avgBytesPerSec / 2);
        ASSERT_GE(full.size(), at + 4000);
        if (wave.GetKind() == DWave::kKindOgg) {
            // Vorbis seeks decode from a page boundary: equal within the coder's rounding.
            EXPECT_LE(Compare16(sought, Bytes(full.begin() + long(at), full.begin() + long(at) + 4000)).maxDelta, 2)
                << name;
        } else {
            EXPECT_EQ(sought, Bytes(full.begin() + long(at), full.begin() + long(at) + 4000)) << name;
        }
    }
}

// A seek after the frames are known (a loop start reached again) restarts the
// decoder a few frames early: the PCM from there is the full decode's, bit for
// bit, also where the bit reservoir reaches back over many small frames.
TEST(WaveDecodeSeekTest, MpegSeeksFromKnownFramesMatchTheFullDecode)
{
    const std::vector<float> times = {0.1f, 0.45f, 0.7f, 0.93f, 1.5f, 2.2f, 2.7f, 3.0f, 3.3f, 3.6f};
    for (const char* name : {"id3v2.mp3", "tag.mp3", "lsf.mp3", "low8.mp3", "low24.mp3"}) {
        const Bytes full = Decode(name).pcm;
        DFile file;
        ASSERT_TRUE(file.Open(Fixture(name).c_str(), DFILE_READ)) << name;
        DWave wave;
        ASSERT_TRUE(wave.Open(file)) << name;
        ASSERT_TRUE(wave.BeginDecode());
        Bytes all(full.size() + 1);
        ASSERT_EQ(wave.Read(all.data(), int32_t(all.size())), int32_t(full.size())) << name;
        for (float seconds : times) {
            if (seconds * wave.GetFormat().avgBytesPerSec >= full.size())
                break;
            wave.Rewind();
            wave.Seek(seconds);
            const size_t at = size_t(std::nearbyint(double(seconds) * wave.GetFormat().avgBytesPerSec)) /
                              wave.GetFormat().blockAlign * wave.GetFormat().blockAlign;
            ASSERT_LT(at, full.size());
            Bytes rest(full.size() - at + 1);
            const int32_t got = wave.Read(rest.data(), int32_t(rest.size()));
            ASSERT_EQ(got, int32_t(full.size() - at)) << name << " at " << seconds;
            rest.resize(size_t(got));
            EXPECT_TRUE(rest == Bytes(full.begin() + long(at), full.end())) << name << " at " << seconds;
        }
    }
}

// Chained Ogg streams play as one stream: links whose channels or rate differ
// from the first link's are refused, not read in the wrong format.
TEST(WaveDecodeOggTest, ChainedLinksMustShareTheFormat)
{
    const Decoded same = Decode("chained_same.ogg");
    ASSERT_TRUE(same.opened);
    EXPECT_EQ(same.pcm.size(), 2 * Decode("chain_a.ogg").pcm.size());
    EXPECT_EQ(same.decodedLength, same.pcm.size());
    for (const char* name : {"chained_rate.ogg", "chained_channels.ogg"}) {
        EXPECT_FALSE(Decode(name).opened) << name;
    }
}

}  // namespace
