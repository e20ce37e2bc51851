// The session's transport on Windows: a DirectPlay 8 server (host) or client
// made by DpCreate (the system's DirectPlay or the built-in layer, as the
// "[Net]" settings say), and the two message handlers that hand DirectPlay's
// messages to the session.
#include <winsock2.h>
#include <windows.h>
#include <dplay8.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/frame/config.h"
#include "game/scenes/net/dplay/dplayer.h"
#include "game/scenes/net/session/net.h"
#include "game/scenes/net/session/netsession.h"

namespace {

// The game's application GUID.
const GUID kApplication = {0x2ade7065, 0x75b6, 0x4524, {0xac, 0xbb, 0x47, 0xa9, 0xd5, 0xc9, 0xe2, 0xdb}};

// Releases a COM object once and nulls the pointer, so a later call, as from the destructor, does
// nothing.
template <class T>
void ReleaseAndClear(T*& object)
{
    if (object) {
        object->Release();
        object = nullptr;
    }
}

DPN_APPLICATION_DESC Description(DWORD maxPlayers)
{
    // Zeroed first so every field not set below is empty.
    DPN_APPLICATION_DESC desc = {};
    desc.dwSize = sizeof desc;  // the size of this platform's structure
    // A client-server session whose host does not use the DPNSVR helper.
    desc.dwFlags = DPNSESSION_CLIENT_SERVER | DPNSESSION_NODPNSVR;
    desc.guidApplication = kApplication;
    desc.dwMaxPlayers = maxPlayers;
    return desc;
}

class CDpTransport : public CNetTransport {
public:
    // Releases whichever DirectPlay object this transport made; AttachTransport sets only one of
    // the two.
    ~CDpTransport() override
    {
        ReleaseAndClear(server);
        ReleaseAndClear(client);
    }

    // Host side only: a transport without a server refuses. A completion pointer comes back as the
    // context of the send's completion message.
    bool SendTo(uint32_t player, const void* data, uint32_t size, void* completion) override
    {
        if (!server)
            return false;
        DPN_BUFFER_DESC buffer = {size, static_cast<BYTE*>(const_cast<void*>(data))};
        DPNHANDLE handle = 0;
        // Guaranteed delivery keeps lock-step words from being lost; no loopback keeps the host's
        // own sends to every player from reaching itself.
        DWORD flags = DPNSEND_GUARANTEED | DPNSEND_NOLOOPBACK;
        if (completion)
            flags |= DPNSEND_COMPLETEONPROCESS;
        return SUCCEEDED(server->SendTo(player, &buffer, 1, 0, completion, &handle, flags));
    }

    // Client side only: a transport without a client refuses.
    bool Send(const void* data, uint32_t size) override
    {
        if (!client)
            return false;
        DPN_BUFFER_DESC buffer = {size, static_cast<BYTE*>(const_cast<void*>(data))};
        DPNHANDLE handle = 0;
        return SUCCEEDED(client->Send(&buffer, 1, 0, nullptr, &handle, DPNSEND_GUARANTEED));
    }

    // Cancels only a pending connect; the session closes the transport afterwards.
    void CancelConnect() override
    {
        if (client)
            client->CancelAsyncOperation(0, DPNCANCEL_CONNECT);
    }

    void Close() override
    {
        if (server)
            server->Close(0);
        if (client)
            client->Close(0);
    }

