// The sequencer driven tick by tick with the recording output: event timing,
// tempo, fades, loop-start skips, the event syntax and refused event data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/midi/dmidiout.h"
#include "audio/midi/dmidiseq.h"
#include "tests/audio/midi/midi_support.h"

using namespace kevra;
using namespace miditest;

namespace {

class TestSequencer : public DMidiSequencer {
public:
    void OnFadeOutEnd(uint32_t) override { fadeOutEnds.push_back(tick); }
    void OnFadeInEnd(uint32_t) override { fadeInEnds.push_back(tick); }
    std::vector<int> fadeOutEnds, fadeInEnds;
    int tick = 0;
};

class MidiSeq : public MidiTest {
protected:
    void SetUp() override {
        MidiTest::SetUp();
        DMidiHandle handle = nullptr;
        ASSERT_EQ(DMidiGetOutApi().open(&handle, 0), 0u);
        out.Attach(handle);
        ASSERT_TRUE(seq.Attach(&out));
        Rec().ClearRecords();
    }
    void TearDown() override {
        seq.Detach();
        out.Close();
        MidiTest::TearDown();
    }
    // Plays songs as one list.
    void Play(std::initializer_list<DRefPtr<DMidiSong>> songs) { ASSERT_TRUE(seq.SetPlayList(MakeList(songs))); }
    // One tick of ms, stamped with its number; returns Tick's result.
    bool Step(uint32_t ms = 10) {
        ++seq.tick;
        Rec().SetStamp(uint32_t(seq.tick));
        return seq.Tick(ms);
    }
    // Ticks until the list runs out (at most `limit` ticks); the last tick.
    int RunToEnd(int limit = 100000, uint32_t ms = 10) {
        while (seq.tick < limit && Step(ms)) {
        }
        return seq.tick;
    }

