// The test-only course run on the fake host: its settings (every key, the
// defaults, the lines it refuses), and a race of four computer players whose
// result (places, scores, frames, trace hash) equals the match test bed's
// on the same data with the same seeds.
#include <gtest/gtest.h>

#include <string>

#include "game/match/bgm.h"
#include "game/match/charadata.h"
#include "game/startup/coursetest.h"
#include "game/testhost/fakehost.h"
#include "tools/match_run/matchbed.h"

namespace {

TEST(CourseTestSettings, EveryKeyAndItsDefaults)
{
    CCourseTestSettings s;
    std::string error;
    // Empty text parses and leaves the defaults: seed 1, clock 1000000, one race of stage type 1,
    // and a fourth chara of 4.
    ASSERT_TRUE(courseTestParse("", s, error));
    EXPECT_EQ(s.seed, 1u);
    EXPECT_EQ(s.clock, 1000000u);
    EXPECT_EQ(s.entries, 1);  // one race
    EXPECT_EQ(s.program[0].stageType, 1);
    EXPECT_EQ(s.charas[3], 4);
    // The same settings are parsed again. Whole-line and trailing "#" comments are skipped, and
    // clock takes the largest 32-bit value. Each "event" line adds a race in order, so two lines
    // give two entries with stage types 4 and then 1.
    ASSERT_TRUE(courseTestParse("# a course\nseed 7\nclock 4294967295\ncharas 8 1 2 3  # comment\n"
                                "event 4\nevent 1\ncap 900\n",
                                s, error))
        << error;
    EXPECT_EQ(s.seed, 7u);
    EXPECT_EQ(s.clock, 4294967295u);
    EXPECT_EQ(s.charas[0], 8);
    EXPECT_EQ(s.entries, 2);
    EXPECT_EQ(s.program[0].stageType, 4);
    EXPECT_EQ(s.program[1].stageType, 1);
    EXPECT_EQ(s.program[1].eventCount, 1);
    EXPECT_EQ(s.cap, 900);
}

TEST(CourseTestSettings, LinesItRefuses)
{
    const char* const bad[] = {"seed",          "seed -1",      "seed 4294967296", "charas 1 2 3",
                               "charas 1 2 3 9", "charas 0 1 2 3", "event 5",        "event 0",
                               "cap -1",        "seed 7 8",     "colour red",      "event 1\nevent 1\nevent 1\nevent 1\nevent 1"};
    for (const char* text : bad) {
        // Fresh settings and error text for each line, so no earlier refusal carries over.
        CCourseTestSettings s;
        std::string error;
        EXPECT_FALSE(courseTestParse(text, s, error)) << text;
        // Every refusal's error starts with "line ".
        EXPECT_EQ(error.compare(0, 5, "line "), 0) << error;
    }
}

TEST(CourseTestPlay, ARaceEqualsTheMatchTestBed)
{
    CMatchBedOptions o;
    o.dataFolder = KS_GAMEDATA;
    o.stageType = 1;
    for (int i = 0; i < 4; ++i)
        o.players[i] = "cpu";
    const int32_t charas[4] = {2, 5, 7, 4};
    for (int i = 0; i < 4; ++i)
        o.charas[i] = charas[i];
    o.seed = 7;
    o.clock = 1000;
    o.frames = 900;
    // The match test bed runs first as the reference, with the seed, clock, charas and 900 frames
    // the course run gets below.
    const CMatchBedResult bed = matchBedRun(o, nullptr);
    ASSERT_TRUE(bed.ok) << bed.error;

    FakeHost host;
    // The course run reads the same game data through the fake host, with music and the chara
    // table set up before it and music ended after.
    ASSERT_TRUE(host.AddFolder(KS_GAMEDATA));
    bgmInit();
    charaLoadTable();
    CCourseTestSettings s;
    s.seed = 7;
    s.clock = 1000;
    for (int i = 0; i < 4; ++i)
        s.charas[i] = charas[i];
    // One race of stage type 1, capped at the bed's 900 frames.
    s.program[0] = {1, 1};
    s.entries = 1;
    s.cap = 900;
    const std::string result = courseTestPlay(s);
    bgmExit();
    char want[512];
    // The bed's ranks, scores and frames, "over" as 0 or 1, and the hash as 16 hex digits.
    std::snprintf(want, sizeof want,
                  "event 1 stage 1\nranks %d,%d,%d,%d\nscores %d,%d,%d,%d\nframes %d\nover %d\nhash %016llx\n",
                  bed.rank[0], bed.rank[1], bed.rank[2], bed.rank[3], bed.score[0], bed.score[1], bed.score[2],
                  bed.score[3], bed.frames, bed.over ? 1 : 0, static_cast<unsigned long long>(bed.hash));
    // Only the text before "points" must equal the bed's lines. What follows is only checked for
    // its closing "done" line.
    EXPECT_EQ(result.substr(0, result.find("points")), want);
    EXPECT_NE(result.find("\ndone\n"), std::string::npos);
    EXPECT_TRUE(host.Errors().empty());
}

}  // namespace
