// The lobby's table of the game's session and course, "no session" at first.
#include "game/scenes/net/lobby/lobbygame.h"

namespace {

void Nothing() {}
bool False() { return false; }
bool True() { return true; }

}  // namespace

// Every entry is filled, so callers never need a null check; the queries answer not a server, not
// a client and not connected, and isSessionDown answers true.
LobbyGame lobbyNoSession()
{
    LobbyGame g;
    g.close = Nothing;
    g.createServer = False;
    g.connectServer = [](const char*, const char*) { return false; };
    g.cancelConnect = Nothing;
    g.setPlayerName = [](const char*) {};
    // Writes an empty text whenever there is room, so the caller reads "" and never stale bytes.
    g.getPlayerName = [](int32_t, int32_t size, char* out) {
        if (size > 0)
            out[0] = 0;
    };
    g.getServerAddress = []() { return ""; };
    g.sendHello = Nothing;
    g.requestStart = Nothing;
    g.answerStart = [](bool) {};
    g.isServer = False;
    g.isClient = False;
    g.isGameStarted = False;
    g.isSessionDown = True;
    g.isConnected = False;
    g.isStartRequested = False;
    g.isStartPending = False;
    g.takeNamesChanged = False;
    g.syncStart = Nothing;
    g.runCourse = [](int32_t) {};
    return g;
}

// Set by a call during static initialisation; it can later be assigned another table, such as
// lobbyNetSession's.
LobbyGame g_lobbyGame = lobbyNoSession();
