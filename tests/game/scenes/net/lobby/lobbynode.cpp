// lobbynode: one player of a net game arranged in the lobby, in a process of
// its own: the real lobby screens (netmenuMain) driven like a player over the
// engine's own net functions against the test lobby server, the real net
// module (DirectPlay through the built-in layer on loopback), the fake host
// with the generated data set. Its course is the net course's first screens
// (team size, character select, the event start guide) with Front pressed
// every 30 frames.
//
//   lobbynode host DIR SERVER_ADDRESS     player01 ("alpha") asks the start
//   lobbynode client DIR SERVER_ADDRESS   player04 ("delta") accepts it
//
// Both sign in, enter room 0 (two fake members there), chat with each other,
// arrange the start, pass the game-start window, play the course, come back
// into the room (its title read again), leave, log out and cancel the login.
// DIR/ROLE.result gets "step NAME" for each step the player took, the
// course's "chara <ids>" and "draw <n>", and "done"; a stalled run gets
// "stalled before NAME" and the screen. Exit code 0 when done.
#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <fstream>
#include <string>

#include "base/ddebuglog.h"
#include "base/dfile.h"
#include "engine/eventmanager.h"
#include "engine/mainwindow.h"
#include "engine/netmanager.h"
#include "game/frame/config.h"
#include "game/frame/gamerand.h"
#include "game/frame/skin.h"
#include "game/frame/start.h"
#include "game/frame/startup.h"
#include "game/match/bgm.h"
#include "game/match/courseinfo.h"
#include "game/scenes/chara/charaselect.h"
#include "game/scenes/guide/guides.h"
#include "game/scenes/menu/menuresources.h"
#include "game/scenes/net/dplay/dplayer.h"
#include "game/scenes/net/lobby/lobbygame.h"
#include "game/scenes/net/lobby/netmenu.h"
#include "game/scenes/net/session/net.h"
#include "game/startup/gamestart.h"
#include "hostapi/ks_hostapi.h"
#include "tests/game/frame/memory_profile.h"
#include "tests/game/scenes/net/lobby/netmenu_driver.h"
#include "tools/mkgamedata/gamedata.h"

using namespace lobbytest;

namespace {

// Frames are paced by the lock-step in the course, so the cap is wide; a run
// whose player makes no progress for 90 seconds is stopped and reported.
constexpr int32_t kNodeExitFrame = 1000000;
constexpr auto kStall = std::chrono::seconds(90);

FakeHost* g_fake = nullptr;
std::ofstream* g_result = nullptr;
std::string g_configText;   // config.ini's text
bool g_inCourse = false;

void PumpMessages()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
}

// The course: its first screens as a net course (players 2 and 3 absent).
void NodeCourse(int32_t)
{
    g_inCourse = true;
    courseNetMode = true;
    CourseInfo course;
    for (int32_t& type : course.playerType)
        type = 2;
    menuTeamSize(course);
    menuChara(course);
    *g_result << "chara";
    for (int32_t p = 0; p < 4; ++p)
        *g_result << " " << course.team[p][0].charaId;
    *g_result << "\n";
    menuShowStart(course, 1, 0);
    *g_result << "draw " << gameRand() << "\n";
    g_result->flush();
    menuReleaseAll();
    // The machines leave the course together (the real course's last screen
    // ends on the same lock-step frame everywhere): a machine that closes
    // its session first must not make the other's check after the course
    // see a broken session.
    netSyncStart();
    courseNetMode = false;
    g_inCourse = false;
}

void LobbyBody()
{
    CMemoryProfile::Load(configPath(), g_configText);
    sysMountDataFile();
    sysStartup("data/sys/prop.txt");
    sysInit();
    _uiSetBaseLevel(g_skin.uiLevel);
    uiSetCapture(nullptr);
    bgmInit();
    g_lobbyGame = lobbyNetSession();
    g_lobbyGame.runCourse = NodeCourse;
    netmenuMain();
}

