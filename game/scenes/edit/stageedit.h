// The course program editor and the stage-type menu: two menu screens that
// let the players shape a course before it is played. Nothing in the course
// flow opens them (the course plays its default program); they need a
// CourseInfo with its player types set.
#ifndef KS_GAME_SCENES_EDIT_STAGEEDIT_H
#define KS_GAME_SCENES_EDIT_STAGEEDIT_H

#include <cstdint>

#include "game/match/courseinfo.h"

// Edits course.program: true when the program was completed, false when a
// player cancelled (the entries written so far stay) or the net game broke
// off.
bool menuStageEdit(CourseInfo& course);

// Writes 0 or 1 into choice: true when confirmed, false when cancelled or the
// net game broke off.
bool menuStageType(const CourseInfo& course, int32_t* choice);

#endif
