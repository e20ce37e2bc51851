// The output device and the player on the recording output and the
// hand-driven clock: call order, stop and all-sound-off, fades that stop,
// resume, speed and period changes, suspension, open and close.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "audio/midi/dmidiplayer.h"
#include "tests/audio/midi/midi_support.h"

using namespace kevra;
using namespace miditest;

namespace {

// Controller 0x78 with value 0 on each channel from 0 to 15, as the recorder prints it: B0 78 00
// up to BF 78 00.
std::vector<std::string> AllSoundOffLines() {
    std::vector<std::string> lines;
    for (int c = 0; c < 16; ++c) {
        char line[16];
        std::snprintf(line, sizeof(line), "B%X 78 00", c);
        lines.push_back(line);
    }
    return lines;
}

// Reduces the records to their kinds for call-order checks.
std::vector<DMidiRecord::Kind> Kinds(const std::vector<DMidiRecord>& records) {
    std::vector<DMidiRecord::Kind> kinds;
    for (const DMidiRecord& r : records)
        kinds.push_back(r.kind);
    return kinds;
}

class MidiOut : public MidiTest {
protected:
    void OpenOut() {
        DMidiHandle handle = nullptr;
        // Opens device 3, where an open result of 0 means success; the records are then cleared so
        // the open does not show up in the checks.
        ASSERT_EQ(DMidiGetOutApi().open(&handle, 3), 0u);
        out.Attach(handle);
        Rec().ClearRecords();
    }
    DMidiOut out;
};

TEST_F(MidiOut, AllSoundOffSendsSixteenControllers) {
    OpenOut();
    EXPECT_TRUE(out.AllSoundOff());
    EXPECT_EQ(Messages(), AllSoundOffLines());
    Rec().ClearRecords();
    // With the recorder failing short messages at count 5, only five of the sixteen lines are
    // recorded.
    Rec().failShortAt = 5;
    EXPECT_FALSE(out.AllSoundOff());
    EXPECT_EQ(Messages().size(), 5u) << "stops at the first failing channel";
}

TEST_F(MidiOut, ClosedDeviceSendsNothing) {
    const uint8_t bytes[3] = {0x90, 1, 2};
    EXPECT_FALSE(out.IsOpen());
    EXPECT_FALSE(out.LongMsg(bytes, 3));
    EXPECT_FALSE(out.ShortMsg(bytes));
    EXPECT_FALSE(out.AllSoundOff());
    EXPECT_FALSE(out.Reset(0));
    EXPECT_TRUE(Rec().Records().empty());
}

TEST_F(MidiOut, LongMessageCallOrder) {
    OpenOut();
    const uint8_t bytes[4] = {0xF0, 1, 2, 0xF7};
    EXPECT_TRUE(out.LongMsg(bytes, 4));
    EXPECT_EQ(Kinds(Rec().Records()),
              (std::vector<DMidiRecord::Kind>{DMidiRecord::kPrepare, DMidiRecord::kLong, DMidiRecord::kUnprepare}));
    Rec().ClearRecords();
    Rec().failPrepare = true;
    // A failed prepare sends nothing and leaves nothing to unprepare.
    EXPECT_FALSE(out.LongMsg(bytes, 4));
    EXPECT_EQ(Kinds(Rec().Records()), (std::vector<DMidiRecord::Kind>{DMidiRecord::kPrepare}));
    Rec().ClearRecords();
    Rec().failPrepare = false;
    Rec().failLong = true;
    EXPECT_FALSE(out.LongMsg(bytes, 4));
    // A failed send still unprepares what was prepared.
    EXPECT_EQ(Kinds(Rec().Records()), (std::vector<DMidiRecord::Kind>{DMidiRecord::kPrepare, DMidiRecord::kUnprepare}));
}

TEST_F(MidiOut, ResetMessages) {
    OpenOut();
    EXPECT_TRUE(out.Reset(DMidiOut::kResetGm2));
    EXPECT_TRUE(out.Reset(DMidiOut::kResetGs));
    EXPECT_TRUE(out.Reset(DMidiOut::kResetGm));
    // ResetMode(7) sends the same bytes as kResetGm.
    EXPECT_TRUE(out.ResetMode(7));
    EXPECT_EQ(Messages(), (std::vector<std::string>{"F0 7E 7F 09 03 F7", "F0 41 10 42 12 40 00 7F 00 41 F7",
                                                    "F0 7E 7F 09 01 F7", "F0 7E 7F 09 01 F7"}));
    out.Close();
    EXPECT_EQ(Kinds(Rec().Records()).back(), DMidiRecord::kClose);
    EXPECT_FALSE(Rec().IsOpen());
}

class MidiPlayer : public MidiTest {
protected:
    void SetUp() override {
        MidiTest::SetUp();
        ASSERT_TRUE(player.Open(kMidiMapper, 10));
        Rec().ClearRecords();
    }
    void Fire(int n) {
        for (int i = 0; i < n; ++i) {
            // The stamp is the fire count, so the N in a timestamped line from Messages(true) is
            // the fire on which it was sent.
            Rec().SetStamp(++tick);
            Clock().Fire();
        }
    }
    // A 10 s song on division 96 (0.16 ticks per ms): volume 100 on channel 0
    // at once, a note every second (song tick 160).
    static DRefPtr<DMidiSong> Song(int32_t repeat = 0) {
        Events e;
        e.Ev(0, {0xB0, 7, 100});
        // Each 10 ms fire covers 1.6 song ticks, so a note falls every 100 fires and the song ends
        // at fire 1000.
        for (int i = 0; i < 10; ++i)
            e.Ev(i ? 160 : 0, {0x90, uint8_t(i), 1});
        return LoadSong(Smf(0, 96, {e.End(160)}), repeat);
    }
    DMidiPlayer player;
    uint32_t tick = 0;
};

TEST_F(MidiPlayer, OpenAndClose) {
    EXPECT_TRUE(player.IsOpen());
    EXPECT_FALSE(player.Open(kMidiMapper, 10)) << "already opened";
    // An open player has only the pause-while-suspended flag set.
    EXPECT_EQ(player.GetPlayFlags(), uint32_t(DMidiPlayer::kPauseWhileSuspended));
    player.Close();
    EXPECT_FALSE(player.IsOpen());
    // Close resets the device before closing it, and the timer period begun on open is ended once.
    EXPECT_EQ(Kinds(Rec().Records()), (std::vector<DMidiRecord::Kind>{DMidiRecord::kReset, DMidiRecord::kClose}));
    EXPECT_EQ(Clock().GetPeriodsBegun(), 1);
    EXPECT_EQ(Clock().GetPeriodsEnded(), 1);

    // A period of 0 becomes 1.
    ASSERT_TRUE(player.Open(kMidiMapper, 0));
    EXPECT_EQ(player.GetTickTime(), 1u);
    EXPECT_EQ(player.GetTimerPeriod(), 1u);
    // Records 0 and 1 are the reset and the close above, so record 2 is the new open, which
    // carries the device id.
    EXPECT_EQ(Rec().Records()[2].value, kMidiMapper);
}

TEST_F(MidiPlayer, OpenFailuresUndoTheirSteps) {
    player.Close();
    Rec().failOpen = true;
    EXPECT_FALSE(player.Open(kMidiMapper, 10));
    EXPECT_FALSE(player.IsOpen());
    // A failed device open ends the timer period it began.
    EXPECT_EQ(Clock().GetPeriodsBegun(), Clock().GetPeriodsEnded());
    Rec().failOpen = false;
    Clock().failDevCaps = true;
    EXPECT_FALSE(player.Open(kMidiMapper, 10));
    EXPECT_FALSE(player.IsOpen());
    // Failing to read the timer's capabilities also makes Open fail, and an unopened player
    // refuses both play and stop.
    EXPECT_FALSE(player.PlayList(MakeList({Song()})));
    EXPECT_FALSE(player.Stop());
    Clock().failDevCaps = false;
    EXPECT_TRUE(player.Open(kMidiMapper, 10));
}

TEST_F(MidiPlayer, StopSilencesAfterTheTimerEnds) {
    EXPECT_FALSE(player.Stop()) << "nothing plays";
    EXPECT_TRUE(Rec().Records().empty());
    ASSERT_TRUE(player.PlayList(MakeList({Song()})));
    EXPECT_FALSE(player.PlayList(MakeList({Song()}))) << "the timer runs";
    EXPECT_EQ(Clock().GetPeriod(), 10u);
    Fire(150);
    Rec().ClearRecords();
    Rec().SetStamp(9999);
    EXPECT_TRUE(player.Stop());
    EXPECT_FALSE(Clock().IsRunning());
    // Stop ends the timer and then sends all-sound-off on all sixteen channels.
    EXPECT_EQ(Messages(), AllSoundOffLines());
    EXPECT_EQ(player.GetPlayFlags() & DMidiPlayer::kPlaying, 0u);
    EXPECT_FALSE(player.Stop());
}

TEST_F(MidiPlayer, ResumeContinuesAndPlayListStartsOver) {
    DRefPtr<DMidiPlayList> list = MakeList({Song()});
    ASSERT_TRUE(player.PlayList(list));
    Fire(150);  // notes 0 and 1
    ASSERT_TRUE(player.Stop());
    Rec().ClearRecords();
    // Resume with the same list continues where Stop left off.
    ASSERT_TRUE(player.Resume(list));
    Fire(60);
    EXPECT_EQ(Messages(true), (std::vector<std::string>{"200: 90 02 01"})) << "the note of 2 s, 50 ticks later";
    ASSERT_TRUE(player.Stop());
    Rec().ClearRecords();
    // PlayList with the same list starts over, so the first fire sends the volume and note 0
    // again.
    ASSERT_TRUE(player.PlayList(list));
    Fire(1);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"B0 07 64", "90 00 01"}));
}

