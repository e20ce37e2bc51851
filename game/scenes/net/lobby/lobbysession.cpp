// The lobby's table filled from the game's net module.
#include <string>

#include "game/scenes/net/lobby/lobbygame.h"
#include "game/scenes/net/session/net.h"

LobbyGame lobbyNetSession()
{
    LobbyGame g = lobbyNoSession();
    g.close = netClose;
    g.createServer = netCreateServer;
    g.connectServer = netConnectServer;
    g.cancelConnect = netCancelConnect;
    g.setPlayerName = netSetPlayerName;
    g.getPlayerName = netGetPlayerName;
    g.getServerAddress = []() {
        // Kept until the next call; it goes to the lobby whole and is never logged.
        static std::string address;
        address = netGetServerAddress();
        return address.c_str();
    };
    g.sendHello = netSendHello;
    g.requestStart = netRequestStart;
    g.answerStart = netAnswerStart;
    g.isServer = netIsServer;
    g.isClient = netIsClient;
    g.isGameStarted = netIsGameStarted;
    g.isSessionDown = netIsSessionDown;
    g.isConnected = netIsConnected;
    g.isStartRequested = netIsStartRequested;
    g.isStartPending = netIsStartPending;
    g.takeNamesChanged = netTakeNamesChanged;
    g.syncStart = netSyncStart;
    return g;
}
