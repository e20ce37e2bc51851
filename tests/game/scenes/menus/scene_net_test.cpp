// The menu screens in a net course, against a scripted lock-step exchange
// (the net seam): every player drives a net controller, a Front pressed in
// any player's word ends a guide screen on the first frame of the cycle that
// carries it, absent players leave the select and are confirmed with their
// highlighted member, the computer's picks follow the generator the start
// barrier seeds (so every machine draws the same), and a session that goes
// down ends every screen at once without a sound.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>

#include "game/frame/gamerand.h"
#include "game/match/inputword.h"
#include "game/match/netseam.h"
#include "game/scenes/chara/charaselect.h"
#include "game/scenes/event/eventscreens.h"
#include "game/scenes/guide/guides.h"
#include "tests/game/scenes/menus/scene_support.h"

namespace {

constexpr uint32_t kFrontHeldPressed = (1u << 10) | (1u << 11);

// The exchange as every machine sees it: a five-step cycle whose words come
// from a script of {step: four words} (in force from that step on), a start
// barrier that seeds the game's generator with a fixed seed, and a session
// that goes down at a given step.
struct ScriptedExchange {
    static inline std::map<int32_t, std::array<uint32_t, 4>> script;
    static inline int32_t step = 0, phase = 0, barriers = 0, downAt = -1;
    static inline uint32_t seed = 99;

    static int32_t Update()
    {
        ++step;
        phase = (phase + 1) % 5;
        return phase;
    }
    static uint32_t Word(int32_t player)
    {
        if (Down())
            return kInputAbsent;
        std::array<uint32_t, 4> words = {0, 0, 0, 0};
        for (const auto& s : script)
            if (s.first <= step)
                words = s.second;
        return words[player & 3];
    }
    static int32_t Phase() { return phase; }
    static void Sync()
    {
        ++barriers;
        gameSrand(seed);
    }
    static bool Down() { return downAt >= 0 && step >= downAt; }
    static void Reset()
    {
        script.clear();
        step = phase = barriers = 0;
        downAt = -1;
    }
};

class SceneNetTest : public SceneTest {
protected:
    SceneNetTest()
    {
        ScriptedExchange::Reset();
        CNetSeam seam;
        seam.updateInput = ScriptedExchange::Update;
        seam.currentWord = ScriptedExchange::Word;
        seam.phase = ScriptedExchange::Phase;
        seam.syncStart = ScriptedExchange::Sync;
        seam.sessionDown = ScriptedExchange::Down;
        g_netSeam.Set(&seam);
        courseNetMode = true;
        for (int32_t p = 0; p < 4; ++p)
            course.playerType[p] = ControllerNet;
        course.teamSize = 1;
        course.MakeTeams();
        for (int32_t p = 0; p < 4; ++p)
            course.team[p][0] = TeamMember{p + 1, 50.0f, 100.0f, 8, 0, 0};
        course.SetDefaultProgram();
    }
    ~SceneNetTest() override
    {
        courseNetMode = false;
        g_netSeam.Set(nullptr);
    }
    int32_t SoundsPlayed() const { return host.Count("ksPlaySound"); }

    CourseInfo course;
};

}  // namespace

TEST_F(SceneNetTest, AFrontInAnyPlayersWordEndsAGuideOnTheCyclesFirstFrame)
{
    // Player 2 presses Front in the word that becomes current at step 40.
    ScriptedExchange::script[0] = {0, 0, 0, 0};
    ScriptedExchange::script[40] = {0, 0, kFrontHeldPressed, 0};
    menuShowStart(course, 1, 0);
    EXPECT_EQ(ScriptedExchange::step, 40);
    EXPECT_EQ(ScriptedExchange::phase, 0);
    // The resync at the start: barrier, step, barrier.
    EXPECT_EQ(ScriptedExchange::barriers, 2);
    // One step per frame, from player 0's controller: five at its creation,
    // one in the resync, one in the first update, one per frame shown and
    // one in the frame that ended the screen (it is not shown).
    const int32_t frames = host.Frame();
    EXPECT_EQ(ScriptedExchange::step, 5 + 1 + 1 + frames + 1);
}

