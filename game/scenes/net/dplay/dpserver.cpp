// The built-in IDirectPlay8Server.
#include "game/scenes/net/dplay/dpserver.h"

#include <bcrypt.h>

#include "game/scenes/net/dplay/dpaddress.h"

namespace kevra {

namespace {

// The session's refusal codes are DirectPlay's.
static_assert(static_cast<uint32_t>(DPNERR_HOSTREJECTEDCONNECTION) == kDpRefusedByHost, "refusal code");
static_assert(static_cast<uint32_t>(DPNERR_INVALIDAPPLICATION) == kDpRefusedApplication, "refusal code");
static_assert(static_cast<uint32_t>(DPNERR_INVALIDVERSION) == kDpRefusedVersion, "refusal code");
static_assert(static_cast<uint32_t>(DPNERR_SESSIONFULL) == kDpRefusedSessionFull, "refusal code");

// OnAcceptReady closes any new socket while this many connections are still at the HELLO stage.
constexpr size_t kMaxHandshakes = 8;  // connections that have not said HELLO yet
// After a refusal is queued, the connection lives this long so the reject frame can be written,
// and then OnTick drops it.
constexpr uint64_t kRefusalGraceMs = 2000;

// A session token: 128 random bits as 32 lowercase hex digits.
bool MakeToken(char* token)
{
    // Each byte gives two hex digits, so the digits fill exactly kDpTokenLength characters. No
    // terminator is written, which is why GetLocalHostAddresses passes the length explicitly.
    uint8_t bytes[kDpTokenLength / 2];
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
        return false;
    static const char kHex[] = "0123456789abcdef";
    for (size_t i = 0; i < sizeof bytes; ++i) {
        // High nibble first: byte 0xA7 becomes "a7".
        token[2 * i] = kHex[bytes[i] >> 4];
        token[2 * i + 1] = kHex[bytes[i] & 15];
    }
    return true;
}

}  // namespace

HRESULT CDpServer::QueryInterface(REFIID riid, void** object)
{
    return DpQueryInterface(static_cast<IDirectPlay8Server*>(this), IID_IDirectPlay8Server, riid,
                            object);
}

ULONG CDpServer::AddRef() { return references_.AddRef(); }

ULONG CDpServer::Release() {
    return references_.Release([this] { Destroy(); });
}

HRESULT CDpServer::Initialize(PVOID context, PFNDPNMESSAGEHANDLER handler, DWORD flags)
{
    return InitializeHandler(context, handler, flags);
}

HRESULT CDpServer::Host(const DPN_APPLICATION_DESC* desc, IDirectPlay8Address** devices, DWORD count,
                        const DPN_SECURITY_DESC*, const DPN_SECURITY_CREDENTIALS*, void* playerContext, DWORD)
{
    if (!Initialized())
        return DPNERR_UNINITIALIZED;
    if (hosting_)
        return DPNERR_HOSTING;
    // Only client-server sessions are accepted; a peer-to-peer desc is refused.
    if (!desc || desc->dwSize != sizeof(DPN_APPLICATION_DESC) || !(desc->dwFlags & DPNSESSION_CLIENT_SERVER))
        return DPNERR_INVALIDPARAM;
    if (count < 1 || !devices || !devices[0])
        return DPNERR_INVALIDDEVICEADDRESS;
    DpUrl device;
    const DpComponent* provider = nullptr;
    if (!DpReadAddress(devices[0], &device) || !(provider = device.Find("provider")) ||
        provider->guid != kDpProviderTcpIp)
        return DPNERR_INVALIDDEVICEADDRESS;

    // A hostname in the device address overrides listenHost; if both are empty, the socket binds
    // INADDR_ANY.
    std::string bindHost = options_.listenHost;
    if (const DpComponent* host = device.Find("hostname"))
        bindHost = host->text;
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_ANY);
    if (!bindHost.empty() && !DpResolve(bindHost, 0, &at))
        return DPNERR_INVALIDDEVICEADDRESS;
    // A port in the device address narrows the range to that one port.
    uint32_t first = options_.firstPort, last = options_.lastPort;
    if (const DpComponent* port = device.Find("port"))
        first = last = port->dword;
    // Tries each port in order until one binds and listens. If 2302 is taken, 2303 is tried next.
    // The counter is 32-bit, so a range ending at 65535 cannot wrap around, and a range with first
    // above last tries nothing.
    for (uint32_t port = first; port <= last && listener_ == INVALID_SOCKET; ++port) {
        SOCKET s = DpTcpSocket();
        if (s == INVALID_SOCKET)
            return DPNERR_OUTOFMEMORY;
        BOOL exclusive = TRUE;
        // Exclusive use stops another socket from binding the same port over this listener.
        setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
        at.sin_port = htons(static_cast<u_short>(port));
        if (bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 && listen(s, SOMAXCONN) == 0) {
            listener_ = s;
            port_ = static_cast<uint16_t>(port);
        } else {
            closesocket(s);
        }
    }
    if (listener_ == INVALID_SOCKET)
        return DPNERR_INVALIDDEVICEADDRESS;
    // Failing here closes the listener and leaves hosting_ false, so Host can be called again.
    if (!MakeToken(token_)) {
        DpCloseSocket(&listener_);
        return DPNERR_GENERIC;
    }
    application_ = DpFromGuid(desc->guidApplication);
    maxPlayers_ = desc->dwMaxPlayers;
    hosting_ = true;

