// The MIDI host functions and the MIDI unit in the engine (Windows), on the
// recording output and the hand-driven clock: songs from disk and from a
// mounted archive, the pending list that ksPlayMidi consumes, stop, pause and
// resume, a fade-out that stops, speed factors, the time-pause setting, the
// built-in slots, and an engine without a MIDI output.
#include <gtest/gtest.h>

#include <string>

#include "engine/engine.h"
#include "engine/engineunit.h"
#include "engine/midiunit.h"
#include "hostapi/ks_builtins.h"
#include "hostapi/ks_hostapi.h"
#include "tests/audio/midi/midi_support.h"
#include "tests/vm/vm_support.h"
#include "base/darchivewriter.h"
#include "vm/vmbuiltin.h"

using namespace kevra;
using namespace miditest;

namespace {

// KS_MIDI_TEST_TMP names the folder where these tests write their songs and archives.
std::string TempPath(const std::string& name) { return std::string(KS_MIDI_TEST_TMP "/") + name; }

// A 1 s song (division 96) whose two notes carry `id`.
Bytes SongBytes(uint8_t id)
{
    // Volume 100 on channel 0, then note-ons at song ticks 0 and 80 of the song's 160, with
    // velocities 1 and 2.
    return Smf(0, 96, {Events().Ev(0, {0xB0, 7, 100}).Ev(0, {0x90, id, 1}).Ev(80, {0x90, id, 2}).End(80)});
}

std::string WriteSong(const std::string& name, uint8_t id)
{
    const std::string path = TempPath(name);
    EXPECT_TRUE(kspkv::WriteWholeFile(path, SongBytes(id)));
    return path;
}

class MidiHost : public MidiTest {
protected:
    void SetUp() override
    {
        MidiTest::SetUp();
        HostRegisterMidiBuiltins();
        ASSERT_TRUE(MidiUnitStart());
        Rec().ClearRecords();
    }
    void TearDown() override
    {
        MidiUnitStop();
        Engine().archive.Release();
        MidiTest::TearDown();
    }
    void Fire(int n)
    {
        // Stops at the first Fire that returns false, so n is only an upper bound on the ticks
        // run.
        for (int i = 0; i < n && Clock().Fire(); ++i) {
        }
    }
    int NotesSent()
    {
        int n = 0;
        // Counts note-ons on channel 0 only, the channel every song here uses.
        for (const std::string& m : Messages())
            n += m.compare(0, 2, "90") == 0;
        return n;
    }
};

TEST_F(MidiHost, UnitRowAndBuiltins)
{
    int count = 0;
    const CEngineUnit* units = EngineUnitTable(&count);
    bool found = false;
    for (int i = 0; i < count; ++i) {
        // The may-fail flag matters because MidiUnitStart can fail when there is no output, as
        // MidiHostNoOutput shows.
        if (std::string(units[i].name) == "Midi") {
            found = true;
            EXPECT_EQ(units[i].start, &MidiUnitStart);
            EXPECT_EQ(units[i].stop, &MidiUnitStop);
            EXPECT_EQ(units[i].suspend, &MidiUnitSuspend);
            EXPECT_EQ(units[i].resume, &MidiUnitResume);
            EXPECT_EQ(units[i].setSuspendPause, &MidiUnitSetSuspendPause);
            EXPECT_NE(units[i].flags & ENGINE_UNIT_MAY_FAIL, 0u);
        }
    }
    EXPECT_TRUE(found);
    for (int32_t slot : {76, 77, 78, 79, 80, 81, 85, 206, 207}) {
        const VmBuiltinInfo* info = VmGetBuiltin(slot);
        ASSERT_NE(info, nullptr);
        EXPECT_TRUE(info->built) << slot;
        EXPECT_EQ(info->family, VM_FAMILY_STREAM) << slot;
    }
    // Slots 77 and 78 share one handler, so a pause works the same as a stop.
    EXPECT_EQ(VmGetBuiltin(77)->function, VmGetBuiltin(78)->function) << "pause is stop";
}

TEST_F(MidiHost, AddPlayStopResume)
{
    const std::string a = WriteSong("host_a.mid", 1);
    EXPECT_EQ(ksAddMidiList(TempPath("host_missing.mid").c_str(), 0, 0.0f, 0), 0);
    EXPECT_FALSE(TheMidiUnit().GetPending()) << "a failed add makes no list";
    // The third argument is the loop start in seconds: 0.0015 s is 1.5 ms, which is stored as 2.
    EXPECT_EQ(ksAddMidiList(a.c_str(), 0, 0.0015f, 0), 1);
    EXPECT_EQ(TheMidiUnit().GetPending()->GetCurrent()->GetLoopStartMs(), 2);
    EXPECT_EQ(ksPlayMidi(), 1);
    EXPECT_TRUE(Clock().IsRunning());
    EXPECT_EQ(ksPlayMidi(), 1) << "nothing pending: nothing changes";
    EXPECT_EQ(Clock().GetStarts(), 1);
    Fire(10);
    EXPECT_EQ(NotesSent(), 1);
    ksPauseMidi();
    EXPECT_FALSE(Clock().IsRunning());
    ksResumeMidi();
    EXPECT_TRUE(Clock().IsRunning());
    ksStopMidi();
    // Resume after a stop continues the same song; with repeat 0 it plays once, so a hundred fires
    // run past its end and stop the clock.
    ksResumeMidi();
    Fire(100);
    EXPECT_EQ(NotesSent(), 2) << "the song went on where it stopped";
    EXPECT_FALSE(Clock().IsRunning()) << "the list ended";
}

TEST_F(MidiHost, FadeOutThatStops)
{
    ksAddMidiList(WriteSong("host_b.mid", 2).c_str(), -1, 0.0f, 0);
    ksPlayMidi();
    Fire(5);
    // A 100 ms fade whose second argument, 1, stops playback when the fade ends.
    ksFadeoutMidi(100, 1);
    Fire(50);
    EXPECT_FALSE(Clock().IsRunning());
    const std::vector<std::string> m = Messages();
    ASSERT_GE(m.size(), 16u);
    // BF 78 00 is all-sound-off on channel 15, the last of the sixteen sent after the stop.
    EXPECT_EQ(m.back(), "BF 78 00");
    ksFadeinMidi(50, 0);
    ksResumeMidi();
    EXPECT_TRUE(Clock().IsRunning());
}

TEST_F(MidiHost, SpeedAndTimePause)
{
    // Starting from 10 ms, 1.5 gives 15 and 1.25 gives 12 (12.5 cut to 12); 0.04 and -2.0 are
    // ignored and leave 15.
    ksSetMidiSpeed(1.5f);
    EXPECT_EQ(TheMidiUnit().GetPlayer().GetTickTime(), 15u);
    ksSetMidiSpeed(0.04f);
    EXPECT_EQ(TheMidiUnit().GetPlayer().GetTickTime(), 15u);
    ksSetMidiSpeed(-2.0f);
    EXPECT_EQ(TheMidiUnit().GetPlayer().GetTickTime(), 15u);
    ksSetMidiSpeed(1.25f);
    EXPECT_EQ(TheMidiUnit().GetPlayer().GetTickTime(), 12u);

    ksAddMidiList(WriteSong("host_c.mid", 3).c_str(), -1, 0.0f, 0);
    ksPlayMidi();
    EXPECT_EQ(TheMidiUnit().GetPendingSpeed(), 10u) << "Play resets the pending speed";
    // The unit's pause setting (ksSetTimePause) reaches the player: with it
    // off the song plays on while the engine is suspended.
    MidiUnitSetSuspendPause(false);
    MidiUnitSuspend();
    EXPECT_TRUE(Clock().IsRunning());
    // Turning the setting on while suspended stops the clock at once, with no new suspend.
    MidiUnitSetSuspendPause(true);
    EXPECT_FALSE(Clock().IsRunning());
    MidiUnitResume();
    EXPECT_TRUE(Clock().IsRunning());
}

TEST_F(MidiHost, SongsFromTheMountedArchive)
{
    const std::string path = TempPath("host_songs.pkv");
    ASSERT_TRUE(kspkv::WriteWholeFile(path, kspkv::Build({{"music/intro.mid", SongBytes(4)}})));
    Engine().archive.Create(1);
    ASSERT_TRUE(Engine().archive->OpenPath(path.c_str()));
    // The archive path uses a backslash, yet it finds the entry stored as music/intro.mid.
    EXPECT_EQ(ksAddMidiList("music\\intro.mid", 0, 0.0f, 0), 1);
    // While an archive is mounted, a path to a file on disk is not found.
    EXPECT_EQ(ksAddMidiList(WriteSong("host_d.mid", 5).c_str(), 0, 0.0f, 0), 0) << "nothing from disk";
    ksPlayMidi();
    Fire(2);
    // 64 is the volume of 100, and 90 04 01 is the note-on carrying id 4; both are sent within two
    // fires.
    EXPECT_EQ(Messages(), (std::vector<std::string>{"B0 07 64", "90 04 01"}));
}

// The built-in slots called by a script: each call is `call @slot (g1..)`
// followed by `movi g5, 1`, which shows that the script went on.
std::vector<std::string>* g_errors = nullptr;
// The handler is a plain function, so it reaches the fixture's list through g_errors, which is set
// only between SetUp and TearDown.
void RecordError(const char* message, CVmContext*)
{
    if (g_errors)
        g_errors->push_back(message);
}

class MidiBuiltins : public MidiHost {
protected:
    void SetUp() override
    {
        MidiHost::SetUp();
        g_errors = &errors;
        VmSetBuiltinErrorHandler(&RecordError);
    }
    void TearDown() override
    {
        h.Reset();
        VmSetBuiltinErrorHandler(nullptr);
        g_errors = nullptr;
        MidiHost::TearDown();
    }
    // Runs slot(args); true when the script went on to its end.
    bool Call(int32_t slot, const std::vector<std::string>& args)
    {
        return h.RunBody(vmtest::CallLines(slot, args), 6, 5, 1000);
    }
    vmtest::Harness h;
    std::vector<std::string> errors;
};

TEST_F(MidiBuiltins, AddPlaySpeedFadeClear)
{
    const std::string missing = TempPath("builtin_missing.mid");
    // (The recording handler lets the script go on after the error.)
    Call(206, {"movs g1, \"" + missing + "\"", "movi g2, 0", "movf g3, 0.0", "movi g4, 0"});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "MIDIファイルを開けません。\n\"" + missing + "\"");
    EXPECT_FALSE(TheMidiUnit().GetPending());

