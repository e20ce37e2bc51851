// The player on the system's multimedia timer (Windows), with the recording
// output in place of a MIDI device: the timer thread plays a song to its end,
// Stop waits for the timer thread and silences, and repeated starts, stops,
// period changes and suspensions from the main thread never deadlock. Only
// content and order are checked, never durations.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "audio/midi/dmidiplayer.h"
#include "tests/audio/midi/midi_support.h"

using namespace kevra;
using namespace miditest;

namespace {

class MidiSysTimer : public testing::Test {
protected:
    void SetUp() override { DMidiRecorder::Get().Install(); }
    void TearDown() override {
        player.Close();
        DMidiRecorder::Get().Uninstall();
    }
    // Waits (at most 10 s) until the timer has stopped.
    bool WaitEnd() {
        const auto start = std::chrono::steady_clock::now();
        while (player.IsTimerRunning()) {
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(10))
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    DMidiPlayer player;
};

TEST_F(MidiSysTimer, PlaysToTheEndOnTheTimerThread) {
    ASSERT_TRUE(player.Open(kMidiMapper, 10));
    player.SetTickTime(100);  // ten times the song's tempo
    Events e;
    e.Ev(0, {0xC0, 1}).Ev(0, {0x90, 60, 90}).Ev(96, {0x80, 60, 0}).Ev(0, {0xF0, 0x02, 0x01, 0xF7});
    e.Ev(96, {0x90, 62, 90}).Ev(96, {0x80, 62, 0});
    ASSERT_TRUE(player.PlayList(MakeList({LoadSong(Smf(0, 96, {e.End()}))})));
    ASSERT_TRUE(WaitEnd());
    EXPECT_EQ(player.GetState(), DMidiPlayer::kStateListEnded);
    EXPECT_EQ(DMidiRecorder::Get().Messages(),
              (std::vector<std::string>{"C0 01 00", "90 3C 5A", "80 3C 00", "F0 01 F7", "90 3E 5A", "80 3E 00"}));
}

TEST_F(MidiSysTimer, StopWaitsForTheTimerThread) {
    ASSERT_TRUE(player.Open(kMidiMapper, 10));
    ASSERT_TRUE(player.PlayList(MakeList({LoadSong(Smf(0, 96, {Events().Ev(0, {0x90, 1, 1}).End(100000)}))})));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(player.Stop());
    EXPECT_FALSE(player.IsTimerRunning());
    const std::vector<std::string> m = DMidiRecorder::Get().Messages();
    ASSERT_EQ(m.size(), 17u);
    EXPECT_EQ(m.front(), "90 01 01");
    EXPECT_EQ(m.back(), "BF 78 00");
}

TEST_F(MidiSysTimer, HammeredFromTheMainThread) {
    ASSERT_TRUE(player.Open(kMidiMapper, 1));
    Events e;
    for (int i = 0; i < 200; ++i)
        e.Ev(1, {0x90, uint8_t(i % 128), 1});
    DRefPtr<DMidiPlayList> list = MakeList({LoadSong(Smf(0, 96, {e.End()}), -1)});
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1500); ++round) {
        switch (round % 6) {
        case 0: player.PlayList(list); break;
        case 1: player.SetTimerPeriod(1 + round % 3); break;
        case 2: player.SetActive(false); break;
        case 3: player.SetActive(true); break;
        case 4: player.FadeOut(5, true); break;
        default: player.Stop(); player.Resume(list); break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 4));
    }
    player.Stop();
    EXPECT_FALSE(player.IsTimerRunning());
    player.Close();
    const size_t count = DMidiRecorder::Get().Records().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(DMidiRecorder::Get().Records().size(), count) << "nothing is sent after Close";
}

}  // namespace
