// The game's start-up, title loop and shut-down.
#include "game/startup/gamestart.h"

#include "game/frame/config.h"
#include "game/frame/gametimes.h"
#include "game/frame/hostapi.h"
#include "game/frame/launch/launchmenu.h"
#include "game/frame/menu/menuresources.h"
#include "game/frame/skin.h"
#include "game/frame/start.h"
#include "game/frame/startup.h"
#include "game/frame/sysfatal.h"
#include "game/frame/ui/uikit.h"
#include "game/match/bgm.h"
#include "game/match/charadata.h"
#include "game/match/course.h"
#include "game/scenes/title/title.h"
#include "game/startup/standins.h"

#ifdef _WIN32
#include "game/scenes/update/updatedialog.h"
#endif

namespace {

// The launch dialog's update button: the update dialog, downloading into the
// game library's folder; true when an update came. (No dialogs natively.)
bool RunUpdater()
{
#ifdef _WIN32
    CUpdateDialog dialog(g_skin.version, configDefaultFolder());
    return dialog.Run();
#else
    return false;
#endif
}

}  // namespace

void gameRun()
{
    sysMountDataFile();
    sysStartup("data/sys/prop.txt");
    launchUpdater = RunUpdater;
    launchMenu();
    gameTimesMark("ok");
    g_host.ksSetFPS(60);
    g_host.ksSetForceFrame(12);
    g_host.kstsSetLinearMode(1);
    // The flags are read after the launch dialog: the player's choice counts.
    if (g_config.videoFlags & 1)
        g_host.ksSetFullscreen(1);
    sysInit();
    _uiSetBaseLevel(g_skin.uiLevel);
    uiSetCapture(nullptr);
    bgmInit();
    charaLoadTable();
    menuCredit();
    for (;;) {
        switch (menuTitle()) {
        case 0:
            courseRun(0);
            break;
        case 1:
            netmenuMain();
            break;
        case 3:
            sysAbort();
        default:
            break;
        }
    }
}

void gameShutdown()
{
    netmenuRelease();
    menuReleaseAll();
    netClose();
    bgmExit();
    uiExit();
    sysReleaseSkin();
    sysLibraryExit();
}

int32_t gameStart(int32_t) noexcept { return coreStartWith(gameRun, gameShutdown); }
