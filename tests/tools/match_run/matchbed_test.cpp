// The match test bed: the input script's rules, the pad and net input paths
// seen in the trace, determinism, full matches to their end, and a broken
// data set.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/match_run/matchbed.h"
#include "tools/mkgamedata/gamedata.h"
#include "tools/mkgamedata/stagebuilder.h"

namespace {

TEST(InputScript, RulesAndErrors)
{
    CInputScript s;
    std::string error;
    ASSERT_TRUE(s.Parse("# comment\n0-9 P0 R\n5 P0 J+ F   # jump pressed\n7 P1 0x00004C01\n8 P2 DL DR U+\n", &error))
        << error;
    EXPECT_EQ(s.Word(0, 0), 0x40u);
    EXPECT_EQ(s.Word(5, 0), 0x40u | 0xC000u | 0x400u);
    EXPECT_EQ(s.Word(10, 0), 0u);
    EXPECT_EQ(s.Word(7, 1), 0x4C01u);
    EXPECT_EQ(s.Word(8, 2), 0x303u);
    EXPECT_EQ(s.LastFrame(), 9);
    const char* bad[] = {"x P0 R\n", "0 P4 R\n", "0 P0 Q\n", "5-2 P0 R\n", "0 P0 R++\n", "0\n"};
    for (const char* text : bad) {
        CInputScript b;
        EXPECT_FALSE(b.Parse(text, &error)) << text;
        EXPECT_EQ(error.compare(0, 7, "line 1:"), 0) << error;
    }
}

// Runs the bed and splits its trace into rows of fields (the header dropped).
std::vector<std::vector<std::string>> RunBed(CMatchBedOptions& o, CMatchBedResult* result = nullptr)
{
    o.dataFolder = KS_GAMEDATA;
    std::ostringstream trace;
    CMatchBedResult r = matchBedRun(o, &trace);
    EXPECT_TRUE(r.ok) << r.error;
    if (result)
        *result = r;
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(trace.str());
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream f(line);
        std::string field;
        while (std::getline(f, field, ','))
            fields.push_back(field);
        rows.push_back(fields);
    }
    return rows;
}

// The word column of player i.
uint32_t WordOf(const std::vector<std::string>& row, int i) { return std::stoul(row[6 + 6 * i + 1], nullptr, 16); }

TEST(MatchBed, PadPathFindsEdgesAndDashes)
{
    CMatchBedOptions o;
    o.frames = 30;
    o.players[0] = "pad";
    o.players[1] = "pad";
    std::string error;
    ASSERT_TRUE(o.input.Parse("10 P0 R\n15 P0 R\n20-22 P1 J\n", &error));
    const auto rows = RunBed(o);
    ASSERT_EQ(rows.size(), 30u);
    EXPECT_EQ(WordOf(rows[9], 0), 0u);
    EXPECT_EQ(WordOf(rows[10], 0), 0xC0u);          // right held and pressed
    EXPECT_EQ(WordOf(rows[11], 0), 0u);
    EXPECT_EQ(WordOf(rows[15], 0), 0xC0u | 0x200u); // the second tap dashes
    EXPECT_EQ(WordOf(rows[20], 1), 0xC000u);        // player 1 on its pad
    EXPECT_EQ(WordOf(rows[21], 1), 0x4000u);
    EXPECT_EQ(rows[0][6], "1");
    EXPECT_EQ(rows[0][6 + 5], "-1");        // a pad has no generator of its own
    EXPECT_EQ(rows[0][6 + 2 * 6 + 5], "1");    // a CPU's: one draw, Begin's coin (sc gives no input)
}

TEST(MatchBed, NetPathPressesOnOneFrameOfACycle)
{
    CMatchBedOptions o;
    o.frames = 20;
    o.players[0] = "net";
    o.players[1] = "net";
    std::string error;
    ASSERT_TRUE(o.input.Parse("3 P1 F+\n", &error));
    const auto rows = RunBed(o);
    // Frame 3 falls into the cycle made current on frame 4 (the fifth step
    // after the five made at creation), seen with presses on that frame only.
    int pressed = 0, held = 0;
    for (const auto& row : rows) {
        const uint32_t w = WordOf(row, 1);
        pressed += (w & 0x800u) ? 1 : 0;
        held += (w & 0x400u) ? 1 : 0;
    }
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(held, 5);
    EXPECT_EQ(WordOf(rows[2], 0), 0u);
}

