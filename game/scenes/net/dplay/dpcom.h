// The COM side the built-in DirectPlay objects share: QueryInterface of an
// object that is IUnknown and one interface, and its reference count.
#ifndef KS_GAME_SCENES_NET_DPLAY_DPCOM_H
#define KS_GAME_SCENES_NET_DPLAY_DPCOM_H

#include <winsock2.h>  // before windows.h, which would bring the old WinSock
#include <windows.h>

#include <atomic>

namespace kevra {

// QueryInterface of `self`, which is IUnknown and the interface `iid`: a
// reference to self for either, E_NOINTERFACE for anything else.
template <class I>
HRESULT DpQueryInterface(I* self, REFIID iid, REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, iid)) {
        *object = self;
        self->AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// A reference count that starts at 1; Release runs `last` when it reaches 0
// (which may destroy the object that holds the count).
class DpRefCount {
public:
    ULONG AddRef() { return ++count_; }
    template <class Last>
    ULONG Release(Last last)
    {
        const ULONG left = --count_;
        if (left == 0)
            last();
        return left;
    }

private:
    std::atomic<ULONG> count_{1};
};

}  // namespace kevra

#endif
