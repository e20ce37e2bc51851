// One lobby request and its reply, stepped once per frame beside the reader
// (which the screen's frame pump steps): the request goes out only once the
// reader is settled, then the run before the reply is read by the reader, then
// the reply: a number, or a length (checked against its limit: below 0 or
// above it is the protocol error) and that many bytes. Portable.
#ifndef KS_GAME_SCENES_NET_LOBBY_LOBBYEXCHANGE_H
#define KS_GAME_SCENES_NET_LOBBY_LOBBYEXCHANGE_H

#include <cstdint>
#include <vector>

#include "game/scenes/net/lobby/lobbyreader.h"

class CLobbyExchange {
public:
    enum Reply { kNoReply, kNumber, kBody };
    enum Result { kPending, kDone, kFault };

    // A request whose reply is none, a number, or a body of at most `max`
    // bytes (too long: the fault of `format`).
    void Start(std::vector<uint8_t> request, Reply reply, int32_t max = 0, const char* format = nullptr);
    // One step. kDone once the request is sent (kNoReply) or its reply is
    // read; kFault with the fault on a protocol error. Nothing while idle.
    Result Step(CLobbyLink& link, CLobbyReader& reader, LobbyFault* fault);
    // Forgets the request (the screen gave it up).
    void Cancel() { phase_ = kIdle; }

    bool Busy() const { return phase_ != kIdle; }
    int32_t Number() const { return number_; }
    const std::vector<uint8_t>& Body() const { return body_; }

private:
    enum Phase { kIdle, kSend, kRun, kReplyNumber, kReplyBody };
    Phase phase_ = kIdle;
    Reply reply_ = kNoReply;
    int32_t max_ = 0;
    const char* format_ = nullptr;
    std::vector<uint8_t> request_;
    int32_t number_ = 0;
    std::vector<uint8_t> body_;
};

#endif
