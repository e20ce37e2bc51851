// The lobby screens' fuzzing bed, shared by fuzz_netmenu and the seed
// generator that records its inputs against the test lobby server: the game
// started on the fake host up to the net-play loop, a player that acts from
// choice bytes, a scripted game session, and the input's layout.
//
// Input: 1 header byte, then frame records of 3 bytes and their data:
//   header  bits 0-1: the connection (1st-3rd) whose connect fails, 0 none;
//           bits 2-7: from frame 8 x n on, every send fails (0 never)
//   record  choice, session, count, then count bytes of the server's stream
//           (count 255: no bytes; the server closes the connection)
// The first record applies before the game starts, record k at the end of
// frame k - 1. A choice (low 2 bits the kind, the rest n): 0 nothing; 1
// click the n-th button of the open windows (front window first); 2 focus
// the n-th edit box; 3 type the n-th text of kTexts. Session bits: 0 the
// session goes down, 1 the names changed, 2 a start was requested of this
// client, 3 the request was withdrawn, 4 the start went through. Every
// connection reads the one stream from where the last one stopped.
#ifndef KS_TESTS_GAME_SCENES_NET_LOBBY_FUZZ_NETMENU_BED_H
#define KS_TESTS_GAME_SCENES_NET_LOBBY_FUZZ_NETMENU_BED_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "game/frame/hostapi.h"
#include "game/frame/skin.h"
#include "game/frame/start.h"
#include "game/frame/startup.h"
#include "game/frame/ui/uiedit.h"
#include "game/frame/ui/uikit.h"
#include "game/frame/ui/uiwindow.h"
#include "game/match/bgm.h"
#include "game/scenes/net/lobby/lobbygame.h"
#include "game/scenes/net/lobby/lobbylink.h"
#include "game/scenes/net/lobby/netmenu.h"
#include "game/startup/gamestart.h"
#include "tests/game/scenes/net/lobby/netmenu_driver.h"

