// Stand-ins for the entry points of the game's later parts (see standins.h).
#include "game/startup/standins.h"

#include <cstdio>

#include "base/ddebuglog.h"

namespace {

void NotBuilt(const char* what)
{
    char line[128];
    std::snprintf(line, sizeof line, "[%s] not built yet\n", what);
    kevra::g_debugLog.Write(line);
}

}  // namespace

void netmenuMain() { NotBuilt("netmenuMain"); }
void netmenuRelease() {}
