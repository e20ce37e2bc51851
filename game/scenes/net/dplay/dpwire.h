// The session layer's wire format over TCP: frames, their reader and the
// checks every received frame passes before anything reads it.
//
// A frame is: u32 body length (little-endian, 1 to kDpMaxBody), then the body:
// u8 kind and the kind's payload. Kinds and payloads (all integers
// little-endian):
//   HELLO   client to host, first frame: u32 magic "KDP8", u32 version,
//           16-byte application GUID, 32-byte session token (all zero for none)
//   ACCEPT  host to client, first frame: u32 the client's player id,
//           u32 the host's player id
//   REJECT  host to client, first frame: u32 the refusal (an HRESULT)
//   DATA    both ways after ACCEPT: u32 sequence, u8 flags (bit 0: answer with
//           ACK once the receiver's handler has returned), the message bytes
//           (0 to kDpMaxMessage)
//   ACK     both ways after ACCEPT: u32 the sequence of the DATA it answers
//   BYE     both ways after ACCEPT: empty; the sender is leaving
//   PING    both ways after ACCEPT: empty; sent when a side has been quiet for
//           a while, so that a peer that hears nothing for long is known lost
// A frame of an unknown kind, of the wrong size, or not allowed at the peer's
// stage is a protocol error: the connection is dropped.
// Portable: builds natively for the sanitizers and the fuzzer.
#ifndef KS_GAME_SCENES_NET_DPLAY_DPWIRE_H
#define KS_GAME_SCENES_NET_DPLAY_DPWIRE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/scenes/net/dplay/dpurl.h"

namespace kevra {

constexpr uint32_t kDpMagic = 0x3850444B;  // "KDP8"
constexpr uint32_t kDpVersion = 1;
constexpr size_t kDpMaxMessage = 65536;
constexpr size_t kDpHeaderSize = 4;
constexpr size_t kDpDataHeader = 1 + 4 + 1;  // kind, sequence, flags
constexpr size_t kDpMaxBody = kDpDataHeader + kDpMaxMessage;

enum DpKind : uint8_t {
    DP_KIND_HELLO = 1,
    DP_KIND_ACCEPT = 2,
    DP_KIND_REJECT = 3,
    DP_KIND_DATA = 4,
    DP_KIND_ACK = 5,
    DP_KIND_BYE = 6,
    DP_KIND_PING = 7,
};

constexpr uint8_t kDpDataAckOnProcess = 1;

// Where a connection is, which decides the frames it may receive.
enum DpStage : int32_t {
    DP_STAGE_HOST_AWAITING_HELLO,  // host side, before the peer's HELLO
    DP_STAGE_CLIENT_AWAITING_ANSWER,  // client side, before ACCEPT or REJECT
    DP_STAGE_JOINED,               // either side, after the handshake
};

// One received frame, checked; `data` points into the reader's buffer and is
// valid until the next call of the reader.
struct DpMessage {
    DpKind kind = DP_KIND_BYE;
    uint32_t magic = 0;
    uint32_t version = 0;
    DpGuid application;
    char token[kDpTokenLength] = {};
    uint32_t value = 0;   // ACCEPT: client id; REJECT: refusal; DATA, ACK: sequence
    uint32_t value2 = 0;  // ACCEPT: host id
    uint8_t flags = 0;    // DATA
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// Checks one frame body (kind and payload) against its layout and the stage.
bool DpParseBody(const uint8_t* body, size_t size, DpStage stage, DpMessage* out);

// Gathers received bytes and yields whole frames.
class DpFrameReader {
public:
    enum Result { NEED_MORE, FRAME, BAD };

    // Appends received bytes.
    void Feed(const uint8_t* data, size_t size);
    // The next whole frame's body, or NEED_MORE; BAD for a length outside
    // 1..kDpMaxBody (the stream cannot be trusted after that). The body stays
    // valid until the next Feed or Next.
    Result Next(const uint8_t** body, size_t* size);
    size_t Buffered() const { return buffer_.size() - start_; }

private:
    std::vector<uint8_t> buffer_;
    size_t start_ = 0;
};

// Frame writers: each appends one whole frame to `out`.
void DpAppendHello(std::vector<uint8_t>* out, const DpGuid& application, const char* token);
void DpAppendAccept(std::vector<uint8_t>* out, uint32_t clientId, uint32_t hostId);
void DpAppendReject(std::vector<uint8_t>* out, uint32_t refusal);
// `parts` message pieces of the given sizes, sent as one message.
void DpAppendData(std::vector<uint8_t>* out, uint32_t sequence, uint8_t flags, const uint8_t* const* parts,
                  const size_t* sizes, size_t count);
void DpAppendAck(std::vector<uint8_t>* out, uint32_t sequence);
void DpAppendBye(std::vector<uint8_t>* out);
void DpAppendPing(std::vector<uint8_t>* out);

}  // namespace kevra

#endif
