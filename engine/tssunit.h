// The TSS unit: the Direct3D 7 display the engine starts instead of the Draw
// unit when the option `tss` is given (graphics/tssmanager.h). Started, it
// fills the display entries the window functions call (engine/display.h);
// stopped, it empties them again.
#ifndef KS_ENGINE_TSSUNIT_H
#define KS_ENGINE_TSSUNIT_H

namespace kevra {

bool TssUnitStart();
void TssUnitStop();

}  // namespace kevra

#endif