    DMidiOut out;
    TestSequencer seq;
};

TEST_F(MidiSeq, Division96WithoutTempoPlays96TicksAt600Ms) {
    Play({LoadSong(Smf(0, 96, {Events().Ev(96, {0x90, 60, 100}).End()}))});
    RunToEnd();
    EXPECT_EQ(Messages(true), (std::vector<std::string>{"60: 90 3C 64"}));
}

TEST_F(MidiSeq, TempoEventMovesTheTickBase) {
    // FF 51 03 07 A1 20 (500000) at tick 480 of division 480 after 600 ms; the
    // next 480 ticks take 500 ms.
    Play({LoadSong(Smf(0, 480, {Events().Tempo(480, 500000).Ev(480, {0x90, 1, 2}).End()}))});
    RunToEnd();
    EXPECT_EQ(Messages(true), (std::vector<std::string>{"110: 90 01 02"}));
}

TEST_F(MidiSeq, TempoZeroAndOddLengthsAreIgnored) {
    Events e;
    e.Ev(0, {0xFF, 0x51, 0x03, 0, 0, 0});          // tempo 0
    e.Ev(0, {0xFF, 0x51, 0x00});                   // no bytes
    e.Ev(0, {0xFF, 0x51, 0x05, 1, 2, 3, 4, 5});    // five bytes
    e.Ev(0, {0xFF, 0x51, 0x04, 0, 0x09, 0x27, 0xC0});  // 600000 in four bytes: no change
    e.Ev(96, {0x90, 60, 1});
    Play({LoadSong(Smf(0, 96, {e.End()}))});
    RunToEnd();
    EXPECT_EQ(Messages(true), (std::vector<std::string>{"60: 90 3C 01"}));
}

TEST_F(MidiSeq, EventSyntax) {
    Events e;
    e.Ev(0, {0x90, 60, 100}).Ev(0, {61, 101});            // running status
    e.Ev(0, {0xFF, 0x01, 0x02, 'h', 'i'}).Ev(0, {62, 102});  // after a meta event: FF, type 62, 102 bytes
    Bytes skipped(102, 0x55);
    e.Raw(skipped).Raw({0}).Raw({0x90, 63, 103});         // ... which are skipped
    e.Ev(0, {0xC3, 7}).Ev(0, {8});                        // one data byte
    e.Ev(0, {0xF0, 0x03, 0x41, 0x10, 0xF7}).Ev(0, {0x02, 0x42, 0xF7});  // after a sysex: F0 again
    e.Ev(0, {0xD1, 5});
    e.Ev(0, {0xF7, 0x02, 0x43, 0x12}).Ev(0, {0x01, 0x44});  // the escape: bytes as they are, twice
    e.Ev(0, {0xF0, 0x00});                                // an empty sysex is F0 alone
    e.Ev(0, {0xE2, 0x00, 0x40});
    Play({LoadSong(Smf(0, 96, {e.End()}))});
    RunToEnd();
    EXPECT_EQ(Messages(), (std::vector<std::string>{"90 3C 64", "90 3D 65", "90 3F 67", "C3 07 00", "C3 08 00",
                                                    "F0 41 10 F7", "F0 42 F7", "D1 05 00", "43 12", "44", "F0",
                                                    "E2 00 40"}));
}

TEST_F(MidiSeq, TracksEndWhereNothingCanBeParsed) {
    struct Case {
        const char* name;
        Bytes track;
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {"bytes run out (no end of track)", Events().Ev(0, {0x90, 1, 2}).bytes, {"90 01 02"}},
        {"data byte without running status", Events().Ev(0, {0x10, 0x20}).Ev(0, {0x90, 1, 2}).bytes, {}},
        {"system byte F4", Events().Ev(0, {0x90, 1, 2}).Ev(0, {0xF4, 0x90, 1, 2}).bytes, {"90 01 02"}},
        {"channel message cut", Events().Ev(0, {0x90, 1, 2}).Ev(0, {0x91, 1}).bytes, {"90 01 02"}},
        {"sysex claims 4 GB", Events().Ev(0, {0x90, 1, 2}).Ev(0, {0xF0, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 1}).bytes,
         {"90 01 02"}},
        {"sysex claims one byte more", Events().Ev(0, {0xF0, 0x03, 1, 2}).bytes, {}},
        {"meta claims more", Events().Ev(0, {0xFF, 0x01, 0x10, 1}).Ev(0, {0x90, 1, 2}).bytes, {}},
        {"delta cut", Events().Ev(0, {0x90, 1, 2}).Raw({0x81}).bytes, {"90 01 02"}},
        {"events after end of track", Events().Ev(0, {0xFF, 0x2F, 0x00}).Ev(0, {0x90, 1, 2}).bytes, {}},
    };
    for (const Case& c : cases) {
        Rec().ClearRecords();
        seq.tick = 0;
        Play({LoadSong(Smf(0, 96, {c.track}))});
        EXPECT_LT(RunToEnd(), 10) << c.name;
        EXPECT_EQ(Messages(), c.sent) << c.name;
    }
}

TEST_F(MidiSeq, TracksInFileOrderAndTheSongEnds) {
    Bytes a = Events().Ev(10, {0x90, 1, 1}).End(50);
    Bytes b = Events().Ev(0, {0x91, 2, 2}).Ev(10, {0x91, 3, 3}).End(0);
    Play({LoadSong(Smf(1, 960, {a, b}))});  // 1.6 ticks per ms
    int end = RunToEnd();
    // Tick 1 reaches song tick 16: track 0 first, then track 1.
    EXPECT_EQ(Messages(true), (std::vector<std::string>{"1: 90 01 01", "1: 91 02 02", "1: 91 03 03"}));
    // Track 0 ends at song tick 60 (clock tick 4); the next tick finds no
    // active track and the one-song list has run out.
    EXPECT_EQ(end, 5);
    EXPECT_FALSE(seq.Tick(10));
}

TEST_F(MidiSeq, FadeOutArithmetic) {
    // Volume 100 on channels 0 and 2, then a long note.
    Bytes t = Events().Ev(0, {0xB0, 7, 100}).Ev(0, {0xB2, 7, 50}).End(100000);
    Play({LoadSong(Smf(0, 96, {t}))});
    Step();
    Rec().ClearRecords();
    seq.BeginFadeOut(1000);
    std::vector<std::string> expected;
    uint8_t last0 = 100, last2 = 50;
    for (int i = 1; i <= 105; ++i) {
        Step();
        if (i <= 100) {
            const float factor = i < 100 ? float(1000 - 10 * i) / 1000.0f : 0.0f;
            const uint8_t v0 = uint8_t(std::nearbyint(100 * factor)), v2 = uint8_t(std::nearbyint(50 * factor));
            char line[32];
            if (v0 != last0) {
                std::snprintf(line, sizeof(line), "%d: B0 07 %02X", seq.tick, v0);
                expected.push_back(line);
            }
            if (v2 != last2) {
                std::snprintf(line, sizeof(line), "%d: B2 07 %02X", seq.tick, v2);
                expected.push_back(line);
            }
            last0 = v0;
            last2 = v2;
        }
    }
    EXPECT_EQ(Messages(true), expected);
    EXPECT_EQ(seq.fadeOutEnds, (std::vector<int>{1 + 102}));
    EXPECT_EQ(seq.GetFadeState(), DMidiSequencer::kFadeNone);
    EXPECT_FLOAT_EQ(seq.GetFadeFactor(), 0.0f);
}

TEST_F(MidiSeq, VolumeDuringAFadeIsScaled) {
    Bytes t = Events().Ev(0, {0xB0, 7, 100}).Ev(500, {0xB0, 7, 120}).End(100000);
    Play({LoadSong(Smf(0, 96, {t}))});
    seq.BeginFadeIn(2000);
    for (int i = 0; i < 500; ++i)
        Step();
    const std::vector<std::string> m = Messages(true);
    // Fade in from 0: the song's 100 goes out as 0, rises by one or so per
    // tick to 100 at tick 199 (99.5 rounds to even), and the song's own 120 of tick 313 (song tick
    // 500 at 0.16 ticks per ms) goes out as it is.
    ASSERT_GE(m.size(), 3u);
    EXPECT_EQ(m[0], "1: B0 07 00");
    EXPECT_EQ(m[1], "2: B0 07 01");
    EXPECT_EQ(m[m.size() - 2], "199: B0 07 64");
    EXPECT_EQ(m.back(), "313: B0 07 78");
}

TEST_F(MidiSeq, ZeroAndNegativeFadesEndAtOnce) {
    Play({LoadSong(Smf(0, 96, {Events().Ev(0, {0xB0, 7, 90}).End(100000)}))});
    Step();
    seq.BeginFadeOut(0);
    Step();
    Step();
    EXPECT_EQ(seq.fadeOutEnds, (std::vector<int>{3}));
    // A negative fade-in is one of no length: full volume at the next tick.
    seq.BeginFadeIn(-5);
    Step();
    Step();
    EXPECT_EQ(seq.fadeInEnds, (std::vector<int>{5}));
    EXPECT_FLOAT_EQ(seq.GetFadeFactor(), 1.0f);
}

TEST_F(MidiSeq, NegativeFadeInLeavesTheVolumeAlone) {
    // Volume 90, then 100 after one second.
    Play({LoadSong(Smf(0, 96, {Events().Ev(0, {0xB0, 7, 90}).Ev(160, {0xB0, 7, 100}).End(100000)}))});
    Step();
    seq.BeginFadeIn(-1);
    for (int i = 0; i < 150; ++i)
        Step();
    EXPECT_EQ(Messages(true), (std::vector<std::string>{"1: B0 07 5A", "100: B0 07 64"}));
}

TEST_F(MidiSeq, LoopStartRepeatsWithoutNotesBeforeIt) {
    // Division 96 (0.16 ticks per ms): note at 1 s, volume at 1.5 s, note at
    // 2.5 s, end at 3 s. Repeat once from 2 s.
    Events e;
    e.Ev(160, {0x90, 1, 1}).Ev(80, {0xB0, 7, 99}).Ev(0, {0xC0, 3}).Ev(160, {0x90, 2, 2});
    Play({LoadSong(Smf(0, 96, {e.End(80)}), 1, 2000)});
    const int end = RunToEnd();
    EXPECT_EQ(Messages(true), (std::vector<std::string>{"100: 90 01 01", "150: B0 07 63", "150: C0 03 00",
                                                        "250: 90 02 02",
                                                        // the skip to 2 s, in the tick after the end
                                                        "301: B0 07 63", "301: C0 03 00",
                                                        // 2.5 s of song time again after 50 ticks
                                                        "351: 90 02 02"}));
    EXPECT_EQ(end, 402);
}

TEST_F(MidiSeq, FlaggedSongStartsAtItsLoopStartWhenReached) {
    Bytes a = Events().Ev(16, {0x90, 1, 1}).End();
    Bytes b = Events().Ev(16, {0x91, 2, 2}).Ev(16, {0x91, 3, 3}).End();
    Play({LoadSong(Smf(0, 96, {a})), LoadSong(Smf(0, 96, {b}), 0, 150, 1)});
    RunToEnd();
    // B starts at 150 ms: its first note (100 ms) is skipped silently.
    EXPECT_EQ(Messages(true), (std::vector<std::string>{"10: 90 01 01", "16: 91 03 03"}));
}

TEST_F(MidiSeq, LoopStartPastTheEndStaysBounded) {
    // Repeat for ever from 1 hour into a 100 ms song: each repetition is one
    // silent skip, and nothing recurses without bound.
    Play({LoadSong(Smf(0, 96, {Events().Ev(16, {0xB0, 7, 1}).End()}), -1, 3600000)});
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(Step());
    // Empty songs flagged to start at their loop start, one after another.
    DRefPtr<DMidiPlayList> list;
    list.Create(1);
    for (int i = 0; i < 500; ++i)
        ASSERT_TRUE(list->Add(LoadSong(Smf(0, 96, {Bytes()}), 0, 1000, 1)));
    seq.SetPlayList(list);
    list->RewindAll();
    for (int i = 0; i < 600 && Step();)
        ++i;
    SUCCEED();
}

TEST_F(MidiSeq, SkipSendsNoNotes) {
    Events e;
    e.Ev(0, {0x90, 1, 1}).Ev(0, {0xB0, 7, 64}).Ev(0, {0xF0, 0x01, 0xF7}).Ev(10, {0x80, 1, 0}).Tempo(0, 300000);
    e.Ev(0, {0xA0, 1, 1});
    Play({LoadSong(Smf(0, 96, {e.End(1000)}))});
    EXPECT_TRUE(seq.Skip(500));
    EXPECT_EQ(Messages(), (std::vector<std::string>{"B0 07 40", "F0 F7", "A0 01 01"}));
    EXPECT_EQ(seq.GetPlayList()->GetCurrent()->GetTempo(), 300000u);
    EXPECT_TRUE(seq.Skip(0));
    seq.SetPlayList(DRefPtr<DMidiPlayList>());
    EXPECT_FALSE(seq.Skip(10));
    EXPECT_FALSE(seq.Tick(10));
}

TEST_F(MidiSeq, LargeSysexGrowsTheBuffer) {
    Bytes payload(5000, 0x11);
    payload.back() = 0xF7;
    Events e;
    e.Raw({0}).Raw({0xF0});
    Append(e.bytes, VarLen(uint32_t(payload.size())));
    Append(e.bytes, payload);
    Play({LoadSong(Smf(0, 96, {e.End()}))});
    RunToEnd();
    const std::vector<DMidiRecord> r = Rec().Records();
    size_t longs = 0;
    for (const DMidiRecord& x : r) {
        if (x.kind == DMidiRecord::kLong) {
            ++longs;
            ASSERT_EQ(x.bytes.size(), payload.size() + 1);
            EXPECT_EQ(x.bytes[0], 0xF0);
            EXPECT_EQ(x.bytes[5000], 0xF7);
        }
    }
    EXPECT_EQ(longs, 1u);
}

TEST_F(MidiSeq, AttachDetach) {
    EXPECT_FALSE(seq.Attach(&out));
    EXPECT_TRUE(seq.Detach());
    EXPECT_FALSE(seq.Detach());
    EXPECT_FALSE(seq.Tick(10)) << "no list";
    EXPECT_TRUE(seq.Attach(&out));
    EXPECT_TRUE(seq.PlaySong(LoadSong(Smf(0, 96, {Events().Ev(0, {0x90, 5, 5}).End()}))));
    EXPECT_FALSE(seq.PlaySong(DRefPtr<DMidiSong>()));
    RunToEnd();
    EXPECT_EQ(Messages(), (std::vector<std::string>{"90 05 05"}));
}

}  // namespace