    // The host's own player, on the caller's thread, before anyone can join.
    hostId_ = nextId_++;
    DPNMSG_CREATE_PLAYER created = {};
    created.dwSize = sizeof created;
    created.dpnidPlayer = hostId_;
    created.pvPlayerContext = playerContext;
    // The handler may replace pvPlayerContext, so the value it leaves is what is stored.
    Call(DPN_MSGID_CREATE_PLAYER, &created);
    hostContext_ = created.pvPlayerContext;

    // If the worker cannot start, the listener is closed and hosting_ is reset, so no client can
    // connect.
    const HRESULT started = StartWorker();
    if (FAILED(started)) {
        DpCloseSocket(&listener_);
        hosting_ = false;
    }
    return started;
}

size_t CDpServer::PlayerCount()
{
    std::lock_guard<std::mutex> hold(lock_);
    // Connections that are not yet players and connections marked dead are not counted.
    size_t players = 1;  // the host
    for (auto& c : connections_) {
        if (c->player && !c->dead)
            ++players;
    }
    return players;
}

void CDpServer::OnAcceptReady()
{
    // Accepts every pending connection and returns when accept fails, which includes when none are
    // waiting.
    for (;;) {
        sockaddr_in peer = {};
        int length = sizeof peer;
        SOCKET s = accept(listener_, reinterpret_cast<sockaddr*>(&peer), &length);
        if (s == INVALID_SOCKET)
            return;
        u_long nonBlocking = 1;
        BOOL noDelay = TRUE;
        // The accepted socket is made non-blocking so the worker never stalls on it, and
        // TCP_NODELAY sends small frames at once.
        ioctlsocket(s, FIONBIO, &nonBlocking);
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
        std::lock_guard<std::mutex> hold(lock_);
        size_t waiting = 0;
        for (auto& c : connections_) {
            if (c->session.Stage() == DP_STAGE_HOST_AWAITING_HELLO)
                ++waiting;
        }
        if (waiting >= kMaxHandshakes) {
            closesocket(s);  // too many strangers at once
            continue;
        }
        auto c = std::make_unique<DpConnection>();
        c->socket = s;
        c->session.StartHost(application_, token_);
        c->peer = peer;
        // With the default helloTimeoutMs of 5000, a peer accepted at t=1000 is dropped by OnTick
        // at the first tick at or after 6000 unless it has said HELLO by then.
        c->deadline = GetTickCount64() + options_.helloTimeoutMs;
        connections_.push_back(std::move(c));
    }
}

void CDpServer::SendRefusalLocked(DpConnection* c, const std::vector<uint8_t>& reject)
{
    QueueFrameLocked(c, reject);
    // Replaces any HELLO deadline. A refusal at t=10000 means the connection is dropped at the
    // first tick at or after 12000.
    c->deadline = GetTickCount64() + kRefusalGraceMs;
}