// Both players: the start is over once the course has run and the room is back.
void AddBackAndOut(Driver& d, const int* courses)
{
    d.Add("back in the room", [courses] { return *courses == 1 && LogHas("チャットルームに入室しました。"); });
    AddLeaveAndLogout(d);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: lobbynode host|client DIR SERVER_ADDRESS\n");
        return 2;
    }
    const bool isHost = std::string(argv[1]) == "host";
    const std::string dir = argv[2];
    std::ofstream result(dir + "/" + argv[1] + ".result");
    g_result = &result;

    FakeHost host;
    g_fake = &host;
    kevra::DFile logFile;
    if (logFile.Open((dir + "/" + argv[1] + ".log").c_str(),
                     kevra::DFILE_READ | kevra::DFILE_WRITE | kevra::DFILE_CREATE | kevra::DFILE_NEW))
        kevra::g_debugLog.SetFile(logFile);
    host.SetExitFrame(kNodeExitFrame);
    mkgd::GameSet set;
    std::string error;
    if (!mkgd::MakeGameSet("", false, set, &error)) {
        result << "no data: " << error << "\n";
        return 3;
    }
    std::string ini;
    for (const auto& f : set.Files()) {
        if (f.first == "config.ini")
            ini = std::string(f.second.begin(), f.second.end());
        else if (f.first != "data.pkv")
            host.AddFile(f.first, f.second);
    }
    configMakeProfile = CMemoryProfile::Make;
    g_configText = ini + "\n[Lobby]\nHost=" + argv[3] + "\n";

    kevra::DpLayerOptions options;
    options.transport = kevra::DP_TRANSPORT_BUILTIN;
    options.listenHost = "127.0.0.1";
    options.advertiseHost = "127.0.0.1";
    options.firstPort = 25000;
    options.lastPort = 25200;
    options.silenceTimeoutMs = 10000;
    kevra::DpSetLayerOptions(options);

    // The engine's own net functions over the fake host's.
    if (!kevra::MainWindowStart() || !kevra::NetUnitStart() || !kevra::EventUnitStart()) {
        result << "no engine net\n";
        return 3;
    }
    g_host.ksConnectNet = ::ksConnectNet;
    g_host.ksDestroyNet = ::ksDestroyNet;
    g_host.ksIsNetConnect = ::ksIsNetConnect;
    g_host.ksIsNetError = ::ksIsNetError;
    g_host.ksSetNetModeWait = ::ksSetNetModeWait;
    g_host.ksRecvNetData = ::ksRecvNetData;
    g_host.ksRecvNetNumber = ::ksRecvNetNumber;
    g_host.ksSendNetData = ::ksSendNetData;
    g_host.ksSendNetNumber = ::ksSendNetNumber;

    int courses = 0;
    Driver d;
    auto progress = std::chrono::steady_clock::now();
    size_t reached = 0;
    d.everyFrame = [&host, &courses, &d, &progress, &reached] {
        PumpMessages();
        if (d.reached.size() != reached) {
            reached = d.reached.size();
            progress = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - progress > kStall) {
            LastScreen() = DescribeScreen();
            host.RequestExit();
        }
        // Front (button 1) every 30 frames while the course's screens run.
        if (g_inCourse && host.Frame() % 30 == 0) {
            host.ScriptInput(0, host.Frame() + 1, 1u << 4);
            host.ScriptInput(0, host.Frame() + 3, 0);
        }
        (void)courses;
    };
    const std::string me = isHost ? "alpha" : "delta";
    const std::string other = isHost ? "delta" : "alpha";
    AddLogin(d, isHost ? "player01" : "player04", isHost ? "pass0001" : "pass0004");
    d.Add("enter room 0", [] { return RoomButtonCount() == 30 && ClickAt(-13, 35); });
    // Both speak once the room holds all four (the start button shows then).
    d.AddTyping("say hello", [] { return ButtonAt(6, 225) ? EditNear(430, 415, 0) : nullptr; }, "hello from " + me,
                true);
    d.Add("heard the other", [other] { return LogHas("[" + other + "] hello from " + other); });
    if (isHost) {
        d.Add("start", [] { return FrontModal() || (ClickAt(6, 225), false); });
        d.Add("start yes", [] { return BoxButtonCount() == 2 && ClickBox(0); });
        d.Add("start window", [] { return !FrontModal() && ClickAt(100, 100); });
        // A box's first click may only make it active: clicked until the course runs.
        d.Add("start window yes", [] { return g_inCourse || (BoxButtonCount() == 2 && ClickBox(0), false); });
    } else {
        d.Add("asked", [] { return BoxButtonCount() == 2 && ClickBox(0); });
        d.Add("start window asks", [] { return g_inCourse || (BoxButtonCount() == 2 && ClickBox(0), false); });
    }
    d.Add("course", [&courses] {
        if (!g_inCourse)
            return false;
        courses = 1;
        return true;
    });
    AddBackAndOut(d, &courses);
    InstallDriver(&d);
    coreStartWith(LobbyBody, gameShutdown);
    CurrentDriver() = nullptr;
    for (const std::string& step : d.reached)
        result << "step " << step << "\n";
    if (!d.Done()) {
        result << "stalled before " << d.Next() << "\n" << LastScreen() << "\n";
        for (const auto& m : host.Messages())
            result << "message " << m.text << "\n";
    } else {
        result << "done\n";
    }
    result.flush();
    kevra::EventUnitStop();
    kevra::NetUnitStop();
    kevra::MainWindowStop();
    return d.Done() ? 0 : 1;
}
