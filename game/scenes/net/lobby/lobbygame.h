// What the lobby screens need from the rest of the game, as one table filled
// in one place (the game's start-up): the DirectPlay session of net play and
// the net course. Until it is filled, every entry behaves as "no session"
// (nothing can be hosted or joined, the session is down), so the lobby still
// signs in, lists rooms and chats. Tests install their own.
#ifndef KS_GAME_SCENES_NET_LOBBY_LOBBYGAME_H
#define KS_GAME_SCENES_NET_LOBBY_LOBBYGAME_H

#include <cstdint>

struct LobbyGame {
    // The session (net play's session module).
    void (*close)();
    bool (*createServer)();
    bool (*connectServer)(const char* name, const char* url);
    void (*cancelConnect)();
    void (*setPlayerName)(const char* name);
    void (*getPlayerName)(int32_t i, int32_t size, char* out);
    const char* (*getServerAddress)();
    void (*sendHello)();
    void (*requestStart)();
    void (*answerStart)(bool accept);
    bool (*isServer)();
    bool (*isClient)();
    bool (*isGameStarted)();
    bool (*isSessionDown)();
    bool (*isConnected)();
    bool (*isStartRequested)();
    bool (*isStartPending)();
    bool (*takeNamesChanged)();
    // The lockstep's start barrier before a net course.
    void (*syncStart)();
    // The course (mode 1: net play).
    void (*runCourse)(int32_t mode);
};

// The table the screens call; starts as the "no session" table.
extern LobbyGame g_lobbyGame;
// The "no session" table.
LobbyGame lobbyNoSession();
// The game's own session (the net module) and its start barrier; the course
// is left to the caller.
LobbyGame lobbyNetSession();

#endif
