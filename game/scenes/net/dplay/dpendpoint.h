// What the built-in server and client share: the worker thread that owns the
// sockets, the connections with their send queues, asynchronous sends and
// their completions, and Close.
//
// Threading, as DirectPlay's: every message handler call comes from the
// worker thread (the server's own CREATE_PLAYER during Host is the one
// exception), one at a time, in the order the events happened. Sends from any
// thread, handlers included, copy the message, queue it, hand the socket what
// it takes without blocking and leave the rest to the worker: they never wait
// for the worker, so a caller may hold a lock that a handler is waiting for. The internal lock is never held while a handler runs. Close
// stops and joins the worker, so no handler runs once Close has returned;
// called from a handler it fails instead of waiting for itself.
#ifndef KS_GAME_SCENES_NET_DPLAY_DPENDPOINT_H
#define KS_GAME_SCENES_NET_DPLAY_DPENDPOINT_H

#include "game/scenes/net/dplay/dpsocket.h"

#include <windows.h>
#include <dplay8.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "game/scenes/net/dplay/dplayer.h"
#include "game/scenes/net/dplay/dpsession.h"
#include "game/scenes/net/dplay/dpwire.h"

namespace kevra {

// A peer's send queue grows at most this far; beyond it the peer counts as lost.
constexpr size_t kDpMaxQueued = 8u << 20;

struct DpConnection {
    SOCKET socket = INVALID_SOCKET;
    bool connecting = false;        // client: connect() still in progress
    bool player = false;            // host: CREATE_PLAYER delivered; a target of sends
    DPNID id = 0;
    void* context = nullptr;
    sockaddr_in peer = {};
    uint64_t deadline = 0;  // GetTickCount64 time of the handshake's end; 0 none
    uint64_t lastHeard = 0; // GetTickCount64 time bytes last came in (the worker's)
    // What the received frames mean: fed by the worker alone, its events
    // taken and its sends numbered under the endpoint's lock.
    DpSession session;

    // Under the endpoint's lock:
    bool dead = false;
    std::vector<uint8_t> out;
    size_t outSent = 0;
    uint64_t queuedTotal = 0;
    uint64_t writtenTotal = 0;
    uint64_t lastSent = 0;  // GetTickCount64 time bytes last went out
    struct Mark {
        uint64_t at;  // written total that ends the frame
        DPNHANDLE op;
    };
    std::deque<Mark> writeMarks;  // sends that complete once written
};

class CDpEndpoint {
public:
    CDpEndpoint(const CDpEndpoint&) = delete;
    CDpEndpoint& operator=(const CDpEndpoint&) = delete;

protected:
    CDpEndpoint();
    virtual ~CDpEndpoint();

    HRESULT InitializeHandler(void* context, PFNDPNMESSAGEHANDLER handler, DWORD flags);
    bool Initialized() const { return handler_ != nullptr; }
    bool Running() const { return worker_.joinable(); }
    bool OnWorker() const { return std::this_thread::get_id() == workerId_; }
    // Starts the worker (and its waker); the hooks below run on it.
    HRESULT StartWorker();
    // Close: stops and joins the worker, after which the object may be
    // initialised again.
    HRESULT CloseEndpoint();
    // The last Release: Close and delete, or from a handler, let the worker
    // finish and delete the object.
    void Destroy();

    // Calls the application's handler on this thread.
    HRESULT Call(DWORD type, void* message);
    void Wake() { waker_.Wake(); }

    // Queues one message to every target (lock_ held by the caller); an empty
    // list completes at once (asynchronously). Returns DPNSUCCESS_PENDING or
    // the synchronous error.
    HRESULT QueueSendLocked(const std::vector<DpConnection*>& targets, const DPN_BUFFER_DESC* buffers,
                            DWORD count, void* context, DPNHANDLE* handle, DWORD flags);
    void QueueFrameLocked(DpConnection* c, const std::vector<uint8_t>& frame);
    // Marks a connection lost; the worker reaps it (lock_ held by the caller).
    void DropLocked(DpConnection* c) { c->dead = true; }
    DPNHANDLE NewHandle();

    // Hooks on the worker thread.
    virtual void OnWorkerStart() {}
    virtual SOCKET ListenSocket() const { return INVALID_SOCKET; }
    virtual void OnAcceptReady() {}
    virtual void OnConnected(DpConnection* c) {}
    virtual void OnConnectFailed(DpConnection* c) {}
    // A handshake event of the session (REFUSE, JOIN, ACCEPTED, REJECTED).
    virtual void OnHandshake(DpConnection* c, const DpEvent& e) = 0;
    // A message from a joined peer; the handler's result (DPNSUCCESS_PENDING
    // keeps the buffer until ReturnBuffer).
    virtual HRESULT OnReceive(DpConnection* c, BYTE* data, DWORD size, DPNHANDLE buffer) = 0;
    virtual void OnLost(DpConnection* c, bool normal) = 0;
    virtual void OnTick(uint64_t now) {}
    virtual void OnShutdown() = 0;

    HRESULT ReturnHeldBuffer(DPNHANDLE buffer);

    DpLayerOptions options_;
    DpWinsock winsock_;
    std::mutex lock_;  // guards connections_, each connection's queue part, ops_, ready_
    std::vector<std::unique_ptr<DpConnection>> connections_;
    std::atomic<bool> stopping_{false};

private:
    struct SendOp {
        void* context = nullptr;
        size_t remaining = 0;
        HRESULT result = DPN_OK;
        bool notify = true;
        uint64_t started = 0;
    };
    struct Completion {
        DPNHANDLE op;
        void* context;
        HRESULT result;
        DWORD elapsed;
    };

    void Run();
    void Pump(DpConnection* c, bool readable, bool writable, bool failed);
    void ReadFrom(DpConnection* c);
    void Dispatch(DpConnection* c, const DpEvent& e);
    void WriteLocked(DpConnection* c);
    void OpDoneLocked(DPNHANDLE op, HRESULT result);
    void FailQueuedLocked(DpConnection* c, HRESULT result);
    void DeliverCompletions();
    void KeepAlive(uint64_t now);
    void ReapDead();
    void Shutdown();

    PFNDPNMESSAGEHANDLER handler_ = nullptr;
    void* handlerContext_ = nullptr;
    DpWaker waker_;
    std::thread worker_;
    std::thread::id workerId_;
    bool selfDelete_ = false;
    std::atomic<DPNHANDLE> nextHandle_{0};
    std::map<DPNHANDLE, SendOp> ops_;
    std::vector<Completion> ready_;
    std::map<DPNHANDLE, std::vector<BYTE>> held_;  // received buffers kept for ReturnBuffer
    std::mutex heldLock_;
};

}  // namespace kevra

#endif
