// The skin: the look of the game's user interface (window frames, title bars,
// buttons, edit boxes, the mouse cursor, the UI fonts) and the game's title
// and version, read once from the prop text file "data/sys/prop.txt":
//
//     @sysinfo title="ゲーム" ver=205
//     @mouse file=data/sys/cursor level=250
//     @font name="ＭＳ ゴシック" size=12 fh=14
//     @ui level=90
//     @windowframe file=data/sys/frame file2=data/sys/frame2 lefttop="0 0 8 20" ... margin="2 2 2 2"
//     @windowtitle color="1 1 1 1" pos="8 3"
//     @edit charcolor="0 0 0 1" ... caretblink=30 caretwidth=1
//     @btn normal=data/sys/btn0 pushed=... lefttop="0 0 4 4" ... margin="4 2 4 2"
//
// Rectangles are x, y, width, height of a part inside its image; colours are
// red, green, blue, alpha (0 to 1); both are one quoted value. A missing key
// keeps its default; images have none and stay empty (a skin may leave any
// image out: the UI kit then draws that part invisibly at its size).
//
// The title captions every message box of the game, so it holds its default
// from the start, before the skin is read.
#ifndef KS_GAME_FRAME_SKIN_H
#define KS_GAME_FRAME_SKIN_H

#include <cstdint>

#include "game/frame/holders.h"

// The nine parts of a frame or button, in the order their keys are read.
enum CSkinPart : int32_t {
    kPartLeftTop,
    kPartRightTop,
    kPartLeftBottom,
    kPartRightBottom,
    kPartLeft,
    kPartTop,
    kPartRight,
    kPartBottom,
    kPartPanel,
    kPartCount
};

struct CUiSkin {
    // @sysinfo
    char title[256] = "Kestrune Plugin Library";
    int32_t version = 0;
    // @mouse
    CImageRef cursorImage;
    int32_t cursorLevel = 127;
    // @font, and the two fonts made from it (weight classes 3 and 6, fixed
    // pitch, glyph flags 0x21)
    char fontName[256] = "ＭＳ ゴシック";
    int32_t fontSize = 12;
    int32_t fontLineHeight = 12;
    CCharRef textFont;
    CCharRef titleFont;
    // @ui
    int32_t uiLevel = 0;
    // @windowframe
    CImageRef frameImage;
    CImageRef frameImageInactive;
    int32_t frameParts[kPartCount][4] = {};
    int32_t frameMargin[4] = {};
    // @windowtitle
    float titleColor[4] = {0, 0, 0, 1};
    int32_t titlePos[2] = {};
    // @edit
    float editCharColor[4] = {};
    float editFrameColor[4] = {};
    int32_t editMargin[4] = {};
    float editCompColor[4] = {};
    float editCompTargetColor[4] = {};
    float editCaretColor[4] = {};
    int32_t editCaretBlink = 0;
    int32_t editCaretWidth = 0;
    // @btn: images of the states normal, pushed, hot, inactive
    CImageRef buttonImages[4];
    int32_t buttonParts[kPartCount][4] = {};
    int32_t buttonMargin[4] = {};
};

extern CUiSkin g_skin;

// Reads the skin file into g_skin: for each section in a fixed order its
// defaults, then every line of that section in file order. A missing file, an
// image that cannot be loaded and an unknown font face are fatal.
void sysLoadProp(const char* path);

// The version as text: 205 gives "2.05" (a static buffer).
const char* sysGetVersionText();

// Releases the skin's images and fonts (at shut-down).
void sysReleaseSkin();

#endif
