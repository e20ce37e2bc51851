// Four machines of a net game in one process: four matches, each with its
// own random context and its own exchange fed from one scripted word stream
// through the net seam, run frame by frame in turn. Their states must agree
// on every frame, also when one machine is late on most frames and so draws
// far less than the others (the camera and the resynchronisation run on
// every frame of drawing parity, drawn or not). A race of two machines and two
// players without one runs to its end, the same on all four.
#include <gtest/gtest.h>

#include <cstring>

#include "game/frame/gamerand.h"
#include "game/match/bgm.h"
#include "game/match/charadata.h"
#include "game/match/inputword.h"
#include "game/match/match.h"
#include "game/match/matchclock.h"
#include "game/match/netseam.h"
#include "tests/game/match/match_support.h"

namespace {

#ifdef KS_LOCKSTEP_FRAMES
constexpr int32_t kFrames = KS_LOCKSTEP_FRAMES;
#else
constexpr int32_t kFrames = 100000;
#endif

// The scripted words of players 0 and 1 at exchange step s: held
// directions and buttons that change every few steps, a press now and then.
uint32_t ScriptWord(uint32_t step, int32_t player)
{
    CRandLcg r(step / 7 * 2 + static_cast<uint32_t>(player) + 1);
    r.Next();
    const uint32_t a = static_cast<uint32_t>(r.Next()), b = static_cast<uint32_t>(r.Next());
    uint32_t word = (a & 1 ? 1u << 6 : 0) | (a & 2 ? 1u << 2 : 0) | (a & 4 ? 1u : 0);  // right, down, up
    if ((b & 7) == 0)
        word |= 3u << 14;  // jump
    if ((b & 15) == 1)
        word |= 3u << 10;  // front
    return player <= 1 ? word : kInputAbsent;
}

// A race of two machines: players 0 and 1 hold right (with a jump now and
// then), players 2 and 3 have no machine behind them.
uint32_t RaceWord(uint32_t step, int32_t player)
{
    if (player > 1)
        return kInputAbsent;
    return 1u << 6 | (step % 40 == 0 ? 3u << 14 : 0);
}

// The words of the match being played.
uint32_t (*g_words)(uint32_t step, int32_t player) = ScriptWord;

// One machine: its match, random context and exchange.
struct Machine {
    CRandLcg random{1};
    uint32_t gathered[4] = {};
    uint32_t current[4] = {kInputAbsent, kInputAbsent, kInputAbsent, kInputAbsent};
    int32_t phase = 0;
    uint32_t step = 0;
    uint32_t barriers = 0;
    int32_t drawn = 0;
    CMatch* match = nullptr;
};

Machine* g_machine = nullptr;

int32_t Update()
{
    Machine& m = *g_machine;
    for (int32_t p = 0; p < 4; ++p)
        m.gathered[p] |= g_words(m.step, p) & ~kInputAbsent;
    if (m.phase == 4)
        for (int32_t p = 0; p < 4; ++p) {
            m.current[p] = (g_words(m.step, p) & kInputAbsent) ? kInputAbsent : m.gathered[p];
            m.gathered[p] = 0;
        }
    m.phase = (m.phase + 1) % 5;
    ++m.step;
    return m.phase;
}
uint32_t Word(int32_t p) { return g_machine->current[p & 3]; }
int32_t Phase() { return g_machine->phase; }
// The start barrier seeds every machine's generator alike.
void Sync() { g_machine->random.Seed(7919u * ++g_machine->barriers); }
bool Down() { return false; }
bool Present(int32_t) { return true; }
// A player is there when its word in force lacks the absent bit.
bool PresentByWord(int32_t p) { return (g_machine->current[p & 3] & kInputAbsent) == 0; }
uint32_t Clock() { return 424242; }

uint64_t Fnv(uint64_t h, const void* data, size_t size)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        h ^= p[i];
        h *= 0x100000001B3ull;
    }
    return h;
}

