// The lobby's packet reader: one step per frame over a connection that never
// waits, turning the server's packet runs (int32 1, type, size, data ... then
// int32 0) into queued packets. Portable: the connection is a CLobbyLink.
//
// The reader never loses its place in the byte stream. Besides its step it
// keeps whether it is inside a run (marker 1 read, end marker not yet):
//  - after EndRecv the reader goes on until the end marker of a run it has
//    begun, or of a run whose first marker has already arrived, and only then
//    goes idle (at the next step when nothing has arrived), so no half-read
//    packet is dropped and no end marker is left in the stream;
//  - a request may be sent only when the reader is settled (idle and outside
//    a run), so its reply is never taken for part of a run.
// Packets are queued only whole; a size below 0 or above 1024 and a marker
// other than 0 and 1 are protocol errors.
#ifndef KS_GAME_SCENES_NET_LOBBY_LOBBYREADER_H
#define KS_GAME_SCENES_NET_LOBBY_LOBBYREADER_H

#include <cstdint>
#include <deque>

#include "game/scenes/net/lobby/lobbywire.h"

// A lobby connection in non-waiting mode.
class CLobbyLink {
public:
    virtual ~CLobbyLink() = default;
    // Takes exactly `count` bytes, or nothing (false) while they have not all arrived.
    virtual bool Recv(void* out, int32_t count) = 0;
    // Sends all the bytes, or nothing (false).
    virtual bool Send(const void* bytes, int32_t count) = 0;
    // True once the connection failed or was closed.
    virtual bool IsError() = 0;
};

class CLobbyReader {
public:
    enum Step : int32_t { kIdle = 0, kMarker = 1, kType = 2, kSize = 3, kData = 4 };

    // Starts reading a run (step 1) when idle; nothing while reading.
    void BeginRecv();
    // Stops reading: idle at the next step when no run has begun, else at the run's end.
    void EndRecv();
    // One read attempt. False on a protocol error (the reader is then idle
    // and outside a run; the caller reports the fault).
    bool Work(CLobbyLink& link, LobbyFault* fault);
    // Forgets the stream position and the queue (a new or closed connection).
    void Reset();

    int32_t GetStep() const { return step_; }
    bool InRun() const { return inRun_; }
    // Idle and outside a run: a request may be sent.
    bool Settled() const { return step_ == kIdle && !inRun_; }

    // The queue of whole packets, in arrival order.
    bool TakePacket(LobbyPacket* packet);
    void ClearQueue() { queue_.clear(); }
    size_t QueueSize() const { return queue_.size(); }

private:
    int32_t step_ = kIdle;
    bool inRun_ = false;
    bool stopAtRunEnd_ = false;
    LobbyPacket packet_;
    int32_t size_ = 0;
    std::deque<LobbyPacket> queue_;
};

#endif
