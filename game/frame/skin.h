// The look of the game's user interface and the game's title, read from the
// skin file "data/sys/prop.txt". The title captions every message box of the
// game, so it has its default from the start, before the skin is read.
#ifndef KS_GAME_FRAME_SKIN_H
#define KS_GAME_FRAME_SKIN_H

// The title every report and the window caption use until the skin names one.
constexpr const char kSkinDefaultTitle[] = "Kestrune Plugin Library";

struct CUiSkin {
    // The game's title (window caption, message box caption); 255 bytes at most.
    char title[256] = "Kestrune Plugin Library";
};

extern CUiSkin g_skin;

#endif