TEST(MatchBed, TheSameRunGivesTheSameHash)
{
    CMatchBedOptions o;
    o.frames = 50;
    o.players[1] = "pad";
    std::string error;
    ASSERT_TRUE(o.input.Parse("0-20 P0 R\n5 P1 J+\n", &error));
    CMatchBedResult a, b, c;
    RunBed(o, &a);
    RunBed(o, &b);
    EXPECT_EQ(a.hash, b.hash);
    EXPECT_EQ(a.frames, 50);
    o.seed = 2;
    RunBed(o, &c);
    EXPECT_NE(a.hash, c.hash);
}

// Full matches with computer players (and one scripted human) run to their
// end, and a second run gives the same places, scores, frames and hash.
TEST(MatchBed, FullMatchesEndAndRepeat)
{
    struct Case {
        int32_t stage;
        const char* player0;
        const char* script;
    } cases[] = {
        {1, "cpu", ""},
        {4, "cpu", ""},
        {1, "pad", "0-100000 P0 R\n"},  // walks right through every area
        {4, "pad", "0-100000 P0 L\n"},  // walks into the deadly left edge
        // Stands still: the computer players beat it, then go for the edges.
        // (Grabbed standing and let go, players once stood in the air and
        // their hunters stalled: the battle never ended.)
        {4, "pad", ""},
    };
    for (const Case& k : cases) {
        CMatchBedOptions o;
        o.dataFolder = KS_GAMEDATA;
        o.stageType = k.stage;
        o.players[0] = k.player0;
        o.frames = 20000;
        std::string error;
        ASSERT_TRUE(o.input.Parse(k.script, &error));
        const CMatchBedResult a = matchBedRun(o, nullptr);
        const CMatchBedResult b = matchBedRun(o, nullptr);
        ASSERT_TRUE(a.ok) << a.error;
        EXPECT_TRUE(a.over) << "stage " << k.stage << " " << k.player0;
        EXPECT_LT(a.frames, o.frames);
        EXPECT_EQ(a.area, k.stage == 1 ? 12 : 0);
        std::vector<int32_t> places(a.rank, a.rank + 4);
        std::sort(places.begin(), places.end());
        EXPECT_EQ(places, (std::vector<int32_t>{0, 1, 2, 3}));
        EXPECT_EQ(a.frames, b.frames);
        EXPECT_EQ(a.hash, b.hash);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(a.rank[i], b.rank[i]);
            EXPECT_EQ(a.score[i], b.score[i]);
        }
    }
}

// The bed's event lines of a run on the data folder, each split into words.
std::vector<std::vector<std::string>> RunEvents(const CMatchBedOptions& o, CMatchBedResult* result,
                                                std::string* trace = nullptr) {
    std::ostringstream events, rows;
    *result = matchBedRun(o, &rows, &events);
    EXPECT_TRUE(result->ok) << result->error;
    if (trace)
        *trace = rows.str();
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(events.str());
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> words;
        std::istringstream w(line);
        std::string word;
        while (w >> word)
            words.push_back(word);
        lines.push_back(words);
    }
    return lines;
}

