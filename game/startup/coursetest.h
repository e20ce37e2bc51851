// The test-only script function "coursetest" (core exports it only when
// built with KS_TEST_FUNCTIONS): the game's start-up without the launch
// dialog and the title, one course of four computer players with the seeds,
// characters and program of "coursetest.txt" in the current folder, its
// results written to "coursetest-result.txt" there, then the full shut-down.
//
// coursetest.txt, one setting a line ("#" starts a comment):
//   seed N          the game's random context at the course start (1)
//   clock N         the seconds the CPU opponents are seeded from (1000000)
//   charas A B C D  the four players' characters (1 2 3 4)
//   event T         one program entry: one event of stage type T (1-4);
//                   up to four lines, in order (none: one race)
//   cap N           each event ends after N frames at the latest (0: none)
// coursetest-result.txt, per event, as the match test bed prints them:
//   event <n> stage <type>
//   ranks a,b,c,d / scores a,b,c,d / frames N / over 0|1 / hash <16 hex>
// then "points a,b,c,d" (the course points) and "done"; or one line
// "error <text>" when the settings cannot be read.
//
// Timing marks (gametimes.h) for the screenshots of a test: "match-start"
// (the first frame), "match-mid" (frame 300), "match-area" (30 frames after
// the first change of area) and "match-end" (the last frame, which stays on
// the screen for two seconds).
//
// The test-only script function "startrecord": the game as `start` plays it
// (launch dialog, title, lobby), with every event of its courses, local or
// net, recorded: "course-record.txt" in the current folder is made empty at
// the start, and each event appends its lines as above (event, ranks,
// scores, frames, over, hash) as it ends; its match gets the same marks,
// "match-end" without the hold. Two machines of a net course must write the
// same record.
#ifndef KS_GAME_STARTUP_COURSETEST_H
#define KS_GAME_STARTUP_COURSETEST_H

#include <cstdint>
#include <string>

#include "game/match/courseinfo.h"

struct CCourseTestSettings {
    uint32_t seed = 1;
    uint32_t clock = 1000000;
    int32_t charas[4] = {1, 2, 3, 4};
    CourseProgramEntry program[4] = {};
    int32_t entries = 0;
    int32_t cap = 0;
};

// Reads the settings' text; false with the reason when a line is not one
// of the above or a value is out of range.
bool courseTestParse(const std::string& text, CCourseTestSettings& out, std::string& error);

// Plays the course of the settings (the game started) and gives the result
// text.
std::string courseTestPlay(const CCourseTestSettings& settings);

// The export: start-up, the course, shut-down; returns 1.
int32_t courseTestStart(int32_t ignored) noexcept;

// The export startrecord; returns 1.
int32_t courseRecordStart(int32_t ignored) noexcept;

#endif
