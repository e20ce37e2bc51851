// The camera of a match: the scroll of the view, one step per frame of
// drawing parity (CStage::UpdateCamera; it runs whether or not the frame is
// drawn, as the fall-out and return-to-play tests read the scroll).
//
// Race: the view only ever scrolls forwards, keeping the leading character
// (the largest x of all four, at least 0) at most 380 pixels from the left
// edge; in area 6, which climbs, the view also rises 0.75 pixel for every
// pixel it scrolls right, from 480 pixels down. Battle: the view follows the
// centre of the characters still in the arena towards a target of at most
// (-160, -120), at most 4 pixels across and 3 up or down per step, jumping
// straight there on the first step after the arena loads.
#ifndef KS_GAME_MATCH_CAMERA_H
#define KS_GAME_MATCH_CAMERA_H

#include <cstdint>

// The race step: the scroll (in-out) after the leader at maxX; climb for
// race area 6. The caller then clamps it to the area (CMatch::SetScroll).
void cameraRaceStep(int32_t maxX, bool climb, int32_t& scrollX, int32_t& scrollY);
// The battle step towards the centre (mx, my); snap jumps straight there.
void cameraBattleStep(int32_t mx, int32_t my, bool snap, int32_t& scrollX, int32_t& scrollY);

#endif
