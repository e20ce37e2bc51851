// The guide screens of a course: the program list, the event start and
// play-character guides, the course, total, final and winner guides, the
// standing, the award ceremony and the ranking's guide. Each builds the guide
// set (background, bars, guide character, balloon) with its own pictures on
// top, stays until a player presses Front, and runs in lockstep in net play
// (a Front pressed on any machine ends it on every machine on the same
// frame; a session that goes down ends it at once, without sound).
#ifndef KS_GAME_SCENES_GUIDE_GUIDES_H
#define KS_GAME_SCENES_GUIDE_GUIDES_H

#include <cstdint>

#include "game/match/courseinfo.h"
#include "game/scenes/menu/menucontrollers.h"

class CMenuBars;

void menuProgList(const CourseInfo& course);
void menuShowStart(const CourseInfo& course, int32_t stageType, int32_t eventIndex);
void menuGuidePlayChara(const CourseInfo& course, int32_t stageType, int32_t eventIndex);
void menuGuideCourse(const CourseInfo& course);
void menuGuideTotal(const CourseInfo& course);
void menuGuideFinal(const CourseInfo& course);
void menuGuideWinner(const CourseInfo& course);

// The standing: one row per second, the first after 60 frames, highest
// points first; Front counts once all four rows are shown. Mode 0 between
// program entries, 1 and 2 at the end (its own heading each).
void menuElapse(const CourseInfo& course, int32_t mode);

// The award ceremony: awards A, B and C are given (the course's and the
// members' points change once, before the first frame), then shown part by
// part, one a second, between two Front presses.
void menuAward(CourseInfo& course);

// The ranking's guide picture over the caller's screen: its bars and
// controllers; ends on Front.
void menuRankGuide(CMenuBars& bars, CMenuControllers& pads);

#endif
