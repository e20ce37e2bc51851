// The plug-in entry points' portable part: version and function names.
#include "game/frame/plugin.h"

#include <cstring>

namespace {
// Ended by null, which is how pluginGetFunctionOf finds the list's end.
const char* const kStartOnly[] = {"start", nullptr};
}

int32_t pluginGetVersion() { return 256; }

int32_t pluginGetFunction(char* buffer, int32_t length, int32_t index)
{
    return pluginGetFunctionOf(kStartOnly, buffer, length, index);
}

int32_t pluginGetFunctionOf(const char* const* names, char* buffer, int32_t length, int32_t index)
{
    if (index < 0)
        return 0;
    // Checks every entry before index so the terminator stops the walk first: for kStartOnly,
    // index 2 returns 0 at i = 1 without reading names[2].
    for (int32_t i = 0; i < index; ++i)
        if (!names[i])
            return 0;
    const char* name = names[index];
    if (!name)
        return 0;
    if (buffer && length > 0)
        std::strncpy(buffer, name, static_cast<size_t>(length));
    return static_cast<int32_t>(std::strlen(name));
}
