// One lobby request and its reply (see lobbyexchange.h).
#include "game/scenes/net/lobby/lobbyexchange.h"

#include <utility>

#include "base/dlittleendian.h"

// Resets every reply field so a new exchange never shows the previous number or body; nothing is
// sent here, and the first Step sends the request.
void CLobbyExchange::Start(std::vector<uint8_t> request, Reply reply, int32_t max, const char* format)
{
    request_ = std::move(request);
    reply_ = reply;
    max_ = max;
    format_ = format;
    number_ = 0;
    body_.clear();
    phase_ = kSend;
}

CLobbyExchange::Result CLobbyExchange::Step(CLobbyLink& link, CLobbyReader& reader, LobbyFault* fault)
{
    switch (phase_) {
    case kSend:
        // While the reader is still reading or inside a run, EndRecv asks it to finish that run;
        // the request waits so its reply cannot be taken for part of the run.
        if (!reader.Settled()) {
            reader.EndRecv();
            return kPending;
        }
        // A send that cannot go out whole yet is tried again on the next step with the same bytes.
        if (!link.Send(request_.data(), static_cast<int32_t>(request_.size())))
            return kPending;
        if (reply_ == kNoReply) {
            phase_ = kIdle;
            return kDone;
        }
        // The server's run comes before the reply, so the reader is started here and the exchange
        // waits in kRun until the reader goes idle after the run's end marker.
        reader.BeginRecv();
        phase_ = kRun;
        return kPending;
    case kRun:
        if (reader.GetStep() == CLobbyReader::kIdle)
            phase_ = kReplyNumber;
        return kPending;
    case kReplyNumber: {
        uint8_t bytes[4];
        if (!link.Recv(bytes, 4))
            return kPending;
        // For kNumber this value is the reply itself; for kBody it is the body's length, so 12
        // makes the next phase receive exactly 12 bytes.
        number_ = kevra::ReadLeI32(bytes);
        if (reply_ == kNumber) {
            phase_ = kIdle;
            return kDone;
        }
        // A negative length or one above max_ is a protocol error reported with format_.
        if (!lobbyCheckLength(number_, max_, format_, fault)) {
            phase_ = kIdle;
            return kFault;
        }
        body_.resize(static_cast<size_t>(number_));
        phase_ = kReplyBody;
        return kPending;
    }
    case kReplyBody:
        // A zero length needs no receive and finishes at once.
        if (!body_.empty() && !link.Recv(body_.data(), static_cast<int32_t>(body_.size())))
            return kPending;
        phase_ = kIdle;
        return kDone;
    default:
        return kPending;
    }
}
