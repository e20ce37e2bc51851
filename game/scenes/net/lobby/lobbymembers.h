// The chat room's four member places, filled from 0 without gaps (an empty
// handle is a free place): entries and departures from room events, and the
// merge of the member list the server sends. Portable.
#ifndef KS_GAME_SCENES_NET_LOBBY_LOBBYMEMBERS_H
#define KS_GAME_SCENES_NET_LOBBY_LOBBYMEMBERS_H

#include <cstdint>
#include <string>

#include "game/scenes/net/lobby/lobbywire.h"

class CLobbyMembers {
public:
    // The place of the member with the id, or -1.
    int32_t Find(int32_t id) const;
    int32_t Count() const;
    // Event 1: the member goes into the first free place (handle cut to 16
    // characters); false when already present or the room is full.
    bool Enter(int32_t id, const std::string& handle);
    // Event 2: the member leaves, the ones behind move forward; false when absent.
    bool Leave(int32_t id);
    // The server's list: local members missing from it leave, listed members
    // not present enter.
    void Merge(const LobbyMember list[kLobbyMembers]);
    void Clear();
    const LobbyMember& At(int32_t i) const { return places_[i]; }

private:
    void RemoveAt(int32_t i);
    LobbyMember places_[kLobbyMembers];
};

#endif