namespace netmenufuzz {

constexpr size_t kHeaderBytes = 1;
constexpr size_t kRecordBytes = 3;
constexpr uint8_t kServerCloses = 255;
// A run stops this many frames after its last record, and at the latest here.
constexpr int32_t kTailFrames = 30;
constexpr int32_t kMostFrames = 4000;

enum Kind : uint8_t { KindNothing = 0, KindClick = 1, KindFocus = 2, KindType = 3 };
enum SessionBit : uint8_t { SessionDown = 1, NamesChanged = 2, StartAsked = 4, StartWithdrawn = 8, StartDone = 16 };

// What the player types ("\r" presses Enter).
inline const std::vector<std::string>& Texts()
{
    static const std::vector<std::string> texts = {
        "player01", "pass0001\r", "hello\r", "myroom\r", "gamma\r", "\r", "wrongpw1\r", "short",
        "player03", "pass0003\r", std::string(300, 'w') + "\r", "\x82\xa0\x82\xa2\x83\x65\x83\x58\r",
        "%s%n%x\r", "pass\r", "", "player01pass0001\r"};
    return texts;
}

inline uint8_t Choice(Kind kind, size_t n) { return static_cast<uint8_t>(kind | (n << 2)); }

// Every edit box of the open windows, front window first.
inline std::vector<CUiEdit*> Edits()
{
    std::vector<CUiEdit*> out;
    for (CUiWindow* w : uiWindows())
        for (CUiControl* c : w->Children())
            if (auto* e = dynamic_cast<CUiEdit*>(c))
                out.push_back(e);
    return out;
}

inline void Act(uint8_t choice)
{
    const size_t n = choice >> 2;
    switch (choice & 3) {
    case KindClick: {
        const std::vector<lobbytest::Placed> buttons = lobbytest::Buttons();
        if (!buttons.empty())
            lobbytest::Click(buttons[n % buttons.size()].button);
        break;
    }
    case KindFocus: {
        const std::vector<CUiEdit*> edits = Edits();
        if (!edits.empty())
            uiFocusControl(edits[n % edits.size()]);
        break;
    }
    case KindType:
        for (char c : Texts()[n % Texts().size()]) {
            if (c == '\r')
                _uiTypeKey(0x0D);
            else
                _uiTypeChar(static_cast<uint8_t>(c));
        }
        break;
    default:
        break;
    }
}

// The game session as the screens see it: a host that is hosting, a client
// that is connected, with the other players' names; the session bits of the
// records move it.
struct Session {
    bool server = false, client = false, started = false, asked = false, names = false, down = false;
    std::string url;
};
inline Session& CurrentSession()
{
    static Session s;
    return s;
}

inline void ApplySession(uint8_t bits)
{
    Session& s = CurrentSession();
    if (bits & SessionDown)
        s.down = true;
    if (bits & NamesChanged)
        s.names = true;
    if (bits & StartAsked)
        s.asked = true;
    if (bits & StartWithdrawn)
        s.asked = false;
    if (bits & StartDone)
        s.started = true;
}

inline LobbyGame SessionTable()
{
    LobbyGame g = lobbyNoSession();
    g.close = [] { CurrentSession() = Session(); };
    g.createServer = [] {
        Session& s = CurrentSession();
        s.server = s.names = true;
        s.url = "x-directplay:/provider=%7BEBFE7BA0-628D-11D2-AE0F-006097B01411%7D;hostname=127.0.0.1;port=2302;"
                "traversalmode=2;sessiontoken=" + std::string(32, 'a');
        return true;
    };
    g.connectServer = [](const char*, const char*) {
        Session& s = CurrentSession();
        s.client = s.names = true;
        return true;
    };
    g.cancelConnect = [] { CurrentSession() = Session(); };
    g.getServerAddress = [] { return CurrentSession().server ? CurrentSession().url.c_str() : ""; };
    g.getPlayerName = [](int32_t i, int32_t size, char* out) {
        const char* names[4] = {"alpha", "delta", "fake1", ""};
        if (size > 0)
            std::snprintf(out, static_cast<size_t>(size), "%s", i >= 0 && i < 4 ? names[i] : "");
    };
    g.requestStart = [] { CurrentSession().asked = true; };
    g.answerStart = [](bool accept) { CurrentSession().started = accept; };
    g.isServer = [] { return CurrentSession().server; };
    g.isClient = [] { return CurrentSession().client; };
    g.isGameStarted = [] { return CurrentSession().started; };
    g.isSessionDown = [] {
        const Session& s = CurrentSession();
        return s.down || (!s.server && !s.client);
    };
    g.isConnected = [] { return CurrentSession().client && !CurrentSession().down; };
    g.isStartRequested = [] { return CurrentSession().client && CurrentSession().asked; };
    g.isStartPending = [] { return CurrentSession().asked && !CurrentSession().started; };
    g.takeNamesChanged = [] {
        const bool changed = CurrentSession().names;
        CurrentSession().names = false;
        return changed;
    };
    return g;
}

// The game's start-up without the launch dialog and the title, then the
// net-play loop under the session table.
inline void LobbyBody()
{
    sysMountDataFile();
    sysStartup("data/sys/prop.txt");
    sysInit();
    _uiSetBaseLevel(g_skin.uiLevel);
    uiSetCapture(nullptr);
    bgmInit();
    CurrentSession() = Session();
    g_lobbyGame = SessionTable();
    netmenuMain();
}

// Calls `hook` at the end of every frame (the lobby's kstsRenderWait and
// the menus' ksWaitTime), then the host's own function.
struct FrameEnd {
    void (*hook)() = nullptr;
    int32_t(KSAPI* renderWait)() = nullptr;
    int32_t(KSAPI* waitTime)() = nullptr;
};
inline FrameEnd& CurrentFrameEnd()
{
    static FrameEnd end;
    return end;
}
inline int32_t KSAPI HookedRenderWait()
{
    CurrentFrameEnd().hook();
    return CurrentFrameEnd().renderWait();
}
inline int32_t KSAPI HookedWaitTime()
{
    CurrentFrameEnd().hook();
    return CurrentFrameEnd().waitTime();
}
inline void InstallFrameEnd(void (*hook)())
{
    FrameEnd& end = CurrentFrameEnd();
    end.hook = hook;
    end.renderWait = g_host.kstsRenderWait;
    end.waitTime = g_host.ksWaitTime;
    g_host.kstsRenderWait = HookedRenderWait;
    g_host.ksWaitTime = HookedWaitTime;
}

// One run of the net-play loop, with the plug-in-wide lobby state fresh.
inline void RunLobby()
{
    lobbyResetReader();
    lobbyClearQueue();
    coreStartWith(LobbyBody, gameShutdown);
    g_lobbyGame = lobbyNoSession();
    CurrentSession() = Session();
    lobbyResetReader();
    lobbyClearQueue();
}

}  // namespace netmenufuzz

#endif
