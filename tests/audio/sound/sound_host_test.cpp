// The sound and stream host functions and built-in slots and the Sound unit
// in the engine (Windows), on the recording DirectSound: handles, the shared
// wave cache, play and stop, 3D setters, streams frozen once started, an MPEG
// stream looping over frames of another kind, the load error messages, and an
// engine without a sound device.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "audio/sound/dsnd.h"
#include "audio/wave/dwave.h"
#include "engine/soundunit.h"
#include "hostapi/ks_builtins.h"
#include "hostapi/ks_hostapi.h"
#include "tests/audio/sound/fake_dsound.h"
#include "tests/audio/wave/wave_fixtures.h"
#include "tests/audio/wave/wave_mixed_mpeg.h"
#include "tests/audio/wave/wave_support.h"
#include "tests/vm/vm_support.h"
#include "vm/vmbuiltin.h"

using namespace kevra;
using namespace fakedsound;
using namespace wavetest;

namespace {

class SoundHost : public testing::Test {
protected:
    void SetUp() override
    {
        Install(&world_);
        HostRegisterSoundBuiltins();
        ASSERT_TRUE(SoundUnitStart());
    }
    void TearDown() override
    {
        SoundUnitStop();
        Install(nullptr);
    }
    FakeDirectSound world_;
};

TEST_F(SoundHost, SoundsThroughHandles)
{
    const std::string path = WriteTempFile("host_se.wav", PcmWave(1, 22050, 16, 500));
    ksHandle a = ksLoadSound(path.c_str(), 0);
    ksHandle b = ksLoadSound(path.c_str(), 3);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(DsndGet().GetDataCount(), 1u) << "one decoded wave for both";
    EXPECT_EQ(ksIsSoundPlay(a), 0);
    ksPlaySound(a, 1);
    EXPECT_EQ(ksIsSoundPlay(a), 1);
    EXPECT_EQ(ksIsSoundPlay(b), 0);
    ksStopSound(a);
    EXPECT_EQ(ksIsSoundPlay(a), 0);
    // 2D: the 3D setters and the listener do nothing.
    world_.ClearJournal();
    ksSetSoundPos(a, 1, 2, 3);
    ksSetSoundListenerPos(1, 2, 3);
    ksCommitSound3D();
    EXPECT_TRUE(world_.Journal().empty());
    EXPECT_EQ(ksLoadSound(WriteTempFile("host_bad.wav", Bytes(40, 'b')).c_str(), 1), nullptr);
    EXPECT_EQ(ksLoadSound((testing::TempDir() + "host_missing.wav").c_str(), 1), nullptr);
    ksDestroySound(a);
    ksDestroySound(b);
    EXPECT_EQ(DsndGet().GetDataCount(), 0u);
    EXPECT_EQ(ksIsSoundPlay(a), 0) << "a destroyed handle is refused";
}

TEST_F(SoundHost, StreamsThroughHandles)
{
    const std::string first = WriteTempFile("host_a.wav", PcmWave(2, 8000, 16, 4000));
    const std::string other = WriteTempFile("host_b.wav", PcmWave(1, 8000, 8, 100));
    ksHandle s = ksCreateStream();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ksAddStreamList(s, first.c_str(), -1, 0.25f, 1), 1);
    EXPECT_EQ(ksAddStreamList(s, other.c_str(), 0, 0.0f, 0), 0) << "another format";
    ksPlayStream(s);
    EXPECT_EQ(DsndGet().GetStreamCount(), 1u);
    FakeBuffer* buffer = world_.GetStreamBuffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_TRUE(buffer->IsLooping());
    EXPECT_EQ(ksAddStreamList(s, first.c_str(), 0, 0.0f, 0), 0) << "started: the list is frozen";
    ksStopStream(s);
    EXPECT_FALSE(buffer->IsPlaying());
    ksDestroyStream(s);
    EXPECT_EQ(DsndGet().GetStreamCount(), 0u);
}

// 16-bit samples of every PCM byte a file gives, read from the start.
std::vector<int> DecodeWhole(const std::string& path)
{
    std::vector<int> out;
    DFile file;
    DWave wave;
    if (!file.Open(path.c_str(), DFILE_READ) || !wave.Open(file) || !wave.BeginDecode())
        return out;
    Bytes buffer(4096);
    for (int32_t got; (got = wave.Read(buffer.data(), 4096)) > 0;)
        for (int32_t i = 0; i + 1 < got; i += 2)
            out.push_back(buffer[size_t(i)] | buffer[size_t(i) + 1] << 8);
    return out;
}

