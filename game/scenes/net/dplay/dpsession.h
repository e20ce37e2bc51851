// One connection's session state and what it does with every received frame,
// apart from the sockets: the server and client feed it received bytes and
// carry out the events it returns.
//
// Received frames and their events:
//   any stage   a length outside the cap, a frame of the wrong size, kind or
//               stage: DROP; after any DROP, every later call says DROP again
//   host        HELLO with the wrong magic: DROP; the wrong version, another
//               application or another token (compared whole): REFUSE with
//               its code and the REJECT frame to send, after which the peer
//               is only waited on to go; all right: JOIN (the server decides
//               whether the session has room and asks its handler, then
//               calls Accept or Refuse)
//   client      ACCEPT: ACCEPTED with both ids; REJECT: REJECTED with the
//               host's code when it is one a host gives, else
//               DPNERR_HOSTREJECTEDCONNECTION
//   joined      DATA: DELIVER (ignored after BYE), with the ACK frame to send
//               once the handler has returned when the sender asked for one;
//               ACK: ACKED with the tag of the oldest send that waits for it,
//               DROP when it answers nothing we sent; BYE: BYE; PING: NONE
// Sends go through AppendData, which numbers them and remembers the ones that
// wait for an ACK.
//
// Threading: Feed and Next are for the one thread that reads the connection;
// Next, AppendData, Accept, Refuse and TakeAckWaits change state that the
// sending side reads, so the caller serialises them (the endpoint's lock).
// Portable: builds natively for the sanitizers and the fuzzer.
#ifndef KS_GAME_SCENES_NET_DPLAY_DPSESSION_H
#define KS_GAME_SCENES_NET_DPLAY_DPSESSION_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "game/scenes/net/dplay/dpwire.h"

namespace kevra {

// The refusals a host gives (DirectPlay's HRESULTs, as on the wire).
constexpr uint32_t kDpRefusedByHost = 0x80158260u;        // DPNERR_HOSTREJECTEDCONNECTION
constexpr uint32_t kDpRefusedApplication = 0x80158300u;   // DPNERR_INVALIDAPPLICATION
constexpr uint32_t kDpRefusedVersion = 0x80158460u;       // DPNERR_INVALIDVERSION
constexpr uint32_t kDpRefusedSessionFull = 0x80158610u;   // DPNERR_SESSIONFULL

enum DpEventKind : int32_t {
    DP_EVENT_NONE,      // nothing to do
    DP_EVENT_DROP,      // the peer broke the protocol: close the connection now
    DP_EVENT_REFUSE,    // host: send `reply` (REJECT), close once it is out
    DP_EVENT_JOIN,      // host: a HELLO that passed every check
    DP_EVENT_ACCEPTED,  // client: joined as `value`, the host is `value2`
    DP_EVENT_REJECTED,  // client: refused with `value`; close
    DP_EVENT_DELIVER,   // a message: data, size; then send `reply` (an ACK or nothing)
    DP_EVENT_ACKED,     // the send `tag` was processed by the peer
    DP_EVENT_BYE,       // the peer is leaving
};

struct DpEvent {
    DpEventKind kind = DP_EVENT_NONE;
    const uint8_t* data = nullptr;  // DELIVER: valid until the next Feed or Next
    size_t size = 0;
    uint32_t value = 0;   // REFUSE, REJECTED: the refusal; ACCEPTED: own id
    uint32_t value2 = 0;  // ACCEPTED: the host's id
    uint64_t tag = 0;     // ACKED
    std::vector<uint8_t> reply;
};

class DpSession {
public:
    // Host side: a peer that must say HELLO with this application and token.
    void StartHost(const DpGuid& application, const char* token);
    // Client side: its HELLO is out; the host's answer comes next.
    void StartClient() { stage_ = DP_STAGE_CLIENT_AWAITING_ANSWER; }

    DpStage Stage() const { return stage_; }
    bool Refused() const { return refused_; }
    bool ByeReceived() const { return byeReceived_; }
    bool Broken() const { return broken_; }
    size_t AckWaits() const { return ackWaits_.size(); }

    // Appends received bytes.
    void Feed(const uint8_t* data, size_t size) { reader_.Feed(data, size); }
    // The event of the next whole frame; false when none is complete yet.
    bool Next(DpEvent* event);

    // Host, after JOIN: the peer becomes player `clientId` (its ACCEPT is
    // appended to `out`), or is refused (its REJECT).
    void Accept(uint32_t clientId, uint32_t hostId, std::vector<uint8_t>* out);
    void Refuse(uint32_t why, std::vector<uint8_t>* out);

    // Appends one DATA frame of the next sequence; with `ackOnProcess` the
    // peer answers with an ACK, which Next reports as ACKED with `tag`.
    // Returns the sequence.
    uint32_t AppendData(std::vector<uint8_t>* out, bool ackOnProcess, const uint8_t* const* parts,
                        const size_t* sizes, size_t count, uint64_t tag);
    // The tags of the sends still waiting for their ACK, oldest first; the
    // session forgets them.
    std::vector<uint64_t> TakeAckWaits();

private:
    DpEventKind OnHello(const DpMessage& m, DpEvent* event);

    DpFrameReader reader_;
    DpStage stage_ = DP_STAGE_JOINED;
    bool refused_ = false;
    bool byeReceived_ = false;
    bool broken_ = false;
    DpGuid application_;
    char token_[kDpTokenLength] = {};
    uint32_t nextSequence_ = 1;
    struct AckWait {
        uint32_t sequence;
        uint64_t tag;
    };
    std::deque<AckWait> ackWaits_;
};

}  // namespace kevra

#endif
