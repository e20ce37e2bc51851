// Fuzzer of the session layer above the frame reader: a host and up to four
// clients of the portable session object, joined by a test transport of byte
// pipes, run a script read from the input (fuzz_dpsession.h): handshakes right
// and wrong, messages up to the largest delivered in pieces, ACKs, goodbyes
// and closes, with bytes and frames of the fuzzer's own put on the wire.
// Every event is carried out as the built-in server and client carry it out.
// Every ACK completes the oldest send that waits, and the sends still waiting
// when a connection ends are handed back. On a direction whose wire nobody
// tampered with, the outcome is checked too: the refusal or join the HELLO
// and the host's state call for, the ids of the ACCEPT, every message whole
// and in order, the sequence of every ACK, and a drop only for an ACK that
// answers nothing the side waits for.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "game/scenes/net/dplay/dpsession.h"
#include "tests/game/scenes/net/dplay/fuzz_dpsession.h"

using namespace kevra;
using namespace dpfuzz;

namespace {

const char kToken[] = "0123456789abcdef0123456789abcdef";
const char kOtherToken[] = "f123456789abcdef0123456789abcdef";
const DpGuid kApp = {0x2ade7065, 0x75b6, 0x4524, {0xac, 0xbb, 0x47, 0xa9, 0xd5, 0xc9, 0xe2, 0xdb}};
const DpGuid kOtherApp = {0x2ade7065, 0x75b6, 0x4524, {0xac, 0xbb, 0x47, 0xa9, 0xd5, 0xc9, 0xe2, 0xdc}};
constexpr uint32_t kHostId = 0x00100001;
constexpr size_t kMaxLinks = 4;
constexpr size_t kMaxConnects = 16;
constexpr size_t kMaxWireBytes = 4u << 20;  // per input, so that no input runs long

[[noreturn]] void Fail(const char* what, int line)
{
    std::fprintf(stderr, "fuzz_dpsession: line %d: %s\n", line, what);
    std::abort();
}
#define CHECK(condition) ((condition) ? (void)0 : Fail(#condition, __LINE__))

// Every delivered byte is read into this, so the reads cannot be left out.
volatile unsigned g_sink;

// The script; bytes past its end read as 0.
struct Input {
    const uint8_t* p;
    size_t n;
    bool Done() const { return n == 0; }
    uint8_t U8()
    {
        if (n == 0)
            return 0;
        --n;
        return *p++;
    }
    uint32_t U16() { return U8() | static_cast<uint32_t>(U8()) << 8; }
    uint32_t U32() { return U16() | U16() << 16; }
};

uint8_t Pattern(uint8_t seed, size_t i) { return static_cast<uint8_t>(seed + i * 131 + (i >> 9)); }

// One direction of a connection: the bytes on their way and what the sender
// meant by them.
struct Pipe {
    std::vector<uint8_t> bytes;
    size_t at = 0;
    bool tampered = false;  // the fuzzer's own bytes are on it
    struct Message {
        uint32_t sequence;
        size_t size;
        uint8_t seed;
        bool ack;
    };
    std::deque<Message> sent;    // sent, not delivered yet
    std::deque<uint32_t> acks;   // the sequences of the ACKs on their way
    bool bye = false;            // the sender said goodbye
};

struct Side {
    DpSession session;
    bool joined = false;
    bool leaving = false;  // said goodbye: sends and reads nothing more
    bool byeSeen = false;  // BYE came from the other side
    struct Wait {
        uint32_t sequence;
        uint64_t tag;
    };
    std::deque<Wait> acks;  // its sends that wait for their ACK
};

struct Link {
    Side client, host;
    Pipe up, down;  // client to host, host to client
    uint8_t hello = DP_FUZZ_HELLO_RIGHT;
    bool answered = false;  // the host has joined or refused the peer
    uint32_t refusal = 0;   // its refusal, 0 when it took the peer
    uint32_t id = 0;
    bool closed = false;
};

void AppendHello(std::vector<uint8_t>* out, uint8_t hello)
{
    const size_t start = out->size();
    DpAppendHello(out, hello == DP_FUZZ_HELLO_OTHER_APPLICATION ? kOtherApp : kApp,
                  hello == DP_FUZZ_HELLO_NO_TOKEN ? nullptr : hello == DP_FUZZ_HELLO_OTHER_TOKEN ? kOtherToken : kToken);
    // Body: kind, magic at 1, version at 5, application at 9, token at 25.
    uint8_t* body = out->data() + start + 4;
    switch (hello) {
    case DP_FUZZ_HELLO_OTHER_VERSION:
        body[5] = 2;
        break;
    case DP_FUZZ_HELLO_OTHER_MAGIC:
        body[1] ^= 0x20;
        break;
    case DP_FUZZ_HELLO_TOKEN_LAST_DIFFERS:
        body[25 + kDpTokenLength - 1] ^= 1;
        break;
    case DP_FUZZ_HELLO_OTHER_VERSION_AND_APPLICATION:
        body[5] = 0;
        body[9 + 15] ^= 1;
        break;
    case DP_FUZZ_HELLO_OTHER_APPLICATION_AND_TOKEN:
        body[9] ^= 1;
        body[25] ^= 1;
        break;
    }
}

// What the host answers a HELLO of that kind before it looks at its room and
// its handler (0: it goes on to them).
uint32_t RefusalOf(uint8_t hello)
{
    switch (hello) {
    case DP_FUZZ_HELLO_NO_TOKEN:
    case DP_FUZZ_HELLO_OTHER_TOKEN:
    case DP_FUZZ_HELLO_TOKEN_LAST_DIFFERS:
        return kDpRefusedByHost;
    case DP_FUZZ_HELLO_OTHER_APPLICATION:
    case DP_FUZZ_HELLO_OTHER_APPLICATION_AND_TOKEN:
        return kDpRefusedApplication;
    case DP_FUZZ_HELLO_OTHER_VERSION:
    case DP_FUZZ_HELLO_OTHER_VERSION_AND_APPLICATION:
        return kDpRefusedVersion;
    default:
        return 0;
    }
}

class Harness {
public:
    void Run(Input in);

private:
    Link* Pick(Input& in);
    void Connect(uint8_t hello);
    void Send(Link& l, bool fromHost, uint8_t flags, uint32_t size, uint8_t seed);
    void Frame(Link& l, bool fromHost, Input& in);
    void Put(Pipe& pipe, const std::vector<uint8_t>& bytes);
    // Moves bytes of one direction to its receiver, `chunk` at a time: one
    // piece, or all.
    void Deliver(Link& l, bool toHost, size_t chunk, bool all);
    void Events(Link& l, bool toHost);
    void HostAnswers(Link& l);
    void Close(Link& l);

