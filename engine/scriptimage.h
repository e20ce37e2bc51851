// Locating the script image at start-up: appended to the program, else the
// file named by the first argument, else one chosen in an open dialog.
#ifndef KS_ENGINE_SCRIPTIMAGE_H
#define KS_ENGINE_SCRIPTIMAGE_H

namespace kevra {

// Fills Engine().image, imageLength and imagePath; false (with a message box,
// nothing kept) when no image could be read.
bool EngineLoadScriptImage();

}  // namespace kevra

#endif