void CDpServer::Refuse(DpConnection* c, HRESULT why)
{
    std::vector<uint8_t> reject;
    std::lock_guard<std::mutex> hold(lock_);
    // The cast is exact because the static_asserts above make the session's refusal codes equal to
    // DirectPlay's.
    c->session.Refuse(static_cast<uint32_t>(why), &reject);
    SendRefusalLocked(c, reject);
}

void CDpServer::OnHandshake(DpConnection* c, const DpEvent& e)
{
    // The session checked magic, version, application and token.
    if (e.kind == DP_EVENT_REFUSE) {
        std::lock_guard<std::mutex> hold(lock_);
        SendRefusalLocked(c, e.reply);
        return;
    }
    if (e.kind != DP_EVENT_JOIN)
        return;
    // PlayerCount counts the host, so maxPlayers_ 4 admits three remote players; 0 means no limit.
    // PlayerCount takes lock_ itself, so it must not be called with lock_ held.
    if (maxPlayers_ != 0 && PlayerCount() >= maxPlayers_)
        return Refuse(c, DPNERR_SESSIONFULL);

    DpUrl from;
    from.SetGuid("provider", kDpProviderTcpIp);
    from.SetText("hostname", DpAddressText(c->peer.sin_addr));
    if (c->peer.sin_port != 0)
        from.SetDword("port", ntohs(c->peer.sin_port));
    CDpAddress* address = new CDpAddress(from);
    DPNMSG_INDICATE_CONNECT indicate = {};
    indicate.dwSize = sizeof indicate;
    indicate.pAddressPlayer = address;
    // lock_ is not held here, so the handler may send. Any answer other than DPN_OK refuses the
    // peer. The address is released right after, so a handler that keeps it must AddRef it.
    const HRESULT answer = Call(DPN_MSGID_INDICATE_CONNECT, &indicate);
    address->Release();
    if (answer != DPN_OK)
        return Refuse(c, DPNERR_HOSTREJECTEDCONNECTION);

    // ACCEPT is queued before CREATE_PLAYER runs; the peer's first message
    // is read by this same thread, so it cannot overtake CREATE_PLAYER.
    std::vector<uint8_t> accept;
    const DPNID id = nextId_++;
    {
        std::lock_guard<std::mutex> hold(lock_);
        c->session.Accept(id, hostId_, &accept);
        c->id = id;
        // Clearing the deadline stops OnTick from dropping the joined peer. Setting player makes
        // it a SendTo target and counts it in PlayerCount.
        c->deadline = 0;
        c->player = true;
        c->context = indicate.pvPlayerContext;
        QueueFrameLocked(c, accept);
    }
    DPNMSG_CREATE_PLAYER created = {};
    created.dwSize = sizeof created;
    created.dpnidPlayer = id;
    created.pvPlayerContext = indicate.pvPlayerContext;
    // Called outside lock_ so the handler can send, even to this new player.
    Call(DPN_MSGID_CREATE_PLAYER, &created);
    std::lock_guard<std::mutex> hold(lock_);
    // Stores whatever context the CREATE_PLAYER handler left, replacing the one from
    // INDICATE_CONNECT.
    c->context = created.pvPlayerContext;
}

HRESULT CDpServer::OnReceive(DpConnection* c, BYTE* data, DWORD size, DPNHANDLE buffer)
{
    // Data from a peer that has not been accepted is dropped without reaching the handler.
    if (!c->player)
        return DPN_OK;
    DPNMSG_RECEIVE m = {};
    m.dwSize = sizeof m;
    m.dpnidSender = c->id;
    m.pvPlayerContext = c->context;
    m.pReceiveData = data;
    m.dwReceiveDataSize = size;
    m.hBufferHandle = buffer;
    // Every receive is flagged guaranteed because the layer carries everything over TCP.
    m.dwReceiveFlags = DPNRECEIVE_GUARANTEED;
    return Call(DPN_MSGID_RECEIVE, &m);
}

