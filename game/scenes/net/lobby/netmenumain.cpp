// The net-play loop: login, connect and handle, then the room list and the
// chat room in turn, the game-start window and the net course, until the
// player cancels the login dialog.
#include "game/scenes/net/lobby/lobbygame.h"
#include "game/scenes/net/lobby/lobbylink.h"
#include "game/scenes/net/lobby/netmenu.h"
#include "game/scenes/net/lobby/netmenuui.h"

namespace {

// A signed-in lobby connection, or an empty one. The ID and password live
// only here and are wiped as soon as the handshake is over (or refused).
CNetRef SignIn(bool* cancelled)
{
    char id[256] = {};
    char password[256] = {};
    *cancelled = !netmenuLogin(id, sizeof id, password, sizeof password);
    CNetRef net;
    if (!*cancelled)
        net = netmenuConnect(id, password);
    netmenuWipe(id, sizeof id);
    netmenuWipe(password, sizeof password);
    if (net && !netmenuName(net))
        net = CNetRef();
    return net;
}

// One game from the chat room: the start window, the course, the notice.
// The lobby counts the player as in a game from the start it arranged, so
// the way back tells it, also when the game never began.
void PlayGame(CNetRef& net)
{
    if (!netmenuConnection(net)) {
        netmenuSendGameEnd(net);
        return;
    }
    g_lobbyGame.syncStart();
    netmenuRelease();
    g_lobbyGame.runCourse(1);
    if (g_lobbyGame.isSessionDown()) {
        g_lobbyGame.close();
        net = CNetRef();
        netmenuShowDisconnected();
    }
    netmenuSendGameEnd(net);
}

}  // namespace

void netmenuMain()
{
    for (;;) {
        g_lobbyGame.close();
        lobbyClearQueue();
        bool cancelled = false;
        CNetRef net = SignIn(&cancelled);
        if (cancelled)
            break;
        lobbyReader().EndRecv();
        while (net) {
            if (!netmenuChatroomList(net))
                break;
            g_lobbyGame.close();
            while (net) {
                if (!netmenuChatroom(net))
                    break;
                PlayGame(net);
                g_lobbyGame.close();
            }
            g_lobbyGame.close();
        }
        net = CNetRef();
        lobbyResetReader();
    }
    netmenuRelease();
    lobbyResetReader();
}
