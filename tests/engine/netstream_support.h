// A connection's byte side over a scripted transport: the bytes a peer
// sends arrive in the chunks given, then the peer closes or goes quiet;
// what is sent is collected, with an optional limit per send call.
#ifndef KS_TESTS_ENGINE_NETSTREAM_SUPPORT_H
#define KS_TESTS_ENGINE_NETSTREAM_SUPPORT_H

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "engine/netstream.h"

namespace kevra {

class CScriptedNetStream : public CNetStream {
public:
    CScriptedNetStream()
    {
        OpenStream();
        SetFlags(NET_FLAG_CONNECTED);
    }
    // Bytes the peer sends next, as one chunk.
    void Arrive(const std::string& bytes) { chunks.push_back(bytes); }
    // The peer closes after its chunks; the close notification clears the
    // connected bit.
    void PeerCloses()
    {
        peerClosed = true;
        ClearFlags(NET_FLAG_CONNECTED);
    }

    std::deque<std::string> chunks;
    bool peerClosed = false;
    bool recvError = false;
    long long recvCalls = 0;
    long long bytesTaken = 0;
    std::string sent;
    int sendLimit = -1;  // most bytes taken per call; -1 no limit
    bool sendBlocked = false;
    std::vector<std::string> limits;

protected:
    int32_t TransportRecv(void* into, int32_t max) override
    {
        ++recvCalls;
        if (recvError)
            return NET_IO_ERROR;
        while (!chunks.empty() && chunks.front().empty())
            chunks.pop_front();
        if (chunks.empty())
            return peerClosed ? 0 : NET_IO_WOULD_BLOCK;
        std::string& front = chunks.front();
        const int32_t n = static_cast<int32_t>(std::min<size_t>(front.size(), static_cast<size_t>(max)));
        std::memcpy(into, front.data(), static_cast<size_t>(n));
        front.erase(0, static_cast<size_t>(n));
        bytesTaken += n;
        return n;
    }
    int32_t TransportSend(const void* from, int32_t count) override
    {
        if (sendBlocked)
            return NET_IO_WOULD_BLOCK;
        const int32_t n = sendLimit >= 0 ? std::min(count, sendLimit) : count;
        if (n == 0)
            return NET_IO_WOULD_BLOCK;
        sent.append(static_cast<const char*>(from), static_cast<size_t>(n));
        return n;
    }
    void OnLimit(const char* what, int32_t) override { limits.push_back(what); }
};

}  // namespace kevra

#endif
