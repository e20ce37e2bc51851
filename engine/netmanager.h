// The Net unit: TCP connections on WinSock in asynchronous-notification mode.
// Sockets report to the main window (0x402), host-name lookups reply there
// too (0x401), and the window hands both to the unit. Waits pump the message
// queue. A connection closes when its last reference is released; the unit's
// list only tracks the open ones and CloseAll closes the rest at shut-down.
// A listener takes any peer on every local address (the log names it), so a
// protocol over this unit authenticates its peers itself.
#ifndef KS_ENGINE_NETMANAGER_H
#define KS_ENGINE_NETMANAGER_H

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "base/dobject.h"
#include "base/drefptr.h"
#include "engine/eventmanager.h"
#include "engine/netstream.h"

namespace kevra {

class CNetManager;

class CNet : public DObject, public CEventNetSource, public CNetStream {
public:
    CNet() = default;
    ~CNet() override;

    bool SendString(const char* text);
    bool SendData(const void* bytes, int32_t count);
    // The text lies in the receive buffer until the next receive.
    const char* RecvString();
    bool RecvData(void* out, int32_t count);

    bool IsAccept() const { return (Flags() & NET_FLAG_ACCEPT) != 0; }
    bool IsConnect() const { return (Flags() & NET_FLAG_CONNECTED) != 0; }
    void SetWaitMode(bool on) { wait_ = on; }
    bool WaitMode() const { return wait_; }
    HANDLE GetEventHandle() override { return event_; }
    SOCKET Socket() const { return socket_; }
    // Leaves the list, shuts the socket, cancels a pending lookup. True.
    bool Close();

private:
    friend class CNetManager;
    bool Prepare();
    bool Listen(int32_t port, int32_t backlog);
    // After Prepare (the connection is listed, so a lookup reply finds it).
    bool ConnectTo(const char* host, int32_t port);
    bool ConnectAddress();
    bool AcceptFrom(CNet& listener);
    void OnSocketEvent(int32_t error, int32_t event);
    // Pumps and waits on the event; false when exit was requested.
    bool PumpAndWait(DWORD timeout);

    int32_t TransportRecv(void* into, int32_t max) override;
    int32_t TransportSend(const void* from, int32_t count) override;
    void OnLimit(const char* what, int32_t size) override;

    CNetManager* owner_ = nullptr;
    SOCKET socket_ = INVALID_SOCKET;
    HANDLE event_ = nullptr;
    bool wait_ = true;
    HANDLE lookup_ = nullptr;
    uint32_t address_ = INADDR_NONE;
    uint16_t port_ = 0;
    // The mark posted before the socket was made; notifications count only
    // once the window has seen it (CNetManager::PostFence).
    uint64_t fence_ = 0;
};

class CNetManager {
public:
    // Window messages of host-name replies and socket notifications.
    static constexpr UINT kHostMessage = WM_USER + 1;
    static constexpr UINT kSocketMessage = WM_USER + 2;
    static constexpr int kHostBufferSize = MAXGETHOSTSTRUCT;

    ~CNetManager();
    bool Initialize();
    void Finalize();
    bool IsInitialized() const { return initialised_; }
    void CloseAll();

    // Empty when setting up the connection failed.
    DRefPtr<CNet> Bind(int32_t port, int32_t backlog);
    DRefPtr<CNet> Connect(const char* host, int32_t port, bool wait);
    DRefPtr<CNet> Accept(CNet* listener, bool wait);

    void OnSocketMessage(SOCKET socket, int32_t error, int32_t event);
    void OnHostResolved(HANDLE request, int32_t error);
    // A mark of PostFence reached the window.
    void OnFence(uint64_t fence);

    size_t GetCount() const { return connections_.size(); }
    size_t GetPendingLookups() const { return lookups_.size(); }

private:
    friend class CNet;
    // The reply area of a host-name request. It belongs to the manager until
    // the reply arrives (or the unit stops), so that a connection closed
    // while its request is pending never leaves WinSock a freed buffer.
    struct Lookup {
        HANDLE request = nullptr;
        CNet* net = nullptr;  // null once the connection has closed
        std::unique_ptr<char[]> buffer;
    };
    // A socket value comes back once its socket is closed, while WinSock's
    // notifications for the closed one may still wait in the queue. Before a
    // socket is made, a mark (0x402 with no socket, the mark's number in
    // lParam) is posted; notifications that reach the window before the
    // connection's mark are for the earlier socket and are dropped. The
    // number of the mark; 0 when none could be posted.
    uint64_t PostFence();
    HANDLE StartLookup(CNet* net, const char* host);
    void ForgetLookup(CNet* net);
    void Remove(CNet* net);

    bool initialised_ = false;
    uint64_t fencePosted_ = 0;
    uint64_t fenceSeen_ = 0;
    std::vector<CNet*> connections_;
    std::vector<Lookup> lookups_;
};

CNetManager& TheNetManager();

bool NetUnitStart();
void NetUnitStop();

// Whether a host-name reply holds a usable IPv4 address; stores it.
bool NetReplyAddress(const hostent* reply, uint32_t* address);

}  // namespace kevra

#endif
