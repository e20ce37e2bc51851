// The lobby connection on the engine's net functions, and the plug-in-wide
// packet reader and queue the lobby screens share: one reader step per frame
// (_shareRecvPacketWork), begin and end of reading, and every protocol error
// reported as the game's fatal error.
#ifndef KS_GAME_SCENES_NET_LOBBY_LOBBYLINK_H
#define KS_GAME_SCENES_NET_LOBBY_LOBBYLINK_H

#include "game/frame/holders.h"
#include "game/scenes/net/lobby/lobbyexchange.h"
#include "game/scenes/net/lobby/lobbyreader.h"

// A lobby connection (non-waiting mode) as the reader's link. A connection
// the server has closed counts as failed at once, also while a cut piece of a
// packet is still unread (the engine keeps reporting such data as pending).
class CHostLobbyLink : public CLobbyLink {
public:
    explicit CHostLobbyLink(const CNetRef& net) : net_(net) {}
    bool Recv(void* out, int32_t count) override;
    bool Send(const void* bytes, int32_t count) override;
    bool IsError() override;

private:
    const CNetRef& net_;
};

// True when the connection is empty, failed or closed by the server.
bool lobbyIsNetError(const CNetRef& net);

// The plug-in-wide reader and its queue.
CLobbyReader& lobbyReader();
// One reader step on the connection; a protocol error is fatal.
void _shareRecvPacketWork(const CNetRef& net);
void shareBeginRecv();
void shareEndRecv();
// Empties the packet queue.
void lobbyClearQueue();
// Forgets the reader's place and queue (a new connection, or none).
void lobbyResetReader();

// One step of the exchange on the connection; a protocol error is fatal.
CLobbyExchange::Result lobbyStep(CLobbyExchange& exchange, const CNetRef& net);
// Reports the fault through the game's fatal error.
[[noreturn]] void lobbyFatal(const LobbyFault& fault);

#endif
