// What the session layer's tests, node program and benchmark share: a
// recording message handler, the game's application description and the
// steps to host and to join on loopback.
#ifndef KS_TESTS_GAME_SCENES_NET_DPLAY_DPLAY_SUPPORT_H
#define KS_TESTS_GAME_SCENES_NET_DPLAY_DPLAY_SUPPORT_H

#include <winsock2.h>
#include <windows.h>
#include <dplay8.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "game/scenes/net/dplay/dplayer.h"

namespace dptest {

// The game's application GUID.
const GUID kApplication = {0x2ade7065, 0x75b6, 0x4524, {0xac, 0xbb, 0x47, 0xa9, 0xd5, 0xc9, 0xe2, 0xdb}};

// One handler call as recorded.
struct Event {
    DWORD type = 0;
    DPNID player = 0;         // CREATE/DESTROY_PLAYER, RECEIVE sender, CONNECT_COMPLETE local id
    void* context = nullptr;  // player context or send context
    HRESULT result = 0;       // CONNECT_COMPLETE, SEND_COMPLETE, TERMINATE_SESSION
    DWORD reason = 0;         // DESTROY_PLAYER
    std::vector<uint8_t> data;
    DWORD thread = 0;
    uint64_t order = 0;  // across every recorder of the process
};

// Counts handler calls across every recorder, so tests can order events of
// different objects.
inline std::atomic<uint64_t>& Clock()
{
    static std::atomic<uint64_t> clock{0};
    return clock;
}

class Recorder {
public:
    // Before recording: may change the message and choose the result.
    std::function<HRESULT(DWORD type, void* message)> hook;
    // CREATE_PLAYER contexts are 1, 2, 3 ... when set (as the game's slots).
    bool assignContexts = true;

    static HRESULT WINAPI Handler(void* self, DWORD type, void* message)
    {
        return static_cast<Recorder*>(self)->On(type, message);
    }

    std::vector<Event> Events()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return events_;
    }
    std::vector<Event> Of(DWORD type)
    {
        std::vector<Event> out;
        for (const Event& e : Events()) {
            if (e.type == type)
                out.push_back(e);
        }
        return out;
    }
    size_t Count(DWORD type) { return Of(type).size(); }
    // Waits until at least n events of the type are recorded; false on time-out.
    bool WaitCount(DWORD type, size_t n, int milliseconds = 10000)
    {
        std::unique_lock<std::mutex> hold(lock_);
        return changed_.wait_for(hold, std::chrono::milliseconds(milliseconds), [&] {
            size_t count = 0;
            for (const Event& e : events_)
                count += e.type == type;
            return count >= n;
        });
    }
    size_t Total()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return events_.size();
    }

private:
    HRESULT On(DWORD type, void* message)
    {
        HRESULT result = DPN_OK;
        if (type == DPN_MSGID_CREATE_PLAYER && assignContexts) {
            auto* m = static_cast<DPNMSG_CREATE_PLAYER*>(message);
            m->pvPlayerContext = reinterpret_cast<void*>(static_cast<intptr_t>(++slots_));
        }
        if (hook)
            result = hook(type, message);
        Event e;
        e.type = type;
        e.thread = GetCurrentThreadId();
        switch (type) {
        case DPN_MSGID_CREATE_PLAYER: {
            auto* m = static_cast<DPNMSG_CREATE_PLAYER*>(message);
            e.player = m->dpnidPlayer;
            e.context = m->pvPlayerContext;
            break;
        }
        case DPN_MSGID_DESTROY_PLAYER: {
            auto* m = static_cast<DPNMSG_DESTROY_PLAYER*>(message);
            e.player = m->dpnidPlayer;
            e.context = m->pvPlayerContext;
            e.reason = m->dwReason;
            break;
        }
        case DPN_MSGID_RECEIVE: {
            auto* m = static_cast<DPNMSG_RECEIVE*>(message);
            e.player = m->dpnidSender;
            e.context = m->pvPlayerContext;
            e.data.assign(m->pReceiveData, m->pReceiveData + m->dwReceiveDataSize);
            break;
        }
        case DPN_MSGID_SEND_COMPLETE: {
            auto* m = static_cast<DPNMSG_SEND_COMPLETE*>(message);
            e.context = m->pvUserContext;
            e.result = m->hResultCode;
            break;
        }
        case DPN_MSGID_CONNECT_COMPLETE: {
            auto* m = static_cast<DPNMSG_CONNECT_COMPLETE*>(message);
            e.result = m->hResultCode;
            e.player = m->dpnidLocal;
            break;
        }
        case DPN_MSGID_TERMINATE_SESSION:
            e.result = static_cast<DPNMSG_TERMINATE_SESSION*>(message)->hResultCode;
            break;
        default:
            break;
        }
        {
            std::lock_guard<std::mutex> hold(lock_);
            e.order = ++Clock();
            events_.push_back(std::move(e));
        }
        changed_.notify_all();
        return result;
    }

    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Event> events_;
    intptr_t slots_ = -1;  // the host's own player is slot 0
};

