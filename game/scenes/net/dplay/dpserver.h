// The built-in IDirectPlay8Server: hosts a client/server session over TCP.
//
// Host listens, makes a random session token and delivers CREATE_PLAYER for
// the host's own player before it returns. A connecting peer must say HELLO
// with the session's application GUID and token; it is refused (REJECT with
// DPNERR_INVALIDAPPLICATION, DPNERR_HOSTREJECTEDCONNECTION or
// DPNERR_SESSIONFULL) or, once INDICATE_CONNECT allows it, becomes a player:
// CREATE_PLAYER, then ACCEPT, so nothing it sends can overtake its
// CREATE_PLAYER. A player that says BYE, closes or breaks gets DESTROY_PLAYER.
// GetLocalHostAddresses reports hostname, port and the session token.
// Methods the game does not use (groups, infos, caps, enumeration) return
// E_NOTIMPL.
#ifndef KS_GAME_SCENES_NET_DPLAY_DPSERVER_H
#define KS_GAME_SCENES_NET_DPLAY_DPSERVER_H

#include "game/scenes/net/dplay/dpcom.h"
#include "game/scenes/net/dplay/dpendpoint.h"

namespace kevra {

class CDpServer : public IDirectPlay8Server, private CDpEndpoint {
public:
    CDpServer() = default;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // IDirectPlay8Server
    HRESULT STDMETHODCALLTYPE Initialize(PVOID context, PFNDPNMESSAGEHANDLER handler, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE EnumServiceProviders(const GUID*, const GUID*, DPN_SERVICE_PROVIDER_INFO*, PDWORD,
                                                   PDWORD, DWORD) override;
    HRESULT STDMETHODCALLTYPE CancelAsyncOperation(DPNHANDLE handle, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE GetSendQueueInfo(DPNID, DWORD*, DWORD*, DWORD) override;
    HRESULT STDMETHODCALLTYPE GetApplicationDesc(DPN_APPLICATION_DESC*, DWORD*, DWORD) override;
    HRESULT STDMETHODCALLTYPE SetServerInfo(const DPN_PLAYER_INFO*, PVOID, DPNHANDLE*, DWORD) override;
    HRESULT STDMETHODCALLTYPE GetClientInfo(DPNID, DPN_PLAYER_INFO*, DWORD*, DWORD) override;
    HRESULT STDMETHODCALLTYPE GetClientAddress(DPNID, IDirectPlay8Address**, DWORD) override;
    HRESULT STDMETHODCALLTYPE GetLocalHostAddresses(IDirectPlay8Address** addresses, DWORD* count,
                                                    DWORD flags) override;
    HRESULT STDMETHODCALLTYPE SetApplicationDesc(const DPN_APPLICATION_DESC*, DWORD) override;
    HRESULT STDMETHODCALLTYPE Host(const DPN_APPLICATION_DESC* desc, IDirectPlay8Address** devices, DWORD count,
                                   const DPN_SECURITY_DESC* security, const DPN_SECURITY_CREDENTIALS* credentials,
                                   void* playerContext, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE SendTo(DPNID target, const DPN_BUFFER_DESC* buffers, DWORD count, DWORD timeout,
                                     void* context, DPNHANDLE* handle, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE CreateGroup(const DPN_GROUP_INFO*, void*, void*, DPNHANDLE*, DWORD) override;
    HRESULT STDMETHODCALLTYPE DestroyGroup(DPNID, PVOID, DPNHANDLE*, DWORD) override;
    HRESULT STDMETHODCALLTYPE AddPlayerToGroup(DPNID, DPNID, PVOID, DPNHANDLE*, DWORD) override;
    HRESULT STDMETHODCALLTYPE RemovePlayerFromGroup(DPNID, DPNID, PVOID, DPNHANDLE*, DWORD) override;
    HRESULT STDMETHODCALLTYPE SetGroupInfo(DPNID, DPN_GROUP_INFO*, PVOID, DPNHANDLE*, DWORD) override;
    HRESULT STDMETHODCALLTYPE GetGroupInfo(DPNID, DPN_GROUP_INFO*, DWORD*, DWORD) override;
    HRESULT STDMETHODCALLTYPE EnumPlayersAndGroups(DPNID*, DWORD*, DWORD) override;
    HRESULT STDMETHODCALLTYPE EnumGroupMembers(DPNID, DPNID*, DWORD*, DWORD) override;
    HRESULT STDMETHODCALLTYPE Close(DWORD flags) override;
    HRESULT STDMETHODCALLTYPE DestroyClient(DPNID, const void*, DWORD, DWORD) override;
    HRESULT STDMETHODCALLTYPE ReturnBuffer(DPNHANDLE buffer, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE GetPlayerContext(DPNID player, PVOID* context, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE GetGroupContext(DPNID, PVOID*, DWORD) override;
    HRESULT STDMETHODCALLTYPE GetCaps(DPN_CAPS*, DWORD) override;
    HRESULT STDMETHODCALLTYPE SetCaps(const DPN_CAPS*, DWORD) override;
    HRESULT STDMETHODCALLTYPE SetSPCaps(const GUID*, const DPN_SP_CAPS*, DWORD) override;
    HRESULT STDMETHODCALLTYPE GetSPCaps(const GUID*, DPN_SP_CAPS*, DWORD) override;
    HRESULT STDMETHODCALLTYPE GetConnectionInfo(DPNID, DPN_CONNECTION_INFO*, DWORD) override;
    HRESULT STDMETHODCALLTYPE RegisterLobby(DPNHANDLE, struct IDirectPlay8LobbiedApplication*, DWORD) override;

private:
    ~CDpServer() override = default;

    SOCKET ListenSocket() const override { return listener_; }
    void OnAcceptReady() override;
    void OnHandshake(DpConnection* c, const DpEvent& e) override;
    HRESULT OnReceive(DpConnection* c, BYTE* data, DWORD size, DPNHANDLE buffer) override;
    void OnLost(DpConnection* c, bool normal) override;
    void OnTick(uint64_t now) override;
    void OnShutdown() override;

    void Refuse(DpConnection* c, HRESULT why);
    void SendRefusalLocked(DpConnection* c, const std::vector<uint8_t>& reject);
    size_t PlayerCount();

    DpRefCount references_;
    SOCKET listener_ = INVALID_SOCKET;
    uint16_t port_ = 0;
    DpGuid application_;
    DWORD maxPlayers_ = 0;
    char token_[kDpTokenLength] = {};
    bool hosting_ = false;
    DPNID hostId_ = 0;
    void* hostContext_ = nullptr;
    DPNID nextId_ = 0x00100001;
};

}  // namespace kevra

#endif
