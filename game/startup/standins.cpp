// Stand-ins for the entry points of the game's later parts (see standins.h).
#include "game/startup/standins.h"

#include <cstdio>

#include "base/ddebuglog.h"
#include "game/frame/factories.h"
#include "game/frame/prp.h"
#include "game/frame/sysfatal.h"

namespace {

void NotBuilt(const char* what)
{
    char line[128];
    std::snprintf(line, sizeof line, "[%s] not built yet\n", what);
    kevra::g_debugLog.Write(line);
}

const char* const kCharaNames[8] = {"TOVRI", "KAELN", "MIRSEL", "ONVA", "VAE", "BRASK", "FENDAL", "TELUMI"};
float g_charaHp[9][3] = {};

}  // namespace

void courseRun(int32_t) { NotBuilt("courseRun"); }
void netmenuMain() { NotBuilt("netmenuMain"); }
void netmenuRelease() {}
void netClose() {}

void charaLoadTable()
{
    for (int32_t id = 1; id <= 8; ++id) {
        char name[300];
        std::snprintf(name, sizeof name, "data/chara/%s/prop.prp", kCharaNames[id - 1]);
        CFileRef file = sysCreateFile(name, 1);
        g_charaHp[id][0] = static_cast<float>(prpReadInt(file));
        g_charaHp[id][1] = static_cast<float>(prpReadInt(file));
        g_charaHp[id][2] = prpReadFloat(file);
    }
}

float charaMaxHp(int32_t id) { return id >= 1 && id <= 8 ? g_charaHp[id][0] : 0; }
