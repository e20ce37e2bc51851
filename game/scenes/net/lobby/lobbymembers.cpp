// The chat room's member places (see lobbymembers.h).
#include "game/scenes/net/lobby/lobbymembers.h"

// Only occupied places are compared, so a free place whose id keeps its default value never
// matches.
int32_t CLobbyMembers::Find(int32_t id) const
{
    for (int32_t i = 0; i < kLobbyMembers; ++i)
        if (!places_[i].handle.empty() && places_[i].id == id)
            return i;
    return -1;
}

int32_t CLobbyMembers::Count() const
{
    int32_t n = 0;
    // Counting stops at the first free place because places are filled from 0 without gaps, so the
    // count is also the index of the first free place.
    while (n < kLobbyMembers && !places_[n].handle.empty())
        ++n;
    return n;
}

bool CLobbyMembers::Enter(int32_t id, const std::string& handle)
{
    const int32_t free = Count();
    // An empty handle is refused because it would mark the place as free and break the no-gap
    // rule.
    if (handle.empty() || Find(id) >= 0 || free >= kLobbyMembers)
        return false;
    places_[free].id = id;
    places_[free].handle = handle.substr(0, kLobbyHandleMax);
    return true;
}

bool CLobbyMembers::Leave(int32_t id)
{
    const int32_t i = Find(id);
    if (i < 0)
        return false;
    RemoveAt(i);
    return true;
}

void CLobbyMembers::Merge(const LobbyMember list[kLobbyMembers])
{
    auto listed = [&](int32_t id) {
        for (int32_t k = 0; k < kLobbyMembers; ++k)
            if (!list[k].handle.empty() && list[k].id == id)
                return true;
        return false;
    };
    // Every place is tested again after a removal moved a member into it.
    for (int32_t i = 0; i < kLobbyMembers;) {
        // RemoveAt shifts later members into place i, so i is not advanced after a removal.
        if (!places_[i].handle.empty() && !listed(places_[i].id))
            RemoveAt(i);
        else
            ++i;
    }
    // Enter refuses members already present and drops any further members once the room is full.
    for (int32_t k = 0; k < kLobbyMembers; ++k)
        if (!list[k].handle.empty())
            Enter(list[k].id, list[k].handle);
}

void CLobbyMembers::Clear()
{
    for (LobbyMember& m : places_)
        m = LobbyMember();
}

void CLobbyMembers::RemoveAt(int32_t i)
{
    // Closes the gap: removing place 1 of A, B, C moves C into place 1 and clears the last place.
    for (int32_t k = i; k + 1 < kLobbyMembers; ++k)
        places_[k] = places_[k + 1];
    places_[kLobbyMembers - 1] = LobbyMember();
}