void CDpServer::OnLost(DpConnection* c, bool normal)
{
    // A connection that never became a player gets no DESTROY_PLAYER, because it never got
    // CREATE_PLAYER.
    if (!c->player)
        return;
    DPNMSG_DESTROY_PLAYER m = {};
    m.dwSize = sizeof m;
    m.dpnidPlayer = c->id;
    m.pvPlayerContext = c->context;
    m.dwReason = normal ? DPNDESTROYPLAYERREASON_NORMAL : DPNDESTROYPLAYERREASON_CONNECTIONLOST;
    Call(DPN_MSGID_DESTROY_PLAYER, &m);
}

void CDpServer::OnTick(uint64_t now)
{
    std::lock_guard<std::mutex> hold(lock_);
    for (auto& c : connections_) {
        // A deadline of 0 means none; otherwise it is either the HELLO timeout or the end of a
        // refusal grace.
        if (c->deadline != 0 && now >= c->deadline)
            DropLocked(c.get());
    }
}

void CDpServer::OnShutdown()
{
    // The listener is closed first so no new peer arrives. Each remote player is destroyed with
    // the normal reason, and the host's own player is destroyed last.
    DpCloseSocket(&listener_);
    for (auto& c : connections_) {
        if (c->player)
            OnLost(c.get(), true);
    }
    DPNMSG_DESTROY_PLAYER m = {};
    m.dwSize = sizeof m;
    m.dpnidPlayer = hostId_;
    m.pvPlayerContext = hostContext_;
    m.dwReason = DPNDESTROYPLAYERREASON_NORMAL;
    Call(DPN_MSGID_DESTROY_PLAYER, &m);
}

HRESULT CDpServer::SendTo(DPNID target, const DPN_BUFFER_DESC* buffers, DWORD count, DWORD, void* context,
                          DPNHANDLE* handle, DWORD flags)
{
    if (!Initialized())
        return DPNERR_UNINITIALIZED;
    if (!hosting_)
        return DPNERR_NOTHOST;
    // Checked before taking lock_, so sends stop once shutdown has begun.
    if (stopping_)
        return DPNERR_ALREADYCLOSING;
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<DpConnection*> targets;
    for (auto& c : connections_) {
        // DPNID_ALL_PLAYERS_GROUP selects every live player; a single id selects at most one.
        if (c->player && !c->dead && (target == DPNID_ALL_PLAYERS_GROUP || c->id == target))
            targets.push_back(c.get());
    }
    // Messages to the host's own player are not carried.
    if (target != DPNID_ALL_PLAYERS_GROUP && targets.empty())
        return DPNERR_INVALIDPLAYER;
    return QueueSendLocked(targets, buffers, count, context, handle, flags);
}

HRESULT CDpServer::GetLocalHostAddresses(IDirectPlay8Address** addresses, DWORD* count, DWORD)
{
    if (!count)
        return DPNERR_INVALIDPOINTER;
    if (!hosting_)
        return DPNERR_NOTHOST;
    // A null array or a count of 0 reports the needed count, 1, so the caller can allocate and
    // call again.
    if (!addresses || *count < 1) {
        *count = 1;
        return DPNERR_BUFFERTOOSMALL;
    }
    DpUrl url;
    url.SetGuid("provider", kDpProviderTcpIp);
    url.SetText("hostname", options_.advertiseHost.empty() ? DpFirstLocalAddress() : options_.advertiseHost);
    url.SetDword("port", port_);
    // The token has no terminator, so its length is given explicitly.
    url.SetText("sessiontoken", std::string(token_, kDpTokenLength));
    addresses[0] = new CDpAddress(url);
    *count = 1;
    return DPN_OK;
}

HRESULT CDpServer::GetPlayerContext(DPNID player, PVOID* context, DWORD)
{
    if (!context)
        return DPNERR_INVALIDPOINTER;
    // The host's player is answered without lock_, since hostId_ and hostContext_ change only in
    // Host and Close.
    if (hosting_ && player == hostId_) {
        *context = hostContext_;
        return DPN_OK;
    }
    std::lock_guard<std::mutex> hold(lock_);
    for (auto& c : connections_) {
        if (c->player && c->id == player) {
            *context = c->context;
            return DPN_OK;
        }
    }
    return DPNERR_INVALIDPLAYER;
}