// A battle of four players who never move: from the start signal the arena
// drops an item in every 600 frames (it pops up 120 pixels with sound 26,
// spins down and lands); with the two items of the arena's spawns, the
// seventh attempt finds eight lying and drops nothing, though it drew a
// place (the random context moves on that frame and on no other).
TEST(MatchBed, TheArenaDropsItemsInUntilEightLie) {
    CMatchBedOptions o;
    o.dataFolder = KS_GAMEDATA;
    o.stageType = 4;
    for (std::string& p : o.players)
        p = "word";
    o.frames = 4600;
    CMatchBedResult r;
    std::string trace;
    const auto events = RunEvents(o, &r, &trace);
    ASSERT_EQ(r.frames, 4600);
    std::vector<int> drops;
    std::map<std::string, int> topZ,
        lyingZ;  // per slot popping up: its highest z and where it lies
    for (const auto& e : events) {
        if (e.size() == 3 && e[1] == "se" && e[2] == "26")
            drops.push_back(std::stoi(e[0]));
        if (e.size() == 9 && e[1] == "item" && e[4] == "6")
            topZ[e[2]] = std::max(topZ.count(e[2]) ? topZ[e[2]] : 0, std::stoi(e[7]));
        if (e.size() == 9 && e[1] == "item" && e[4] == "0" && topZ.count(e[2]))
            lyingZ[e[2]] = std::stoi(e[7]);
    }
    ASSERT_EQ(drops.size(), 6u);
    for (size_t k = 1; k < drops.size(); ++k)
        EXPECT_EQ(drops[k] - drops[k - 1], 600);
    ASSERT_EQ(topZ.size(), 6u);
    for (const auto& t : topZ) {
        ASSERT_TRUE(lyingZ.count(t.first)) << "slot " << t.first << " never landed";
        EXPECT_EQ(t.second - lyingZ[t.first], 120) << "slot " << t.first;
    }
    // The trace's random context (column 6) moves at the drops and at the
    // failed attempt 600 frames after the last one, and nowhere else after
    // the start.
    std::vector<std::string> rand;
    std::istringstream rows(trace);
    std::string row;
    std::getline(rows, row);
    while (std::getline(rows, row)) {
        std::istringstream fields(row);
        std::string field;
        for (int k = 0; k <= 5; ++k)
            std::getline(fields, field, ',');
        rand.push_back(field);
    }
    ASSERT_EQ(rand.size(), 4600u);
    std::vector<int> draws;
    for (int f = drops[0] - 10; f < 4600; ++f)
        if (rand[f] != rand[f - 1])
            draws.push_back(f);
    std::vector<int> expected = drops;
    expected.push_back(drops.back() + 600);
    EXPECT_EQ(draws, expected);
}

// An arena wider than the view (960 pixels, layer tiles of 160): the players
// walk right until the view leaves the first tile behind, then back; each
// time the view moves the layers in view are drawn in their own order, also
// when the first one comes back.
TEST(MatchBed, ArenaLayersKeepTheirOrder) {
    mkgd::GameSet set;
    std::string error;
    ASSERT_TRUE(mkgd::MakeGameSet("", false, set, &error)) << error;
    set.Remove("data/stage/bt/img0_0.png");
    set.Remove("data/stage/bt/img0_1.png");
    mkgd::StageArea a(960, 480);
    a.Paint({0, 200, 960, 240}, 0, 0);
    a.Paint({0, 440, 960, 40}, 1, mkgd::kNoFloor);
    a.Paint({0, 200, 16, 240}, 8, 0);
    a.Paint({944, 200, 16, 240}, 8, 0);
    a.Start(0, 200, 260, 1), a.Start(1, 440, 260, 0), a.Start(2, 200, 380, 1),
        a.Start(3, 440, 380, 0);
    a.SetTileWidth(160);
    mkgd::PutStage(set, "bt", {a});
    const std::string folder = ::testing::TempDir() + "matchbed_wide_arena";
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(mkgd::WriteSetToFolder(set, folder, &error)) << error;

    CMatchBedOptions o;
    o.dataFolder = folder;
    o.stageType = 4;
    for (std::string& p : o.players)
        p = "word";
    o.frames = 520;
    ASSERT_TRUE(
        o.input.Parse("100-299 P0 R\n100-299 P1 R\n100-299 P2 R\n100-299 P3 R\n"
                      "300-499 P0 L\n300-499 P1 L\n300-499 P2 L\n300-499 P3 L\n",
                      &error))
        << error;
    CMatchBedResult r;
    std::vector<std::string> orders;
    for (const auto& e : RunEvents(o, &r))
        if (e.size() == 3 && e[1] == "layers")
            orders.push_back(e[2]);
    EXPECT_EQ(orders, (std::vector<std::string>{"0,1,2,3,4", "1,2,3,4", "0,1,2,3,4"}));
}

