// The rules of the guide screens, apart from their drawing: the winner, the
// standing's order and rows, the program pictures, the three awards and the
// award ceremony's phases. Portable; the screens (guides.h) draw from them.
#ifndef KS_GAME_SCENES_GUIDE_GUIDELOGIC_H
#define KS_GAME_SCENES_GUIDE_GUIDELOGIC_H

#include <cstdint>
#include <string>

#include "game/match/courseinfo.h"

// The player with the highest course points; the lower number on a tie.
int32_t guideWinner(const CourseInfo& course);

// The standing: players by course points, highest first, the lower number
// first on a tie.
void elapseOrder(const CourseInfo& course, int32_t order[4]);
// Points as the standing shows them: limited to -9999 .. 9999.
int32_t elapseClamp(int32_t points);
// Row r (0-3) of the standing, Shift-JIS: "%2d位 %dPlayer %4d点" with the
// place r + 1, the player number p + 1 and the clamped points.
std::string elapseRowText(int32_t row, int32_t player, int32_t points);

// The number of program pictures the program list shows: the entries before
// the first of stage type 0, at most five.
int32_t progListCount(const CourseInfo& course);

// One award: the player and the member index in its team; -1 for nobody.
struct AwardWinner {
    int32_t player = -1;
    int32_t member = -1;
    bool Given() const { return player >= 0; }
};
struct Awards {
    AwardWinner a, b, c;
};
// Over every member of every team (players 0-3, members in order):
//   A the highest points (first found on a tie);
//   B the highest points other than A's;
//   C among the others whose matchPoints is not negative, the lowest
//     matchPoints (first found on a tie).
Awards awardPick(const CourseInfo& course);
// A +200, B +150, C -150 to the member's points and its player's course
// points; an award given to nobody changes nothing.
void awardApply(CourseInfo& course, const Awards& awards);

// The character-name cell of "data/menu/award_name" for a character id (0 for
// nobody; ids outside 0-8 show cell 0) and the cell of "data/menu/award_player"
// for a player number 0-3.
struct CellRect {
    int32_t x, y, w, h;
};
CellRect awardNameCell(int32_t charaId);
CellRect awardPlayerCell(int32_t player);

// The ceremony's phases 0-10: 0 waits for Front; 1 to 9 each wait 60 frames,
// then show their part (award lines 1-3 in phases 1, 4, 7; a winner's name in
// 2, 5, 8; its player in 3, 6, 9, skipped when the award went to nobody);
// 10 waits for Front and ends.
class CAwardReveal {
public:
    enum Event { kNone, kStarted, kShown, kEnded };
    explicit CAwardReveal(const Awards& awards) : awards_(awards) {}
    // One frame; front is whether some player pressed Front. kStarted and
    // kEnded come with sound 1, kShown with sound 0 and Shown() names the part.
    Event Step(bool front);
    // The phase whose part the last kShown showed.
    int32_t Shown() const { return shown_; }
    int32_t Phase() const { return phase_; }

private:
    Awards awards_;
    int32_t phase_ = 0;
    int32_t timer_ = 0;
    int32_t shown_ = -1;
};

#endif