    const std::string song = WriteSong("builtin_a.mid", 9);
    // Repeat -1, a loop start of 1.5 s and flag 1 give a pending song whose loop starts at 1500 ms
    // with flag 1.
    EXPECT_TRUE(Call(206, {"movs g1, \"" + song + "\"", "movi g2, -1", "movf g3, 1.5", "movi g4, 1"}));
    ASSERT_TRUE(TheMidiUnit().GetPending());
    EXPECT_EQ(TheMidiUnit().GetPending()->GetCurrent()->GetLoopStartMs(), 1500);
    EXPECT_EQ(TheMidiUnit().GetPending()->GetCurrent()->GetFlag(), 1);
    // Slot 85 with 1.5 leads to a 15 ms tick time once slot 76 has started play.
    EXPECT_TRUE(Call(85, {"movf g1, 1.5"}));
    EXPECT_TRUE(Call(76, {}));
    EXPECT_TRUE(Clock().IsRunning());
    EXPECT_EQ(TheMidiUnit().GetPlayer().GetTickTime(), 15u);
    // Slot 78 stops and 79 resumes; 81 fades out over 30 ms and then stops, so twenty fires end
    // with all-sound-off on channel 15.
    EXPECT_TRUE(Call(78, {}));
    EXPECT_FALSE(Clock().IsRunning());
    EXPECT_TRUE(Call(79, {}));
    EXPECT_TRUE(Clock().IsRunning());
    EXPECT_TRUE(Call(81, {"movi g1, 30", "movi g2, 1"}));
    Fire(20);
    EXPECT_FALSE(Clock().IsRunning()) << "the fade stopped the song";
    EXPECT_EQ(Messages().back(), "BF 78 00");
    // Fade-in, pause, a fresh add and slot 207 all succeed; 207 clears the pending list, and no
    // new error appears.
    EXPECT_TRUE(Call(80, {"movi g1, 30", "movi g2, 0"}));
    EXPECT_TRUE(Call(77, {}));
    EXPECT_TRUE(Call(206, {"movs g1, \"" + song + "\"", "movi g2, 0", "movf g3, 0.0", "movi g4, 0"}));
    EXPECT_TRUE(Call(207, {}));
    EXPECT_FALSE(TheMidiUnit().GetPending());
    EXPECT_EQ(errors.size(), 1u);
}

