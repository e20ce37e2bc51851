// The worker, connections, send queues and completions shared by the
// built-in server and client.
#include "game/scenes/net/dplay/dpendpoint.h"

#include <algorithm>

namespace kevra {

namespace {

// Caps select's wait, so completions, OnTick, keep-alive and reaping run at least this often.
constexpr DWORD kTickMs = 50;          // the worker's longest sleep
constexpr uint64_t kFlushMs = 300;     // Close waits this long for queued bytes
// With at most 8 reads per pass, ReadFrom takes at most 8 × 16384 = 131072 bytes from one
// connection before moving on.
constexpr size_t kReadChunk = 16384;

}  // namespace

// The layer options are read once, at construction.
CDpEndpoint::CDpEndpoint() : options_(DpGetLayerOptions()) {}

CDpEndpoint::~CDpEndpoint() = default;

HRESULT CDpEndpoint::InitializeHandler(void* context, PFNDPNMESSAGEHANDLER handler, DWORD flags)
{
    if (!handler)
        return DPNERR_INVALIDPARAM;
    // handler_ also serves as the initialized flag; CloseEndpoint clears it, which allows
    // Initialize again.
    if (handler_)
        return DPNERR_ALREADYINITIALIZED;
    // A failed WinSock startup is reported as DPNERR_OUTOFMEMORY.
    if (!winsock_.Ok())
        return DPNERR_OUTOFMEMORY;
    handler_ = handler;
    handlerContext_ = context;
    return DPN_OK;
}

// Calls the application's handler synchronously on the calling thread, which is usually the
// worker.
HRESULT CDpEndpoint::Call(DWORD type, void* message) { return handler_(handlerContext_, type, message); }

DPNHANDLE CDpEndpoint::NewHandle()
{
    DPNHANDLE h = ++nextHandle_;
    // Skipping 0 after a wrap keeps 0 free to mean no handle.
    if (h == 0)
        h = ++nextHandle_;
    return h;
}

HRESULT CDpEndpoint::StartWorker()
{
    // The waker is opened before the thread starts, since Run selects on its socket from the first
    // pass.
    if (!waker_.Open())
        return DPNERR_OUTOFMEMORY;
    stopping_ = false;
    try {
        worker_ = std::thread([this] { Run(); });
    } catch (...) {
        waker_.Close();
        return DPNERR_OUTOFMEMORY;
    }
    // OnWorker compares against this id to detect calls made from inside a handler.
    workerId_ = worker_.get_id();
    return DPN_OK;
}

HRESULT CDpEndpoint::CloseEndpoint()
{
    if (!handler_)
        return DPNERR_UNINITIALIZED;
    if (OnWorker())
        return DPNERR_NOTALLOWED;  // from a handler: it would wait for itself
    if (worker_.joinable()) {
        // stopping_ is set before the wake so that the woken select sees it. join returns only
        // after Run has done Shutdown: goodbyes, flushing, the final completions and OnShutdown.
        stopping_ = true;
        waker_.Wake();
        worker_.join();
        waker_.Close();
    }
    workerId_ = std::thread::id();
    handler_ = nullptr;
    handlerContext_ = nullptr;
    {
        std::lock_guard<std::mutex> hold(heldLock_);
        // Buffers still held are freed; ReturnBuffer on their handles afterwards gives
        // DPNERR_INVALIDHANDLE.
        held_.clear();
    }
    return DPN_OK;
}

void CDpEndpoint::Destroy()
{
    // The worker cannot join itself, so it is detached and deletes the object at the end of Run.
    if (worker_.joinable() && OnWorker()) {
        selfDelete_ = true;
        stopping_ = true;
        worker_.detach();
        return;  // the worker deletes the object when it has shut down
    }
    if (handler_)
        CloseEndpoint();
    delete this;
}

// The caller holds lock_. Each target contributes one countdown to the op: either its write mark
// or its ACK wait.
HRESULT CDpEndpoint::QueueSendLocked(const std::vector<DpConnection*>& targets, const DPN_BUFFER_DESC* buffers,
                                     DWORD count, void* context, DPNHANDLE* handle, DWORD flags)
{
    if (count > 0 && !buffers)
        return DPNERR_INVALIDPOINTER;
    if (flags & DPNSEND_SYNC)
        return DPNERR_INVALIDFLAGS;
    // The buffers are not copied here; AppendData frames them straight into each connection's
    // queue.
    std::vector<const uint8_t*> parts(count);
    std::vector<size_t> sizes(count);
    size_t total = 0;
    for (DWORD i = 0; i < count; ++i) {
        if (buffers[i].dwBufferSize && !buffers[i].pBufferData)
            return DPNERR_INVALIDPOINTER;
        parts[i] = buffers[i].pBufferData;
        sizes[i] = buffers[i].dwBufferSize;
        total += sizes[i];
        // The running total is checked after each buffer, so an oversized send fails before an op
        // exists.
        if (total > kDpMaxMessage)
            return DPNERR_SENDTOOLARGE;
    }
    const DPNHANDLE op = NewHandle();
    SendOp& send = ops_[op];
    send.context = context;
    send.remaining = targets.size();
    send.notify = !(flags & DPNSEND_NOCOMPLETE);
    send.started = GetTickCount64();
    // With COMPLETEONPROCESS the op finishes when the peer's ACK arrives (DP_EVENT_ACKED), not
    // when the bytes leave, so it gets no write mark.
    const bool onProcess = (flags & DPNSEND_COMPLETEONPROCESS) != 0;
    for (DpConnection* c : targets) {
        const size_t before = c->out.size();
        c->session.AppendData(&c->out, onProcess, parts.data(), sizes.data(), count, op);
        // queuedTotal counts every byte ever queued on the connection. For example, 100 bytes
        // queued before plus a 40-byte message puts the mark at 140, and WriteLocked completes the
        // op once writtenTotal reaches 140.
        c->queuedTotal += c->out.size() - before;
        if (!onProcess)
            c->writeMarks.push_back({c->queuedTotal, op});
        if (c->out.size() - c->outSent > kDpMaxQueued)
            DropLocked(c);  // a peer that takes nothing; the reaper fails its sends
        // With nothing queued before it, the message leaves now, without
        // waiting for the worker; the socket never blocks, and what does not
        // fit stays queued for the worker.
        if (before == c->outSent && !c->connecting && c->session.Stage() == DP_STAGE_JOINED)
            WriteLocked(c);
    }
    // remaining would start at 0 and never be counted down, so a send to nobody completes at once
    // with DPN_OK.
    if (targets.empty()) {
        if (send.notify)
            ready_.push_back({op, context, DPN_OK, 0});
        ops_.erase(op);
    }
    if (handle)
        *handle = op;
    if (!OnWorker())
        waker_.Wake();  // the worker itself looks at its queues before it sleeps again
    return DPNSUCCESS_PENDING;
}

// Frames such as HELLO, ACK, PING and BYE get no write mark. They still advance queuedTotal so
// that later marks line up with writtenTotal.
void CDpEndpoint::QueueFrameLocked(DpConnection* c, const std::vector<uint8_t>& frame)
{
    c->out.insert(c->out.end(), frame.begin(), frame.end());
    c->queuedTotal += frame.size();
}

void CDpEndpoint::OpDoneLocked(DPNHANDLE op, HRESULT result)
{
    auto it = ops_.find(op);
    if (it == ops_.end())
        return;
    SendOp& send = it->second;
    // The first failure among the targets becomes the op's result.
    if (FAILED(result) && SUCCEEDED(send.result))
        send.result = result;
    if (send.remaining > 0)
        --send.remaining;
    if (send.remaining == 0) {
        if (send.notify)
            ready_.push_back({op, send.context, send.result, static_cast<DWORD>(GetTickCount64() - send.started)});
        ops_.erase(it);
    }
}

// Every write mark and ACK wait counts down its op once with the failure, so ops spread over
// several connections still finish.
void CDpEndpoint::FailQueuedLocked(DpConnection* c, HRESULT result)
{
    for (const DpConnection::Mark& m : c->writeMarks)
        OpDoneLocked(m.op, result);
    for (uint64_t op : c->session.TakeAckWaits())
        OpDoneLocked(static_cast<DPNHANDLE>(op), result);
    c->writeMarks.clear();
}

void CDpEndpoint::DeliverCompletions()
{
    std::vector<Completion> ready;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // The queue is taken under the lock, but handlers run without it. A handler can therefore
        // call Send, which locks the non-recursive lock_, without deadlocking.
        ready.swap(ready_);
    }
    for (const Completion& done : ready) {
        DPNMSG_SEND_COMPLETE m = {};
        m.dwSize = sizeof m;
        m.hAsyncOp = done.op;
        m.pvUserContext = done.context;
        m.hResultCode = done.result;
        m.dwSendTime = done.elapsed;
        if (SUCCEEDED(done.result))
            m.dwSendCompleteFlags = DPNSENDCOMPLETE_GUARANTEED;
        Call(DPN_MSGID_SEND_COMPLETE, &m);
    }
}

