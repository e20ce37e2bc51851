// What tests see of the kit's hook in the host window procedure (Windows):
// the hook itself, the caption close button's rectangle (window coordinates)
// and last drawn state, and whether the kit drags the host window.
#ifndef KS_GAME_FRAME_UI_UIHOOK_H
#define KS_GAME_FRAME_UI_UIHOOK_H

#include <cstdint>

#include "hostapi/ks_hostapi_types.h"

extern const KsWndProcHook _uiWndProc;
bool _uiCloseButtonRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
// 0 inactive, 1 normal, 2 hot, 3 pushed; -1 never drawn.
int32_t _uiCloseButtonState();
bool _uiDragging();

#endif
