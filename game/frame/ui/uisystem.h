// The UI kit's two seams to the system: the input method (IMM32) and the
// visual styles ("uxtheme.dll"). Each is one table of functions, filled with
// the system's own by default; tests put fakes in the same slots, so the
// composition and the themed close button run without an input method or a
// theme. Nothing else in the kit calls IMM32 or uxtheme.
//
//     g_uiImm.getCompositionString = FakeComposition;   // a test's IME
//
// Native builds have no input method: their default IMM table gives no
// context, and every call on no context does nothing.
#ifndef KS_GAME_FRAME_UI_UISYSTEM_H
#define KS_GAME_FRAME_UI_UISYSTEM_H

#include <cstdint>

#include "hostapi/ks_hostapi_types.h"

// The input method of a window. getCompositionString has the rule of
// ImmGetCompositionStringA: the bytes written (or needed, with no buffer),
// or a negative error. pressBackspace sends one press and release of the
// Backspace key to the system input (the kit's way of shortening a
// composition that does not fit).
struct UiImmApi {
    void* (*getContext)(HWND window);
    void (*releaseContext)(HWND window, void* context);
    int32_t (*getCompositionString)(void* context, uint32_t index, void* buffer, uint32_t size);
    int32_t (*getOpenStatus)(void* context);
    void (*setOpenStatus)(void* context, int32_t open);
    void (*pressBackspace)();
};

extern UiImmApi g_uiImm;

// The system's IMM table (the default).
UiImmApi uiSystemImm();

#ifdef _WIN32
#include <uxtheme.h>

// The four theme entry points the close button uses; sysInit binds them from
// "uxtheme.dll" (each null when missing), sysExit clears them.
struct UiThemeApi {
    BOOL(WINAPI* isThemeActive)();
    HTHEME(WINAPI* openThemeData)(HWND window, LPCWSTR classes);
    HRESULT(WINAPI* closeThemeData)(HTHEME theme);
    HRESULT(WINAPI* drawThemeBackground)(HTHEME theme, HDC dc, int part, int state, const RECT* rect,
                                         const RECT* clip);
};

extern UiThemeApi g_uiTheme;
#endif

#endif
