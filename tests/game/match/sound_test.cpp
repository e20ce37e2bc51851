// Sound-effect groups (voice counts, stealing, the counter's wrap, freeing)
// and the BGM list (its fatal messages, safe piece names, one stream at a
// time), on the generated data set and its broken variants.
#include "game/match/bgm.h"
#include "game/match/segroup.h"
#include "tests/game/match/match_support.h"

namespace {

class SoundTest : public MatchTest {
protected:
    // Runs after every test, whether or not it called bgmInit, so no BGM list or stream carries
    // into the next test.
    ~SoundTest() override { bgmExit(); }
};

TEST_F(SoundTest, GroupVoicesFromTheList)
{
    UseSet();
    CSeGroup game, menu;
    game.Load(0);
    menu.Load(1);
    EXPECT_EQ(game.effectCount, 30);
    EXPECT_EQ(menu.effectCount, 6);
    EXPECT_EQ(game.effects[0].voiceCount, 2);  // @game count=2
    EXPECT_EQ(game.effects[4].voiceCount, 3);  // @game4 count=3
    EXPECT_EQ(menu.effects[5].voiceCount, 1);
    // 29 * 2 + 3 + 6 = 67 host sounds: the 29 game effects other than effect 4 hold two voices
    // each, effect 4 holds three, and the six menu effects hold one each, with one host sound per
    // voice.
    EXPECT_EQ(host.Live(FakeHost::Kind::Sound), 29 * 2 + 3 + 6);
    game.Release();
    menu.Release();
    EXPECT_EQ(host.Live(FakeHost::Kind::Sound), 0);
    CSeGroup none;
    // Group 2 loads with no effects, so Play(0) on it is out of range and must do nothing.
    none.Load(2);
    EXPECT_EQ(none.effectCount, 0);
    none.Play(0);
}

TEST_F(SoundTest, BadCountsAreHeldAndLogged)
{
    UseSet("se-bad-counts");  // @game -5, @game4 100000, @menu abc
    CSeGroup game, menu;
    game.Load(0);
    menu.Load(1);
    // A count of -5 is raised to 0, 100000 is lowered to kSeMaxVoices, and the text "abc" gives 0.
    // Only the two numeric counts are looked for in the log.
    EXPECT_EQ(game.effects[0].voiceCount, 0);
    EXPECT_EQ(game.effects[4].voiceCount, kSeMaxVoices);
    EXPECT_EQ(menu.effects[0].voiceCount, 0);
    EXPECT_NE(Log().find("@game count -5"), std::string::npos);
    EXPECT_NE(Log().find("@game4 count 100000"), std::string::npos);
}

TEST_F(SoundTest, MissingSoundFilesAreSilentAndAMissingListIsFatal)
{
    UseSet();
    host.RemoveFile("data/se/game7.wav");
    CSeGroup game;
    game.Load(0);
    // A missing sound file leaves its effect with no voices rather than stopping the load.
    EXPECT_EQ(game.effects[7].voiceCount, 0);
    host.ClearCalls();
    // Playing an effect with no voices, index -1 or index 30 (one past the last of 30 effects)
    // issues no ksPlaySound at all.
    game.Play(7);
    game.Play(-1);
    game.Play(30);
    EXPECT_EQ(host.Count("ksPlaySound"), 0);
    host.RemoveFile("data/se/prop.txt");
    // Only the prop list is required, so reloading without it is fatal.
    EXPECT_FATAL(game.Load(0), "ファイル \"data/se/prop.txt\" が開けません。");
}

TEST_F(SoundTest, TheFourthPlayOfThreeVoicesRestartsTheFirst)
{
    UseSet();
    CSeGroup game;
    game.Load(0);
    SeEntry& e = game.effects[4];
    host.ClearCalls();
    // Plays one to three take the three idle voices with counter values 1, 2 and 3. Play four
    // steals the lowest, voice 0, and gives it 4.
    for (int i = 0; i < 4; ++i)
        game.Play(4);
    EXPECT_EQ(e.voices[0].sequence, 4u);
    EXPECT_EQ(e.voices[1].sequence, 2u);
    EXPECT_EQ(e.voices[2].sequence, 3u);
    const std::vector<std::string> plays = host.CallsOf("ksPlaySound");
    ASSERT_EQ(plays.size(), 4u);
    // The restart repeats the first call exactly, so it reuses voice 0's sound, while the second
    // play used another voice.
    EXPECT_EQ(plays[3], plays[0]);
    EXPECT_NE(plays[1], plays[0]);
    EXPECT_EQ(plays[0].substr(plays[0].size() - 2), " 0");  // from the start, no loop
    // The next steals voice 1, the oldest now.
    game.Play(4);
    EXPECT_EQ(e.voices[1].sequence, 5u);
}

TEST_F(SoundTest, TheCounterSkipsZeroWhenItWraps)
{
    UseSet();
    CSeGroup game;
    game.Load(0);
    // Sequence 0 marks an idle voice (see UpdateFreesFinishedVoices). Wrapping therefore hands out
    // 0xFFFFFFFF and then 1, skipping 0, and leaves the counter at 2, the next value to use.
    game.sequence = 0xFFFFFFFFu;
    game.Play(4);
    game.Play(4);
    SeEntry& e = game.effects[4];
    EXPECT_EQ(e.voices[0].sequence, 0xFFFFFFFFu);
    EXPECT_EQ(e.voices[1].sequence, 1u);
    EXPECT_EQ(game.sequence, 2u);
    // The idle third voice gets 2; then the smallest number, 1, is stolen
    // before the voice that started first but holds 0xFFFFFFFF.
    game.Play(4);
    game.Play(4);
    EXPECT_EQ(e.voices[2].sequence, 2u);
    EXPECT_EQ(e.voices[1].sequence, 3u);
    EXPECT_EQ(e.voices[0].sequence, 0xFFFFFFFFu);
}

TEST_F(SoundTest, UpdateFreesFinishedVoices)
{
    UseSet();
    CSeGroup game;
    game.Load(0);
    game.Play(4);
    game.Play(5);
    host.ClearCalls();
    // Each finished voice is stopped once and its sequence is reset to 0.
    game.Update();  // the fake host's sounds finish at once
    EXPECT_EQ(game.effects[4].voices[0].sequence, 0u);
    EXPECT_EQ(game.effects[5].voices[0].sequence, 0u);
    EXPECT_EQ(host.Count("ksStopSound"), 2);
    // StopAll only stops voices with a nonzero sequence, so the count stays at 2.
    game.StopAll();  // nothing is playing any more
    EXPECT_EQ(host.Count("ksStopSound"), 2);
}

TEST_F(SoundTest, TheListAndOneStreamAtATime)
{
    UseSet();
    bgmInit();
    EXPECT_EQ(bgmCount(), 10);
    EXPECT_STREQ(bgmName(3), "t3");
    EXPECT_EQ(bgmGetCurrent(), -1);
    // Piece 3 is queued as two files, t30.wav and then t31.wav, with 0 and -1 as the value after
    // each path.
    bgmPlay(3, true);
    EXPECT_EQ(bgmGetCurrent(), 3);
    EXPECT_EQ(host.Live(FakeHost::Kind::Stream), 1);
    const std::vector<std::string> adds = host.CallsOf("ksAddStreamList");
    ASSERT_EQ(adds.size(), 2u);
    EXPECT_NE(adds[0].find("data/bgm/t30.wav 0 "), std::string::npos);
    EXPECT_NE(adds[1].find("data/bgm/t31.wav -1 "), std::string::npos);
    // Starting another piece stops the current stream first, so only one stream stays live.
    bgmPlay(5, false);
    EXPECT_EQ(bgmGetCurrent(), 5);
    EXPECT_EQ(host.Count("ksStopStream"), 1);
    EXPECT_EQ(host.Live(FakeHost::Kind::Stream), 1);
    bgmPlay(10, true);  // not in the list: nothing plays
    EXPECT_EQ(bgmGetCurrent(), -1);
    EXPECT_EQ(host.Live(FakeHost::Kind::Stream), 0);
    bgmPlay(0, true);
    bgmStop();
    EXPECT_EQ(bgmGetCurrent(), -1);
    EXPECT_EQ(host.Live(FakeHost::Kind::Stream), 0);
}

TEST_F(SoundTest, APieceWithoutFilesPlaysAnEmptyStream)
{
    UseSet();
    // With both files of piece 2 gone, bgmPlay still creates and plays a stream, and piece 2
    // becomes current.
    host.RemoveFile("data/bgm/t20.wav");
    host.RemoveFile("data/bgm/t21.wav");
    bgmInit();
    host.ClearCalls();
    bgmPlay(2, true);
    EXPECT_EQ(host.Count("ksAddStreamList"), 0);
    EXPECT_EQ(host.Count("ksPlayStream"), 1);
    EXPECT_EQ(bgmGetCurrent(), 2);
}

TEST_F(SoundTest, ListFatalMessages)
{
    const struct {
        const char* variant;
        const char* message;
    } rows[] = {
        {"no-bgm-list", "ファイル \"data/bgm/list.txt\" が開けません。"},
        {"bgm-list-empty", "[bgmInit] BGM定義がありません"},
        {"bgm-no-name", "BGM(0)の名前が指定されていない"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.variant);
        FakeHost h;
        AddSet(h, VariantSet(r.variant), "data/bgm/");
        // Each broken list throws CExceptGame, and the host's last message is the text expected
        // for that row.
        EXPECT_THROW(bgmInit(), CExceptGame);
        ASSERT_FALSE(h.Messages().empty());
        EXPECT_EQ(h.Messages().back().text, r.message);
    }
}

TEST_F(SoundTest, AGapEndsTheList)
{
    UseSet("bgm-gap");
    bgmInit();
    // Entries are counted up to the first missing number, which in this variant comes after two.
    EXPECT_EQ(bgmCount(), 2);
}

TEST_F(SoundTest, PieceNamesAreBaseNames)
{
    const struct {
        const char* name;
        bool accepted;
    } rows[] = {
        {"../../x", false}, {"a/b", false}, {"a\\\\b", false}, {"c:x", false}, {"..", false},
        {"x..y", false},    {"t1", true},   {"ソ", true},  // 0x83 0x5C: a trail byte, not a separator
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        FakeHost h;
        // A list with a single entry, piece 0, whose name is the row's text, ending in CRLF.
        h.AddFile("data/bgm/list.txt", std::string("@bgm0 name=") + r.name + "\r\n");
        if (r.accepted) {
            bgmInit();
            EXPECT_EQ(bgmCount(), 1);
        } else {
            EXPECT_THROW(bgmInit(), CExceptGame);
            ASSERT_FALSE(h.Messages().empty());
            // A rejected name gives the same message as a missing one.
            EXPECT_EQ(h.Messages().back().text, "BGM(0)の名前が指定されていない");
        }
    }
}

}  // namespace
