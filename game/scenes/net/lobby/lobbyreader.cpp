// The lobby's packet reader (see lobbyreader.h).
#include "game/scenes/net/lobby/lobbyreader.h"

#include <utility>

#include "base/dlittleendian.h"

namespace {

// One little-endian int32, or nothing while its four bytes have not all arrived.
bool RecvNumber(CLobbyLink& link, int32_t* out)
{
    // Recv takes all four bytes or none, so a partly arrived number consumes nothing from the
    // stream.
    uint8_t bytes[4];
    if (!link.Recv(bytes, 4))
        return false;
    *out = kevra::ReadLeI32(bytes);
    return true;
}

}  // namespace

void CLobbyReader::BeginRecv()
{
    // A new BeginRecv cancels any pending stop, and a read already under way keeps its step.
    stopAtRunEnd_ = false;
    if (step_ == kIdle)
        step_ = kMarker;
}

void CLobbyReader::EndRecv()
{
    // An idle reader has nothing to stop.
    if (step_ != kIdle)
        stopAtRunEnd_ = true;
}

void CLobbyReader::Reset()
{
    step_ = kIdle;
    inRun_ = false;
    stopAtRunEnd_ = false;
    packet_ = LobbyPacket();
    size_ = 0;
    queue_.clear();
}

bool CLobbyReader::Work(CLobbyLink& link, LobbyFault* fault)
{
    int32_t number = 0;
    switch (step_) {
    case kMarker:
        if (!RecvNumber(link, &number)) {
            // Stopped between runs with nothing arrived: idle now.
            if (stopAtRunEnd_ && !inRun_) {
                step_ = kIdle;
                stopAtRunEnd_ = false;
            }
            return true;
        }
        // Marker 0 closes the run and always idles the reader, so each new run needs another
        // BeginRecv.
        if (number == 0) {
            step_ = kIdle;
            inRun_ = false;
            stopAtRunEnd_ = false;
        } else if (number == 1) {
            // Every packet of a run begins with its own 1, and after kData the reader returns to
            // kMarker to read the next one.
            inRun_ = true;
            step_ = kType;
        } else {
            *fault = lobbyFault(kLobbyBadMarker, number);
            // After a bad marker the place in the stream is lost, so the reader forgets
            // everything, including its queue.
            Reset();
            return false;
        }
        return true;
    case kType:
        if (RecvNumber(link, &number)) {
            packet_ = LobbyPacket();
            packet_.type = number;
            step_ = kSize;
        }
        return true;
    case kSize:
        if (!RecvNumber(link, &number))
            return true;
        // Sizes from 0 to kLobbyPacketMax inclusive pass; anything else resets the reader and
        // reports kLobbyBadPacketSize.
        if (!lobbyCheckLength(number, kLobbyPacketMax, kLobbyBadPacketSize, fault)) {
            Reset();
            return false;
        }
        size_ = number;
        step_ = kData;
        return true;
    case kData:
        // The resize is repeated on each step while the data waits; a packet of size 0 is queued
        // without any receive.
        packet_.data.resize(static_cast<size_t>(size_));
        if (size_ > 0 && !link.Recv(packet_.data.data(), size_))
            return true;
        // A packet joins the queue only after all of its bytes have arrived.
        queue_.push_back(std::move(packet_));
        packet_ = LobbyPacket();
        step_ = kMarker;
        return true;
    default:
        return true;
    }
}

bool CLobbyReader::TakePacket(LobbyPacket* packet)
{
    // Takes the oldest packet; on an empty queue it returns false and leaves packet untouched.
    if (queue_.empty())
        return false;
    *packet = std::move(queue_.front());
    queue_.pop_front();
    return true;
}
