// The Sound unit on Wine's own DirectSound (the ALSA null device, or no
// device at all): what is checked is content and order, never durations.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "audio/sound/csound.h"
#include "audio/sound/cstream.h"
#include "audio/sound/dsnd.h"
#include "audio/wave/dwave.h"
#include "tests/audio/wave/wave_fixtures.h"
#include "tests/audio/wave/wave_support.h"

using namespace kevra;
using namespace wavetest;

namespace {

// Reads a buffer back whole.
Bytes ReadBack(IDirectSoundBuffer* buffer)
{
    void* p = nullptr;
    DWORD n = 0;
    if (FAILED(buffer->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER)))
        return Bytes();
    Bytes out(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + n);
    buffer->Unlock(p, n, nullptr, 0);
    return out;
}

TEST(SoundWineTest, VoiceZeroHoldsTheWaveOrTheUnitStaysUncreated)
{
    Dsnd device;
    const bool created = device.Create(GetDesktopWindow(), 3);
    std::printf("DirectSound %s\n", created ? "created" : "not available: the unit stays uncreated");
    const Bytes file = PcmWave(2, 22050, 16, 5000);
    CSound sound(device);
    ASSERT_TRUE(sound.Load("wine.wav", OpenTempFile("wine.wav", file), 2));
    if (!created) {
        EXPECT_EQ(sound.GetSound(), nullptr);
        sound.Play(true);
        EXPECT_FALSE(sound.IsPlaying());
        return;
    }
    ASSERT_NE(sound.GetSound(), nullptr);
    EXPECT_EQ(ReadBack(sound.GetSound()->GetVoice(0)), Bytes(file.begin() + 44, file.end()));
    // A duplicate shares the memory.
    EXPECT_EQ(ReadBack(sound.GetSound()->GetVoice(1)), Bytes(file.begin() + 44, file.end()));
    sound.Play(true);
    EXPECT_TRUE(sound.IsPlaying());
    sound.Stop();
    EXPECT_FALSE(sound.IsPlaying());
    EXPECT_TRUE(device.Release());
}

TEST(SoundWineTest, StreamPlaysItsListAndStops)
{
    Dsnd device;
    if (!device.Create(GetDesktopWindow(), 0))
        GTEST_SKIP() << "no DirectSound device here";
    // A half second of 8000 Hz 8-bit mono: the whole list fits the first second.
    const Bytes file = PcmWave(1, 8000, 8, 4000);
    CStream stream(device);
    ASSERT_TRUE(stream.AddList(OpenTempFile("wine_stream.wav", file), 0, 0.0f, 0));
    stream.Play();
    ASSERT_NE(stream.GetPlayer(), nullptr);
    const Bytes buffer = ReadBack(stream.GetPlayer()->GetBuffer());
    ASSERT_EQ(buffer.size(), 16000u);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 4000), Bytes(file.begin() + 44, file.end()));
    EXPECT_EQ(Bytes(buffer.begin() + 4000, buffer.begin() + 8000), Bytes(4000, 0x80));
    // Ends by itself at the third end report, or on Stop.
    for (int i = 0; i < 500 && stream.GetPlayer()->IsRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stream.Stop();
    EXPECT_FALSE(stream.GetPlayer()->IsRunning());
    stream.Play();
    stream.Release();
    EXPECT_TRUE(device.Release());
}

}  // namespace
