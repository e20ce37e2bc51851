// What the menu scenes share from one scene to the next, and the routines
// they all use. The shared resources are made on first use and live until
// menuReleaseAll (at shut-down, and when a course starts):
//   the menu background (one CMenuBack), the cached menu frame image,
//   the menu sound-effect group and the current background music.
#ifndef KS_GAME_FRAME_MENU_MENURESOURCES_H
#define KS_GAME_FRAME_MENU_MENURESOURCES_H

#include <cstdint>

#include "game/frame/holders.h"
#include "game/frame/ui/uikit.h"

class CMenuBack;

// The shared background: made and loaded unless it exists; released.
void menuAcquireBack();
void menuReleaseBack();
// The shared background, or null.
CMenuBack* menuBack();

// The image "data/menu/menu_frame", loaded on first use and kept.
CImageRef menuFrameImage();

// Releases, in order, the frame image, the background, the music and the
// sound-effect group. A second call does nothing. menuExit is the same.
void menuReleaseAll();
inline void menuExit() { menuReleaseAll(); }

// One frame of a menu scene: the UI kit's pump, in a net course the hello to
// the peers, render, present, the frame wait; an exit request of the host
// aborts the game.
void menuFrame();

// Starts a scene's frame clock once the scene has loaded its pictures: one
// render (nothing is presented) uploads the textures of every shown sprite,
// which the engine otherwise does inside the scene's first frame, then the
// frame clock restarts. The first frame is then not late by the loading, and
// the frames after it keep their waits instead of catching up.
void menuStartClock();

// The menu font ("ＭＳ ゴシック") with the caller's size and flags.
CCharRef menuCreateFont(int32_t size, int32_t weight, int32_t italic, int32_t fixedPitch, int32_t glyphFlags);

// Draws a Shift-JIS string into a TSS image on one line from (x, y), glyph by
// glyph; a glyph the font cannot render is fatal ("文字が表示できません。").
// The UI kit's uiDrawText is the one routine.
inline void menuDrawText(const CImageRef& image, int32_t y, const CCharRef& font, const char* text, int32_t x)
{
    uiDrawText(image, y, font, text, x);
}

// Fills the image with transparent white and writes "HP%3d" of current at
// (0, 0) and " /%3d" of maximum at (0, 18), both rounded halves to even.
void menuDrawHp(float current, float maximum, const CImageRef& image, const CCharRef& font);

class CSeGroup;

// The menu sound-effect group (group 1: 0 the selection moved, 1 an entry
// was chosen): loaded unless it exists; released; null when none.
void menuAcquireSe();
void menuReleaseSe();
CSeGroup* menuSe();

// The music: BGM 2 or 7 unless it already plays (looped); stopped.
void menuPlayBgm2();
void menuPlayBgm7();
void menuStopBgm();

#endif
