// The plug-in's one net session behind the net* functions, and the exchange
// put in place of the match's net seam while a session exists.
#include "game/scenes/net/session/net.h"

#include "base/ddebuglog.h"
#include "game/match/netseam.h"
#include "game/scenes/net/dplay/dpurl.h"
#include "game/scenes/net/session/netgame.h"
#include "game/scenes/net/session/netsession.h"

namespace {

// The maker a test put in place; it is read only while g_makerSet is true, so clearing it falls
// back to the platform default.
CNetTransportMaker g_maker;
bool g_makerSet = false;

// Looked up on each host or join, so a maker set between sessions applies to the next one.
const CNetTransportMaker& Maker() { return g_makerSet ? g_maker : netDefaultTransportMaker(); }

// Each entry forwards to the net* function of the same role; the seam holds this table only from a
// successful host or join until netClose.
const CNetSeam kSeam = {
    [] { return netUpdateInput(); },
    [](int32_t player) { return netCurrentWord(player); },
    [] { return netPhase(); },
    [] { netSyncStart(); },
    [] { return netIsSessionDown(); },
    [](int32_t player) { return netIsPlayerPresent(player); },
    [] { netSendHello(); },
};

CNetGameHost& HostGame()
{
    // Made once and never destroyed, like the session, which keeps a reference to it as its
    // default game.
    static CNetGameHost* game = new CNetGameHost;
    return *game;
}

}  // namespace

CNetSession& netSession()
{
    // Never destroyed: the shut-down closes it (netClose) while the game
    // still runs, and a DirectPlay close must not run while the library unloads.
    static CNetSession* session = new CNetSession(HostGame());
    return *session;
}

// Null restores the host-table game; any other game must outlive its use by the session.
void netSetGame(CNetGame* game) { netSession().SetGame(game ? *game : HostGame()); }

void netSetTransportMaker(const CNetTransportMaker* maker)
{
    g_makerSet = maker != nullptr;
    g_maker = maker ? *maker : CNetTransportMaker();
}

bool netCreateServer()
{
    CNetSession& s = netSession();
    // BeginHost closes any earlier session first, so a second call starts clean.
    s.BeginHost();
    std::string url;
    // A missing host function counts as a failure; netClose then drops whatever transport the
    // maker already attached.
    if (!Maker().host || !Maker().host(s, &url)) {
        netClose();
        return false;
    }
    // Kept for netGetServerAddress until the next Close clears it.
    s.SetOwnAddress(url);
    // The URL carries the session token that lets peers in: logged hidden.
    const std::string line = "[netCreateServer] my address is \"" + kevra::DpUrlForLog(url) + "\".\n";
    kevra::g_debugLog.Write(line.c_str());
    // Only now can the match reach the exchange; a failed host leaves the seam null, as netClose
    // set it.
    g_netSeam.Set(&kSeam);
    return true;
}

bool netConnectServer(const char* name, const char* url)
{
    CNetSession& s = netSession();
    s.BeginClient(name);
    // A null URL fails before the maker runs; true only means the connect was started.
    if (!url || !Maker().join || !Maker().join(s, url)) {
        netClose();
        return false;
    }
    g_netSeam.Set(&kSeam);
    return true;
}

void netCancelConnect()
{
    netSession().CancelConnect();
    // The cancel reaches the transport before netClose releases it.
    netClose();
}

void netClose()
{
    netSession().Close();
    // Cleared after the session closes, so the match stops reaching the exchange of a closed
    // session.
    g_netSeam.Set(nullptr);
}

// netClose already released the transport; the session object itself stays for the life of the
// program.
void netExit() { netClose(); }

void netSetPlayerName(const char* name) { netSession().SetPlayerName(name); }
void netGetPlayerName(int32_t i, int32_t size, char* out) { netSession().GetPlayerName(i, size, out); }
std::string netGetServerAddress() { return netSession().OwnAddress(); }
void netSendHello() { netSession().SendHello(); }
void netRequestStart() { netSession().RequestStart(); }
void netAnswerStart(bool accept) { netSession().AnswerStart(accept); }

bool netIsServer() { return netSession().IsServer(); }
bool netIsClient() { return netSession().IsClient(); }
bool netIsGameStarted() { return netSession().IsGameStarted(); }
bool netIsSessionDown() { return netSession().IsSessionDown(); }
bool netIsConnected() { return netSession().IsConnected(); }
bool netIsStartRequested() { return netSession().IsStartRequested(); }
bool netIsStartPending() { return netSession().IsStartPending(); }
bool netTakeNamesChanged() { return netSession().TakeNamesChanged(); }
void netSetBroken() { netSession().SetBroken(); }

// Player 0's net controller calls this once per frame; the phase it returns is what netPhase
// reports until the next step.
int32_t netUpdateInput() { return netSession().UpdateInput(); }
void netFlushInput() { netSession().FlushInput(); }
void netSyncStart() { netSession().SyncStart(); }
void netResync() { netSession().Resync(); }
bool netIsDirHeld(int32_t i, int32_t k) { return netSession().IsDirHeld(i, k); }
bool netIsDirPressed(int32_t i, int32_t k) { return netSession().IsDirPressed(i, k); }
bool netIsButtonHeld(int32_t i, int32_t k) { return netSession().IsButtonHeld(i, k); }
bool netIsButtonPressed(int32_t i, int32_t k) { return netSession().IsButtonPressed(i, k); }
bool netIsPlayerPresent(int32_t i) { return netSession().IsPlayerPresent(i); }
uint32_t netCurrentWord(int32_t i) { return netSession().CurrentWord(i); }
int32_t netPhase() { return netSession().Phase(); }