void CDpEndpoint::WriteLocked(DpConnection* c)
{
    while (!c->dead && c->outSent < c->out.size()) {
        // Each send call passes at most 1 MiB.
        const size_t rest = std::min<size_t>(c->out.size() - c->outSent, 1u << 20);
        const int n = send(c->socket, reinterpret_cast<const char*>(c->out.data() + c->outSent), static_cast<int>(rest), 0);
        if (n > 0) {
            c->outSent += static_cast<size_t>(n);
            c->writtenTotal += static_cast<uint64_t>(n);
            c->lastSent = GetTickCount64();
        } else if (n < 0 && DpWouldBlock()) {
            break;
        } else {
            // A zero return or a hard error drops the connection; the dead flag ends the loop.
            DropLocked(c);
        }
    }
    // Marks are in queue order, so they complete in order as soon as the written total passes
    // them.
    while (!c->writeMarks.empty() && c->writeMarks.front().at <= c->writtenTotal) {
        OpDoneLocked(c->writeMarks.front().op, DPN_OK);
        c->writeMarks.pop_front();
    }
    if (c->outSent == c->out.size()) {
        c->out.clear();
        c->outSent = 0;
        if (c->session.Refused())  // closed once its REJECT is out
            DropLocked(c);
    } else if (c->outSent > (1u << 20)) {
        c->out.erase(c->out.begin(), c->out.begin() + static_cast<std::ptrdiff_t>(c->outSent));
        c->outSent = 0;
    }
}