TEST(MidiHostNoOutput, OnlyTheListWorks)
{
    // With no fixture, the test installs the recorder and the clock itself and uninstalls both at
    // its end.
    DMidiRecorder::Get().Install();
    DMidiManualClock::Get().Install();
    DMidiRecorder::Get().failOpen = true;
    HostRegisterMidiBuiltins();
    // failOpen makes the output fail to open, so the unit does not start.
    EXPECT_FALSE(MidiUnitStart());
    EXPECT_TRUE(VmGetBuiltin(206)->built) << "the slots work without an output";
    const std::string path = TempPath("host_e.mid");
    ASSERT_TRUE(kspkv::WriteWholeFile(path, SongBytes(6)));
    // Adding and playing still report success, yet neither they nor resume, fade or speed start
    // the clock.
    EXPECT_EQ(ksAddMidiList(path.c_str(), 0, 0.0f, 0), 1);
    EXPECT_EQ(ksPlayMidi(), 1);
    ksResumeMidi();
    ksFadeoutMidi(10, 1);
    ksSetMidiSpeed(2.0f);
    EXPECT_FALSE(DMidiManualClock::Get().IsRunning());
    ksClearMidiList();
    EXPECT_FALSE(TheMidiUnit().GetPending());
    MidiUnitStop();
    DMidiRecorder::Get().Uninstall();
    DMidiManualClock::Get().Uninstall();
}

}  // namespace