TEST_F(MidiPlayer, FadeOutWithStopSilencesEverything) {
    ASSERT_TRUE(player.PlayList(MakeList({Song()})));
    Fire(5);
    // A 1000 ms fade at 10 ms per fire lasts 100 fires, so the volume reaches 0 on fire 105 (5 +
    // 100); true stops playback after the fade.
    player.FadeOut(1000, true);
    Rec().ClearRecords();
    Fire(200);
    EXPECT_FALSE(Clock().IsRunning());
    EXPECT_EQ(Clock().GetFired(), 5u + 103u) << "killed at the 103rd tick of the fade";
    std::vector<std::string> m = Messages(true);
    ASSERT_GE(m.size(), 16u);
    // The volume reached 0 at the fade's 100th tick; all sound off follows the
    // timer's end at its 103rd.
    EXPECT_EQ(m[m.size() - 17], "105: B0 07 00");
    for (int c = 0; c < 16; ++c)
        EXPECT_EQ(m[m.size() - 16 + c], "108: " + AllSoundOffLines()[c]);
    // A fade that stopped playback leaves the state normal, not list-ended.
    EXPECT_EQ(player.GetState(), DMidiPlayer::kStateNormal);

    // A later resume continues at the song's own volume.
    Rec().ClearRecords();
    ASSERT_TRUE(player.Resume(player.GetPlayList()));
    // Resume restores the song's own volume at once: 0x64 is 100.
    EXPECT_EQ(Messages(), (std::vector<std::string>{"B0 07 64"}));
    // Stop after a stopped fade sends nothing new until something runs.
    ASSERT_TRUE(player.Stop());
    EXPECT_FALSE(player.Stop());
}

