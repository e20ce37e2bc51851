// The opening and the title: the two scenes the player sees first.
//
// Stand-in: the smallest opening and title the start-up needs (pictures,
// fades, the logo build-up, the entries chosen with the mouse), until the
// scenes themselves are built; their controllers, sound effects and music
// join them then.
#ifndef KS_GAME_SCENES_TITLE_TITLE_H
#define KS_GAME_SCENES_TITLE_TITLE_H

#include <cstdint>

// The opening: two logos fade in and out over two backgrounds (three
// seconds); a left click skips it.
void menuCredit();

// The title: the logo build-up, then the entries; returns the chosen one
// (0 local course, 1 net play, 3 exit).
int32_t menuTitle();

#endif
