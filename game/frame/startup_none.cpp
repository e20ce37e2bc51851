// The library start-up in the native build: no application object, no image
// plug-ins, no library folder.
#include "game/frame/startup.h"

bool _sysAppStart(char* folder, int size)
{
    if (size > 0)
        folder[0] = 0;
    return true;
}

void _sysAppExit() {}

void _sysSusieExit() {}