TEST_F(SoundHost, MpegStreamLoopingOverFramesOfAnotherKind)
{
    // Mono frames then stereo ones, and the reverse, looped from a point in
    // the second part: the seek restarts the decoder 16 frames before it,
    // on a frame of the other kind, which is silence of the first frame's
    // size as in the pass from the start. The repetition is that pass's PCM
    // from the loop start.
    for (bool monoFirst : {true, false}) {
        SCOPED_TRACE(monoFirst ? "mono first" : "stereo first");
        const std::string path =
            WriteTempFile(monoFirst ? "host_mixed_mono.mp3" : "host_mixed_stereo.mp3", MpegOfMixedKinds(monoFirst, 40));
        const std::vector<int> whole = DecodeWhole(path);
        const size_t frameSamples = monoFirst ? 384 : 768;
        ASSERT_EQ(whole.size(), 80 * frameSamples);
        ksHandle s = ksCreateStream();
        ASSERT_EQ(ksAddStreamList(s, path.c_str(), 1, 60 * 384 / 44100.0f, 0), 1);
        ksPlayStream(s);
        FakeBuffer* buffer = world_.GetStreamBuffer();
        ASSERT_NE(buffer, nullptr);
        const std::vector<int> got = world_.PlayStreamToItsEnd(buffer);
        std::vector<int> want = whole;
        want.insert(want.end(), whole.begin() + long(60 * frameSamples), whole.end());
        ASSERT_GE(got.size(), want.size());
        EXPECT_EQ(std::vector<int>(got.begin(), got.begin() + long(want.size())), want);
        EXPECT_EQ(std::vector<int>(got.begin() + long(want.size()), got.end()),
                  std::vector<int>(got.size() - want.size(), 0));
        ksDestroyStream(s);
        world_.ClearWrites();
    }
}

std::vector<std::string>* g_errors = nullptr;
void RecordError(const char* message, CVmContext*)
{
    if (g_errors)
        g_errors->push_back(message);
}

TEST_F(SoundHost, LoadBuiltinsReportWhatTheyCannotLoad)
{
    std::vector<std::string> errors;
    g_errors = &errors;
    VmSetBuiltinErrorHandler(&RecordError);
    vmtest::Harness h;
    // Forward slashes: the assembler reads backslashes as escapes.
    std::string missing = testing::TempDir() + "builtin_missing.wav";
    std::replace(missing.begin(), missing.end(), '\\', '/');
    const std::string listing = ".globals 6 start=__end\n.method main\nmain: enter 0\n  movs g1, \"" + missing +
                                "\"\n  movi g2, 1\n  call @162 (g1, g2)\n  call @205 ()\n  mov g3, g0\n"
                                "  movi g5, 1\n  leave\n__end: end\n";
    ASSERT_TRUE(h.Assemble(listing));
    h.ctx->SetHostCall(VmCallBuiltin);
    EXPECT_TRUE(h.Start() && h.Run(1000));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "サウンドファイルを読み込めません。\n\"" + missing + "\"");
    EXPECT_EQ(h.G(3).kind, VALUE_STREAM);
    h.Reset();
    VmSetBuiltinErrorHandler(nullptr);
    g_errors = nullptr;
}

TEST(SoundHostNoDevice, HandlesStillComeAndDoNothing)
{
    FakeDirectSound world;
    world.createResult = DSERR_NODRIVER;
    Install(&world);
    HostRegisterSoundBuiltins();
    EXPECT_FALSE(SoundUnitStart());
    EXPECT_TRUE(VmGetBuiltin(162)->built) << "the slots work without a device";
    const std::string path = WriteTempFile("host_nodevice.wav", PcmWave(1, 8000, 8, 100));
    ksHandle sound = ksLoadSound(path.c_str(), 2);
    ASSERT_NE(sound, nullptr);
    ksPlaySound(sound, 1);
    EXPECT_EQ(ksIsSoundPlay(sound), 0);
    ksHandle stream = ksCreateStream();
    EXPECT_EQ(ksAddStreamList(stream, path.c_str(), 0, 0.0f, 0), 1);
    ksPlayStream(stream);
    ksStopStream(stream);
    ksDestroyStream(stream);
    ksDestroySound(sound);
    SoundUnitStop();
    Install(nullptr);
}

}  // namespace