// The state of a machine's match after a frame.
uint64_t StateHash(const Machine& m)
{
    const CMatch& match = *m.match;
    int32_t v[64] = {};
    int n = 0;
    v[n++] = static_cast<int32_t>(match.framesRun);
    v[n++] = match.lastBranch;
    v[n++] = match.stage.currentArea;
    v[n++] = match.stage.scrollX;
    v[n++] = match.stage.scrollY;
    v[n++] = static_cast<int32_t>(m.random.State());
    v[n++] = match.items.activeCount;
    v[n++] = m.phase;
    for (int32_t i = 0; i < 4; ++i) {
        v[n++] = match.state[i] * 16 + match.rank[i];
        v[n++] = match.score[i];
        const CChara* c = match.GetChara(i);
        v[n++] = c->x;
        v[n++] = c->y;
        v[n++] = c->z;
        v[n++] = c->state * 2 + c->facing;
        v[n++] = c->held;
        int32_t hp = 0;
        std::memcpy(&hp, &c->hp, sizeof hp);
        v[n++] = hp;
    }
    return Fnv(0xCBF29CE484222325ull, v, sizeof(int32_t) * n);
}

class LockstepTest : public MatchTest {
protected:
    // The data set, the match's tables, and the scripted exchange and clock
    // in the seams; present says which players a machine plays.
    void SetUpMachines(bool (*present)(int32_t))
    {
        UseSet();
        bgmInit();
        charaLoadTable();
        CNetSeam seam;
        seam.updateInput = Update;
        seam.currentWord = Word;
        seam.phase = Phase;
        seam.syncStart = Sync;
        seam.sessionDown = Down;
        seam.playerPresent = present;
        g_netSeam.Set(&seam);
        CMatchClock clock;
        clock.now = Clock;
        g_matchClock.Set(&clock);
    }
};

}  // namespace

TEST_F(LockstepTest, FourMachinesAgreeOnEveryFrameWhateverTheirLateness)
{
    SetUpMachines(Present);

    // Machine 3 is late on two frames of every three: the flag of a frame
    // wait holds for the next machine's frame, so the waits of machine 2
    // make machine 3 late (four waits a round).
    std::vector<int32_t> late;
    for (int32_t r = 0; r < kFrames + 8; ++r)
        if (r % 3 != 0)
            late.push_back(4 * r + 2);
    host.SetLateFrames(late);
    host.SetExitFrame(4 * kFrames + 100);
    host.SetRecording(false);  // no call log of 400,000 frames

    Machine machines[4];
    int32_t frames = 0, matches = 0, falls = 0;
    bool agreed = true;
    while (frames < kFrames && agreed) {
        // The race, the sandbox's wide area (where the view scrolls and
        // players left behind fall out), the battle, in turn; a match that
        // has not ended after 4,000 frames makes way for the next.
        const int32_t stages[3][2] = {{1, 0}, {2, 2}, {4, 0}};
        const int32_t stage = stages[matches % 3][0], area = stages[matches % 3][1];
        CMatch match[4];
        for (int32_t k = 0; k < 4; ++k) {
            Machine& m = machines[k];
            g_machine = &m;
            gameRandInstall(&m.random);
            m.match = &match[k];
            match[k].Reset();
            match[k].SetStage(stage, area);
            for (int32_t p = 0; p < 4; ++p) {
                match[k].SetPlayerType(p, p <= 1 ? ControllerNet : ControllerCpu);
                match[k].SetPlayer(p, 1 + (p * 3 + matches) % 8, charaMaxHp(1 + (p * 3 + matches) % 8), 8);
            }
            match[k].Setup();
            match[k].RunBegin(true);
        }
        bool running = true;
        for (int32_t f = 0; running && f < 4000 && frames < kFrames; ++f) {
            uint64_t hash[4] = {};
            bool going[4] = {};
            for (int32_t k = 0; k < 4; ++k) {
                g_machine = &machines[k];
                gameRandInstall(&machines[k].random);
                going[k] = match[k].RunFrame();
                machines[k].drawn += match[k].drewLastFrame ? 1 : 0;
                hash[k] = StateHash(machines[k]);
            }
            falls += match[0].someoneFell ? 1 : 0;
            for (int32_t k = 1; k < 4; ++k)
                if (going[k] != going[0] || hash[k] != hash[0]) {
                    ADD_FAILURE() << "machine " << k << " parts at frame " << frames << " of match " << matches;
                    agreed = false;
                }
            running = going[0] && agreed;
            ++frames;
        }
        for (int32_t k = 0; k < 4; ++k) {
            g_machine = &machines[k];
            gameRandInstall(&machines[k].random);
            match[k].RunEnd();
        }
        ++matches;
    }
    gameRandInstall(nullptr);
    g_netSeam.Set(nullptr);
    g_matchClock.Set(nullptr);
    bgmExit();
    EXPECT_EQ(frames, kFrames);
    EXPECT_GE(matches, 3);
    EXPECT_GT(falls, 0);  // the scroll mattered
    // The late machine drew far less: every second frame is drawn in net
    // play, and of those it skipped two of three.
    EXPECT_GT(machines[0].drawn, machines[3].drawn * 2);
    EXPECT_EQ(machines[0].drawn, machines[1].drawn);
}

