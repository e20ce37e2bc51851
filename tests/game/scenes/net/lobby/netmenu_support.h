// What the native tests of the lobby screens share: the game started on the
// fake host with the generated data and the socket net functions, a lobby
// server of the test's own, a fake session table, and a driver that acts
// once per frame like a player: it finds buttons by their place in their
// window, clicks them through the kit's mouse dispatch and types into edit
// boxes through the kit's typed buffer.
#ifndef KS_TESTS_GAME_SCENES_NET_LOBBY_NETMENU_SUPPORT_H
#define KS_TESTS_GAME_SCENES_NET_LOBBY_NETMENU_SUPPORT_H

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "game/frame/config.h"
#include "game/frame/hostapi.h"
#include "game/frame/skin.h"
#include "game/frame/start.h"
#include "game/frame/startup.h"
#include "game/frame/ui/uibutton.h"
#include "game/frame/ui/uiedit.h"
#include "game/frame/ui/uikit.h"
#include "game/frame/ui/uitextlog.h"
#include "game/frame/ui/uiwindow.h"
#include "game/match/bgm.h"
#include "game/scenes/net/lobby/lobbygame.h"
#include "game/scenes/net/lobby/netmenu.h"
#include "game/startup/gamestart.h"
#include "tests/game/frame/frame_support.h"
#include "tests/game/frame/memory_profile.h"
#include "tests/game/scenes/net/lobby/lobby_hostnet.h"
#include "tests/game/scenes/net/lobby/lobby_native.h"
#include "tests/game/scenes/net/lobby/netmenu_driver.h"
#include "tools/mkgamedata/gamedata.h"

namespace lobbytest {

inline LobbyGame& TestSession()
{
    static LobbyGame table = lobbyNoSession();
    return table;
}

// The game's start-up without the launch dialog and the title, then the
// net-play loop.
inline void LobbyBody()
{
    sysMountDataFile();
    sysStartup("data/sys/prop.txt");
    sysInit();
    _uiSetBaseLevel(g_skin.uiLevel);
    uiSetCapture(nullptr);
    bgmInit();
    g_lobbyGame = TestSession();
    netmenuMain();
}

class NetmenuTest : public FrameTest {
protected:
    NetmenuTest()
    {
        saved_ = configMakeProfile;
        configMakeProfile = CMemoryProfile::Make;
        CMemoryProfile::Files().clear();
        host.SetExitFrame(kExitFrame);
        InstallHostNet();
        InstallDriver(nullptr);
        TestSession() = lobbyNoSession();
    }
    ~NetmenuTest() override
    {
        CurrentDriver() = nullptr;
        g_lobbyGame = lobbyNoSession();
        configMakeProfile = saved_;
        configSetFolder("");
    }
    void SetUp() override
    {
        ASSERT_TRUE(server.Start());
        mkgd::GameSet set;
        std::string error;
        ASSERT_TRUE(mkgd::MakeGameSet("", false, set, &error)) << error;
        std::string ini;
        for (const auto& file : set.Files()) {
            if (file.first == "config.ini")
                ini = std::string(file.second.begin(), file.second.end());
            else
                host.AddFile(file.first, file.second);
        }
        CMemoryProfile::Load("config.ini", ini + "\n[Lobby]\nHost=" + server.Address() + "\n");
    }
    // Runs the net-play loop under the driver; true when it returned by itself.
    bool RunLobby(Driver& driver)
    {
        CurrentDriver() = &driver;
        coreStartWith(LobbyBody, gameShutdown);
        CurrentDriver() = nullptr;
        return host.Frame() < kExitFrame;
    }

    // What the screens and the server were doing, for a failure's message.
    std::string Describe()
    {
        std::string text = LastScreen() + "\nserver:";
        for (const std::string& line : server.Reports())
            text += " [" + line + "]";
        text += "\nmessages:";
        for (const auto& m : host.Messages())
            text += " [" + m.text + "]";
        return text + "\nlog:\n" + Log();
    }

    LobbyServer server;

private:
    std::unique_ptr<CConfigProfile> (*saved_)();
};

}  // namespace lobbytest

#endif
