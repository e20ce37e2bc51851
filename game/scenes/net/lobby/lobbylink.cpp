// The lobby connection on the engine's net functions and the shared reader.
#include "game/scenes/net/lobby/lobbylink.h"

#include "game/frame/hostapi.h"
#include "game/frame/sysfatal.h"

namespace {

// The one reader the screens share through the functions below, so its place in the byte stream
// carries across frames and screens.
CLobbyReader g_reader;

}  // namespace

bool CHostLobbyLink::Recv(void* out, int32_t count)
{
    // An empty connection reads as nothing received, the same as data that has not arrived.
    return net_ && g_host.ksRecvNetData(out, count, net_->handle) != 0;
}

bool CHostLobbyLink::Send(const void* bytes, int32_t count)
{
    return net_ && g_host.ksSendNetData(net_->handle, bytes, count) != 0;
}

bool CHostLobbyLink::IsError()
{
    return lobbyIsNetError(net_);
}

bool lobbyIsNetError(const CNetRef& net)
{
    // A connection is treated as failed when it is empty, reports an error, or is no longer
    // connected.
    return !net || g_host.ksIsNetError(net->handle) != 0 || g_host.ksIsNetConnect(net->handle) == 0;
}

CLobbyReader& lobbyReader()
{
    return g_reader;
}

void _shareRecvPacketWork(const CNetRef& net)
{
    if (!net)
        return;
    // The link holds only a reference to net, so it is built for each call and never kept.
    CHostLobbyLink link(net);
    LobbyFault fault;
    // When Work returns false the reader has already reset itself, and the fault ends the game
    // through lobbyFatal.
    if (!g_reader.Work(link, &fault))
        lobbyFatal(fault);
}

void shareBeginRecv()
{
    g_reader.BeginRecv();
}

void shareEndRecv()
{
    g_reader.EndRecv();
}

void lobbyClearQueue()
{
    g_reader.ClearQueue();
}

void lobbyResetReader()
{
    g_reader.Reset();
}

CLobbyExchange::Result lobbyStep(CLobbyExchange& exchange, const CNetRef& net)
{
    // Without a connection the exchange stays where it is and reports pending.
    if (!net)
        return CLobbyExchange::kPending;
    CHostLobbyLink link(net);
    LobbyFault fault;
    const CLobbyExchange::Result result = exchange.Step(link, g_reader, &fault);
    if (result == CLobbyExchange::kFault)
        lobbyFatal(fault);
    return result;
}

void lobbyFatal(const LobbyFault& fault)
{
    sysFatal("%s", fault.message.c_str());
}
