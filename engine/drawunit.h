// The Draw unit and the Text unit.
//
// The Draw unit is the 2D display the engine starts when the option `tss` is
// absent: the screen over the main window, its image list and its sprite
// screen (graphics/ddrawscreen.h). Started, it fills the display entries the
// window functions call (engine/display.h); stopped, it empties them again.
// The Text unit is the text renderer's start-up and shut-down.
#ifndef KS_ENGINE_DRAWUNIT_H
#define KS_ENGINE_DRAWUNIT_H

namespace kevra {

class DDrawScreen;

// The engine's Draw display (exists for the whole program; created only
// between DrawUnitStart and DrawUnitStop).
DDrawScreen& TheDrawScreen();

bool DrawUnitStart();
void DrawUnitStop();

bool TextUnitStart();
void TextUnitStop();

}  // namespace kevra

#endif
