// The first screens of a course: the player count (how many of the four
// slots are humans with pads, the rest computer players), the team size and
// the character select (every human picks a character for each member of
// their team, the computer fills the other teams at random).
#ifndef KS_GAME_SCENES_CHARA_CHARASELECT_H
#define KS_GAME_SCENES_CHARA_CHARASELECT_H

#include <cstdint>

#include "game/match/courseinfo.h"

// The player-count screen: true on Front with playerType written for the
// four slots, false on Back.
bool menuPlayer(int32_t playerType[4]);
inline bool menuPlayer(CourseInfo& course) { return menuPlayer(course.playerType); }

// Sets the team size to 1; shows nothing.
bool menuTeamSize(CourseInfo& course);

// The character select: fills charaId of every team member (teams made anew
// with teamSize members); returns when done, or when a net session ends.
void menuChara(CourseInfo& course);

#endif
