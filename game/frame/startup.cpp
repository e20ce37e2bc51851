// The plug-in's library start-up and its closing steps.
#include "game/frame/startup.h"

#include <clocale>
#include <ctime>
#include <new>

#include "base/ddebuglog.h"
#include "base/dmath.h"
#include "base/dnew.h"
#include "blit/dimgblt.h"
#include "game/frame/config.h"
#include "game/frame/gamerand.h"
#include "game/frame/skin.h"
#include "game/frame/sysfatal.h"

void sysStartup(const char* skinPath)
{
    std::setlocale(LC_ALL, "");
    std::set_new_handler(kevra::DNewHandler);
    kevra::DmathInit();
    kevra::DimgInitYCbCrTables();
    char folder[261] = {};
    // On failure sysAbort throws CExceptGame with no report, and neither the config folder nor the
    // skin is set.
    if (!_sysAppStart(folder, sizeof folder))
        sysAbort();
    // config.ini lies beside core's own file.
    configSetFolder(folder);
    // Seeded with the current time, so two starts within the same clock second get the same random
    // sequence.
    gameSrand(static_cast<uint32_t>(std::time(nullptr)));
    sysLoadProp(skinPath);
}

void sysLibraryExit()
{
    _sysAppExit();
    kevra::g_debugLog.Close();
    // The image plug-ins, loaded first by _sysAppStart, are unloaded last.
    _sysSusieExit();
}
