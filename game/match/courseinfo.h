// The course record: who plays a course, with which characters, on which
// program of events, and the points they have earned. courseRun owns one for
// the whole course; every course screen gets it by pointer.
//
// A team holds teamSize members (1-4); charaId 0 is an empty member. The
// program is a list of {stage type, event count} entries ended by an entry of
// stage type 0 (at most five entries, the last always the end).
#ifndef KS_GAME_MATCH_COURSEINFO_H
#define KS_GAME_MATCH_COURSEINFO_H

#include <cstddef>
#include <cstdint>
#include <vector>

// One character of a player's team.
struct TeamMember {
    int32_t charaId = 0;      // character id 1-8; 0 none
    float hp = 0;             // HP now
    float hpMax = 0;          // the character's maximum HP at the course start
    int32_t item = 8;         // item kind carried into the next event, 0-7; 8 none
    int32_t points = 0;       // event scores and place points
    int32_t matchPoints = 0;  // event scores only
};

struct CourseProgramEntry {
    int32_t stageType = 0;  // 0 ends the program
    int32_t eventCount = 0;
};

constexpr int32_t kCoursePlayers = 4;
constexpr int32_t kCourseProgramSize = 5;
constexpr int32_t kCourseMaxTeam = 4;

struct CourseInfo {
    int32_t playerType[kCoursePlayers] = {};  // 1 pad, 2 net, 3 CPU
    int32_t teamSize = 1;
    std::vector<TeamMember> team[kCoursePlayers];
    CourseProgramEntry program[kCourseProgramSize] = {};
    TeamMember* current[kCoursePlayers] = {};  // who plays the current event
    int32_t points[kCoursePlayers] = {};

    // Every team made anew with teamSize empty members; current cleared.
    void MakeTeams()
    {
        for (int32_t p = 0; p < kCoursePlayers; ++p) {
            team[p].assign(static_cast<std::size_t>(teamSize > 0 ? teamSize : 1), TeamMember());
            current[p] = nullptr;
        }
    }
    // One event of stage type 1, then the end entry.
    void SetDefaultProgram()
    {
        for (CourseProgramEntry& e : program)
            e = CourseProgramEntry();
        program[0] = {1, 1};
    }
};

// Whether the course being played (or the last one) is a net course: set by
// courseRun from its argument and never cleared; the menu screens test it.
inline bool courseNetMode = false;

#endif
