// Net play's lobby side: the net-play loop that runs from the title's net
// entry until the player leaves it (sign-in, the room list, the chat room, the
// game-start window, the net course and back), its screens, and the shared
// net-menu resources. Every screen is a modal loop on the game's thread over
// the UI kit; the lobby connection is a CNetRef that the screens share.
//
// Lobby IDs and passwords live only in the loop's two buffers and the login
// record; both are wiped as soon as the handshake is over, and nothing of
// them is ever written to the debug log.
#ifndef KS_GAME_SCENES_NET_LOBBY_NETMENU_H
#define KS_GAME_SCENES_NET_LOBBY_NETMENU_H

#include <cstdint>

#include "game/frame/holders.h"

// The whole lobby side; returns when the player cancels the login dialog.
void netmenuMain();
// Makes the net-menu resources that do not exist yet (background strip,
// BGM 2, the menu sound group).
void netmenuPrepare();
// Releases them (the plug-in's shut-down, and before a net course).
void netmenuRelease();

// The login dialog: true with both texts (exactly 8 bytes each) copied into
// the buffers, false when cancelled.
bool netmenuLogin(char* id, int32_t idSize, char* password, int32_t passwordSize);
// The connect window and the version and login steps of the handshake: the
// lobby connection, or an empty one after a cancel or an acknowledged error.
CNetRef netmenuConnect(const char* id, const char* password);
// The handle question: false after an acknowledged connection error.
bool netmenuName(const CNetRef& net);
// The room list: true when a room was entered; false after a logout or an
// acknowledged connection error.
bool netmenuChatroomList(const CNetRef& net);
// The chat room: true when a game is arranged and this machine's session
// side is set up; false when the member left or the connection failed.
bool netmenuChatroom(const CNetRef& net);
// The game-start window over the session: true when the game starts. A
// client's cancel releases the lobby connection.
bool netmenuConnection(CNetRef& net);
// Tells the lobby a net game is over (request 11); the connection is released
// when that cannot be done.
void netmenuSendGameEnd(CNetRef& net);
// The box for a broken game session.
void netmenuShowDisconnected();

// The lobby server's host name or address: config.ini, section "[Lobby]",
// key "Host" (read at each sign-in); the port is always 14140.
const char* netmenuServerHost();

#endif
