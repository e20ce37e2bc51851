// The built-in IDirectPlay8Client: joins a host of the built-in server.
//
// Connect returns at once; the worker resolves the host, connects, says
// HELLO with the application GUID and the session token from the host's
// address, and delivers CONNECT_COMPLETE: DPN_OK with the local player id, or
// DPNERR_NOCONNECTION, DPNERR_TIMEDOUT, DPNERR_USERCANCEL or the host's
// refusal. A joined client's session ends with TERMINATE_SESSION when the
// host leaves (DPNERR_HOSTTERMINATEDSESSION) or the connection breaks
// (DPNERR_CONNECTIONLOST); Send then fails at once with DPNERR_NOCONNECTION.
// Methods the game does not use return E_NOTIMPL.
#ifndef KS_GAME_SCENES_NET_DPLAY_DPCLIENT_H
#define KS_GAME_SCENES_NET_DPLAY_DPCLIENT_H

#include "game/scenes/net/dplay/dpcom.h"
#include "game/scenes/net/dplay/dpendpoint.h"

#include <string>

namespace kevra {

class CDpClient : public IDirectPlay8Client, private CDpEndpoint {
public:
    CDpClient() = default;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // IDirectPlay8Client
    HRESULT STDMETHODCALLTYPE Initialize(PVOID context, PFNDPNMESSAGEHANDLER handler, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE EnumServiceProviders(const GUID*, const GUID*, DPN_SERVICE_PROVIDER_INFO*, PDWORD,
                                                   PDWORD, DWORD) override;
    HRESULT STDMETHODCALLTYPE EnumHosts(PDPN_APPLICATION_DESC, IDirectPlay8Address*, IDirectPlay8Address*, PVOID,
                                        DWORD, DWORD, DWORD, DWORD, PVOID, DPNHANDLE*, DWORD) override;
    HRESULT STDMETHODCALLTYPE CancelAsyncOperation(DPNHANDLE handle, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Connect(const DPN_APPLICATION_DESC* desc, IDirectPlay8Address* host,
                                      IDirectPlay8Address* device, const DPN_SECURITY_DESC* security,
                                      const DPN_SECURITY_CREDENTIALS* credentials, const void* data, DWORD size,
                                      void* context, DPNHANDLE* handle, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Send(const DPN_BUFFER_DESC* buffers, DWORD count, DWORD timeout, void* context,
                                   DPNHANDLE* handle, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE GetSendQueueInfo(DWORD*, DWORD*, DWORD) override;
    HRESULT STDMETHODCALLTYPE GetApplicationDesc(DPN_APPLICATION_DESC*, DWORD*, DWORD) override;
    HRESULT STDMETHODCALLTYPE SetClientInfo(const DPN_PLAYER_INFO*, PVOID, DPNHANDLE*, DWORD) override;
    HRESULT STDMETHODCALLTYPE GetServerInfo(DPN_PLAYER_INFO*, DWORD*, DWORD) override;
    HRESULT STDMETHODCALLTYPE GetServerAddress(IDirectPlay8Address**, DWORD) override;
    HRESULT STDMETHODCALLTYPE Close(DWORD flags) override;
    HRESULT STDMETHODCALLTYPE ReturnBuffer(DPNHANDLE buffer, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE GetCaps(DPN_CAPS*, DWORD) override;
    HRESULT STDMETHODCALLTYPE SetCaps(const DPN_CAPS*, DWORD) override;
    HRESULT STDMETHODCALLTYPE SetSPCaps(const GUID*, const DPN_SP_CAPS*, DWORD) override;
    HRESULT STDMETHODCALLTYPE GetSPCaps(const GUID*, DPN_SP_CAPS*, DWORD) override;
    HRESULT STDMETHODCALLTYPE GetConnectionInfo(DPN_CONNECTION_INFO*, DWORD) override;
    HRESULT STDMETHODCALLTYPE RegisterLobby(DPNHANDLE, struct IDirectPlay8LobbiedApplication*, DWORD) override;

private:
    // Where the connect is.
    enum Phase { IDLE, CONNECTING, JOINED, ENDED };

    ~CDpClient() override = default;

    void OnWorkerStart() override;
    void OnConnected(DpConnection* c) override;
    void OnConnectFailed(DpConnection* c) override;
    void OnHandshake(DpConnection* c, const DpEvent& e) override;
    HRESULT OnReceive(DpConnection* c, BYTE* data, DWORD size, DPNHANDLE buffer) override;
    void OnLost(DpConnection* c, bool normal) override;
    void OnTick(uint64_t now) override;
    void OnShutdown() override;

    // Ends a pending connect with this result (worker).
    void FinishConnect(HRESULT result);

    DpRefCount references_;
    std::atomic<int> phase_{IDLE};
    std::atomic<bool> cancelRequested_{false};
    std::string hostName_;
    uint16_t hostPort_ = 0;
    DpGuid application_;
    char token_[kDpTokenLength] = {};
    bool hasToken_ = false;
    void* connectContext_ = nullptr;
    DPNHANDLE connectHandle_ = 0;
    uint64_t connectDeadline_ = 0;
    DPNID localId_ = 0;
    DPNID hostId_ = 0;
};

}  // namespace kevra

#endif