    IDirectPlay8Server* server = nullptr;
    IDirectPlay8Client* client = nullptr;
};

// DirectPlay calls this on its own threads, with the session given to Initialize as context.
HRESULT WINAPI HostHandler(void* context, DWORD type, void* message)
{
    CNetSession& session = *static_cast<CNetSession*>(context);
    switch (type) {
    case DPN_MSGID_CREATE_PLAYER: {
        auto* m = static_cast<DPNMSG_CREATE_PLAYER*>(message);
        // The slot index travels as the player context, so each later receive names its slot
        // without a lookup; a refused player carries kNetNoSlot.
        m->pvPlayerContext = reinterpret_cast<void*>(static_cast<intptr_t>(session.OnCreatePlayer(m->dpnidPlayer)));
        return DPN_OK;
    }
    case DPN_MSGID_DESTROY_PLAYER:
        session.OnDestroyPlayer(static_cast<DPNMSG_DESTROY_PLAYER*>(message)->dpnidPlayer);
        return DPN_OK;
    case DPN_MSGID_ENUM_HOSTS_QUERY:
        return 1;  // players join by address only
    case DPN_MSGID_INDICATE_CONNECT:
        // A result other than DPN_OK refuses the connect, so nobody joins once the session stops
        // accepting.
        return session.OnIndicateConnect() ? DPN_OK : 1;
    case DPN_MSGID_RECEIVE: {
        auto* m = static_cast<DPNMSG_RECEIVE*>(message);
        // Any context outside 0 to kNetPlayers-1 becomes kNetNoSlot, which OnHostReceive ignores.
        const intptr_t slot = reinterpret_cast<intptr_t>(m->pvPlayerContext);
        session.OnHostReceive(slot >= 0 && slot < kNetPlayers ? static_cast<int32_t>(slot) : kNetNoSlot,
                              m->pReceiveData, m->dwReceiveDataSize);
        return DPN_OK;
    }
    case DPN_MSGID_SEND_COMPLETE:
        // OnSendComplete marks the seed as sent only for the &seedSent_ context; other completions
        // just wake the waits.
        session.OnSendComplete(static_cast<DPNMSG_SEND_COMPLETE*>(message)->pvUserContext);
        return DPN_OK;
    default:
        return DPN_OK;
    }
}

HRESULT WINAPI ClientHandler(void* context, DWORD type, void* message)
{
    CNetSession& session = *static_cast<CNetSession*>(context);
    switch (type) {
    case DPN_MSGID_CONNECT_COMPLETE:
        // The connect's result: success marks the client connected, failure breaks the session.
        session.OnConnectComplete(SUCCEEDED(static_cast<DPNMSG_CONNECT_COMPLETE*>(message)->hResultCode));
        return DPN_OK;
    case DPN_MSGID_RECEIVE: {
        auto* m = static_cast<DPNMSG_RECEIVE*>(message);
        session.OnClientReceive(m->pReceiveData, m->dwReceiveDataSize);
        return DPN_OK;
    }
    case DPN_MSGID_TERMINATE_SESSION:
        // The session goes down, and later receives are dropped.
        session.OnTerminate();
        return DPN_OK;
    default:
        return DPN_OK;
    }
}

// config.ini's "[Net]" section, read once before the first object is made.
void ReadSettingsOnce()
{
    // A missing profile maker leaves read false so a later call tries again; a profile that fails
    // to open is not retried.
    static bool read = false;
    if (read || !configMakeProfile)
        return;
    read = true;
    std::unique_ptr<CConfigProfile> profile = configMakeProfile();
    if (!profile)
        return;
    configOpen(*profile, "Net");
    // The section is read over the current layer options, so keys the file omits keep their
    // values.
    kevra::DpSetLayerOptions(kevra::DpReadOptions(*profile, kevra::DpGetLayerOptions()));
    profile->Close();
}

IDirectPlay8Address* NewAddress()
{
    IDirectPlay8Address* address = nullptr;
    if (FAILED(kevra::DpCreate(CLSID_DirectPlay8Address, IID_IDirectPlay8Address, reinterpret_cast<void**>(&address))))
        return nullptr;
    return address;
}

// The address's URL text; empty on failure.
std::string UrlOf(IDirectPlay8Address* address)
{
    DWORD chars = 0;
    // The first call, without a buffer, only asks the length; any other answer, or a zero length,
    // means no URL.
    if (address->GetURLA(nullptr, &chars) != DPNERR_BUFFERTOOSMALL || chars == 0)
        return std::string();
    // One spare zero byte keeps the text terminated whatever the count covers.
    std::vector<char> text(chars + 1, 0);
    if (FAILED(address->GetURLA(text.data(), &chars)))
        return std::string();
    return std::string(text.data());
}

// A new transport whose DirectPlay object (the server or the client, in
// `object`) is made and initialised with handler, attached to the session;
// null when either step fails.
template <class I>
CDpTransport* AttachTransport(CNetSession& session, I* CDpTransport::*object, REFCLSID clsid, REFIID iid,
                              PFNDPNMESSAGEHANDLER handler)
{
    ReadSettingsOnce();
    // Owned here until attached, so a failed create or initialise frees the transport and releases
    // what was made.
    auto transport = std::make_unique<CDpTransport>();
    CDpTransport* dp = transport.get();
    // The member pointer picks the server or the client field; Initialize registers the session as
    // the context handler receives.
    if (FAILED(kevra::DpCreate(clsid, iid, reinterpret_cast<void**>(&(dp->*object)))) ||
        FAILED((dp->*object)->Initialize(&session, handler, DPNINITIALIZE_DISABLEPARAMVAL)))
        return nullptr;
    // The session now owns the transport; the returned pointer stays valid while the session keeps
    // it.
    session.Attach(std::move(transport));
    return dp;
}

bool HostSession(CNetSession& session, std::string* url)
{
    CDpTransport* dp = AttachTransport(session, &CDpTransport::server, CLSID_DirectPlay8Server,
                                       IID_IDirectPlay8Server, HostHandler);
    if (!dp)
        return false;
    IDirectPlay8Address* device = NewAddress();
    // Failures after the attach leave the transport attached; netCreateServer's netClose releases
    // it.
    if (!device)
        return false;
    const DWORD traversal = 2;
    const DPN_APPLICATION_DESC desc = Description(kNetPlayers);
    // Hosts over TCP/IP on one device address, which is released whether or not hosting worked.
    bool ok = SUCCEEDED(device->SetSP(&CLSID_DP8SP_TCPIP)) &&
              SUCCEEDED(device->AddComponent(DPNA_KEY_TRAVERSALMODE, &traversal, sizeof traversal,
                                             DPNA_DATATYPE_DWORD)) &&
              SUCCEEDED(dp->server->Host(&desc, &device, 1, nullptr, nullptr, nullptr, 0));
    device->Release();
    if (!ok)
        return false;
    IDirectPlay8Address* own = nullptr;
    DWORD count = 1;
    // The combined form gives one address for every local adapter, so a count of 1 is enough.
    if (FAILED(dp->server->GetLocalHostAddresses(&own, &count, DPNGETLOCALHOSTADDRESSES_COMBINED)) || !own)
        return false;
    *url = UrlOf(own);
    own->Release();
    // An empty URL counts as failure: peers would have nothing to join by.
    return !url->empty();
}

bool JoinSession(CNetSession& session, const char* url)
{
    CDpTransport* dp = AttachTransport(session, &CDpTransport::client, CLSID_DirectPlay8Client,
                                       IID_IDirectPlay8Client, ClientHandler);
    if (!dp)
        return false;
    IDirectPlay8Address* host = NewAddress();
    if (!host)
        return false;
    // BuildFromURLA takes a writable text; the layer refuses a malformed URL.
    std::vector<char> text(url, url + std::strlen(url) + 1);
    const DPN_APPLICATION_DESC desc = Description(0);
    DPNHANDLE handle = 0;
    // With flags 0 the connect is asynchronous: its result arrives later as CONNECT_COMPLETE in
    // ClientHandler.
    const bool ok = SUCCEEDED(host->BuildFromURLA(text.data())) &&
                    SUCCEEDED(dp->client->Connect(&desc, host, nullptr, nullptr, nullptr, nullptr, 0, nullptr, &handle, 0));
    host->Release();
    return ok;
}

}  // namespace

const CNetTransportMaker& netDefaultTransportMaker()
{
    // Tests replace this table through netSetTransportMaker.
    static const CNetTransportMaker dplay = {HostSession, JoinSession};
    return dplay;
}
