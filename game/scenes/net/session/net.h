// Net play as the game's scenes see it: the plug-in's one session (a
// DirectPlay 8 host or client) and its lock-step input exchange, as plain
// functions on the game thread.
//
// Host:   netCreateServer -> netGetServerAddress (give the URL to the lobby)
//         -> netTakeNamesChanged / netGetPlayerName -> netRequestStart ->
//         netIsStartPending until netIsGameStarted (or the request is
//         withdrawn: a player declined or left).
// Client: netConnectServer(name, url) -> netIsConnected (or netIsSessionDown:
//         the connect failed) -> netSendHello on every frame ->
//         netIsStartRequested -> netAnswerStart -> netIsGameStarted.
// Both, once started: netResync, then one netUpdateInput per frame (player
// 0's net controller does it) and the accessors; netClose at the end.
//
// The match and the course screens reach the exchange through the match's
// net seam (game/match/netseam.h), which the session fills while it exists;
// courseNetMode (game/match/courseinfo.h) says whether a course runs in net
// mode.
//
// The session is down when it is broken (the connect failed, a send failed,
// the host left, the host's last opponent left) or when there is none; then
// every player reads as absent. A wait of the exchange pumps the engine's
// events and aborts the game (sysAbort) on an exit request.
//
// The transport is DirectPlay 8 (game/scenes/net/dplay: the system's or the
// built-in layer, as config.ini's "[Net]" section says); tests put their own
// in place with netSetTransportMaker.
#ifndef KS_GAME_SCENES_NET_SESSION_NET_H
#define KS_GAME_SCENES_NET_SESSION_NET_H

#include <cstdint>
#include <string>

class CNetSession;
class CNetGame;

// --- The session ---
// Becomes the host; false (and closed again) on failure.
bool netCreateServer();
// Starts joining the host at url as name (16 bytes kept); true when the
// connect was started: netIsConnected or netIsSessionDown tells the outcome.
bool netConnectServer(const char* name, const char* url);
// Client: aborts the connect and closes.
void netCancelConnect();
// Ends any session; safe at any time. No handler runs after it returns.
void netClose();
// At shut-down, after netClose: nothing is left to release.
void netExit();

void netSetPlayerName(const char* name);
// Player i's name into out (size bytes, always terminated).
void netGetPlayerName(int32_t i, int32_t size, char* out);
// The host's own address URL; empty without one. It lets peers in: pass it
// to the lobby whole, never log it (DpUrlForLog hides the token).
std::string netGetServerAddress();
void netSendHello();
void netRequestStart();
void netAnswerStart(bool accept);

bool netIsServer();
bool netIsClient();
bool netIsGameStarted();
bool netIsSessionDown();
bool netIsConnected();
bool netIsStartRequested();
bool netIsStartPending();
bool netTakeNamesChanged();
void netSetBroken();

// --- The lock-step exchange ---
// One step; the new phase (0-4). Down or not started: every word absent, 0.
int32_t netUpdateInput();
// Completes a started cycle.
void netFlushInput();
// The start barrier: every machine seeds the game's generator alike.
void netSyncStart();
// netSyncStart, netUpdateInput, netSyncStart: before a scene resumes the
// exchange.
void netResync();
// Player i's word in force; k as in CController. Pressed only on phase 0.
bool netIsDirHeld(int32_t i, int32_t k);
bool netIsDirPressed(int32_t i, int32_t k);
bool netIsButtonHeld(int32_t i, int32_t k);
bool netIsButtonPressed(int32_t i, int32_t k);
bool netIsPlayerPresent(int32_t i);
uint32_t netCurrentWord(int32_t i);
int32_t netPhase();

// --- The transport and the game behind the session (tests) ---
// Hosts or joins for the session: makes the transport, attaches it before it
// hosts or connects; host also gives the host's URL.
struct CNetTransportMaker {
    bool (*host)(CNetSession& session, std::string* url) = nullptr;
    bool (*join)(CNetSession& session, const char* url) = nullptr;
};
// Null puts the default back (DirectPlay on Windows; none natively).
void netSetTransportMaker(const CNetTransportMaker* maker);
const CNetTransportMaker& netDefaultTransportMaker();
// The plug-in's session (made on first use over the host table's game).
CNetSession& netSession();
// The game side of the plug-in's session (tests: a scripted pad); null puts
// the host table's back. Between sessions only.
void netSetGame(CNetGame* game);

#endif
