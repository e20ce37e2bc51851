// The game inside `start` against the fake host and the generated data: the
// opening, the title reached and left through its exit entry, the full
// shut-down (every host object given back); the launch choice of full
// screen; the fatal data cases (one message with the skin title, then the
// same shut-down); the lobby's packet queue emptied by the shut-down.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/frame/config.h"
#include "game/frame/skin.h"
#include "game/scenes/net/lobby/lobbylink.h"
#include "game/startup/gamestart.h"
#include "tests/game/frame/frame_support.h"
#include "tests/game/frame/memory_profile.h"
#include "tests/game/scenes/net/lobby/lobby_support.h"
#include "tools/mkgamedata/gamedata.h"

namespace {

using Kind = FakeHost::Kind;

class GameStartTest : public FrameTest {
protected:
    GameStartTest()
    {
        saved_ = configMakeProfile;
        configMakeProfile = CMemoryProfile::Make;
        CMemoryProfile::Files().clear();
        host.SetExitFrame(3000);
    }
    ~GameStartTest() override
    {
        configMakeProfile = saved_;
        configSetFolder("");
    }
    // Serves the set (the variant applied, loose files only) and its
    // config.ini through the memory profile.
    void Serve(const std::string& variant)
    {
        mkgd::GameSet set;
        std::string error;
        ASSERT_TRUE(mkgd::MakeGameSet(variant, false, set, &error)) << error;
        for (const auto& file : set.Files()) {
            if (file.first == "config.ini")
                CMemoryProfile::Load("config.ini", std::string(file.second.begin(), file.second.end()));
            else
                host.AddFile(file.first, file.second);
        }
    }
    // Everything the game made is given back.
    void ExpectAllReleased()
    {
        for (Kind kind : {Kind::Image, Kind::Sprite, Kind::Char, Kind::File, Kind::Stream, Kind::Sound, Kind::Wipe})
            EXPECT_EQ(host.Live(kind), 0) << static_cast<int>(kind);
        EXPECT_TRUE(host.Hooks().empty());
    }

private:
    std::unique_ptr<CConfigProfile> (*saved_)();
};

// Frames of the opening (180), the title's build-up (100) and slide-in (20).
constexpr int32_t kTitleChoiceFrame = 300;

}  // namespace

TEST_F(GameStartTest, TheTitleIsReachedAndItsExitEntryShutsEverythingDown)
{
    Serve("");
    // Once the choice runs, the pointer moves onto the exit entry (centre 320,
    // 440), which selects it, and clicks; a click chooses the selected entry.
    host.SetMousePos(320, 440);
    host.ScriptMouse(kTitleChoiceFrame + 3, 3, 320, 440);
    host.ScriptMouse(kTitleChoiceFrame + 5, 0, 320, 440);
    EXPECT_EQ(gameStart(0), 1);
    EXPECT_TRUE(host.Messages().empty()) << host.Messages()[0].text;
    EXPECT_LT(host.Frame(), 3000);
    EXPECT_GE(host.Frame(), kTitleChoiceFrame + 5 + 15);
    EXPECT_EQ(host.Fps(), 60);
    EXPECT_FALSE(host.Fullscreen());  // Flags=0 in the set's config.ini
    EXPECT_EQ(host.CallsOf("kstsLoadImage").size() > 0, true);
    for (const char* picture : {"data/menu/credit_bg0.png", "data/menu/title_char.png", "data/menu/title_white.png"}) {
        bool loaded = false;
        for (const std::string& call : host.CallsOf("kstsLoadImage"))
            loaded = loaded || call == std::string("kstsLoadImage ") + picture;
        EXPECT_TRUE(loaded) << picture;
    }
    EXPECT_EQ(host.Count("ksSetDataFile"), 0);  // no data.pkv
    ExpectAllReleased();
}

