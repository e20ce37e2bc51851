// Native stand-ins of the engine's net functions over plain sockets, put into
// the game's host table over the fake host's, so the lobby screens run
// natively against the loopback test lobby server. They keep the engine's
// rules: reads and sends take everything or nothing, a connection the peer
// has closed stops being "connected" at once but reports its error only once
// nothing is left unread.
#ifndef KS_TESTS_GAME_SCENES_NET_LOBBY_LOBBY_HOSTNET_H
#define KS_TESTS_GAME_SCENES_NET_LOBBY_LOBBY_HOSTNET_H

#ifndef _GNU_SOURCE
#define _GNU_SOURCE   // POLLRDHUP
#endif
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/frame/hostapi.h"

namespace lobbytest {

struct HostNet {
    int fd = -1;
};

// Connections made and destroyed, and every byte the game sent.
struct HostNetRecord {
    int made = 0;
    int destroyed = 0;
    std::vector<uint8_t> sent;
};
inline HostNetRecord& NetRecord()
{
    static HostNetRecord record;
    return record;
}

inline HostNet* NetOf(ksHandle h)
{
    return reinterpret_cast<HostNet*>(h);
}

inline bool PeerClosed(HostNet* n)
{
    pollfd p = {n->fd, POLLRDHUP, 0};
    return n->fd < 0 || (poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)));
}

inline int Unread(HostNet* n)
{
    int count = 0;
    uint8_t buffer[4096];
    const ssize_t got = n->fd < 0 ? -1 : recv(n->fd, buffer, sizeof buffer, MSG_PEEK | MSG_DONTWAIT);
    count = got > 0 ? static_cast<int>(got) : 0;
    return count;
}

inline ksHandle KSAPI NetConnect(const char* host, int32_t port, int32_t)
{
    HostNet* n = new HostNet;
    ++NetRecord().made;
    n->fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, host, &to.sin_addr) != 1 ||
        connect(n->fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(n->fd);
        n->fd = -1;
    } else {
        int one = 1;
        setsockopt(n->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        fcntl(n->fd, F_SETFL, O_NONBLOCK);
    }
    return reinterpret_cast<ksHandle>(n);
}
inline void KSAPI NetDestroy(ksHandle h)
{
    if (HostNet* n = NetOf(h)) {
        if (n->fd >= 0)
            close(n->fd);
        ++NetRecord().destroyed;
        delete n;
    }
}
inline int32_t KSAPI NetIsConnect(ksHandle h)
{
    return h && !PeerClosed(NetOf(h)) ? 1 : 0;
}
inline int32_t KSAPI NetIsError(ksHandle h)
{
    return !h || (PeerClosed(NetOf(h)) && Unread(NetOf(h)) == 0) ? 1 : 0;
}
inline void KSAPI NetSetModeWait(ksHandle, int32_t) {}
inline int32_t KSAPI NetRecvData(void* out, int32_t count, ksHandle h)
{
    HostNet* n = NetOf(h);
    if (!n || n->fd < 0 || count < 0)
        return 0;
    if (count == 0)
        return 1;
    std::vector<uint8_t> peek(static_cast<size_t>(count));
    if (recv(n->fd, peek.data(), peek.size(), MSG_PEEK) < count)
        return 0;
    return recv(n->fd, out, static_cast<size_t>(count), 0) == count ? 1 : 0;
}
inline int32_t KSAPI NetRecvNumber(int32_t* out, ksHandle h)
{
    uint8_t b[4];
    if (!NetRecvData(b, 4, h))
        return 0;
    std::memcpy(out, b, 4);
    return 1;
}
inline int32_t KSAPI NetSendData(ksHandle h, const void* bytes, int32_t count)
{
    HostNet* n = NetOf(h);
    if (!n || n->fd < 0 || count < 0)
        return 0;
    const ssize_t sent = send(n->fd, bytes, static_cast<size_t>(count), MSG_NOSIGNAL);
    if (sent != count)
        return 0;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    NetRecord().sent.insert(NetRecord().sent.end(), p, p + count);
    return 1;
}
inline int32_t KSAPI NetSendNumber(ksHandle h, int32_t value)
{
    return NetSendData(h, &value, 4);
}

inline void InstallHostNet()
{
    NetRecord() = HostNetRecord();
    g_host.ksConnectNet = NetConnect;
    g_host.ksDestroyNet = NetDestroy;
    g_host.ksIsNetConnect = NetIsConnect;
    g_host.ksIsNetError = NetIsError;
    g_host.ksSetNetModeWait = NetSetModeWait;
    g_host.ksRecvNetData = NetRecvData;
    g_host.ksRecvNetNumber = NetRecvNumber;
    g_host.ksSendNetData = NetSendData;
    g_host.ksSendNetNumber = NetSendNumber;
}

}  // namespace lobbytest

#endif