// Every stage type the course program can name has its generated stage: an
// event on the hills ("hg") plays instead of ending in the fatal message,
// the same way twice.
TEST(MatchBed, EveryStageTypePlays)
{
    for (int32_t type = 1; type <= 4; ++type) {
        CMatchBedOptions o;
        o.dataFolder = KS_GAMEDATA;
        o.stageType = type;
        o.frames = 120;
        const CMatchBedResult a = matchBedRun(o, nullptr), b = matchBedRun(o, nullptr);
        EXPECT_TRUE(a.ok) << type << ": " << a.error;
        EXPECT_EQ(a.frames, 120) << type;
        EXPECT_EQ(a.hash, b.hash) << type;
    }
}

TEST(MatchBed, RefusesWhatItCannotRun)
{
    CMatchBedOptions o;
    o.dataFolder = KS_GAMEDATA;
    o.players[1] = "net";  // net without player 0 on the net
    EXPECT_FALSE(matchBedRun(o, nullptr).ok);
    o.players[1] = "robot";
    EXPECT_FALSE(matchBedRun(o, nullptr).ok);
    o.players[1] = "cpu";
    o.stageType = 5;  // the end row of the stage types: no folder
    const CMatchBedResult r = matchBedRun(o, nullptr);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "ファイル \"data/stage/map0.dat\" が開けません。");
}

}  // namespace

// The character course of sc_course.inp: every feature of the sandbox's area
// 3 is met in order, with the outcome the movement rules give.
TEST(MatchBed, TheCharacterCourseMeetsEveryFeature)
{
    CMatchBedOptions o;
    o.stageType = 2;
    o.firstArea = 3;
    o.players[0] = "pad";
    o.frames = 600;
    std::string error;
    ASSERT_TRUE(o.input.Load(KS_SOURCE_DIR "/tests/tools/match_run/sc_course.inp", &error)) << error;
    const auto rows = RunBed(o);
    ASSERT_EQ(rows.size(), 600u);
    // Character 0's columns: x, y, z, facing, state, frame, hp, held, vx, vz, attack, water.
    const size_t c0 = 6 + 6 * 4;
    auto at = [&](size_t f, size_t k) { return std::stoi(rows[f][c0 + k]); };
    std::vector<int> order;  // the states in the order they are first met
    int maxZ[2] = {0, 0};     // the two jumps' heights
    bool waded = false;
    for (size_t f = 0; f < rows.size(); ++f) {
        const int state = at(f, 4);
        if (order.empty() || order.back() != state)
            order.push_back(state);
        if (state == 5)
            maxZ[f < 220 ? 0 : 1] = std::max(maxZ[f < 220 ? 0 : 1], at(f, 2));
        waded = waded || at(f, 11) == 1;
    }
    auto seen = [&](int s) { return std::find(order.begin(), order.end(), s) != order.end(); };
    for (int s : {1, 2, 55, 4, 5, 6, 63, 53, 36, 35, 62})
        EXPECT_TRUE(seen(s)) << "state " << s;
    EXPECT_TRUE(waded);
    // A held jump keeps the jump speed for jumpHoldFrames: it rises twice as high.
    EXPECT_EQ(maxZ[0], 29);
    EXPECT_EQ(maxZ[1], 61);
    // Up the ladder onto the platform of height 100, then out in the hazard
    // with half the hit points (95 -> 47.5) and a fall's -50 points.
    int top = 0;
    for (size_t f = 0; f < rows.size(); ++f)
        top = std::max(top, at(f, 2));
    EXPECT_EQ(top, 100);
    EXPECT_EQ(order.back(), 62);
    EXPECT_EQ(rows.back()[c0 + 6], "423e0000");
    EXPECT_EQ(rows.back()[6 + 2], "2");
    EXPECT_EQ(rows.back()[6 + 4], "-50");
}