TEST_F(GameStartTest, TheShutDownEmptiesTheLobbysPacketQueue)
{
    Serve("");
    // A packet queued in a run whose end has not come, as a lobby screen
    // may leave them.
    lobbytest::ScriptLink link;
    link.Arrive(lobbytest::Packet(0, lobbytest::Event(1, {"member"})));
    CLobbyReader& reader = lobbyReader();
    LobbyFault fault;
    reader.BeginRecv();
    for (int step = 0; step < 8; ++step)
        ASSERT_TRUE(reader.Work(link, &fault));
    ASSERT_EQ(reader.QueueSize(), 1u);
    ASSERT_TRUE(reader.InRun());
    host.SetExitFrame(kTitleChoiceFrame + 30);
    EXPECT_EQ(gameStart(0), 1);
    EXPECT_EQ(reader.QueueSize(), 0u);
    EXPECT_TRUE(reader.Settled());
    ExpectAllReleased();
}

TEST_F(GameStartTest, AClickSkipsTheOpeningAndFullScreenIsChosenByTheFlags)
{
    Serve("");
    CMemoryProfile::Load("config.ini", "[Video]\nFlags=1\n");
    host.ScriptMouse(10, 0, 5, 5);  // skips the opening at frame 10
    host.SetMousePos(320, 440);
    host.ScriptMouse(10 + 120 + 3, 3, 320, 440);
    host.ScriptMouse(10 + 120 + 5, 0, 320, 440);
    EXPECT_EQ(gameStart(0), 1);
    EXPECT_TRUE(host.Fullscreen());
    EXPECT_LT(host.Frame(), 10 + 120 + 5 + 15 + 5);
    ExpectAllReleased();
}

TEST_F(GameStartTest, TheTitlesLocalCoursePlaysEveryScreenAndComesBackToTheTitle)
{
    Serve("");
    // Front (Return) on one frame of every 20 from the title's choice on: the
    // local course, one human, the first character, every screen confirmed;
    // in the race (from its start screen to the ranking) the human also holds
    // Right and so walks through every area to the goal. The course comes
    // back to the title (a second course starts), and the host's exit
    // request ends the game.
    host.SetExitFrame(9000);
    std::vector<std::string> seen;
    int32_t titles = 0;
    auto wasSeen = [&](const char* screen) { return std::find(seen.begin(), seen.end(), screen) != seen.end(); };
    host.SetFrameHook([&](int32_t frame) {
        for (const std::string& call : host.CallsOf("kstsLoadImage")) {
            titles += call.find("data/menu/title_char") != std::string::npos ? 1 : 0;
            for (const char* screen : {"player_char", "chara_base", "proglist_mes", "guideplaychara_mes",
                                       "playchara_title", "showstart_mes", "rank_guide", "rank_mes",
                                       "guidetotal_mes", "elapse_mes1", "award_mes", "guidefinal_mes",
                                       "elapse_mes2", "guidewinner_mes"})
                if (call.find(std::string("data/menu/") + screen) != std::string::npos && !wasSeen(screen))
                    seen.push_back(screen);
        }
        host.ClearCalls();
        const int32_t next = frame + 1;
        const bool front = next >= kTitleChoiceFrame + 2 && (next - kTitleChoiceFrame - 2) % 20 == 0;
        const bool right = wasSeen("showstart_mes") && !wasSeen("rank_guide");
        host.ScriptInput(0, next, (front ? 1u << 4 : 0u) | (right ? 1u << 3 : 0u));
    });
    EXPECT_EQ(gameStart(0), 1);
    host.SetFrameHook(nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{"player_char", "chara_base", "proglist_mes", "guideplaychara_mes",
                                              "playchara_title", "showstart_mes", "rank_guide", "rank_mes",
                                              "guidetotal_mes", "elapse_mes1", "award_mes", "guidefinal_mes",
                                              "elapse_mes2", "guidewinner_mes"}));
    EXPECT_GE(titles, 2);
    EXPECT_TRUE(host.Messages().empty());
    ExpectAllReleased();
}

