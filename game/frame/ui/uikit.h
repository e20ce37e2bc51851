// The UI kit's process-wide state and its edge to the host: the mouse
// capture, the UI base level, the text-input switch with the typed buffer and
// the IME composition that the window hook fills, the cursor sprite, the
// blank image, the skin accessors and the one routine that draws text into
// an image. The hook itself, the caption close button and the window drag
// are in uihook_win.cpp; windows and controls in uiwindow.h.
//
// Everything runs on the game's one thread: the host calls the hook from its
// waits between frames, and the frame pump and the edit box read what the
// hook collected during the next frame. Nothing locks.
//
// Typed buffer codes (read by the focused edit box): 1 Enter, 2 Backspace,
// 3 Delete, 4 Tab, 5 Esc, 6 Home, 7 End, 8 Left, 9 Right; 32-126 a printable
// character, 0xA1-0xDF a half-width katakana; a lead byte and its trail byte
// a double-byte character.
#ifndef KS_GAME_FRAME_UI_UIKIT_H
#define KS_GAME_FRAME_UI_UIKIT_H

#include <cstdint>

#include "game/frame/holders.h"
#include "game/frame/skin.h"

class CUiControl;

// The typed buffer's command codes.
enum CUiKey : uint8_t {
    kUiKeyEnter = 1,
    kUiKeyBackspace,
    kUiKeyDelete,
    kUiKeyTab,
    kUiKeyEscape,
    kUiKeyHome,
    kUiKeyEnd,
    kUiKeyLeft,
    kUiKeyRight,
};

constexpr int32_t kUiTypedSize = 256;
constexpr int32_t kUiCompositionSize = 256;

// --- Capture and level ---
// The control becomes the capture holder when there is none.
void uiSetCapture(CUiControl* control);
// When the control holds the capture, nobody does afterwards. Returns the
// holder as it was before the call.
CUiControl* uiReleaseCapture(CUiControl* control);
CUiControl* uiGetCapture();
int32_t uiGetLevel();

// --- Text input ---
// Switches the hook's collecting of keys and characters (and, with imeAllowed,
// of the IME's results and composition) on or off; nothing when already so.
// Switching on empties the typed buffer and the composition and reopens the
// IME as the user left it; switching off remembers the IME's open state and
// closes it. Switching off also wipes the typed buffer.
void uiSetTextInput(bool on, bool imeAllowed);
bool uiIsTextInputOn();
bool uiIsImeAllowed();
// The bytes typed since the last call, zero-terminated; valid until the hook
// writes again. The count goes back to 0.
const char* uiTakeTypedText();
// Zeroes the typed buffer (after a masked box read it).
void uiWipeTypedText();
// How many bytes of characters the focused box can still take (at most 254).
void uiSetInputCapacity(int32_t n);

struct CUiComposition {
    bool changed;
    int32_t length;
    const char* string;
    const char* attributes;
    int32_t attributeCount;
    int32_t cursor;
};
// The current composition; clears its changed flag.
void uiGetComposition(CUiComposition* out);

// What the hook does with one message's worth of input (also the way native
// tests type): a key (virtual-key code) while text input is on; a character
// byte (WM_CHAR); an IME character (WM_IME_CHAR: wParam above 255 is a lead
// and trail byte); a new composition (string, attributes, IME cursor).
void _uiTypeKey(uintptr_t virtualKey);
void _uiTypeChar(uintptr_t wParam);
void _uiTypeImeChar(uintptr_t wParam);
void _uiSetComposition(const char* string, int32_t length, const char* attributes, int32_t attributeCount,
                       int32_t cursor);
// The typed count and capacity (for the hook's checks and tests).
int32_t _uiTypedCount();
int32_t _uiTypedCapacity();

// --- Cursor, blank image, text ---
// Shows the cursor sprite (made from the skin's cursor image at the skin's
// cursor level) or releases it. Without a cursor image there is no sprite and
// the system cursor stays.
void uiShowCursor(bool show);
ksHandle _uiCursorSprite();
// A new reference to the 1 x 1 image of invisible anchor sprites.
CImageRef uiGetBlankImage();
// Draws one line of Shift-JIS text into the image from (x, y) with the font:
// each character rendered, placed at its draw offset, the pen moved by its
// feed. A glyph the font cannot render is fatal. A lone lead byte at the end
// is dropped.
void uiDrawText(const CImageRef& image, int32_t y, const CCharRef& font, const char* text, int32_t x);

// Renders one character (a byte, or lead * 256 + trail) with the font and
// gives its draw offset and feed; a glyph the font cannot render is fatal.
void uiRenderChar(const CCharRef& font, int32_t code, KsPoint* drawPos, KsPoint* feed);

// Prepares the image of an edit box or a text log for its text: the text
// colour at alpha 0 and a one-pixel frame in the frame colour.
void uiDrawTextBox(const CImageRef& image);

// A sprite of the image at the level (creation flags as kstsCreateSprite);
// an empty image gives a hidden sprite of the blank image of the same size,
// so a skin without that picture draws nothing but keeps its geometry.
CSpriteRef uiCreateSprite(const CImageRef& image, int32_t level, int32_t flags);

// --- Skin accessors (the values every control reads) ---
inline const CUiSkin& uiSkin() { return g_skin; }
// (fontSize + 1) / 2: the width of one byte of text everywhere in the kit.
int32_t uiGetHalfFontSize();
int32_t uiGetFontSize();
int32_t uiGetLineHeight();

// --- Kit start and end ---
// The kit's start (the game start-up's sysInit step): the hook on the host
// window, the theme entry points, the close button, the window style, the
// blank image, the title and copyright, the cursor sprite; text input off.
void sysInit();
// The kit's end: the hook removed, text input off, the theme closed and its
// library freed, the cursor sprite and the images released.
void sysExit();
// Closes every UI window, then sysExit.
void uiExit();
// Starts the kit again from the skin as it is now (sysExit, then sysInit):
// the base level becomes the skin's uiLevel and the capture is cleared. The
// game's start-up starts the kit this way too.
void sysReinit();
// Waits for the next host event; aborts when the host asks to exit.
void sysWaitEvent();

// The kit state's part of the start and end (blank image, cursor sprite, the
// switches) and the base level's store (uiSetLevel re-levels the windows).
void _uiStartState();
void _uiEndState();
void _uiSetBaseLevel(int32_t level);

// The per-frame mouse tracking of uiUpdate: the cursor sprite follows the
// pointer, a dragged host window follows it, a pressed close button shows
// whether the pointer is over it.
void _uiTrackMouse();

// The game's copyright notice, given to the host at the kit's start.
constexpr const char kGameCopyright[] = "DraVine Copyright (C) 2026 BRIMVALE";

#endif
