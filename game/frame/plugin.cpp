// The plug-in entry points' portable part: version and function names.
#include "game/frame/plugin.h"

#include <cstring>

namespace {
const char kStartName[] = "start";
}

int32_t pluginGetVersion() { return 256; }

int32_t pluginGetFunction(char* buffer, int32_t length, int32_t index)
{
    if (index != 0)
        return 0;
    if (buffer && length > 0)
        std::strncpy(buffer, kStartName, static_cast<size_t>(length));
    return static_cast<int32_t>(sizeof kStartName - 1);
}
