// The built-in IDirectPlay8Client.
#include "game/scenes/net/dplay/dpclient.h"

#include "game/scenes/net/dplay/dpaddress.h"

namespace kevra {

// Answers only IID_IUnknown and IID_IDirectPlay8Client, through the shared DpQueryInterface
// template, and adds a reference for either.
HRESULT CDpClient::QueryInterface(REFIID riid, void** object)
{
    return DpQueryInterface(static_cast<IDirectPlay8Client*>(this), IID_IDirectPlay8Client, riid,
                            object);
}

ULONG CDpClient::AddRef() { return references_.AddRef(); }

// When the count reaches zero, Destroy runs. Called from a handler on the worker, it detaches the
// thread, and Run deletes the object after Shutdown.
ULONG CDpClient::Release() {
    return references_.Release([this] { Destroy(); });
}

HRESULT CDpClient::Initialize(PVOID context, PFNDPNMESSAGEHANDLER handler, DWORD flags)
{
    return InitializeHandler(context, handler, flags);
}

HRESULT CDpClient::Connect(const DPN_APPLICATION_DESC* desc, IDirectPlay8Address* host, IDirectPlay8Address*,
                           const DPN_SECURITY_DESC*, const DPN_SECURITY_CREDENTIALS*, const void*, DWORD,
                           void* context, DPNHANDLE* handle, DWORD flags)
{
    // The order of checks decides the error. After a connect has ended, phase_ stays ENDED, so
    // Connect answers DPNERR_ALREADYCONNECTED until Close puts it back to IDLE.
    if (!Initialized())
        return DPNERR_UNINITIALIZED;
    if (phase_ == CONNECTING)
        return DPNERR_CONNECTING;
    if (phase_ != IDLE || Running())
        return DPNERR_ALREADYCONNECTED;
    if (!desc || desc->dwSize != sizeof(DPN_APPLICATION_DESC))
        return DPNERR_INVALIDPARAM;
    // Only the asynchronous form is supported; the result always arrives later as
    // CONNECT_COMPLETE.
    if (flags & DPNCONNECT_SYNC)
        return DPNERR_INVALIDFLAGS;
    DpUrl url;
    const DpComponent *provider, *name, *port;
    // The host address must name the TCP/IP provider, a hostname and a port. The device address,
    // security, credentials and connect data are ignored.
    if (!DpReadAddress(host, &url) || !(provider = url.Find("provider")) || provider->guid != kDpProviderTcpIp ||
        !(name = url.Find("hostname")) || !(port = url.Find("port")))
        return DPNERR_INVALIDHOSTADDRESS;
    hostName_ = name->text;
    hostPort_ = static_cast<uint16_t>(port->dword);
    // The token is optional; token_ is only read when hasToken_ is set.
    const DpComponent* token = url.Find("sessiontoken");
    hasToken_ = token != nullptr;
    if (token)
        std::copy(token->text.begin(), token->text.end(), token_);
    application_ = DpFromGuid(desc->guidApplication);
    connectContext_ = context;
    connectHandle_ = NewHandle();
    // OnTick compares the worker's clock against this deadline to end the connect with
    // DPNERR_TIMEDOUT.
    connectDeadline_ = GetTickCount64() + options_.connectTimeoutMs;
    cancelRequested_ = false;
    // Set before the worker starts, because FinishConnect ignores any result unless the phase is
    // CONNECTING.
    phase_ = CONNECTING;
    const HRESULT started = StartWorker();
    // A worker that never started sends no CONNECT_COMPLETE, so the phase goes back to IDLE and
    // Connect can be called again.
    if (FAILED(started)) {
        phase_ = IDLE;
        return started;
    }
    if (handle)
        *handle = connectHandle_;
    return DPNSUCCESS_PENDING;
}

// Runs on the worker before its first select. Failing to resolve the host or to create a socket
// ends the connect at once with DPNERR_NOCONNECTION.
void CDpClient::OnWorkerStart()
{
    sockaddr_in at = {};
    if (!DpResolve(hostName_, hostPort_, &at))
        return FinishConnect(DPNERR_NOCONNECTION);
    auto c = std::make_unique<DpConnection>();
    c->socket = DpTcpSocket();
    c->peer = at;
    if (c->socket == INVALID_SOCKET)
        return FinishConnect(DPNERR_NOCONNECTION);
    DpConnection* raw = c.get();
    // The socket does not block. An immediate success goes straight to OnConnected; a would-block
    // result is finished later by Pump, once select reports the socket writable or failed.
    const bool now = connect(c->socket, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
    if (!now && !DpWouldBlock()) {
        DpCloseSocket(&c->socket);
        return FinishConnect(DPNERR_NOCONNECTION);
    }
    c->connecting = !now;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // raw stays valid after the move, because only ownership passes into connections_.
        connections_.push_back(std::move(c));
    }
    if (now)
        OnConnected(raw);
}

// The HELLO is only queued. The worker's write pass in Run sends it, and the host's answer comes
// back through OnHandshake.
void CDpClient::OnConnected(DpConnection* c)
{
    std::vector<uint8_t> hello;
    DpAppendHello(&hello, application_, hasToken_ ? token_ : nullptr);
    std::lock_guard<std::mutex> hold(lock_);
    c->session.StartClient();
    QueueFrameLocked(c, hello);
}

void CDpClient::OnConnectFailed(DpConnection* c)
{
    std::lock_guard<std::mutex> hold(lock_);
    // The connection is only marked dead here. ReapDead later calls OnLost, which ends the pending
    // connect with DPNERR_NOCONNECTION, or with DPNERR_USERCANCEL after a cancel.
    DropLocked(c);  // OnLost ends the connect
}

void CDpClient::FinishConnect(HRESULT result)
{
    // Timeout, cancel, refusal, loss and shutdown can all end the same connect; only the first one
    // is reported.
    if (phase_ != CONNECTING)
        return;
    phase_ = SUCCEEDED(result) ? JOINED : ENDED;
    DPNMSG_CONNECT_COMPLETE m = {};
    m.dwSize = sizeof m;
    m.hAsyncOp = connectHandle_;
    m.pvUserContext = connectContext_;
    m.hResultCode = result;
    // On failure the local id is 0.
    m.dpnidLocal = SUCCEEDED(result) ? localId_ : 0;
    Call(DPN_MSGID_CONNECT_COMPLETE, &m);
}

void CDpClient::OnHandshake(DpConnection* c, const DpEvent& e)
{
    // The session has joined on ACCEPT and told a host's refusal from others.
    if (e.kind == DP_EVENT_ACCEPTED) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            // The connection is tagged with the host's id (value2); value carries the id the host
            // gave this client.
            c->id = e.value2;
        }
        localId_ = e.value;
        hostId_ = e.value2;
        return FinishConnect(DPN_OK);
    }
    if (e.kind == DP_EVENT_REJECTED) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            // Once reaped, this dropped connection reaches OnLost with the phase already ENDED, so
            // it reports nothing more.
            DropLocked(c);
        }
        FinishConnect(static_cast<HRESULT>(e.value));
    }
}

