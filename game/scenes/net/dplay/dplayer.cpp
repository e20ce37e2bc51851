// The transport choice, the layer's options and the object factory.
#include "game/scenes/net/dplay/dplayer.h"

#include <mutex>

#include "game/scenes/net/dplay/dpaddress.h"
#include "game/scenes/net/dplay/dpclient.h"
#include "game/scenes/net/dplay/dpserver.h"

namespace kevra {

namespace {

// Built on first call rather than at static initialisation, so DpSetLayerOptions can run from any
// other static initialiser without depending on the order of initialisation.
std::mutex& OptionsLock()
{
    static std::mutex lock;
    return lock;
}

DpLayerOptions& Options()
{
    static DpLayerOptions options;
    return options;
}

}  // namespace

void DpSetLayerOptions(const DpLayerOptions& options)
{
    std::lock_guard<std::mutex> hold(OptionsLock());
    Options() = options;
}

DpLayerOptions DpGetLayerOptions()
{
    // Returns a copy taken under the lock, so a caller never sees a struct that a concurrent
    // DpSetLayerOptions has only half written.
    std::lock_guard<std::mutex> hold(OptionsLock());
    return Options();
}

bool DpRunningUnderWine()
{
    // Only Wine's ntdll exports wine_get_version; GetModuleHandleA looks up the already loaded
    // module without loading anything.
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool DpUsesBuiltinLayer()
{
    // Any value other than system or builtin, including an out-of-range one, is treated as auto.
    switch (DpGetLayerOptions().transport) {
    case DP_TRANSPORT_SYSTEM:
        return false;
    case DP_TRANSPORT_BUILTIN:
        return true;
    default:
        return DpRunningUnderWine();
    }
}

HRESULT DpCreate(REFCLSID clsid, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!DpUsesBuiltinLayer())
        return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, object);
    IUnknown* made = nullptr;
    if (IsEqualGUID(clsid, CLSID_DirectPlay8Server))
        made = new CDpServer();
    else if (IsEqualGUID(clsid, CLSID_DirectPlay8Client))
        made = new CDpClient();
    else if (IsEqualGUID(clsid, CLSID_DirectPlay8Address))
        made = new CDpAddress();
    else
        return REGDB_E_CLASSNOTREG;
    // The caller keeps the reference QueryInterface adds; Release then drops the one this function
    // held since new.
    const HRESULT result = made->QueryInterface(iid, object);
    made->Release();
    return result;
}

}  // namespace kevra
