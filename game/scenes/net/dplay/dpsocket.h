// WinSock pieces of the session layer: start-up, non-blocking TCP sockets,
// the loopback datagram pair that wakes a worker out of select(), name
// resolution and the machine's own address.
#ifndef KS_GAME_SCENES_NET_DPLAY_DPSOCKET_H
#define KS_GAME_SCENES_NET_DPLAY_DPSOCKET_H

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdint>
#include <string>

namespace kevra {

// Holds WinSock started for its lifetime (counted by WinSock itself).
class DpWinsock {
public:
    DpWinsock();
    ~DpWinsock();
    DpWinsock(const DpWinsock&) = delete;
    DpWinsock& operator=(const DpWinsock&) = delete;
    bool Ok() const { return ok_; }

private:
    bool ok_ = false;
};

// A TCP socket set non-blocking with Nagle's delay off; INVALID_SOCKET on failure.
SOCKET DpTcpSocket();
void DpCloseSocket(SOCKET* s);
// True when the last WinSock error means "try again later".
bool DpWouldBlock();

// Resolves an IPv4 host name or dotted address; false when it does not resolve.
bool DpResolve(const std::string& host, uint16_t port, sockaddr_in* out);
// The dotted form of an IPv4 address.
std::string DpAddressText(const in_addr& address);
// The first IPv4 address of this machine that is not a loopback one, or
// "127.0.0.1" when there is none.
std::string DpFirstLocalAddress();

// Two loopback datagram sockets: Wake() from any thread makes the receiving
// one readable; Drain() on the worker empties it.
class DpWaker {
public:
    DpWaker() = default;
    ~DpWaker() { Close(); }
    DpWaker(const DpWaker&) = delete;
    DpWaker& operator=(const DpWaker&) = delete;

    bool Open();
    void Close();
    void Wake();
    void Drain();
    SOCKET Socket() const { return receiver_; }

private:
    SOCKET receiver_ = INVALID_SOCKET;
    SOCKET sender_ = INVALID_SOCKET;
};

}  // namespace kevra

#endif
