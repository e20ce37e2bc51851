// The session layer's frames: writers, the stream reader and the checks of
// every received frame.
#include "game/scenes/net/dplay/dpwire.h"

#include <cstring>

#include "base/dlittleendian.h"

namespace kevra {

namespace {

// Writes v little-endian, low byte first: 0x11223344 becomes the bytes 44 33 22 11.
void PutU32(std::vector<uint8_t>* out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Lays out the 16 GUID bytes the way ReadGuid reads them: data1 as four little-endian bytes, data2
// and data3 as two each, then the eight data4 bytes unchanged.
void PutGuid(std::vector<uint8_t>* out, const DpGuid& g)
{
    PutU32(out, g.data1);
    out->push_back(static_cast<uint8_t>(g.data2));
    out->push_back(static_cast<uint8_t>(g.data2 >> 8));
    out->push_back(static_cast<uint8_t>(g.data3));
    out->push_back(static_cast<uint8_t>(g.data3 >> 8));
    out->insert(out->end(), g.data4, g.data4 + 8);
}

// Reads 16 bytes at p without a bounds check; DpParseBody's exact HELLO size is what guarantees
// they are there.
DpGuid ReadGuid(const uint8_t* p)
{
    DpGuid g;
    g.data1 = ReadLe32(p);
    g.data2 = ReadLe16(p + 4);
    g.data3 = ReadLe16(p + 6);
    std::memcpy(g.data4, p + 8, 8);
    return g;
}

// Starts a frame of the given body size and kind.
void Begin(std::vector<uint8_t>* out, size_t bodySize, DpKind kind)
{
    // The length counts the kind byte, which is why the fixed-size writers pass their payload plus
    // one, as in 9 for ACCEPT's two u32s.
    PutU32(out, static_cast<uint32_t>(bodySize));
    out->push_back(kind);
}

// Includes the kind byte, so DpParseBody compares it against size rather than n.
constexpr size_t kHelloBody = 1 + 4 + 4 + 16 + kDpTokenLength;

}  // namespace

bool DpParseBody(const uint8_t* body, size_t size, DpStage stage, DpMessage* out)
{
    // An empty body has no kind byte to switch on.
    if (size < 1)
        return false;
    // Filled locally and copied to out only on success, so a rejected frame leaves out untouched.
    DpMessage m;
    m.kind = static_cast<DpKind>(body[0]);
    const uint8_t* p = body + 1;
    const size_t n = size - 1;
    switch (body[0]) {
    case DP_KIND_HELLO:
        // Each kind is accepted at one stage only, so a HELLO after the handshake or a DATA before
        // ACCEPT fails just like a malformed frame.
        if (stage != DP_STAGE_HOST_AWAITING_HELLO || size != kHelloBody)
            return false;
        m.magic = ReadLe32(p);
        m.version = ReadLe32(p + 4);
        m.application = ReadGuid(p + 8);
        std::memcpy(m.token, p + 24, kDpTokenLength);
        break;
    case DP_KIND_ACCEPT:
        if (stage != DP_STAGE_CLIENT_AWAITING_ANSWER || n != 8)
            return false;
        m.value = ReadLe32(p);
        m.value2 = ReadLe32(p + 4);
        break;
    case DP_KIND_REJECT:
        if (stage != DP_STAGE_CLIENT_AWAITING_ANSWER || n != 4)
            return false;
        m.value = ReadLe32(p);
        break;
    case DP_KIND_DATA:
        // An n below 5 leaves no room for sequence and flags. An n of exactly 5 means an empty
        // message. The test n - 5 cannot wrap because n < 5 is checked first.
        if (stage != DP_STAGE_JOINED || n < 5 || n - 5 > kDpMaxMessage)
            return false;
        m.value = ReadLe32(p);
        m.flags = p[4];
        // Any flag bit besides kDpDataAckOnProcess rejects the frame.
        if (m.flags & ~kDpDataAckOnProcess)
            return false;
        // The message is not copied: data points into body, so it lives only as long as the
        // reader's buffer holds it.
        m.data = p + 5;
        m.size = n - 5;
        break;
    case DP_KIND_ACK:
        if (stage != DP_STAGE_JOINED || n != 4)
            return false;
        m.value = ReadLe32(p);
        break;
    case DP_KIND_BYE:
    case DP_KIND_PING:
        if (stage != DP_STAGE_JOINED || n != 0)
            return false;
        break;
    default:
        return false;
    }
    *out = m;
    return true;
}

void DpFrameReader::Feed(const uint8_t* data, size_t size)
{
    // Everything buffered was consumed, so the vector is emptied instead of growing.
    if (start_ > 0 && start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    } else if (start_ > 65536 && start_ * 2 > buffer_.size()) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    buffer_.insert(buffer_.end(), data, data + size);
}

DpFrameReader::Result DpFrameReader::Next(const uint8_t** body, size_t* size)
{
    const size_t have = buffer_.size() - start_;
    if (have < kDpHeaderSize)
        return NEED_MORE;
    // The length is read in place: NEED_MORE leaves start_ unchanged, so the same header is read
    // again after the next Feed.
    const uint32_t length = ReadLe32(buffer_.data() + start_);
    // BAD does not advance start_, so every later call returns BAD again.
    if (length < 1 || length > kDpMaxBody)
        return BAD;
    if (have - kDpHeaderSize < length)
        return NEED_MORE;
    *body = buffer_.data() + start_ + kDpHeaderSize;
    *size = length;
    // Consumes header and body together; for example, a 9-byte ACCEPT body advances start_ by 13.
    start_ += kDpHeaderSize + length;
    return FRAME;
}

void DpAppendHello(std::vector<uint8_t>* out, const DpGuid& application, const char* token)
{
    Begin(out, kHelloBody, DP_KIND_HELLO);
    PutU32(out, kDpMagic);
    PutU32(out, kDpVersion);
    PutGuid(out, application);
    // A non-null token must have kDpTokenLength readable bytes; a null token sends zeros.
    for (size_t i = 0; i < kDpTokenLength; ++i)
        out->push_back(token ? static_cast<uint8_t>(token[i]) : 0);
}

void DpAppendAccept(std::vector<uint8_t>* out, uint32_t clientId, uint32_t hostId)
{
    Begin(out, 9, DP_KIND_ACCEPT);
    PutU32(out, clientId);
    PutU32(out, hostId);
}

void DpAppendReject(std::vector<uint8_t>* out, uint32_t refusal)
{
    Begin(out, 5, DP_KIND_REJECT);
    PutU32(out, refusal);
}

void DpAppendData(std::vector<uint8_t>* out, uint32_t sequence, uint8_t flags, const uint8_t* const* parts,
                  const size_t* sizes, size_t count)
{
    size_t total = 0;
    for (size_t i = 0; i < count; ++i)
        total += sizes[i];
    Begin(out, kDpDataHeader + total, DP_KIND_DATA);
    PutU32(out, sequence);
    out->push_back(flags);
    for (size_t i = 0; i < count; ++i) {
        // Zero-size parts are skipped, so their pointers are never read.
        if (sizes[i])
            out->insert(out->end(), parts[i], parts[i] + sizes[i]);
    }
}

void DpAppendAck(std::vector<uint8_t>* out, uint32_t sequence)
{
    Begin(out, 5, DP_KIND_ACK);
    PutU32(out, sequence);
}

// BYE and PING bodies are only the kind byte, hence the length of 1.
void DpAppendBye(std::vector<uint8_t>* out) { Begin(out, 1, DP_KIND_BYE); }

void DpAppendPing(std::vector<uint8_t>* out) { Begin(out, 1, DP_KIND_PING); }

}  // namespace kevra