TEST_F(GameStartTest, TheDemoCoursePlaysARaceAndComesBackToTheTitle)
{
    Serve("");
    // startdemo: a click on the title's course entry (centre 320, 290) plays
    // the demo race of four computer players; back at the title, a click on
    // its exit entry ends the game.
    host.SetMousePos(320, 290);
    host.ScriptMouse(kTitleChoiceFrame + 5, 0, 320, 290);
    host.SetExitFrame(30000);
    int32_t titles = 0, stageMaps = 0;
    host.SetFrameHook([&](int32_t frame) {
        for (const std::string& call : host.CallsOf("kstsLoadImage"))
            if (call.find("data/menu/title_char") != std::string::npos && ++titles == 2) {
                // The entries slide in for 20 frames, then the choice.
                host.ScriptMouse(frame + 25, 3, 320, 440);
                host.ScriptMouse(frame + 27, 0, 320, 440);
            }
        for (const std::string& call : host.CallsOf("ksCreateFile"))
            stageMaps += call.find("data/stage/ta/map") != std::string::npos ? 1 : 0;
        host.ClearCalls();
    });
    EXPECT_EQ(gameStartDemo(0), 1);
    host.SetFrameHook(nullptr);
    EXPECT_EQ(titles, 2);
    EXPECT_GE(stageMaps, 13);  // every area of the race was loaded
    EXPECT_LT(host.Frame(), 30000);
    EXPECT_TRUE(host.Messages().empty());
    ExpectAllReleased();
}

TEST_F(GameStartTest, AnExitRequestDuringTheDemoRaceReleasesEverything)
{
    Serve("");
    host.SetMousePos(320, 290);
    host.ScriptMouse(kTitleChoiceFrame + 5, 0, 320, 290);
    host.SetExitFrame(kTitleChoiceFrame + 5 + 15 + 400);
    EXPECT_EQ(gameStartDemo(0), 1);
    EXPECT_TRUE(host.Messages().empty());
    ExpectAllReleased();
}

TEST_F(GameStartTest, AnExitRequestAtTheTitleEndsTheGame)
{
    Serve("");
    host.SetExitFrame(kTitleChoiceFrame + 30);
    EXPECT_EQ(gameStart(0), 1);
    EXPECT_TRUE(host.Messages().empty());
    ExpectAllReleased();
}

TEST_F(GameStartTest, BadDataIsOneFatalMessageWithTheRightCaption)
{
    struct Case {
        const char* variant;
        const char* caption;
        const char* text;
    };
    const Case cases[] = {
        {"no-skin", "Kestrune Plugin Library", "ファイル \"data/sys/prop.txt\" が開けません。"},
        {"no-bgm-list", "ドラヴィーネ", "ファイル \"data/bgm/list.txt\" が開けません。"},
        {"chara-prp-11", "ドラヴィーネ", "ファイルから読み込めません。"},
        {"no-chara-prop", "ドラヴィーネ", "ファイル \"data/chara/MIRSEL/prop.prp\" が開けません。"},
    };
    for (const Case& c : cases) {
        FakeHost fresh;
        g_skin = CUiSkin();
        CMemoryProfile::Files().clear();
        mkgd::GameSet set;
        std::string error;
        ASSERT_TRUE(mkgd::MakeGameSet(c.variant, false, set, &error)) << error;
        for (const auto& file : set.Files())
            fresh.AddFile(file.first, file.second);
        EXPECT_EQ(gameStart(0), 1) << c.variant;
        ASSERT_EQ(fresh.Messages().size(), 1u) << c.variant;
        EXPECT_EQ(fresh.Messages()[0].caption, c.caption) << c.variant;
        EXPECT_EQ(fresh.Messages()[0].text, c.text) << c.variant;
        EXPECT_EQ(fresh.Frame(), 0) << c.variant;  // nothing ran
        for (Kind kind : {Kind::Image, Kind::Sprite, Kind::Char, Kind::File, Kind::Stream, Kind::Sound})
            EXPECT_EQ(fresh.Live(kind), 0) << c.variant;
        EXPECT_TRUE(fresh.Errors().empty()) << c.variant;
    }
}