void CDpEndpoint::ReadFrom(DpConnection* c)
{
    uint8_t chunk[kReadChunk];
    bool closed = false;
    for (int turn = 0; turn < 8; ++turn) {
        const int n = recv(c->socket, reinterpret_cast<char*>(chunk), sizeof chunk, 0);
        if (n > 0) {
            c->lastHeard = GetTickCount64();
            c->session.Feed(chunk, static_cast<size_t>(n));
            // A short read means the socket has been emptied for now.
            if (static_cast<size_t>(n) < sizeof chunk)
                break;
        } else if (n < 0 && DpWouldBlock()) {
            break;
        } else {
            closed = true;
            break;
        }
    }
    // Events are taken one at a time under the lock and dispatched without it. dead is checked
    // again each time, because a handler or an earlier event may have dropped the connection.
    while (!stopping_) {
        DpEvent e;
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (c->dead)
                return;
            if (!c->session.Next(&e))
                break;
            if (e.kind == DP_EVENT_DROP) {
                DropLocked(c);
                return;
            }
        }
        Dispatch(c, e);
    }
    // A closed peer is dropped only after its last bytes have been dispatched, so a final message
    // or goodbye is still seen.
    if (closed) {
        std::lock_guard<std::mutex> hold(lock_);
        DropLocked(c);
    }
}

void CDpEndpoint::Dispatch(DpConnection* c, const DpEvent& e)
{
    switch (e.kind) {
    case DP_EVENT_DELIVER: {
        // The handler gets its own copy: the reader's buffer moves on, and a
        // handler that answers DPNSUCCESS_PENDING keeps it until ReturnBuffer.
        std::vector<BYTE> copy(e.data, e.data + e.size);
        const DPNHANDLE buffer = NewHandle();
        const HRESULT kept = OnReceive(c, copy.data(), static_cast<DWORD>(copy.size()), buffer);
        // Without PENDING, the copy is freed when this case ends, so the handler's pointer is
        // valid only during the call.
        if (kept == DPNSUCCESS_PENDING) {
            std::lock_guard<std::mutex> hold(heldLock_);
            held_[buffer] = std::move(copy);
        }
        if (!e.reply.empty()) {
            std::lock_guard<std::mutex> hold(lock_);
            QueueFrameLocked(c, e.reply);  // the ACK, now that the handler has returned
        }
        break;
    }
    case DP_EVENT_ACKED: {
        std::lock_guard<std::mutex> hold(lock_);
        OpDoneLocked(static_cast<DPNHANDLE>(e.tag), DPN_OK);
        break;
    }
    case DP_EVENT_NONE:
    case DP_EVENT_BYE:
    case DP_EVENT_DROP:
        break;  // BYE is kept by the session for OnLost; DROP is handled by the caller
    // Any other kind is a handshake event, such as accept or reject, and goes to the subclass.
    default:
        OnHandshake(c, e);
        break;
    }
}

