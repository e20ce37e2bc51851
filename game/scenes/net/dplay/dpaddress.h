// The built-in IDirectPlay8Address: an address URL (dpurl.h) behind the COM
// interface. Every method the session uses works; user data, the
// DirectPlay 4 form and enumeration by index return E_NOTIMPL.
#ifndef KS_GAME_SCENES_NET_DPLAY_DPADDRESS_H
#define KS_GAME_SCENES_NET_DPLAY_DPADDRESS_H

#include <winsock2.h>  // before windows.h, which would bring the old WinSock
#include <windows.h>
#include <dplay8.h>
#include <dpaddr.h>

#include <atomic>

#include "game/scenes/net/dplay/dpcom.h"
#include "game/scenes/net/dplay/dpurl.h"

namespace kevra {

class CDpAddress : public IDirectPlay8Address {
public:
    CDpAddress() = default;
    explicit CDpAddress(const DpUrl& url) : url_(url) {}
    virtual ~CDpAddress() = default;

    const DpUrl& Url() const { return url_; }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // IDirectPlay8Address
    HRESULT STDMETHODCALLTYPE BuildFromURLW(WCHAR* url) override;
    HRESULT STDMETHODCALLTYPE BuildFromURLA(CHAR* url) override;
    HRESULT STDMETHODCALLTYPE Duplicate(PDIRECTPLAY8ADDRESS* copy) override;
    HRESULT STDMETHODCALLTYPE SetEqual(PDIRECTPLAY8ADDRESS other) override;
    HRESULT STDMETHODCALLTYPE IsEqual(PDIRECTPLAY8ADDRESS other) override;
    HRESULT STDMETHODCALLTYPE Clear() override;
    HRESULT STDMETHODCALLTYPE GetURLW(WCHAR* url, PDWORD chars) override;
    HRESULT STDMETHODCALLTYPE GetURLA(CHAR* url, PDWORD chars) override;
    HRESULT STDMETHODCALLTYPE GetSP(GUID* provider) override;
    HRESULT STDMETHODCALLTYPE GetUserData(LPVOID data, PDWORD size) override;
    HRESULT STDMETHODCALLTYPE SetSP(const GUID* provider) override;
    HRESULT STDMETHODCALLTYPE SetUserData(const void* data, DWORD size) override;
    HRESULT STDMETHODCALLTYPE GetNumComponents(PDWORD count) override;
    HRESULT STDMETHODCALLTYPE GetComponentByName(const WCHAR* name, LPVOID buffer, PDWORD size,
                                                 PDWORD type) override;
    HRESULT STDMETHODCALLTYPE GetComponentByIndex(DWORD index, WCHAR* name, PDWORD nameLength, void* buffer,
                                                  PDWORD size, PDWORD type) override;
    HRESULT STDMETHODCALLTYPE AddComponent(const WCHAR* name, const void* data, DWORD size, DWORD type) override;
    HRESULT STDMETHODCALLTYPE GetDevice(GUID* device) override;
    HRESULT STDMETHODCALLTYPE SetDevice(const GUID* device) override;
    HRESULT STDMETHODCALLTYPE BuildFromDirectPlay4Address(LPVOID address, DWORD size) override;

private:
    HRESULT GetGuid(const char* key, GUID* guid);
    HRESULT SetGuid(const char* key, const GUID* guid);

    DpUrl url_;
    DpRefCount references_;
};

// The URL of any address object (built-in or the system's); false when it
// cannot be read or parsed.
bool DpReadAddress(IDirectPlay8Address* address, DpUrl* url);

DpGuid DpFromGuid(const GUID& guid);
GUID DpToGuid(const DpGuid& guid);

}  // namespace kevra

#endif