// Two machines and two players without one: the absent players are out from
// the first frame and stay out in every area after it, so the race of the
// two others runs to its end, the same on every machine.
TEST_F(LockstepTest, ARaceOfTwoMachinesAndTwoAbsentPlayersEnds)
{
    g_words = RaceWord;
    SetUpMachines(PresentByWord);
    host.SetExitFrame(4 * 40000);
    host.SetRecording(false);

    constexpr int32_t kCap = 30000;
    Machine machines[4];
    CMatch match[4];
    for (int32_t k = 0; k < 4; ++k) {
        Machine& m = machines[k];
        g_machine = &m;
        gameRandInstall(&m.random);
        m.match = &match[k];
        match[k].Reset();
        match[k].SetStage(1, 0);
        for (int32_t p = 0; p < 4; ++p) {
            match[k].SetPlayerType(p, ControllerNet);
            match[k].SetPlayer(p, 1 + p, charaMaxHp(1 + p), 8);
        }
        match[k].Setup();
        match[k].RunBegin(true);
    }
    int32_t frames = 0, lastArea = 0;
    bool going = true, agreed = true, absentShown = true;
    while (going && agreed && frames < kCap) {
        uint64_t hash[4] = {};
        bool more[4] = {};
        for (int32_t k = 0; k < 4; ++k) {
            g_machine = &machines[k];
            gameRandInstall(&machines[k].random);
            more[k] = match[k].RunFrame();
            hash[k] = StateHash(machines[k]);
        }
        for (int32_t k = 1; k < 4; ++k)
            if (more[k] != more[0] || hash[k] != hash[0]) {
                ADD_FAILURE() << "machine " << k << " parts at frame " << frames;
                agreed = false;
            }
        // After its first frame an absent player is never in play again.
        for (int32_t p = 2; p < 4 && frames > 0; ++p)
            absentShown = absentShown && !match[0].InPlay(p);
        lastArea = match[0].stage.currentArea;
        going = more[0];
        ++frames;
    }
    for (int32_t k = 0; k < 4; ++k) {
        g_machine = &machines[k];
        gameRandInstall(&machines[k].random);
        match[k].RunEnd();
    }
    EXPECT_FALSE(going) << "the race did not end in " << kCap << " frames (area " << lastArea << ")";
    EXPECT_TRUE(absentShown);
    EXPECT_EQ(lastArea, 12);  // the goal area
    for (int32_t p = 0; p < 2; ++p) {
        EXPECT_EQ(match[0].state[p], PlayerFinished) << p;
        EXPECT_GE(match[0].rank[p], 0) << p;
    }
    for (int32_t p = 2; p < 4; ++p) {
        EXPECT_EQ(match[0].state[p], PlayerOut) << p;
        EXPECT_EQ(match[0].rank[p], -1) << p;
        EXPECT_EQ(match[0].score[p], -10) << p;  // once, when it went
    }
    for (CMatch& m : match)
        m.ReleaseResources();
    g_words = ScriptWord;
    gameRandInstall(nullptr);
    g_netSeam.Set(nullptr);
    g_matchClock.Set(nullptr);
    bgmExit();
}