HRESULT CDpEndpoint::ReturnHeldBuffer(DPNHANDLE buffer)
{
    std::lock_guard<std::mutex> hold(heldLock_);
    return held_.erase(buffer) ? DPN_OK : DPNERR_INVALIDHANDLE;
}

void CDpEndpoint::Pump(DpConnection* c, bool readable, bool writable, bool failed)
{
    if (c->connecting) {
        if (!writable && !failed)
            return;
        int error = 0;
        int length = sizeof error;
        // SO_ERROR gives the result of the asynchronous connect that select signalled.
        getsockopt(c->socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
        c->connecting = false;
        if (failed || error != 0)
            OnConnectFailed(c);
        else
            OnConnected(c);
        return;
    }
    if (readable)
        ReadFrom(c);
}

void CDpEndpoint::KeepAlive(uint64_t now)
{
    const uint64_t silence = options_.silenceTimeoutMs;
    // A zero silence timeout turns off both the pings and the silence drop.
    if (silence == 0)
        return;
    std::vector<uint8_t> ping;
    DpAppendPing(&ping);
    std::lock_guard<std::mutex> hold(lock_);
    for (auto& c : connections_) {
        if (c->dead || c->connecting || c->session.Stage() != DP_STAGE_JOINED)
            continue;
        if (c->lastHeard == 0)
            c->lastHeard = now;  // joined just now
        // For example, with a 30000 ms timeout, a peer silent for more than 30 s is dropped, and a
        // ping goes out after 5000 ms without sending while nothing else is queued.
        if (now - c->lastHeard > silence) {
            DropLocked(c.get());
            continue;
        }
        if (c->lastSent == 0)
            c->lastSent = now;
        if (c->outSent == c->out.size() && now - c->lastSent >= silence / 6) {
            QueueFrameLocked(c.get(), ping);
            WriteLocked(c.get());
        }
    }
}

void CDpEndpoint::ReapDead()
{
    // Dead connections are taken out under the lock; their sockets are then closed and OnLost runs
    // without it.
    std::vector<std::unique_ptr<DpConnection>> gone;
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            if ((*it)->dead) {
                FailQueuedLocked(it->get(), DPNERR_CONNECTIONLOST);
                gone.push_back(std::move(*it));
                it = connections_.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (gone.empty())
        return;
    // Failed sends are reported before the loss of their connection.
    DeliverCompletions();
    for (auto& c : gone) {
        DpCloseSocket(&c->socket);
        // A connection counts as ended normally only if the peer sent BYE.
        OnLost(c.get(), c->session.ByeReceived());
    }
}

void CDpEndpoint::Run()
{
    OnWorkerStart();
    while (!stopping_) {
        fd_set readSet, writeSet, failSet;
        FD_ZERO(&readSet);
        FD_ZERO(&writeSet);
        FD_ZERO(&failSet);
        FD_SET(waker_.Socket(), &readSet);
        const SOCKET listener = ListenSocket();
        if (listener != INVALID_SOCKET)
            FD_SET(listener, &readSet);
        std::vector<DpConnection*> watched;
        {
            std::lock_guard<std::mutex> hold(lock_);
            for (auto& c : connections_) {
                // Room is kept in the fd sets for the waker and the listener; connections beyond
                // that are not watched this pass.
                if (c->dead || c->socket == INVALID_SOCKET || watched.size() + 2 >= FD_SETSIZE)
                    continue;
                watched.push_back(c.get());
                // For a connecting socket, WinSock reports success as writable and failure in the
                // except set.
                if (c->connecting) {
                    FD_SET(c->socket, &writeSet);
                    FD_SET(c->socket, &failSet);
                    continue;
                }
                FD_SET(c->socket, &readSet);
                if (c->outSent < c->out.size())
                    FD_SET(c->socket, &writeSet);
            }
        }
        const bool pendingWork = [&] {
            std::lock_guard<std::mutex> hold(lock_);
            return !ready_.empty();
        }();
        // Completions that are waiting make this a poll instead of a sleep of up to 50 ms.
        timeval wait = {0, pendingWork ? 0 : static_cast<long>(kTickMs * 1000)};
        // WinSock ignores select's first argument.
        const int n = select(0, &readSet, &writeSet, &failSet, &wait);
        if (FD_ISSET(waker_.Socket(), &readSet))
            waker_.Drain();
        if (stopping_)
            break;
        if (n > 0 && listener != INVALID_SOCKET && FD_ISSET(listener, &readSet))
            OnAcceptReady();
        for (DpConnection* c : watched) {
            if (stopping_)
                break;
            if (n > 0)
                Pump(c, FD_ISSET(c->socket, &readSet) != 0, FD_ISSET(c->socket, &writeSet) != 0,
                     FD_ISSET(c->socket, &failSet) != 0);
        }
        {
            // Every connected socket is written each pass, which also sends frames queued during
            // dispatch (HELLO, ACKs) without waiting for another select.
            std::lock_guard<std::mutex> hold(lock_);
            for (auto& c : connections_) {
                if (!c->connecting && c->socket != INVALID_SOCKET)
                    WriteLocked(c.get());
            }
        }
        DeliverCompletions();
        OnTick(GetTickCount64());
        KeepAlive(GetTickCount64());
        ReapDead();
    }
    Shutdown();
    // Set only by Destroy on the worker. Nothing may touch a member after this line.
    if (selfDelete_)
        delete this;
}

void CDpEndpoint::Shutdown()
{
    // Say goodbye and give the queued bytes a moment to leave.
    {
        std::lock_guard<std::mutex> hold(lock_);
        std::vector<uint8_t> bye;
        DpAppendBye(&bye);
        for (auto& c : connections_) {
            // BYE goes only to joined sessions; ReapDead later uses it at the peer to report a
            // normal end.
            if (!c->dead && !c->connecting && c->session.Stage() == DP_STAGE_JOINED)
                QueueFrameLocked(c.get(), bye);
        }
    }
    const uint64_t until = GetTickCount64() + kFlushMs;
    for (;;) {
        fd_set writeSet;
        FD_ZERO(&writeSet);
        {
            std::lock_guard<std::mutex> hold(lock_);
            for (auto& c : connections_) {
                if (!c->connecting && c->socket != INVALID_SOCKET) {
                    WriteLocked(c.get());
                    if (!c->dead && c->outSent < c->out.size() && writeSet.fd_count < FD_SETSIZE)
                        FD_SET(c->socket, &writeSet);
                }
            }
        }
        const uint64_t now = GetTickCount64();
        // Flushing ends when nothing is left to write or after 300 ms, whichever comes first.
        if (writeSet.fd_count == 0 || now >= until)
            break;
        timeval wait = {0, static_cast<long>(std::min<uint64_t>(until - now, kTickMs) * 1000)};
        select(0, nullptr, &writeSet, nullptr, &wait);
    }
    // Then end our side and read until the peers have closed theirs, so that
    // closing never meets unread bytes (which would reset the connection and
    // could lose the goodbye on its way).
    std::vector<SOCKET> open;
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (auto& c : connections_) {
            if (c->socket != INVALID_SOCKET && !c->connecting && !c->dead) {
                shutdown(c->socket, SD_SEND);
                open.push_back(c->socket);
            }
        }
    }
    const uint64_t drainUntil = GetTickCount64() + kFlushMs;
    while (!open.empty()) {
        const uint64_t now = GetTickCount64();
        if (now >= drainUntil)
            break;
        fd_set readSet;
        FD_ZERO(&readSet);
        for (SOCKET s : open)
            FD_SET(s, &readSet);
        timeval wait = {0, static_cast<long>(std::min<uint64_t>(drainUntil - now, kTickMs) * 1000)};
        if (select(0, &readSet, nullptr, nullptr, &wait) <= 0)
            continue;
        for (auto it = open.begin(); it != open.end();) {
            char discard[4096];
            // A socket that select did not mark counts as still open.
            const int n = FD_ISSET(*it, &readSet) ? recv(*it, discard, sizeof discard, 0) : 1;
            if (n == 0 || (n < 0 && !DpWouldBlock()))
                it = open.erase(it);
            else
                ++it;
        }
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (auto& c : connections_) {
            DpCloseSocket(&c->socket);
            FailQueuedLocked(c.get(), DPNERR_USERCANCEL);
        }
        // Ops still left after failing each connection's marks and ACK waits are reported as
        // DPNERR_USERCANCEL.
        for (auto& op : ops_) {
            if (op.second.notify)
                ready_.push_back({op.first, op.second.context, DPNERR_USERCANCEL, 0});
        }
        ops_.clear();
    }
    DeliverCompletions();
    // OnShutdown runs after the final completions. The connections are freed only after that, so
    // pointers that handlers got stay valid while they run.
    OnShutdown();
    std::lock_guard<std::mutex> hold(lock_);
    connections_.clear();
}

}  // namespace kevra
