// The MIDI unit on the recording output and the hand-driven clock: the
// pending list that Play consumes, repeats across a list, speed factors and
// loop starts from scripts, and a unit without a MIDI output.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "audio/midi/cmidiunit.h"
#include "tests/audio/midi/midi_support.h"

using namespace kevra;
using namespace miditest;

namespace {

// A 1 s song whose notes carry `id`.
Bytes SongBytes(uint8_t id) {
    return Smf(0, 96, {Events().Ev(0, {0x90, id, 1}).Ev(80, {0x90, id, 2}).End(80)});
}

// Wraps a CMidiUnit on the recorder and manual clock that MidiTest installs for each test.
class MidiUnit : public MidiTest {
protected:
    // The DFile is opened on the built bytes; AddList runs only when that open succeeds, so either
    // failure returns false.
    bool Add(uint8_t id, int32_t repeat, int32_t loopStartMs = 0, int32_t flag = 0) {
        DFile file;
        return OpenBytes(file, SongBytes(id)) && unit.AddList(file, repeat, loopStartMs, flag);
    }
    // The loop body is empty: the condition fires the clock and stops early as soon as Fire
    // returns false, so n is an upper bound.
    void Fire(int n) {
        for (int i = 0; i < n && Clock().Fire(); ++i) {
        }
    }
    // The ids of the songs whose first note was sent, in order.
    std::vector<int> Starts() {
        std::vector<int> ids;
        // Only the note-on with velocity 1 is counted; SongBytes gives the second note velocity 2,
        // so each play of a song adds exactly one id.
        for (const DMidiRecord& r : Rec().Records())
            if (r.kind == DMidiRecord::kShort && r.bytes[0] == 0x90 && r.bytes[2] == 1)
                ids.push_back(r.bytes[1]);
        return ids;
    }
    CMidiUnit unit;
};

// With the recorder set to fail opening, Init fails, yet adding and clearing the pending list
// still work; Play then starts no clock and leaves the list pending.
TEST_F(MidiUnit, WithoutOutputOnlyTheListWorks) {
    Rec().failOpen = true;
    EXPECT_FALSE(unit.Init());
    EXPECT_FALSE(unit.IsOpened());
    EXPECT_TRUE(Add(1, 0));
    EXPECT_TRUE(unit.GetPending());
    EXPECT_TRUE(unit.Play());
    EXPECT_FALSE(Clock().IsRunning());
    EXPECT_TRUE(unit.GetPending()) << "nothing consumed";
    unit.Resume();
    unit.Stop();
    unit.FadeOut(100, true);
    EXPECT_FALSE(unit.SetSpeedFactor(2.0f));
    unit.ClearList();
    EXPECT_FALSE(unit.GetPending());
    unit.Exit();
}

TEST_F(MidiUnit, PlayConsumesThePendingList) {
    ASSERT_TRUE(unit.Init());
    // A second Init on an opened unit returns false.
    EXPECT_FALSE(unit.Init());
    DFile bad;
    // Four bytes that do not load as a song, so AddList refuses them.
    ASSERT_TRUE(OpenBytes(bad, {'n', 'o', 'p', 'e'}));
    EXPECT_FALSE(unit.AddList(bad, 0, 0, 0));
    EXPECT_FALSE(unit.GetPending()) << "a failed add makes no list";
    ASSERT_TRUE(Add(1, -1));
    EXPECT_TRUE(unit.Play());
    EXPECT_FALSE(unit.GetPending());
    EXPECT_TRUE(Clock().IsRunning());
    Fire(5);
    // Play with nothing pending returns true but starts nothing new, which the start count of 1
    // confirms.
    EXPECT_TRUE(unit.Play()) << "no pending list: nothing happens";
    EXPECT_TRUE(Clock().IsRunning()) << "the first list keeps playing";
    EXPECT_EQ(Clock().GetStarts(), 1);
    unit.Exit();
    EXPECT_FALSE(Clock().IsRunning());
    EXPECT_FALSE(unit.GetCurrent());
}

// Song 1 (repeat 0) plays once, then song 2 (repeat -1) loops; 1000 ticks of 10 ms give time for
// several 1 s plays, hence at least five starts after the first.
TEST_F(MidiUnit, OnceThenForEver) {
    ASSERT_TRUE(unit.Init());
    ASSERT_TRUE(Add(1, 0));
    ASSERT_TRUE(Add(2, -1));
    unit.Play();
    Fire(1000);
    const std::vector<int> starts = Starts();
    ASSERT_GE(starts.size(), 5u);
    EXPECT_EQ(starts[0], 1);
    for (size_t i = 1; i < starts.size(); ++i)
        EXPECT_EQ(starts[i], 2);
    EXPECT_TRUE(Clock().IsRunning());
}

// A repeat count of 2 means three plays in all, after which the clock stops by itself.
TEST_F(MidiUnit, RepeatTwicePlaysThreeTimesThenStops) {
    ASSERT_TRUE(unit.Init());
    ASSERT_TRUE(Add(7, 2));
    unit.Play();
    Fire(1000);
    EXPECT_EQ(Starts(), (std::vector<int>{7, 7, 7}));
    EXPECT_FALSE(Clock().IsRunning());
    // Played again, the counter is restored.
    DRefPtr<DMidiPlayList> list = unit.GetCurrent();
    ASSERT_TRUE(Add(8, 2));
    unit.Play();
    Fire(1000);
    EXPECT_EQ(Starts(), (std::vector<int>{7, 7, 7, 8, 8, 8}));
}

TEST_F(MidiUnit, StopThenResumeContinues) {
    ASSERT_TRUE(unit.Init());
    ASSERT_TRUE(Add(3, 0));
    unit.Play();
    // 30 ticks stop playback before the second note, and clearing the records leaves only what the
    // resume sends.
    Fire(30);
    unit.Stop();
    EXPECT_FALSE(Clock().IsRunning());
    Rec().ClearRecords();
    unit.Resume();
    Fire(1000);
    // The second note (at 500 ms) comes 20 ticks after the resume, and the
    // first is not played again.
    std::vector<std::string> notes;
    for (const std::string& m : Messages())
        if (m.compare(0, 2, "90") == 0)
            notes.push_back(m);
    EXPECT_EQ(notes, (std::vector<std::string>{"90 03 02"}));
}

TEST_F(MidiUnit, SpeedFactors) {
    ASSERT_TRUE(unit.Init());
    struct Case {
        float factor;
        bool changes;
        uint32_t speed;
    };
    // The tick time is 10 ms times the factor, rounded: 0.15 gives 1.5, which becomes 2. A result
    // of 0, a negative factor or NaN is refused and keeps the previous 12. Huge values and
    // infinity clamp to kMaxSpeed.
    const Case cases[] = {
        {1.5f, true, 15},
        {1.25f, true, 12},  // 12.5 rounds to even
        {0.04f, false, 12},
        {0.0f, false, 12},
        {-3.0f, false, 12},
        {std::numeric_limits<float>::quiet_NaN(), false, 12},
        {0.05f, false, 12},  // 0.5 rounds to 0
        {0.15f, true, 2},
        {1e30f, true, CMidiUnit::kMaxSpeed},
        {std::numeric_limits<float>::infinity(), true, CMidiUnit::kMaxSpeed},
        {1.0f, true, 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unit.SetSpeedFactor(c.factor), c.changes) << c.factor;
        EXPECT_EQ(unit.GetPlayer().GetTickTime(), c.speed) << c.factor;
        EXPECT_EQ(unit.GetPendingSpeed(), c.speed) << c.factor;
        // Speed factors never change the timer period.
        EXPECT_EQ(unit.GetPendingPeriod(), 10u);
    }
    // The speed applies to the next Play, which then resets the pending one.
    unit.SetSpeedFactor(2.0f);
    // Factor 2 gives a pending speed of 20, which Play applies to the player before resetting the
    // pending speed to 10.
    ASSERT_TRUE(Add(1, 0));
    unit.Play();
    EXPECT_EQ(unit.GetPlayer().GetTickTime(), 20u);
    EXPECT_EQ(unit.GetPendingSpeed(), 10u);
    unit.ResetPending();
    EXPECT_EQ(unit.GetPendingPeriod(), 10u);
}

TEST_F(MidiUnit, LoopStartSeconds) {
    struct Case {
        float seconds;
        int32_t ms;
    };
    const Case cases[] = {
        {0.0015f, 2},  {1.5f, 1500}, {0.0f, 0}, {-1.0f, 0}, {-0.0f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},      {1e10f, INT32_MAX},
        {std::numeric_limits<float>::infinity(), INT32_MAX}, {-std::numeric_limits<float>::infinity(), 0},
        {2147483.0f, 2147483008},  // the float nearest 2147483000
    };
    // Seconds become milliseconds: zero, negatives, NaN and minus infinity give 0, and anything
    // past the int32_t range saturates at INT32_MAX.
    for (const Case& c : cases)
        EXPECT_EQ(CMidiUnit::LoopStartMs(c.seconds), c.ms) << c.seconds;
}

}  // namespace
