// The Net unit: WinSock TCP connections reporting to the main window.
#include "engine/netmanager.h"

#include <algorithm>
#include <cstring>

#include "base/ddebuglog.h"
#include "engine/enginevm.h"
#include "engine/mainwindow.h"
#include "framework/dwindow.h"

namespace kevra {

namespace {

// Only the listening socket asks for FD_ACCEPT; accepted and outgoing sockets get the other four
// events.
constexpr long kListenEvents = FD_READ | FD_WRITE | FD_ACCEPT | FD_CONNECT | FD_CLOSE;
constexpr long kStreamEvents = FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE;

HWND NetWindow() { return TheMainWindow().GetHandle(); }

void LogAddress(const char* what, uint32_t address)
{
    in_addr a;
    a.s_addr = address;
    g_debugLog << what << inet_ntoa(a) << ".\n";
}

// wParam carries the request handle that WSAAsyncGetHostByName returned, which OnHostResolved
// matches against its pending lookups.
void OnHostMessage(WPARAM handle, int32_t error)
{
    TheNetManager().OnHostResolved(reinterpret_cast<HANDLE>(handle), error);
}

void OnSocketMessage(WPARAM socket, int32_t error, LPARAM lParam)
{
    // INVALID_SOCKET is never a real socket value, so it marks a fence posted by PostFence, with
    // the mark's number in lParam; otherwise the low word of lParam is the FD_ event.
    if (static_cast<SOCKET>(socket) == INVALID_SOCKET)
        TheNetManager().OnFence(static_cast<uint64_t>(lParam));
    else
        TheNetManager().OnSocketMessage(static_cast<SOCKET>(socket), error, static_cast<int32_t>(LOWORD(lParam)));
}

}  // namespace

bool NetReplyAddress(const hostent* reply, uint32_t* address)
{
    // Only an IPv4 reply with a 4-byte address counts; the first listed address is copied as it
    // stands, in network byte order, ready for sin_addr.
    if (!reply || reply->h_addrtype != AF_INET || reply->h_length != 4 || !reply->h_addr_list ||
        !reply->h_addr_list[0])
        return false;
    std::memcpy(address, reply->h_addr_list[0], 4);
    return true;
}

// ---- CNet ----

CNet::~CNet()
{
    Close();
}

bool CNet::Prepare()
{
    // Refuses a CNet whose socket is already open. The event is auto-reset and made only once,
    // then kept across Prepare calls until Close frees it.
    if (socket_ != INVALID_SOCKET)
        return false;
    owner_ = nullptr;
    address_ = INADDR_NONE;
    port_ = 0;
    wait_ = true;
    lookup_ = nullptr;
    SetFlags(NET_FLAG_FAILED);
    if (!event_)
        event_ = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    if (!event_)
        return false;
    OpenStream();
    return true;
}

bool CNet::Listen(int32_t port, int32_t backlog)
{
    if (!Prepare())
        return false;
    socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(static_cast<u_short>(port));
    // WSAAsyncSelect comes before bind and listen and also makes the socket non-blocking; any
    // failing step closes everything. The backlog keeps its low 16 bits, so 0x10005 gives 5.
    if (socket_ == INVALID_SOCKET ||
        WSAAsyncSelect(socket_, NetWindow(), CNetManager::kSocketMessage, kListenEvents) != 0 ||
        bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        listen(socket_, backlog & 0xFFFF) != 0) {
        Close();
        return false;
    }
    return true;
}

bool CNet::ConnectTo(const char* host, int32_t port)
{
    socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket_ == INVALID_SOCKET ||
        WSAAsyncSelect(socket_, NetWindow(), CNetManager::kSocketMessage, kStreamEvents) != 0) {
        Close();
        return false;
    }
    port_ = htons(static_cast<u_short>(port));
    address_ = inet_addr(host ? host : "");
    // A host that is not a dotted address is looked up asynchronously; when the lookup cannot
    // start, the connection is marked failed but ConnectTo still returns true, so Connect hands
    // back a connection that reports IsError.
    if (address_ == INADDR_NONE) {
        lookup_ = owner_ ? owner_->StartLookup(this, host ? host : "") : nullptr;
        if (!lookup_)
            SetFlags(NET_FLAG_FAILED);
    } else {
        ConnectAddress();
    }
    return true;
}

