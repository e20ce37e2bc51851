// The course flow: one playthrough from the choice of players to the
// winner's screen. Who plays and on which device, the characters, the
// program of events, then every event as a match with its screens before and
// after, the carrying of HP, items and points from event to event, and the
// closing screens. The course record (courseinfo.h) and its teams belong to
// the flow for the whole course.
//
// The screens are other parts of the game; the flow calls them through one
// table (g_courseScreens), which the game's start-up fills with the real
// scenes. A null entry is a screen that is not shown: the flow goes on as
// if it had been confirmed (no player screen: the player types stand; no
// play-character screen: each player's first member plays). Tests put in
// tables of their own, and play the events through their own runner.
//
// Scoring after each event: course points and the playing member's points
// gain the event's score (the member's matchPoints too); the member keeps
// its HP and the kind of item it holds; every member of every team then
// recovers HP: hp = min(hpMax, hp + max(amount x f, ratio x f x (hpMax -
// hp))) in single precision, f by team size 1.75, 1.5, 1.25, 1.0; after the
// ranking screen the places earn 20, 10, 5 (and 0) points to the course and
// the member (not to matchPoints).
#ifndef KS_GAME_MATCH_COURSE_H
#define KS_GAME_MATCH_COURSE_H

#include <cstdint>

#include "base/dseam.h"
#include "game/match/courseinfo.h"

struct CCourseScreens {
    // Players and devices: true to go on, false to leave the course.
    bool (*player)(CourseInfo& course) = nullptr;
    // Team size: true to go on, false back to the player screen.
    bool (*teamSize)(CourseInfo& course) = nullptr;
    // Fills the character id of every team member.
    void (*chara)(CourseInfo& course) = nullptr;
    void (*progList)(const CourseInfo& course) = nullptr;
    // Sets current[] (eventsLeft counts this event).
    void (*playChara)(CourseInfo& course, int32_t stageType, int32_t eventsLeft, int32_t eventIndex) = nullptr;
    void (*showStart)(const CourseInfo& course, int32_t stageType, int32_t eventIndex) = nullptr;
    // The event's places (0 first; negative none).
    void (*rank)(const CourseInfo& course, const int32_t places[4]) = nullptr;
    void (*guideCourse)(const CourseInfo& course) = nullptr;
    // The standing: mode 0 between program entries, 1 and 2 at the end.
    void (*elapse)(const CourseInfo& course, int32_t mode) = nullptr;
    void (*guideTotal)(const CourseInfo& course) = nullptr;
    // Gives the awards (changes points).
    void (*award)(CourseInfo& course) = nullptr;
    void (*guideFinal)(const CourseInfo& course) = nullptr;
    void (*guideWinner)(const CourseInfo& course) = nullptr;
};
extern kevra::DSeam<CCourseScreens> g_courseScreens;

// One event as the flow hands it to the match and reads it back.
struct CourseEvent {
    int32_t stageType = 0;
    bool netMode = false;
    int32_t playerType[4] = {};
    int32_t charaId[4] = {};
    float hp[4] = {};
    int32_t item[4] = {8, 8, 8, 8};
    // Results: the event's score and place (-1 none) of each player, and its
    // character's HP and held item kind (8 none) at the end.
    int32_t score[4] = {};
    int32_t rank[4] = {-1, -1, -1, -1};
    float hpAfter[4] = {};
    int32_t itemAfter[4] = {8, 8, 8, 8};
};

// Plays one event; the real one builds, sets up and runs a match.
using CourseEventRunner = void (*)(CourseEvent& event);
void courseRunEvent(CourseEvent& event);

class CMatch;

// What a caller may watch of an event's match: frame after every frame the
// match ran (counted from 0), end once the loop is left, before the results
// are read and the match goes (over: it ended by itself). A frame cap above
// 0 ends the event after that many frames, with the results as they stand.
struct CCourseWatch {
    void (*frame)(const CMatch& match, int32_t frame, void* context) = nullptr;
    void (*end)(const CMatch& match, bool over, void* context) = nullptr;
    void* context = nullptr;
    int32_t frameCap = 0;
};
// courseRunEvent under the watch; true when the match ended by itself.
bool courseRunEventWatched(CourseEvent& event, const CCourseWatch& watch);

// The whole course with the installed screens and the real match; returns
// when it is over, when the player backs out of the first screen or, in a
// net course, when the session breaks down.
void courseRun(int32_t netMode);
// The same with the given screens and event runner.
void courseRunWith(int32_t netMode, const CCourseScreens& screens, CourseEventRunner run);
// The course proper on a record whose players, teams (character ids) and
// program are set: HP and points set up, the program list, the events, the
// closing screens. Every way out releases the menu resources.
void coursePlay(CourseInfo& course, bool netMode, const CCourseScreens& screens, CourseEventRunner run);

// A course of four computer players: team size 1, player p's member is
// charaId[p], the program the entries given (at most four; the end entry
// follows). coursePlay with no screens then plays it on its own.
void courseSetCpu(CourseInfo& course, const int32_t charaId[4], const CourseProgramEntry* program,
                  int32_t entries);

// The HP recovery factor of a team size (1.0 outside 1-4).
float courseRecoveryFactor(int32_t teamSize);
// The member's HP after an event's recovery.
float courseRecover(float hp, float hpMax, float amount, float ratio, int32_t teamSize);
// The place points of a place (0 first).
int32_t coursePlacePoints(int32_t place);

#endif
