// The four players' controllers of a menu screen: slots of counted
// references, empty for no controller.
#ifndef KS_GAME_FRAME_MENU_MENUCONTROLLERS_H
#define KS_GAME_FRAME_MENU_MENUCONTROLLERS_H

#include <cstdint>

#include "game/match/controller.h"

using CMenuControllers = CControllerRef[4];

// Type 1 a pad controller for the player, 2 a net controller; any other type
// leaves out empty (the CPU is made elsewhere).
void menuCreateController(int32_t type, int32_t player, CControllerRef& out);

// The players' controllers of a menu. In net play (a net course with its
// session up) a net controller for each of the four players. Locally a pad
// controller for player 1 always, and for players 2 to 4 when their
// configured pad is an attached device (1 .. input devices - 1); other slots
// stay as they were. A new controller replaces the one in its slot. (Once
// the session is gone, as on the title after a net course, the pads count
// again.)
void menuCreatePlayerControllers(CMenuControllers& slots);
// Slot p gets menuCreateController(types[p], p).
void menuCreateControllers(CMenuControllers& slots, const int32_t types[4]);
// Updates every filled slot.
void menuUpdateControllers(CMenuControllers& slots);
// Whether some filled slot reports direction k, or button k, pressed.
bool menuAnyDirPressed(const CMenuControllers& slots, int32_t k);
bool menuAnyButtonPressed(const CMenuControllers& slots, int32_t k);
void menuReleaseControllers(CMenuControllers& slots);

#endif
