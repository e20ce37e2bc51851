// One connection's session state: the checks of the handshake, the numbering
// of sends and the matching of their ACKs.
#include "game/scenes/net/dplay/dpsession.h"

#include <cstring>

namespace kevra {

namespace {

// Compares the whole token whatever differs first.
bool SameToken(const char* a, const char* b)
{
    unsigned char diff = 0;
    for (size_t i = 0; i < kDpTokenLength; ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace

void DpSession::StartHost(const DpGuid& application, const char* token)
{
    stage_ = DP_STAGE_HOST_AWAITING_HELLO;
    application_ = application;
    std::memcpy(token_, token, kDpTokenLength);
}

DpEventKind DpSession::OnHello(const DpMessage& m, DpEvent* event)
{
    if (refused_)
        return DP_EVENT_NONE;  // already answered; it only has to go
    if (m.magic != kDpMagic)
        return DP_EVENT_DROP;  // not one of ours at all
    uint32_t why = 0;
    if (m.version != kDpVersion)
        why = kDpRefusedVersion;
    else if (m.application != application_)
        why = kDpRefusedApplication;
    else if (!SameToken(m.token, token_))
        why = kDpRefusedByHost;
    if (why == 0)
        return DP_EVENT_JOIN;
    Refuse(why, &event->reply);
    event->value = why;
    return DP_EVENT_REFUSE;
}

bool DpSession::Next(DpEvent* event)
{
    *event = DpEvent();
    if (broken_) {
        event->kind = DP_EVENT_DROP;
        return true;
    }
    const uint8_t* body = nullptr;
    size_t size = 0;
    const DpFrameReader::Result r = reader_.Next(&body, &size);
    if (r == DpFrameReader::NEED_MORE)
        return false;
    DpMessage m;
    if (r == DpFrameReader::BAD || !DpParseBody(body, size, stage_, &m)) {
        broken_ = true;  // the stream cannot be trusted any more
        event->kind = DP_EVENT_DROP;
        return true;
    }
    switch (m.kind) {
    case DP_KIND_HELLO:
        event->kind = OnHello(m, event);
        break;
    case DP_KIND_ACCEPT:
        stage_ = DP_STAGE_JOINED;
        event->kind = DP_EVENT_ACCEPTED;
        event->value = m.value;
        event->value2 = m.value2;
        break;
    case DP_KIND_REJECT:
        // Only the refusals a host gives; anything else reads as a plain refusal.
        event->kind = DP_EVENT_REJECTED;
        event->value = m.value;
        if (m.value != kDpRefusedApplication && m.value != kDpRefusedSessionFull && m.value != kDpRefusedVersion)
            event->value = kDpRefusedByHost;
        break;
    case DP_KIND_DATA:
        if (byeReceived_)
            break;  // nothing counts after goodbye
        event->kind = DP_EVENT_DELIVER;
        event->data = m.data;
        event->size = m.size;
        if (m.flags & kDpDataAckOnProcess)
            DpAppendAck(&event->reply, m.value);
        break;
    case DP_KIND_ACK:
        if (ackWaits_.empty() || ackWaits_.front().sequence != m.value) {
            event->kind = DP_EVENT_DROP;  // an answer to nothing we sent
            break;
        }
        event->kind = DP_EVENT_ACKED;
        event->tag = ackWaits_.front().tag;
        ackWaits_.pop_front();
        break;
    case DP_KIND_BYE:
        byeReceived_ = true;
        event->kind = DP_EVENT_BYE;
        break;
    case DP_KIND_PING:
        break;  // its arrival is all it says
    }
    if (event->kind == DP_EVENT_DROP)
        broken_ = true;
    return true;
}

void DpSession::Accept(uint32_t clientId, uint32_t hostId, std::vector<uint8_t>* out)
{
    stage_ = DP_STAGE_JOINED;
    DpAppendAccept(out, clientId, hostId);
}

void DpSession::Refuse(uint32_t why, std::vector<uint8_t>* out)
{
    refused_ = true;
    DpAppendReject(out, why);
}

uint32_t DpSession::AppendData(std::vector<uint8_t>* out, bool ackOnProcess, const uint8_t* const* parts,
                               const size_t* sizes, size_t count, uint64_t tag)
{
    const uint32_t sequence = nextSequence_++;
    DpAppendData(out, sequence, ackOnProcess ? kDpDataAckOnProcess : 0, parts, sizes, count);
    if (ackOnProcess)
        ackWaits_.push_back({sequence, tag});
    return sequence;
}

std::vector<uint64_t> DpSession::TakeAckWaits()
{
    std::vector<uint64_t> tags;
    tags.reserve(ackWaits_.size());
    for (const AckWait& wait : ackWaits_)
        tags.push_back(wait.tag);
    ackWaits_.clear();
    return tags;
}

}  // namespace kevra