bool CNet::ConnectAddress()
{
    if (Flags() & NET_FLAG_FAILED)
        return false;
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_addr.s_addr = address_;
    remote.sin_port = port_;
    // A non-blocking connect normally fails with WSAEWOULDBLOCK; completion then arrives as
    // FD_CONNECT, which sets the connected flag.
    if (connect(socket_, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0 ||
        WSAGetLastError() == WSAEWOULDBLOCK) {
        LogAddress("[CNet] Connect to ", address_);
        return true;
    }
    SetFlags(NET_FLAG_FAILED);
    return false;
}

bool CNet::AcceptFrom(CNet& listener)
{
    if ((listener.Flags() & NET_FLAG_FAILED) || !(listener.Flags() & NET_FLAG_ACCEPT))
        return false;
    if (!Prepare())
        return false;
    // The listener's accept flag is cleared before accept, so a further peer needs a fresh
    // FD_ACCEPT notification.
    listener.ClearFlags(NET_FLAG_ACCEPT);
    sockaddr_in peer{};
    int length = sizeof peer;
    socket_ = accept(listener.socket_, reinterpret_cast<sockaddr*>(&peer), &length);
    if (socket_ == INVALID_SOCKET ||
        WSAAsyncSelect(socket_, NetWindow(), CNetManager::kSocketMessage, kStreamEvents) != 0) {
        Close();
        return false;
    }
    // An accepted socket is connected at once and gets no FD_CONNECT, so the flag is set here.
    AddFlags(NET_FLAG_CONNECTED);
    LogAddress("[CNet] Accept from ", peer.sin_addr.s_addr);
    return true;
}

void CNet::OnSocketEvent(int32_t error, int32_t event)
{
    if (Flags() & NET_FLAG_FAILED)
        return;
    // The event is signalled for every notification, errors included, so any PumpAndWait wakes and
    // rechecks the flags. FD_WRITE pushes out bytes still queued by SendBytes.
    SetEvent(event_);
    if (error) {
        SetFlags(NET_FLAG_FAILED);
        return;
    }
    switch (event) {
    case FD_READ: AddFlags(NET_FLAG_DATA); break;
    case FD_WRITE: SendBytes(nullptr, 0); break;
    case FD_ACCEPT: AddFlags(NET_FLAG_ACCEPT); break;
    case FD_CONNECT: AddFlags(NET_FLAG_CONNECTED); break;
    case FD_CLOSE: ClearFlags(NET_FLAG_CONNECTED); break;
    default: break;
    }
}

int32_t CNet::TransportRecv(void* into, int32_t max)
{
    const int n = recv(socket_, static_cast<char*>(into), max, 0);
    if (n >= 0)
        return n;
    return WSAGetLastError() == WSAEWOULDBLOCK ? NET_IO_WOULD_BLOCK : NET_IO_ERROR;
}

int32_t CNet::TransportSend(const void* from, int32_t count)
{
    const int n = send(socket_, static_cast<const char*>(from), count, 0);
    if (n >= 0)
        return n;
    return WSAGetLastError() == WSAEWOULDBLOCK ? NET_IO_WOULD_BLOCK : NET_IO_ERROR;
}

void CNet::OnLimit(const char* what, int32_t size)
{
    g_debugLog << "[CNet] " << what << " of " << size << " bytes is over the limit; the connection is closed.\n";
    // The socket goes at once (the peer sees a reset), so that a peer that
    // keeps sending fills no buffer on either side.
    if (socket_ != INVALID_SOCKET) {
        // Only the socket goes here; the list entry, the event and a pending lookup stay until
        // Close.
        closesocket(socket_);
        socket_ = INVALID_SOCKET;
    }
}

bool CNet::PumpAndWait(DWORD timeout)
{
    // Pumping first delivers queued socket notifications, which update the flags before the wait;
    // the wait ends on the event, any new input message or the timeout.
    DwndPumpMessages();
    if (EngineVmIsExitRequested())
        return false;
    MsgWaitForMultipleObjects(1, &event_, FALSE, timeout, QS_ALLEVENTS);
    return true;
}

bool CNet::SendString(const char* text)
{
    if (!CNetStream::SendString(text))
        return false;
    return SendData(nullptr, 0);
}

bool CNet::SendData(const void* bytes, int32_t count)
{
    // A count of 0 queues nothing and only flushes. In wait mode the loop polls every 100 ms until
    // the queue is empty, the connection fails or exit is requested.
    if (count != 0 && !SendBytes(bytes, count))
        return false;
    if (!wait_)
        return true;
    while (!(Flags() & NET_FLAG_FAILED)) {
        DwndPumpMessages();
        if (EngineVmIsExitRequested())
            return false;
        if (!HasUnsent())
            return true;
        MsgWaitForMultipleObjects(1, &event_, FALSE, 100, QS_ALLEVENTS);
    }
    return false;
}

const char* CNet::RecvString()
{
    // Without wait mode one read attempt is made, and null means no whole line has arrived yet.
    if (!wait_)
        return ReadLine();
    for (;;) {
        if (const char* line = ReadLine())
            return line;
        if (Flags() & NET_FLAG_FAILED)
            return nullptr;
        if (!PumpAndWait(100))
            return nullptr;
    }
}

bool CNet::RecvData(void* out, int32_t count)
{
    if (count < 0)
        return false;
    // Without wait mode one attempt is made; a negative count is refused before any read.
    if (!wait_)
        return ReadBytes(out, count);
    for (;;) {
        if (ReadBytes(out, count))
            return true;
        if (Flags() & NET_FLAG_FAILED)
            return false;
        // A bounded wait: a notification that came before the event was
        // armed is not lost.
        if (!PumpAndWait(100))
            return false;
    }
}

bool CNet::Close()
{
    // Leaving the lookup and the manager's list comes first, so no reply or notification reaches
    // this object afterwards. A second Close finds nothing left to release.
    if (owner_) {
        if (lookup_)
            owner_->ForgetLookup(this);
        owner_->Remove(this);
    }
    owner_ = nullptr;
    lookup_ = nullptr;
    if (socket_ != INVALID_SOCKET) {
        shutdown(socket_, SD_BOTH);
        closesocket(socket_);
        socket_ = INVALID_SOCKET;
    }
    CloseStream();
    if (event_) {
        CloseHandle(event_);
        event_ = nullptr;
    }
    address_ = INADDR_NONE;
    port_ = 0;
    wait_ = true;
    return true;
}

// ---- CNetManager ----

CNetManager& TheNetManager()
{
    static CNetManager manager;
    return manager;
}

CNetManager::~CNetManager()
{
    Finalize();
}

bool CNetManager::Initialize()
{
    // A second Initialize without Finalize returns false; WinSock 1.1 is requested, and the window
    // callbacks are installed only after startup succeeds.
    if (initialised_)
        return false;
    WSADATA data;
    if (WSAStartup(MAKEWORD(1, 1), &data) != 0) {
        g_debugLog << "[CNetManager] failed WinSock initialize.\r\n";
        return false;
    }
    initialised_ = true;
    static const CMainWindowNet kWindowNet = {&OnHostMessage, &kevra::OnSocketMessage};
    g_mainWindowNet.Set(&kWindowNet);
    return true;
}

void CNetManager::Finalize()
{
    if (!initialised_)
        return;
    initialised_ = false;
    // initialised_ is already false here, so Bind, Connect and Accept create nothing while the
    // connections close.
    CloseAll();
    // A reply area whose reply has not come is left allocated: a cancel that
    // reports success does not stop every WinSock from writing into it.
    for (Lookup& lookup : lookups_) {
        WSACancelAsyncRequest(lookup.request);
        (void)lookup.buffer.release();
    }
    lookups_.clear();
    g_mainWindowNet.Set(nullptr);
    WSACleanup();
}

void CNetManager::CloseAll()
{
    // Each Close erases its connection from the list, which ends the loop; the objects stay alive
    // while references to them remain.
    while (!connections_.empty())
        connections_.front()->Close();
}

void CNetManager::Remove(CNet* net)
{
    connections_.erase(std::remove(connections_.begin(), connections_.end(), net), connections_.end());
}

HANDLE CNetManager::StartLookup(CNet* net, const char* host)
{
    Lookup lookup;
    lookup.net = net;
    // Each request gets its own reply buffer of MAXGETHOSTSTRUCT bytes; when the request cannot
    // start, the buffer is freed with the local Lookup.
    lookup.buffer.reset(new char[kHostBufferSize]);
    lookup.request = WSAAsyncGetHostByName(NetWindow(), kHostMessage, host, lookup.buffer.get(), kHostBufferSize);
    if (!lookup.request)
        return nullptr;
    HANDLE request = lookup.request;
    // WinSock hands out a handle again only once its request has ended, so an
    // entry still holding it is one whose cancel stopped the reply: it goes.
    lookups_.erase(std::remove_if(lookups_.begin(), lookups_.end(),
                                  [&](const Lookup& l) { return l.request == request; }),
                   lookups_.end());
    lookups_.push_back(std::move(lookup));
    return request;
}

void CNetManager::ForgetLookup(CNet* net)
{
    // The request is cancelled, but its reply area stays until the reply
    // comes (or the unit stops): WinSock may still be writing into it.
    for (Lookup& lookup : lookups_) {
        if (lookup.net == net) {
            WSACancelAsyncRequest(lookup.request);
            lookup.net = nullptr;
        }
    }
}

void CNetManager::OnHostResolved(HANDLE request, int32_t error)
{
    auto it = std::find_if(lookups_.begin(), lookups_.end(), [&](const Lookup& l) { return l.request == request; });
    if (it == lookups_.end())
        return;
    // The entry leaves the list before handling, and its buffer is freed when the local copy goes
    // out of scope. A null net means the connection closed while the request was pending.
    Lookup lookup = std::move(*it);
    lookups_.erase(it);
    CNet* net = lookup.net;
    if (!net || (net->Flags() & NET_FLAG_FAILED))
        return;
    net->lookup_ = nullptr;
    uint32_t address = INADDR_NONE;
    if (error || !NetReplyAddress(reinterpret_cast<const hostent*>(lookup.buffer.get()), &address)) {
        // Setting the event wakes a Connect or receive waiting on this connection, so it sees the
        // failure at once.
        net->SetFlags(NET_FLAG_FAILED);
        SetEvent(net->event_);
        return;
    }
    net->address_ = address;
    if (!net->ConnectAddress())
        SetEvent(net->event_);
}

uint64_t CNetManager::PostFence()
{
    // Marks are numbered from 1, so 0 is free to mean no mark; a connection whose fence_ is 0
    // passes the check in OnSocketMessage for every notification.
    const uint64_t fence = ++fencePosted_;
    HWND window = NetWindow();
    if (!window || !PostMessageA(window, kSocketMessage, static_cast<WPARAM>(INVALID_SOCKET), static_cast<LPARAM>(fence)))
        return 0;  // no mark in the queue: the connection hears everything
    return fence;
}

void CNetManager::OnFence(uint64_t fence)
{
    // max keeps fenceSeen_ from ever moving back.
    fenceSeen_ = std::max(fenceSeen_, fence);
}

void CNetManager::OnSocketMessage(SOCKET socket, int32_t error, int32_t event)
{
    // The first connection holding the socket value takes the notification; a notification that
    // matches none is dropped.
    for (CNet* net : connections_) {
        if (net->socket_ == socket) {
            // Queued before the connection's mark: meant for a socket that
            // had the same value and is closed now.
            if (net->fence_ <= fenceSeen_)
                net->OnSocketEvent(error, event);
            return;
        }
    }
}

DRefPtr<CNet> CNetManager::Bind(int32_t port, int32_t backlog)
{
    DRefPtr<CNet> net;
    if (!initialised_)
        return net;
    net.Create(1);
    // The mark is posted before Listen makes the socket, so notifications queued earlier for an
    // old socket with the same value are filtered out. owner_ is set only after Listen, so a
    // failing Listen's Close leaves the list alone.
    net->fence_ = PostFence();
    if (!net->Listen(port, backlog))
        return DRefPtr<CNet>();
    net->owner_ = this;
    connections_.push_back(net.Get());
    return net;
}

DRefPtr<CNet> CNetManager::Connect(const char* host, int32_t port, bool wait)
{
    DRefPtr<CNet> net;
    if (!initialised_)
        return net;
    net.Create(1);
    net->fence_ = PostFence();
    // Listed before the lookup starts, so that its reply finds the connection.
    if (!net->Prepare())
        return DRefPtr<CNet>();
    net->owner_ = this;
    connections_.push_back(net.Get());
    // A failing ConnectTo has already closed the connection, which removes it from the list; the
    // empty result then drops the last reference. The wait ends on connected, error or an exit
    // request.
    if (!net->ConnectTo(host, port))
        return DRefPtr<CNet>();
    while (wait && !net->IsConnect() && !net->IsError()) {
        if (!net->PumpAndWait(100))
            break;
    }
    return net;
}

DRefPtr<CNet> CNetManager::Accept(CNet* listener, bool wait)
{
    if (!initialised_ || !listener)
        return DRefPtr<CNet>();
    // With wait set the loop polls every 100 ms until a peer is pending, the listener fails or
    // exit is requested; without wait a pending peer must already be flagged.
    while (wait) {
        if (listener->IsError() || EngineVmIsExitRequested())
            return DRefPtr<CNet>();
        if (listener->IsAccept())
            break;
        if (!listener->PumpAndWait(100))
            return DRefPtr<CNet>();
    }
    if (!listener->IsAccept())
        return DRefPtr<CNet>();
    DRefPtr<CNet> net;
    net.Create(1);
    // Before the accept: the new socket may report at once.
    net->fence_ = PostFence();
    if (!net->AcceptFrom(*listener))
        return DRefPtr<CNet>();
    net->owner_ = this;
    connections_.push_back(net.Get());
    return net;
}

bool NetUnitStart()
{
    return TheNetManager().Initialize();
}

void NetUnitStop()
{
    TheNetManager().Finalize();
}

}  // namespace kevra
