// One node of a loopback session in a process of its own, for the tests that
// kill a peer and for the benchmark.
//   dplay_node host URLFILE [SECONDS]  host; writes its URL to URLFILE; sends
//                                      every message back to its sender
//   dplay_node client URL [SECONDS]    join; answers every message with its
//                                      first four bytes
//   dplay_node rawecho PORT [SECONDS]  plain WinSock, the benchmark's
//                                      reference: connect to 127.0.0.1:PORT,
//                                      answer every 16 bytes with 4
// Exits 0 when the session ends, 2 when the time runs out, 3 when hosting
// or joining fails.
#include <winsock2.h>
#include <windows.h>
#include <dplay8.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/game/scenes/net/dplay/dplay_support.h"

using namespace dptest;

namespace {

IDirectPlay8Server* g_server = nullptr;
IDirectPlay8Client* g_client = nullptr;
HANDLE g_ended = nullptr;

HRESULT WINAPI OnMessage(void*, DWORD type, void* message)
{
    if (type == DPN_MSGID_RECEIVE) {
        auto* m = static_cast<DPNMSG_RECEIVE*>(message);
        if (g_server)
            SendTo(g_server, m->dpnidSender, m->pReceiveData, m->dwReceiveDataSize);
        else if (g_client)
            Send(g_client, m->pReceiveData, m->dwReceiveDataSize < 4 ? m->dwReceiveDataSize : 4);
    } else if (type == DPN_MSGID_TERMINATE_SESSION) {
        SetEvent(g_ended);
    } else if (type == DPN_MSGID_CONNECT_COMPLETE) {
        if (FAILED(static_cast<DPNMSG_CONNECT_COMPLETE*>(message)->hResultCode))
            SetEvent(g_ended);
    }
    return DPN_OK;
}

// Blocking sockets, no layer: what the loopback costs by itself.
int RawEcho(u_short port, DWORD seconds)
{
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    BOOL noDelay = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
    DWORD timeout = seconds * 1000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = htons(port);
    if (connect(s, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0)
        return 3;
    char block[16];
    for (;;) {
        int have = 0;
        while (have < 16) {
            const int n = recv(s, block + have, 16 - have, 0);
            if (n <= 0)
                return n == 0 ? 0 : 2;
            have += n;
        }
        if (send(s, block, 4, 0) != 4)
            return 0;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: dplay_node host URLFILE [SECONDS] | client URL [SECONDS]\n");
        return 3;
    }
    UseLoopback();
    const DWORD seconds = argc > 3 ? static_cast<DWORD>(std::atoi(argv[3])) : 60;
    g_ended = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (std::strcmp(argv[1], "rawecho") == 0)
        return RawEcho(static_cast<u_short>(std::atoi(argv[2])), seconds);
    Recorder forward;
    forward.hook = [](DWORD type, void* message) { return OnMessage(nullptr, type, message); };
    if (std::strcmp(argv[1], "host") == 0) {
        std::string url;
        g_server = Host(&forward, 4, &url);
        if (!g_server)
            return 3;
        const std::string part = std::string(argv[2]) + ".part";
        FILE* f = std::fopen(part.c_str(), "wb");
        if (!f)
            return 3;
        std::fputs(url.c_str(), f);
        std::fclose(f);
        MoveFileExA(part.c_str(), argv[2], MOVEFILE_REPLACE_EXISTING);
        const DWORD waited = WaitForSingleObject(g_ended, seconds * 1000);
        g_server->Close(0);
        g_server->Release();
        return waited == WAIT_OBJECT_0 ? 0 : 2;
    }
    // The client pointer is in place before anything can arrive.
    kevra::DpCreate(CLSID_DirectPlay8Client, IID_IDirectPlay8Client, reinterpret_cast<void**>(&g_client));
    IDirectPlay8Address* address = NewAddress();
    std::string url = argv[2];
    const DPN_APPLICATION_DESC desc = Description(0);
    DPNHANDLE handle = 0;
    if (!g_client || g_client->Initialize(&forward, Recorder::Handler, 0) != DPN_OK ||
        address->BuildFromURLA(&url[0]) != DPN_OK ||
        g_client->Connect(&desc, address, nullptr, nullptr, nullptr, nullptr, 0, nullptr, &handle, 0) !=
            DPNSUCCESS_PENDING)
        return 3;
    address->Release();
    const DWORD waited = WaitForSingleObject(g_ended, seconds * 1000);
    g_client->Close(0);
    g_client->Release();
    return waited == WAIT_OBJECT_0 ? 0 : 2;
}