HRESULT CDpClient::OnReceive(DpConnection* c, BYTE* data, DWORD size, DPNHANDLE buffer)
{
    // Data that arrives before the join is dropped with DPN_OK, so no buffer is held for it. Every
    // delivery is credited to the host.
    if (phase_ != JOINED)
        return DPN_OK;
    DPNMSG_RECEIVE m = {};
    m.dwSize = sizeof m;
    m.dpnidSender = hostId_;
    m.pReceiveData = data;
    m.dwReceiveDataSize = size;
    m.hBufferHandle = buffer;
    m.dwReceiveFlags = DPNRECEIVE_GUARANTEED;
    return Call(DPN_MSGID_RECEIVE, &m);
}

void CDpClient::OnLost(DpConnection* c, bool normal)
{
    // A connection lost during the connect counts as a cancel if one was asked for, and otherwise
    // as DPNERR_NOCONNECTION.
    if (phase_ == CONNECTING)
        return FinishConnect(cancelRequested_ ? DPNERR_USERCANCEL : DPNERR_NOCONNECTION);
    if (phase_ != JOINED)
        return;
    phase_ = ENDED;
    DPNMSG_TERMINATE_SESSION m = {};
    m.dwSize = sizeof m;
    // normal is true when the host said BYE before closing: a goodbye gives
    // DPNERR_HOSTTERMINATEDSESSION, and a plain drop gives DPNERR_CONNECTIONLOST.
    m.hResultCode = normal ? DPNERR_HOSTTERMINATEDSESSION : DPNERR_CONNECTIONLOST;
    Call(DPN_MSGID_TERMINATE_SESSION, &m);
}

void CDpClient::OnTick(uint64_t now)
{
    if (phase_ != CONNECTING)
        return;
    const bool cancel = cancelRequested_;
    // Runs on every worker pass (at most about 50 ms apart). It acts only on a cancel request or a
    // passed deadline, for example a connect started at tick 1000 with a 5000 ms timeout fails at
    // the first pass at or after tick 6000.
    if (!cancel && now < connectDeadline_)
        return;
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (auto& c : connections_)
            DropLocked(c.get());
    }
    // Reported before the dropped connections are reaped; their OnLost then finds the phase ENDED.
    FinishConnect(cancel ? DPNERR_USERCANCEL : DPNERR_TIMEDOUT);
}

