// The game's start-up, title loop and shut-down.
#include "game/startup/gamestart.h"

#include "game/frame/config.h"
#include "game/frame/gamerand.h"
#include "game/frame/gametimes.h"
#include "game/frame/hostapi.h"
#include "game/frame/launch/launchmenu.h"
#include "game/frame/skin.h"
#include "game/frame/start.h"
#include "game/frame/startup.h"
#include "game/frame/sysfatal.h"
#include "game/frame/ui/uikit.h"
#include "game/match/bgm.h"
#include "game/match/charadata.h"
#include "game/match/match.h"
#include "game/scenes/chara/charaselect.h"
#include "game/scenes/course/course.h"
#include "game/scenes/event/eventscreens.h"
#include "game/scenes/guide/guides.h"
#include "game/scenes/menu/menuresources.h"
#include "game/scenes/net/lobby/lobbygame.h"
#include "game/scenes/net/lobby/lobbylink.h"
#include "game/scenes/net/lobby/netmenu.h"
#include "game/scenes/net/session/net.h"
#include "game/scenes/title/title.h"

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

// Whether the title's local course is the demo course (startdemo).
bool g_demo = false;
// What plays each event of the title's and the lobby's courses.
CourseEventRunner g_eventRunner = courseRunEvent;

// A course of the title (0) or the lobby (1) with the game's screens.
void GameCourse(int32_t netMode) { courseRunWith(netMode, g_courseScreens.Get(), g_eventRunner); }

// The course's screens: the game's scenes.
CCourseScreens CourseScreens()
{
    CCourseScreens s;
    s.player = menuPlayer;
    s.teamSize = menuTeamSize;
    s.chara = menuChara;
    s.progList = menuProgList;
    s.playChara = menuPlayChara;
    s.showStart = menuShowStart;
    s.rank = menuRank;
    s.guideCourse = menuGuideCourse;
    s.elapse = menuElapse;
    s.guideTotal = menuGuideTotal;
    s.award = menuAward;
    s.guideFinal = menuGuideFinal;
    s.guideWinner = menuGuideWinner;
    return s;
}

void DemoFrame(const CMatch& match, int32_t frame, void*) { gameMarkMatchFrame(match, frame); }
void DemoEnd(const CMatch&, bool, void*) { gameHoldMatchEnd(); }
void DemoEvent(CourseEvent& event)
{
    CCourseWatch watch;
    watch.frame = DemoFrame;
    watch.end = DemoEnd;
    courseRunEventWatched(event, watch);
}

}  // namespace

void gameMarkMatchFrame(const CMatch& match, int32_t frame)
{
    // The area changes counted on frame 0, and the frame of the first change
    // after it (-1 until then).
    static uint32_t startChanges = 0;
    static int32_t changedOn = -1;
    if (frame == 0) {
        gameTimesMark("match-start");
        startChanges = match.areaChanges;
        changedOn = -1;
    } else if (frame == 300) {
        gameTimesMark("match-mid");
    }
    if (changedOn < 0 && match.areaChanges != startChanges)
        changedOn = frame;
    if (changedOn >= 0 && frame == changedOn + 30)
        gameTimesMark("match-area");
}

void gameHoldMatchEnd()
{
    gameTimesMark("match-end");
    for (int32_t i = 0; i < 120; ++i) {
        g_host.kstsRender();
        g_host.kstsPresent();
        g_host.ksWaitTime();
        if (g_host.ksIsExit())
            sysAbort();
    }
}

void gameDemoCourse()
{
    courseNetMode = false;
    int32_t charas[4];
    bool taken[kCharaCount + 1] = {};
    for (int32_t& id : charas) {
        do
            id = gameRandom(1, kCharaCount);
        while (taken[id]);
        taken[id] = true;
    }
    const CourseProgramEntry race = {1, 1};
    CourseInfo course;
    courseSetCpu(course, charas, &race, 1);
    gameTimesMark("course-start");
    coursePlay(course, false, CCourseScreens(), DemoEvent);
    gameTimesMark("course-end");
}

void gameRun()
{
    const CCourseScreens screens = CourseScreens();
    g_courseScreens.Set(&screens);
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
    sysReinit();
    bgmInit();
    // The lobby's session and course.
    g_lobbyGame = lobbyNetSession();
    g_lobbyGame.runCourse = GameCourse;
    charaLoadTable();
    menuCredit();
    for (;;) {
        switch (menuTitle()) {
        case 0:
            if (g_demo)
                gameDemoCourse();
            else
                GameCourse(0);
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
    g_courseScreens.Set(nullptr);
    netmenuRelease();
    lobbyResetReader();  // the lobby's packet queue and its place in a run
    menuReleaseAll();
    netClose();
    netExit();
    bgmExit();
    uiExit();
    sysReleaseSkin();
    sysLibraryExit();
}

int32_t gameStart(int32_t) noexcept { return gameStartWith(courseRunEvent); }

int32_t gameStartWith(CourseEventRunner run) noexcept
{
    g_demo = false;
    g_eventRunner = run;
    return coreStartWith(gameRun, gameShutdown);
}

int32_t gameStartDemo(int32_t) noexcept
{
    g_demo = true;
    g_eventRunner = courseRunEvent;
    return coreStartWith(gameRun, gameShutdown);
}
