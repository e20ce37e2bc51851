// The opening and the title: the two scenes the player sees first, both
// full-screen compositions of menu sprites paced one frame at a time.
#ifndef KS_GAME_SCENES_TITLE_TITLE_H
#define KS_GAME_SCENES_TITLE_TITLE_H

#include <cstdint>

// The opening: two logos fade in and out over two backgrounds (three
// seconds); a left click or Front on any pad skips it.
void menuCredit();

// The title: the logo build-up (100 frames), the entries sliding in (20),
// the choice by pads or mouse (titlelogic.h), a 15-frame zoom; returns the
// chosen entry (0 local course, 1 net play, 3 exit).
int32_t menuTitle();

#endif