TEST_F(SceneNetTest, TheSelectDropsAbsentPlayersAndTheComputerPicksAlikeOnEveryMachine)
{
    // Players 0 and 1 are there and pick (Front at step 30); 2 and 3 absent.
    ScriptedExchange::script[0] = {0, 0, kInputAbsent, kInputAbsent};
    ScriptedExchange::script[30] = {kFrontHeldPressed, kFrontHeldPressed, kInputAbsent, kInputAbsent};
    ScriptedExchange::script[31] = {0, 0, kInputAbsent, kInputAbsent};
    menuChara(course);
    int32_t picks[4];
    for (int32_t p = 0; p < 4; ++p) {
        picks[p] = course.team[p][0].charaId;
        EXPECT_GE(picks[p], 1) << p;
    }
    EXPECT_EQ(picks[0], 1);  // cursor start 0
    EXPECT_EQ(picks[1], 4);  // cursor start 3
    const int32_t firstFrames = host.Frame();

    // A second machine: the same words, the same barrier seed, the same draws
    // even though its generator held something else before.
    gameSrand(12345);
    ScriptedExchange::step = ScriptedExchange::phase = 0;
    CourseInfo other = course;
    other.MakeTeams();
    menuChara(other);
    for (int32_t p = 0; p < 4; ++p)
        EXPECT_EQ(other.team[p][0].charaId, picks[p]) << p;
    EXPECT_EQ(host.Frame() - firstFrames, firstFrames);
}

TEST_F(SceneNetTest, AnAbsentPlayerIsConfirmedWithItsHighlightedMember)
{
    course.teamSize = 2;
    course.MakeTeams();
    for (int32_t p = 0; p < 4; ++p)
        for (TeamMember& m : course.team[p])
            m = TeamMember{p + 1, 50.0f, 100.0f, 8, 0, 0};
    // Player 0 moves right (member 1) and confirms; 1 and 2 confirm at once;
    // player 3 leaves at step 50 and is confirmed with member 0.
    const uint32_t right = (1u << 6) | (1u << 7);
    ScriptedExchange::script[0] = {0, 0, 0, 0};
    ScriptedExchange::script[20] = {right, kFrontHeldPressed, kFrontHeldPressed, 0};
    ScriptedExchange::script[21] = {0, 0, 0, 0};
    ScriptedExchange::script[25] = {kFrontHeldPressed, 0, 0, 0};
    ScriptedExchange::script[26] = {0, 0, 0, 0};
    ScriptedExchange::script[50] = {0, 0, 0, kInputAbsent};
    // The guide before it ends on a Front at step 10.
    ScriptedExchange::script[10] = {kFrontHeldPressed, 0, 0, 0};
    ScriptedExchange::script[11] = {0, 0, 0, 0};
    menuPlayChara(course, 1, 1, 0);
    EXPECT_EQ(course.current[0], &course.team[0][1]);
    EXPECT_EQ(course.current[1], &course.team[1][0]);
    EXPECT_EQ(course.current[2], &course.team[2][0]);
    EXPECT_EQ(course.current[3], &course.team[3][0]);
    EXPECT_GE(ScriptedExchange::step, 50);
}

TEST_F(SceneNetTest, ASessionThatGoesDownEndsEveryScreenWithoutASound)
{
    ScriptedExchange::script[0] = {0, 0, 0, 0};
    const int32_t places[4] = {0, 1, 2, 3};
    struct Case {
        const char* name;
        void (*run)(CourseInfo&, const int32_t*);
    };
    const Case cases[] = {
        {"guide", [](CourseInfo& c, const int32_t*) { menuGuideFinal(c); }},
        {"elapse", [](CourseInfo& c, const int32_t*) { menuElapse(c, 1); }},
        {"award", [](CourseInfo& c, const int32_t*) { menuAward(c); }},
        {"rank", [](CourseInfo& c, const int32_t* pl) { menuRank(c, pl); }},
        {"chara", [](CourseInfo& c, const int32_t*) { menuChara(c); }},
        {"playchara", [](CourseInfo& c, const int32_t*) { menuPlayChara(c, 1, 1, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedExchange::step = ScriptedExchange::phase = 0;
        ScriptedExchange::downAt = 30;
        const int32_t sounds = SoundsPlayed();
        const int32_t start = host.Frame();
        c.run(course, places);
        EXPECT_LT(host.Frame() - start, 40);
        EXPECT_EQ(SoundsPlayed(), sounds);
    }
}