TEST_F(MidiPlayer, FadeInWithoutStopKeepsPlaying) {
    ASSERT_TRUE(player.PlayList(MakeList({Song()})));
    // A 100 ms fade-in lasts ten fires, and false keeps the timer running after it.
    player.FadeIn(100, false);
    Fire(40);
    EXPECT_TRUE(Clock().IsRunning());
    const std::vector<std::string> m = Messages();
    EXPECT_EQ(m.front(), "B0 07 0A") << "the first tick of a 100 ms fade in: factor 0.1";
    // The volume climbs back to 0x64, the song's 100.
    EXPECT_NE(std::find(m.begin(), m.end(), "B0 07 64"), m.end());
}

TEST_F(MidiPlayer, SpeedChangeMidSong) {
    ASSERT_TRUE(player.PlayList(MakeList({Song()})));
    Fire(100);  // 1 s: notes 0 and 1
    // SetTickTime returns the old value; at 20 ms a fire, 50 fires cover the next second of the
    // song.
    EXPECT_EQ(player.SetTickTime(20), 10u);
    Fire(50);  // 1 s more of song time in 50 ticks: note 2
    EXPECT_EQ(player.SetTickTime(0), 20u);
    // A tick time of 0 is raised to 1, as in Open.
    EXPECT_EQ(player.GetTickTime(), 1u);
    Fire(500);  // half a second at 1 ms per tick: nothing new
    player.SetTickTime(10);
    // Trace: 100 + 50 + 500 + 50 fires reach 3 s of song time at fire 700, where note 3 falls.
    Fire(50);  // note 3 at 3 s
    EXPECT_EQ(Messages(true), (std::vector<std::string>{"1: B0 07 64", "1: 90 00 01", "100: 90 01 01",
                                                        "150: 90 02 01", "700: 90 03 01"}));
}