// Every object the tests make binds and reports loopback only.
inline void UseLoopback()
{
    kevra::DpLayerOptions options;
    options.transport = kevra::DP_TRANSPORT_BUILTIN;
    options.listenHost = "127.0.0.1";
    options.advertiseHost = "127.0.0.1";
    options.firstPort = 23020;
    options.lastPort = 23400;
    options.silenceTimeoutMs = 5000;
    kevra::DpSetLayerOptions(options);
}

inline DPN_APPLICATION_DESC Description(DWORD maxPlayers, const GUID& application = kApplication)
{
    DPN_APPLICATION_DESC desc = {};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DPNSESSION_CLIENT_SERVER | DPNSESSION_NODPNSVR;
    desc.guidApplication = application;
    desc.dwMaxPlayers = maxPlayers;
    return desc;
}

inline IDirectPlay8Address* NewAddress()
{
    IDirectPlay8Address* address = nullptr;
    kevra::DpCreate(CLSID_DirectPlay8Address, IID_IDirectPlay8Address, reinterpret_cast<void**>(&address));
    return address;
}

// A server hosting for the game (up to maxPlayers); its URL from
// GetLocalHostAddresses. Null on failure.
inline IDirectPlay8Server* Host(Recorder* recorder, DWORD maxPlayers, std::string* url, void* hostContext = nullptr)
{
    IDirectPlay8Server* server = nullptr;
    if (FAILED(kevra::DpCreate(CLSID_DirectPlay8Server, IID_IDirectPlay8Server, reinterpret_cast<void**>(&server))))
        return nullptr;
    IDirectPlay8Address* device = NewAddress();
    const DWORD traversal = 2;
    const DPN_APPLICATION_DESC desc = Description(maxPlayers);
    if (server->Initialize(recorder, Recorder::Handler, DPNINITIALIZE_DISABLEPARAMVAL) != DPN_OK ||
        device->SetSP(&CLSID_DP8SP_TCPIP) != DPN_OK ||
        device->AddComponent(DPNA_KEY_TRAVERSALMODE, &traversal, sizeof traversal, DPNA_DATATYPE_DWORD) != DPN_OK ||
        server->Host(&desc, &device, 1, nullptr, nullptr, hostContext, 0) != DPN_OK) {
        device->Release();
        server->Release();
        return nullptr;
    }
    device->Release();
    IDirectPlay8Address* own = nullptr;
    DWORD count = 1;
    DWORD chars = 0;
    if (server->GetLocalHostAddresses(&own, &count, DPNGETLOCALHOSTADDRESSES_COMBINED) != DPN_OK ||
        own->GetURLA(nullptr, &chars) != DPNERR_BUFFERTOOSMALL) {
        server->Release();
        return nullptr;
    }
    std::string text(chars, '\0');
    own->GetURLA(&text[0], &chars);
    own->Release();
    text.resize(chars - 1);
    *url = text;
    return server;
}

// A client whose Connect to url has been started; the result of Connect.
inline HRESULT StartJoin(Recorder* recorder, const std::string& url, IDirectPlay8Client** client,
                         const GUID& application = kApplication)
{
    *client = nullptr;
    HRESULT hr = kevra::DpCreate(CLSID_DirectPlay8Client, IID_IDirectPlay8Client, reinterpret_cast<void**>(client));
    if (FAILED(hr))
        return hr;
    hr = (*client)->Initialize(recorder, Recorder::Handler, DPNINITIALIZE_DISABLEPARAMVAL);
    if (FAILED(hr))
        return hr;
    IDirectPlay8Address* address = NewAddress();
    std::string text = url;
    hr = address->BuildFromURLA(&text[0]);
    if (SUCCEEDED(hr)) {
        const DPN_APPLICATION_DESC desc = Description(0, application);
        DPNHANDLE handle = 0;
        hr = (*client)->Connect(&desc, address, nullptr, nullptr, nullptr, nullptr, 0, nullptr, &handle, 0);
    }
    address->Release();
    return hr;
}

// Sends bytes (one buffer) from a client or a server.
inline HRESULT Send(IDirectPlay8Client* client, const void* data, DWORD size, DWORD flags = DPNSEND_GUARANTEED,
                    void* context = nullptr)
{
    DPN_BUFFER_DESC buffer = {size, static_cast<BYTE*>(const_cast<void*>(data))};
    DPNHANDLE handle = 0;
    return client->Send(&buffer, 1, 0, context, &handle, flags);
}
inline HRESULT SendTo(IDirectPlay8Server* server, DPNID target, const void* data, DWORD size,
                      DWORD flags = DPNSEND_GUARANTEED | DPNSEND_NOLOOPBACK, void* context = nullptr)
{
    DPN_BUFFER_DESC buffer = {size, static_cast<BYTE*>(const_cast<void*>(data))};
    DPNHANDLE handle = 0;
    return server->SendTo(target, &buffer, 1, 0, context, &handle, flags);
}

}  // namespace dptest

#endif