// Reports DPNERR_USERCANCEL only when the worker stops while a connect is still pending; otherwise
// FinishConnect does nothing.
void CDpClient::OnShutdown() { FinishConnect(DPNERR_USERCANCEL); }

HRESULT CDpClient::Send(const DPN_BUFFER_DESC* buffers, DWORD count, DWORD, void* context, DPNHANDLE* handle,
                        DWORD flags)
{
    if (!Initialized())
        return DPNERR_UNINITIALIZED;
    if (phase_ != JOINED || stopping_)
        return DPNERR_NOCONNECTION;
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<DpConnection*> targets;
    // Only a live connection whose session has joined is a target. The client has at most the one
    // host connection.
    for (auto& c : connections_) {
        if (!c->dead && c->session.Stage() == DP_STAGE_JOINED)
            targets.push_back(c.get());
    }
    if (targets.empty())
        return DPNERR_NOCONNECTION;
    return QueueSendLocked(targets, buffers, count, context, handle, flags);
}

HRESULT CDpClient::CancelAsyncOperation(DPNHANDLE handle, DWORD flags)
{
    // A zero handle never matches, since NewHandle skips 0.
    const bool connect = (flags & DPNCANCEL_CONNECT) || (handle != 0 && handle == connectHandle_);
    if (!connect)
        return DPNERR_CANNOTCANCEL;
    if (phase_ != CONNECTING)
        return DPNERR_CANNOTCANCEL;
    // The worker carries out the cancel on its next OnTick; Wake cuts its sleep short.
    cancelRequested_ = true;
    Wake();
    return DPN_OK;
}

HRESULT CDpClient::Close(DWORD)
{
    const HRESULT closed = CloseEndpoint();
    // A failed Close leaves the state alone; for example, from inside a handler it answers
    // DPNERR_NOTALLOWED. After a successful Close the object can be Initialized and Connect again.
    if (SUCCEEDED(closed)) {
        phase_ = IDLE;
        cancelRequested_ = false;
        connectHandle_ = 0;
    }
    return closed;
}

HRESULT CDpClient::ReturnBuffer(DPNHANDLE buffer, DWORD) { return ReturnHeldBuffer(buffer); }

// Not used by the game.
HRESULT CDpClient::EnumServiceProviders(const GUID*, const GUID*, DPN_SERVICE_PROVIDER_INFO*, PDWORD, PDWORD, DWORD)
{
    return E_NOTIMPL;
}
HRESULT CDpClient::EnumHosts(PDPN_APPLICATION_DESC, IDirectPlay8Address*, IDirectPlay8Address*, PVOID, DWORD, DWORD,
                             DWORD, DWORD, PVOID, DPNHANDLE*, DWORD)
{
    return E_NOTIMPL;
}
HRESULT CDpClient::GetSendQueueInfo(DWORD*, DWORD*, DWORD) { return E_NOTIMPL; }
HRESULT CDpClient::GetApplicationDesc(DPN_APPLICATION_DESC*, DWORD*, DWORD) { return E_NOTIMPL; }
HRESULT CDpClient::SetClientInfo(const DPN_PLAYER_INFO*, PVOID, DPNHANDLE*, DWORD) { return E_NOTIMPL; }
HRESULT CDpClient::GetServerInfo(DPN_PLAYER_INFO*, DWORD*, DWORD) { return E_NOTIMPL; }
HRESULT CDpClient::GetServerAddress(IDirectPlay8Address**, DWORD) { return E_NOTIMPL; }
HRESULT CDpClient::GetCaps(DPN_CAPS*, DWORD) { return E_NOTIMPL; }
HRESULT CDpClient::SetCaps(const DPN_CAPS*, DWORD) { return E_NOTIMPL; }
HRESULT CDpClient::SetSPCaps(const GUID*, const DPN_SP_CAPS*, DWORD) { return E_NOTIMPL; }
HRESULT CDpClient::GetSPCaps(const GUID*, DPN_SP_CAPS*, DWORD) { return E_NOTIMPL; }
HRESULT CDpClient::GetConnectionInfo(DPN_CONNECTION_INFO*, DWORD) { return E_NOTIMPL; }
HRESULT CDpClient::RegisterLobby(DPNHANDLE, struct IDirectPlay8LobbiedApplication*, DWORD) { return E_NOTIMPL; }

}  // namespace kevra