TEST_F(MidiPlayer, TimerPeriodRestartsTheTimer) {
    ASSERT_TRUE(player.PlayList(MakeList({Song()})));
    // Returns the old period and restarts the running timer, and the list keeps playing.
    EXPECT_EQ(player.SetTimerPeriod(25), 10u);
    EXPECT_TRUE(Clock().IsRunning());
    EXPECT_EQ(Clock().GetPeriod(), 25u);
    EXPECT_EQ(Clock().GetStarts(), 2);
    EXPECT_NE(player.GetPlayFlags() & DMidiPlayer::kPlaying, 0u);
    EXPECT_EQ(player.SetTimerPeriod(25), 25u);
    EXPECT_EQ(Clock().GetStarts(), 2) << "no change, no restart";
}

TEST_F(MidiPlayer, EndOfListStopsTheTimer) {
    // Repeat 2 plays the song three times, 30 s or 3000 fires at 10 ms, so 4000 fires run past the
    // end.
    ASSERT_TRUE(player.PlayList(MakeList({Song(2)})));
    Fire(4000);
    EXPECT_FALSE(Clock().IsRunning());
    EXPECT_EQ(player.GetState(), DMidiPlayer::kStateListEnded);
    size_t notes = 0;
    for (const std::string& m : Messages())
        notes += m.compare(0, 2, "90") == 0;
    EXPECT_EQ(notes, 30u) << "three plays of ten notes";
    // Once the list has ended there is nothing left for Stop to stop.
    EXPECT_FALSE(player.Stop());
}

TEST_F(MidiPlayer, SuspensionPausesAndResumes) {
    ASSERT_TRUE(player.PlayList(MakeList({Song()})));
    Fire(10);
    // Going inactive pauses the clock, and SetActive(true) restarts it.
    player.SetActive(false);
    EXPECT_FALSE(Clock().IsRunning());
    EXPECT_NE(player.GetPlayFlags() & DMidiPlayer::kPlaying, 0u) << "still marked playing";
    player.SetActive(true);
    EXPECT_TRUE(Clock().IsRunning());

    // Without pause-while-suspended the song plays on while inactive.
    player.SetSuspendPause(false);
    player.SetActive(false);
    EXPECT_TRUE(Clock().IsRunning());
    // Switching it on while suspended pauses at once; off again resumes.
    player.SetSuspendPause(true);
    EXPECT_FALSE(Clock().IsRunning());
    player.SetSuspendPause(false);
    EXPECT_TRUE(Clock().IsRunning());
    player.SetActive(true);

    // A list started while suspended waits for the end of the suspension.
    ASSERT_TRUE(player.Stop());
    player.SetSuspendPause(true);
    player.SetActive(false);
    ASSERT_TRUE(player.PlayList(MakeList({Song()})));
    EXPECT_FALSE(Clock().IsRunning());
    player.SetActive(true);
    EXPECT_TRUE(Clock().IsRunning());
}

TEST_F(MidiPlayer, FailedTimerLeavesTheListMarkedPlaying) {
    Clock().failSetEvent = true;
    // PlayList reports success even when the timer cannot start, leaving kPlaying set with the
    // clock stopped; Stop then returns false.
    ASSERT_TRUE(player.PlayList(MakeList({Song()})));
    EXPECT_FALSE(Clock().IsRunning());
    EXPECT_NE(player.GetPlayFlags() & DMidiPlayer::kPlaying, 0u);
    EXPECT_FALSE(player.Stop());
}

TEST_F(MidiPlayer, FlaggedFirstSongStartsAtItsLoopStart) {
    Events e;
    e.Ev(0, {0x90, 1, 1}).Ev(0, {0xB0, 7, 80}).Ev(160, {0x90, 2, 2});
    // Loop start 500 ms and flag 1: the first song begins at 500 ms, which is song tick 80 at 0.16
    // ticks per ms.
    ASSERT_TRUE(player.PlayList(MakeList({LoadSong(Smf(0, 96, {e.End()}), 0, 500, 1)})));
    EXPECT_EQ(Messages(), (std::vector<std::string>{"B0 07 50"})) << "the skip sends no notes";
    Rec().ClearRecords();
    Fire(50);
    // Note 2 sits at tick 160, which is 1000 ms; the remaining 500 ms take 50 fires of 10 ms.
    EXPECT_EQ(Messages(true), (std::vector<std::string>{"50: 90 02 02"}));
}

}  // namespace
