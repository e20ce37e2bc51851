// WinSock pieces of the session layer.
#include "game/scenes/net/dplay/dpsocket.h"

namespace kevra {

// WinSock 2.2 is requested, and `ok_` records whether start-up worked so the destructor calls
// WSACleanup only for a start-up that counted.
DpWinsock::DpWinsock()
{
    WSADATA data;
    ok_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

DpWinsock::~DpWinsock()
{
    if (ok_)
        WSACleanup();
}

SOCKET DpTcpSocket()
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return s;
    u_long nonBlocking = 1;
    BOOL noDelay = TRUE;
    // If either setting fails the socket is closed, so a caller gets either a non-blocking,
    // no-delay socket or INVALID_SOCKET, never a half-configured one.
    if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0 ||
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

void DpCloseSocket(SOCKET* s)
{
    // The handle is reset after closing, so a second call on the same variable does nothing;
    // DpWaker relies on this when Open fails and the destructor later calls Close again.
    if (*s != INVALID_SOCKET) {
        closesocket(*s);
        *s = INVALID_SOCKET;
    }
}

bool DpWouldBlock()
{
    const int e = WSAGetLastError();
    // WSAEINTR is reported like a would-block error, so an interrupted call reads as "try again
    // later" rather than as a failure.
    return e == WSAEWOULDBLOCK || e == WSAEINPROGRESS || e == WSAEINTR;
}

bool DpResolve(const std::string& host, uint16_t port, sockaddr_in* out)
{
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    // Only the name is resolved; the port is written into the result afterwards in network byte
    // order.
    if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list)
        return false;
    bool found = false;
    for (addrinfo* a = list; a; a = a->ai_next) {
        // The length check comes before the cast so a short address entry is never read as a
        // sockaddr_in.
        if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof(sockaddr_in)) {
            *out = *reinterpret_cast<const sockaddr_in*>(a->ai_addr);
            out->sin_port = htons(port);
            found = true;
            break;
        }
    }
    freeaddrinfo(list);
    return found;
}

std::string DpAddressText(const in_addr& address)
{
    const uint32_t a = ntohl(address.s_addr);
    return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 255) + "." +
           std::to_string((a >> 8) & 255) + "." + std::to_string(a & 255);
}

std::string DpFirstLocalAddress()
{
    char name[256] = {};
    // Passing one byte less than the buffer keeps its last zeroed byte as a terminator even if the
    // name is cut short.
    if (gethostname(name, sizeof name - 1) == 0) {
        addrinfo hints = {};
        hints.ai_family = AF_INET;
        addrinfo* list = nullptr;
        if (getaddrinfo(name, nullptr, &hints, &list) == 0) {
            std::string found;
            for (addrinfo* a = list; a && found.empty(); a = a->ai_next) {
                const in_addr address = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr;
                // Any address whose top byte is 127 is skipped, not just 127.0.0.1.
                if ((ntohl(address.s_addr) >> 24) != 127)
                    found = DpAddressText(address);
            }
            freeaddrinfo(list);
            if (!found.empty())
                return found;
        }
    }
    return "127.0.0.1";
}

bool DpWaker::Open()
{
    receiver_ = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sender_ = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (receiver_ == INVALID_SOCKET || sender_ == INVALID_SOCKET) {
        Close();
        return false;
    }
    // The zeroed port makes bind pick a free one; getsockname then reads that port back so the
    // sender connects to the receiver's real address.
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof at;
    u_long nonBlocking = 1;
    if (bind(receiver_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        getsockname(receiver_, reinterpret_cast<sockaddr*>(&at), &length) != 0 ||
        connect(sender_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        ioctlsocket(receiver_, FIONBIO, &nonBlocking) != 0 || ioctlsocket(sender_, FIONBIO, &nonBlocking) != 0) {
        Close();
        return false;
    }
    return true;
}

void DpWaker::Close()
{
    DpCloseSocket(&receiver_);
    DpCloseSocket(&sender_);
}

void DpWaker::Wake()
{
    const char byte = 1;
    send(sender_, &byte, 1, 0);  // a full queue already wakes the worker
}

void DpWaker::Drain()
{
    char bytes[64];
    // The receiver is non-blocking, so the loop ends as soon as the queue is empty instead of
    // waiting for more bytes.
    while (recv(receiver_, bytes, sizeof bytes, 0) > 0) {
    }
}

}  // namespace kevra
