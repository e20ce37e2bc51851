// What the lobby reader tests share: a scripted connection whose bytes arrive
// in the pieces a test chooses, and builders of the server's runs and events.
#ifndef KS_TESTS_GAME_SCENES_NET_LOBBY_LOBBY_SUPPORT_H
#define KS_TESTS_GAME_SCENES_NET_LOBBY_LOBBY_SUPPORT_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "game/scenes/net/lobby/lobbyreader.h"

namespace lobbytest {

using Bytes = std::vector<uint8_t>;

inline void PutI32(Bytes& out, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
}
inline void PutText(Bytes& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}
inline Bytes I32(int32_t value)
{
    Bytes out;
    PutI32(out, value);
    return out;
}
// One packet of a run: marker 1, type, size, data.
inline Bytes Packet(int32_t type, const Bytes& data)
{
    Bytes out;
    PutI32(out, 1);
    PutI32(out, type);
    PutI32(out, static_cast<int32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}
// A whole run of type-0 packets and its end marker.
inline Bytes RunOf(const std::vector<Bytes>& events)
{
    Bytes out;
    for (const Bytes& e : events) {
        const Bytes p = Packet(0, e);
        out.insert(out.end(), p.begin(), p.end());
    }
    PutI32(out, 0);
    return out;
}
// Event data: the code, then numbers and texts as given.
inline Bytes Event(int32_t code, const std::vector<std::string>& texts, const std::vector<int32_t>& numbers = {})
{
    Bytes out;
    PutI32(out, code);
    for (int32_t n : numbers)
        PutI32(out, n);
    for (const std::string& t : texts)
        PutText(out, t);
    return out;
}

// A connection whose bytes have arrived up to `arrived`; reads are
// all-or-nothing like the engine's in non-waiting mode.
class ScriptLink : public CLobbyLink {
public:
    Bytes bytes;
    size_t arrived = 0;
    size_t at = 0;
    Bytes sent;
    bool error = false;
    bool sendRefused = false;

    void Arrive(const Bytes& more)
    {
        bytes.insert(bytes.end(), more.begin(), more.end());
        arrived = bytes.size();
    }
    bool Recv(void* out, int32_t count) override
    {
        if (count < 0 || arrived - at < static_cast<size_t>(count))
            return false;
        if (count > 0)
            std::memcpy(out, bytes.data() + at, static_cast<size_t>(count));
        at += static_cast<size_t>(count);
        return true;
    }
    bool Send(const void* data, int32_t count) override
    {
        if (sendRefused)
            return false;
        const uint8_t* p = static_cast<const uint8_t*>(data);
        sent.insert(sent.end(), p, p + count);
        return true;
    }
    bool IsError() override { return error; }
};

}  // namespace lobbytest

#endif