HRESULT CDpServer::Close(DWORD)
{
    // The state is reset only when CloseEndpoint succeeds; a Close that fails, such as one called
    // from a handler, leaves the session hosting.
    const HRESULT closed = CloseEndpoint();
    if (SUCCEEDED(closed)) {
        DpCloseSocket(&listener_);
        hosting_ = false;
        hostId_ = 0;
        hostContext_ = nullptr;
    }
    return closed;
}

HRESULT CDpServer::ReturnBuffer(DPNHANDLE buffer, DWORD) { return ReturnHeldBuffer(buffer); }

// Sends cannot be cancelled; they finish when written or fail when their peer is dropped.
HRESULT CDpServer::CancelAsyncOperation(DPNHANDLE, DWORD) { return DPNERR_CANNOTCANCEL; }

// Not used by the game.
HRESULT CDpServer::EnumServiceProviders(const GUID*, const GUID*, DPN_SERVICE_PROVIDER_INFO*, PDWORD, PDWORD, DWORD)
{
    return E_NOTIMPL;
}
HRESULT CDpServer::GetSendQueueInfo(DPNID, DWORD*, DWORD*, DWORD) { return E_NOTIMPL; }
HRESULT CDpServer::GetApplicationDesc(DPN_APPLICATION_DESC*, DWORD*, DWORD) { return E_NOTIMPL; }
HRESULT CDpServer::SetServerInfo(const DPN_PLAYER_INFO*, PVOID, DPNHANDLE*, DWORD) { return E_NOTIMPL; }
HRESULT CDpServer::GetClientInfo(DPNID, DPN_PLAYER_INFO*, DWORD*, DWORD) { return E_NOTIMPL; }
HRESULT CDpServer::GetClientAddress(DPNID, IDirectPlay8Address**, DWORD) { return E_NOTIMPL; }
HRESULT CDpServer::SetApplicationDesc(const DPN_APPLICATION_DESC*, DWORD) { return E_NOTIMPL; }
HRESULT CDpServer::CreateGroup(const DPN_GROUP_INFO*, void*, void*, DPNHANDLE*, DWORD) { return E_NOTIMPL; }
HRESULT CDpServer::DestroyGroup(DPNID, PVOID, DPNHANDLE*, DWORD) { return E_NOTIMPL; }
HRESULT CDpServer::AddPlayerToGroup(DPNID, DPNID, PVOID, DPNHANDLE*, DWORD) { return E_NOTIMPL; }
HRESULT CDpServer::RemovePlayerFromGroup(DPNID, DPNID, PVOID, DPNHANDLE*, DWORD) { return E_NOTIMPL; }
HRESULT CDpServer::SetGroupInfo(DPNID, DPN_GROUP_INFO*, PVOID, DPNHANDLE*, DWORD) { return E_NOTIMPL; }
HRESULT CDpServer::GetGroupInfo(DPNID, DPN_GROUP_INFO*, DWORD*, DWORD) { return E_NOTIMPL; }
HRESULT CDpServer::EnumPlayersAndGroups(DPNID*, DWORD*, DWORD) { return E_NOTIMPL; }
HRESULT CDpServer::EnumGroupMembers(DPNID, DPNID*, DWORD*, DWORD) { return E_NOTIMPL; }
HRESULT CDpServer::DestroyClient(DPNID, const void*, DWORD, DWORD) { return E_NOTIMPL; }
HRESULT CDpServer::GetGroupContext(DPNID, PVOID*, DWORD) { return E_NOTIMPL; }
HRESULT CDpServer::GetCaps(DPN_CAPS*, DWORD) { return E_NOTIMPL; }
HRESULT CDpServer::SetCaps(const DPN_CAPS*, DWORD) { return E_NOTIMPL; }
HRESULT CDpServer::SetSPCaps(const GUID*, const DPN_SP_CAPS*, DWORD) { return E_NOTIMPL; }
HRESULT CDpServer::GetSPCaps(const GUID*, DPN_SP_CAPS*, DWORD) { return E_NOTIMPL; }
HRESULT CDpServer::GetConnectionInfo(DPNID, DPN_CONNECTION_INFO*, DWORD) { return E_NOTIMPL; }
HRESULT CDpServer::RegisterLobby(DPNHANDLE, struct IDirectPlay8LobbiedApplication*, DWORD) { return E_NOTIMPL; }

}  // namespace kevra