    std::vector<std::unique_ptr<Link>> links_;
    size_t connects_ = 0;
    size_t wireBytes_ = 0;
    uint32_t maxPlayers_ = 0;
    bool refuse_ = false;
    uint32_t nextId_ = kHostId + 1;
    uint64_t nextTag_ = 0;
    unsigned sum_ = 0;
};

Link* Harness::Pick(Input& in)
{
    const uint8_t which = in.U8();
    if (links_.empty())
        return nullptr;
    return links_[which % links_.size()].get();
}

void Harness::Put(Pipe& pipe, const std::vector<uint8_t>& bytes)
{
    pipe.bytes.insert(pipe.bytes.end(), bytes.begin(), bytes.end());
    wireBytes_ += bytes.size();
}

void Harness::Connect(uint8_t hello)
{
    if (links_.size() >= kMaxLinks || connects_ >= kMaxConnects)
        return;
    ++connects_;
    links_.push_back(std::make_unique<Link>());
    Link& l = *links_.back();
    l.hello = hello % DP_FUZZ_HELLOS;
    l.host.session.StartHost(kApp, kToken);
    std::vector<uint8_t> frame;
    AppendHello(&frame, l.hello);
    Put(l.up, frame);
    l.client.session.StartClient();
}

void Harness::Send(Link& l, bool fromHost, uint8_t flags, uint32_t size, uint8_t seed)
{
    Side& side = fromHost ? l.host : l.client;
    Pipe& pipe = fromHost ? l.down : l.up;
    if (!side.joined || side.leaving)
        return;  // the layer sends on joined connections only
    if (flags & DP_FUZZ_NEAR_MAX)
        size = static_cast<uint32_t>(kDpMaxMessage) - (size & 0xFF);
    std::vector<uint8_t> message(size);
    for (size_t i = 0; i < message.size(); ++i)
        message[i] = Pattern(seed, i);
    // In two pieces, as a send of two buffers.
    const size_t cut = message.empty() ? 0 : seed % (message.size() + 1);
    const uint8_t* parts[] = {message.data(), message.data() + cut};
    const size_t sizes[] = {cut, message.size() - cut};
    const bool ack = (flags & DP_FUZZ_ACK) != 0;
    const uint64_t tag = ++nextTag_;
    const size_t before = pipe.bytes.size();
    const uint32_t sequence = side.session.AppendData(&pipe.bytes, ack, parts, sizes, 2, tag);
    wireBytes_ += pipe.bytes.size() - before;
    pipe.sent.push_back({sequence, message.size(), seed, ack});
    if (ack)
        side.acks.push_back({sequence, tag});
}

void Harness::Frame(Link& l, bool fromHost, Input& in)
{
    const uint8_t kind = static_cast<uint8_t>(DP_KIND_HELLO + in.U8() % DP_KIND_PING);
    const uint32_t a = in.U32();
    const uint32_t b = in.U32();
    std::vector<uint8_t> frame;
    switch (kind) {
    case DP_KIND_HELLO:
        AppendHello(&frame, static_cast<uint8_t>(a % DP_FUZZ_HELLOS));
        break;
    case DP_KIND_ACCEPT:
        DpAppendAccept(&frame, a, b);
        break;
    case DP_KIND_REJECT:
        DpAppendReject(&frame, a);
        break;
    case DP_KIND_DATA: {
        std::vector<uint8_t> message(std::min<size_t>(b >> 8, kDpMaxMessage));
        for (size_t i = 0; i < message.size(); ++i)
            message[i] = Pattern(static_cast<uint8_t>(a), i);
        const uint8_t* parts[] = {message.data()};
        const size_t sizes[] = {message.size()};
        DpAppendData(&frame, a, static_cast<uint8_t>(b & kDpDataAckOnProcess), parts, sizes, 1);
        break;
    }
    case DP_KIND_ACK:
        DpAppendAck(&frame, a);
        break;
    case DP_KIND_BYE:
        DpAppendBye(&frame);
        break;
    default:
        DpAppendPing(&frame);
        break;
    }
    Pipe& pipe = fromHost ? l.down : l.up;
    Put(pipe, frame);
    pipe.tampered = true;
}

void Harness::HostAnswers(Link& l)
{
    // As the server: a full session first, then its handler.
    size_t players = 1;  // the host's own
    for (const auto& other : links_)
        players += !other->closed && other->host.joined;
    uint32_t why = 0;
    if (maxPlayers_ != 0 && players >= maxPlayers_)
        why = kDpRefusedSessionFull;
    else if (refuse_)
        why = kDpRefusedByHost;
    std::vector<uint8_t> answer;
    if (why != 0) {
        l.host.session.Refuse(why, &answer);
        CHECK(l.host.session.Refused());
    } else {
        l.id = nextId_++;
        l.host.session.Accept(l.id, kHostId, &answer);
        CHECK(l.host.session.Stage() == DP_STAGE_JOINED);
        l.host.joined = true;
    }
    l.refusal = why;
    Put(l.down, answer);
}

void Harness::Events(Link& l, bool toHost)
{
    Side& receiver = toHost ? l.host : l.client;
    Pipe& pipe = toHost ? l.up : l.down;
    Pipe& back = toHost ? l.down : l.up;
    DpEvent e;
    while (!l.closed && receiver.session.Next(&e)) {
        switch (e.kind) {
        case DP_EVENT_DROP: {
            CHECK(receiver.session.Broken());
            DpEvent again;
            CHECK(receiver.session.Next(&again) && again.kind == DP_EVENT_DROP);
            // Fair only for the fuzzer's own bytes, a HELLO of another
            // protocol, or an ACK that answers nothing this side waits for.
            const bool wrongAck = !pipe.acks.empty() &&
                                  (receiver.acks.empty() || receiver.acks.front().sequence != pipe.acks.front());
            CHECK(pipe.tampered || (toHost && l.hello == DP_FUZZ_HELLO_OTHER_MAGIC) || wrongAck);
            Close(l);
            return;
        }
        case DP_EVENT_REFUSE:
            CHECK(toHost && !l.answered && receiver.session.Refused());
            CHECK(e.value == kDpRefusedByHost || e.value == kDpRefusedApplication || e.value == kDpRefusedVersion);
            CHECK(pipe.tampered || e.value == RefusalOf(l.hello));
            l.answered = true;
            l.refusal = e.value;
            Put(back, e.reply);
            break;
        case DP_EVENT_JOIN:
            CHECK(toHost && !l.answered);
            CHECK(pipe.tampered || l.hello == DP_FUZZ_HELLO_RIGHT);
            l.answered = true;
            HostAnswers(l);
            break;
        case DP_EVENT_ACCEPTED:
            CHECK(!toHost && receiver.session.Stage() == DP_STAGE_JOINED);
            CHECK(pipe.tampered || (l.answered && l.refusal == 0 && e.value == l.id && e.value2 == kHostId));
            // A client joined by the fuzzer's own ACCEPT sends what the host
            // does not take from a peer it has not joined.
            if (!l.answered || l.refusal != 0)
                back.tampered = true;
            receiver.joined = true;
            break;
        case DP_EVENT_REJECTED:
            CHECK(!toHost);
            CHECK(e.value == kDpRefusedByHost || e.value == kDpRefusedApplication || e.value == kDpRefusedVersion ||
                  e.value == kDpRefusedSessionFull);
            CHECK(pipe.tampered || (l.answered && e.value == l.refusal));
            Close(l);  // the client drops the connection and ends its connect
            return;
        case DP_EVENT_DELIVER: {
            CHECK(e.size <= kDpMaxMessage && receiver.session.Stage() == DP_STAGE_JOINED);
            CHECK(!receiver.session.ByeReceived());
            unsigned sum = 0;
            for (size_t i = 0; i < e.size; ++i)
                sum += e.data[i];
            sum_ += sum;
            // The answer is an ACK or nothing.
            CHECK(e.reply.empty() || (e.reply.size() == 9 && e.reply[0] == 5 && e.reply[4] == DP_KIND_ACK));
            const uint32_t acked = e.reply.empty() ? 0 : e.reply[5] | e.reply[6] << 8 | e.reply[7] << 16 |
                                                             static_cast<uint32_t>(e.reply[8]) << 24;
            if (!pipe.tampered) {
                CHECK(!pipe.sent.empty());
                const Pipe::Message m = pipe.sent.front();
                pipe.sent.pop_front();
                CHECK(e.size == m.size);
                for (size_t i = 0; i < e.size; ++i)
                    CHECK(e.data[i] == Pattern(m.seed, i));
                CHECK(e.reply.empty() != m.ack);
                CHECK(e.reply.empty() || acked == m.sequence);
            }
            if (!e.reply.empty()) {
                Put(back, e.reply);  // the ACK, after the handler
                back.acks.push_back(acked);
            }
            break;
        }
        case DP_EVENT_ACKED:
            // Always the oldest send that waits, whoever made the ACK.
            CHECK(!receiver.acks.empty() && receiver.acks.front().tag == e.tag);
            CHECK(pipe.tampered || (!pipe.acks.empty() && pipe.acks.front() == receiver.acks.front().sequence));
            receiver.acks.pop_front();
            if (!pipe.acks.empty())
                pipe.acks.pop_front();
            break;
        case DP_EVENT_BYE:
            CHECK(receiver.session.ByeReceived());
            CHECK(pipe.tampered || (pipe.bye && pipe.sent.empty() && !receiver.byeSeen));
            receiver.byeSeen = true;
            break;
        case DP_EVENT_NONE:
            break;
        }
    }
}

void Harness::Deliver(Link& l, bool toHost, size_t chunk, bool all)
{
    Pipe& pipe = toHost ? l.up : l.down;
    Side& receiver = toHost ? l.host : l.client;
    while (!l.closed && pipe.at < pipe.bytes.size()) {
        const size_t n = std::min(chunk, pipe.bytes.size() - pipe.at);
        // A side that said goodbye reads only to see the other side go.
        if (!receiver.leaving)
            receiver.session.Feed(pipe.bytes.data() + pipe.at, n);
        pipe.at += n;
        if (!receiver.leaving)
            Events(l, toHost);
        if (!all)
            break;
    }
    if (pipe.at == pipe.bytes.size()) {
        pipe.bytes.clear();
        pipe.at = 0;
    }
}

void Harness::Close(Link& l)
{
    if (l.closed)
        return;
    l.closed = true;
    // The host's DESTROY_PLAYER says NORMAL exactly when BYE came.
    CHECK(l.host.session.ByeReceived() == l.host.byeSeen);
    CHECK(l.client.session.ByeReceived() == l.client.byeSeen);
    // Sends that still wait for their ACK fail, oldest first.
    for (Side* side : {&l.host, &l.client}) {
        const std::vector<uint64_t> waiting = side->session.TakeAckWaits();
        CHECK(side->session.AckWaits() == 0 && waiting.size() == side->acks.size());
        for (size_t i = 0; i < waiting.size(); ++i)
            CHECK(waiting[i] == side->acks[i].tag);
    }
}

void Harness::Run(Input in)
{
    while (!in.Done() && wireBytes_ <= kMaxWireBytes) {
        const uint8_t op = in.U8() % DP_FUZZ_OPS;
        if (op == DP_FUZZ_CONNECT) {
            Connect(in.U8());
        } else if (op == DP_FUZZ_HOST) {
            maxPlayers_ = in.U8() % 6;
            refuse_ = (in.U8() & 1) != 0;
        } else if (op == DP_FUZZ_CLOSE) {
            if (Link* l = Pick(in))
                Close(*l);
        } else {
            Link* l = Pick(in);
            const bool fromHost = (in.U8() & 1) != 0;
            if (!l)
                continue;
            Side& side = fromHost ? l->host : l->client;
            Pipe& pipe = fromHost ? l->down : l->up;
            switch (op) {
            case DP_FUZZ_SEND: {
                const uint8_t flags = in.U8();
                const uint32_t size = in.U16();
                Send(*l, fromHost, flags, size, in.U8());
                break;
            }
            case DP_FUZZ_DELIVER:
            case DP_FUZZ_FLUSH:
                Deliver(*l, !fromHost, in.U16() + 1, op == DP_FUZZ_FLUSH);
                break;
            case DP_FUZZ_RAW: {
                const size_t n = std::min<size_t>(in.U8(), in.n);
                Put(pipe, std::vector<uint8_t>(in.p, in.p + n));
                in.p += n;
                in.n -= n;
                pipe.tampered = true;
                break;
            }
            case DP_FUZZ_FRAME:
                Frame(*l, fromHost, in);
                break;
            case DP_FUZZ_BYE:
            case DP_FUZZ_PING:
                if (side.joined && !side.leaving) {  // the layer's own, on joined connections
                    std::vector<uint8_t> frame;
                    if (op == DP_FUZZ_BYE)
                        DpAppendBye(&frame);
                    else
                        DpAppendPing(&frame);
                    Put(pipe, frame);
                    pipe.bye = pipe.bye || op == DP_FUZZ_BYE;
                    side.leaving = pipe.bye;
                }
                break;
            }
        }
        links_.erase(std::remove_if(links_.begin(), links_.end(), [](const auto& l) { return l->closed; }),
                     links_.end());
    }
    // Whatever is still on its way arrives (answers make more), then every
    // connection ends.
    for (int round = 0; round < 4; ++round) {
        for (auto& l : links_) {
            Deliver(*l, true, 4096, true);
            Deliver(*l, false, 4096, true);
        }
    }
    for (auto& l : links_)
        Close(*l);
    g_sink = sum_;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Harness harness;
    harness.Run(Input{data, size});
    return 0;
}
