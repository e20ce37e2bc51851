// The kit's start and end where there is no host window procedure (native
// builds against the fake host): no hook, no close button, no drag; the
// cursor sprite follows the host's mouse position.
#include "game/frame/ui/uikit.h"

void _uiTrackMouse()
{
    if (ksHandle cursor = _uiCursorSprite()) {
        int32_t x = 0, y = 0;
        g_host.ksGetMousePos(&x, &y);
        g_host.kstsSetSpritePos(cursor, x, y);
    }
}

void sysInit()
{
    _uiStartState();
    g_host.ksSetTitle(uiSkin().title);
    g_host.ksSetCopyright(kGameCopyright);
    g_host.ksSetTimePause(0);
}

void sysExit() { _uiEndState(); }
