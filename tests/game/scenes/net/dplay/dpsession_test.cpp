// A connection's session object: the host's checks of a HELLO in their order,
// the client's reading of the answer, delivery, ACK matching and goodbye,
// and the refusal of every frame out of place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/scenes/net/dplay/dpsession.h"

using namespace kevra;

namespace {

// The token the host is started with; the token cases alter single characters of it.
const char kToken[] = "0123456789abcdef0123456789abcdef";
// The application GUID the host expects in a HELLO; the "other application" cases flip one bit of
// it.
const DpGuid kApp = {0x2ade7065, 0x75b6, 0x4524, {0xac, 0xbb, 0x47, 0xa9, 0xd5, 0xc9, 0xe2, 0xdb}};

// An event with a copy of its message.
struct Got {
    DpEventKind kind;
    std::vector<uint8_t> data;
    // For a REFUSE or REJECTED event, value holds the reason. For ACCEPTED, value and value2 hold
    // the two ids passed to Accept. For ACKED, tag holds the tag given to AppendData.
    uint32_t value, value2;
    uint64_t tag;
    // The bytes the session wants sent back to the peer (a REJECT or an ACK), compared against the
    // matching DpAppend* output.
    std::vector<uint8_t> reply;
};

// Feeds `bytes` in pieces of `chunk` and collects every event.
std::vector<Got> Receive(DpSession* s, const std::vector<uint8_t>& bytes, size_t chunk = 1 << 20)
{
    std::vector<Got> got;
    // Feeding in chunk-sized pieces means a small chunk splits frames across Feed calls, while the
    // 1 MiB default normally hands over the whole stream at once.
    for (size_t at = 0; at < bytes.size(); at += chunk) {
        s->Feed(bytes.data() + at, std::min(chunk, bytes.size() - at));
        DpEvent e;
        // All events ready after each piece are drained before the next piece is fed.
        while (s->Next(&e)) {
            got.push_back({e.kind, std::vector<uint8_t>(e.data, e.data + e.size), e.value, e.value2, e.tag, e.reply});
            // Collection stops at the first DROP, so tests that check the repeated DROP after a
            // broken stream call Next themselves.
            if (e.kind == DP_EVENT_DROP)
                return got;
        }
    }
    return got;
}

// A null token is passed straight through, which the "no token" cases rely on.
std::vector<uint8_t> Hello(const DpGuid& app, const char* token)
{
    std::vector<uint8_t> frame;
    DpAppendHello(&frame, app, token);
    return frame;
}

// A host and a client session that have been through the handshake.
void Join(DpSession* host, DpSession* client)
{
    host->StartHost(kApp, kToken);
    client->StartClient();
    // The host must have reported JOIN before Accept is called on it.
    ASSERT_EQ(Receive(host, Hello(kApp, kToken)).at(0).kind, DP_EVENT_JOIN);
    std::vector<uint8_t> accept;
    // The two ids written into the ACCEPT frame come back on the client as the event's value
    // (0x100002) and value2 (0x100001).
    host->Accept(0x100002, 0x100001, &accept);
    const std::vector<Got> got = Receive(client, accept);
    ASSERT_EQ(got.at(0).kind, DP_EVENT_ACCEPTED);
    ASSERT_EQ(host->Stage(), DP_STAGE_JOINED);
    ASSERT_EQ(client->Stage(), DP_STAGE_JOINED);
}

// A HELLO frame with one byte of its body changed (body: kind, magic at 1,
// version at 5, GUID at 9, token at 25).
std::vector<uint8_t> Patched(std::vector<uint8_t> frame, size_t at, uint8_t byte)
{
    // The 4 skips the frame's length prefix, so `at` counts from the body's kind byte as in the
    // offsets above.
    frame[4 + at] = byte;
    return frame;
}

struct HelloCase {
    const char* what;
    std::vector<uint8_t> frame;
    DpEventKind kind;
    uint32_t refusal;
};

TEST(DpSession, TheHostChecksMagicVersionApplicationAndTokenInThatOrder)
{
    DpGuid other = kApp;
    // Flipping the lowest bit of the last byte makes a GUID that differs from kApp in one bit
    // only.
    other.data4[7] ^= 1;
    std::string lastDiffers = kToken;
    lastDiffers[kDpTokenLength - 1] = 'x';
    std::string firstDiffers = kToken;
    firstDiffers[0] = 'x';
    const std::vector<uint8_t> right = Hello(kApp, kToken);
    // Dropping the last byte and lowering byte 0 of the length prefix by one keeps the frame
    // complete while its body is a byte short. This works only while byte 0 is the prefix's lowest
    // byte and is not zero.
    std::vector<uint8_t> shortHello = right;  // its length says one byte less
    shortHello.pop_back();
    shortHello[0] -= 1;
    // The table fixes the precedence. A wrong magic drops the stream even when the version is also
    // wrong. A wrong version is reported ahead of a wrong application, and a wrong application
    // ahead of a missing token. The token is checked at both its first and its last character.
    const std::vector<HelloCase> cases = {
        {"all right", right, DP_EVENT_JOIN, 0},
        {"wrong magic", Patched(right, 1, 'X'), DP_EVENT_DROP, 0},
        {"wrong magic and version", Patched(Patched(right, 1, 'X'), 5, 2), DP_EVENT_DROP, 0},
        {"wrong version", Patched(right, 5, 2), DP_EVENT_REFUSE, kDpRefusedVersion},
        {"wrong version and application", Patched(Hello(other, nullptr), 5, 0), DP_EVENT_REFUSE, kDpRefusedVersion},
        {"other application", Hello(other, kToken), DP_EVENT_REFUSE, kDpRefusedApplication},
        {"other application, no token", Hello(other, nullptr), DP_EVENT_REFUSE, kDpRefusedApplication},
        {"no token", Hello(kApp, nullptr), DP_EVENT_REFUSE, kDpRefusedByHost},
        {"token's last character differs", Hello(kApp, lastDiffers.c_str()), DP_EVENT_REFUSE, kDpRefusedByHost},
        {"token's first character differs", Hello(kApp, firstDiffers.c_str()), DP_EVENT_REFUSE, kDpRefusedByHost},
        {"a byte short", shortHello, DP_EVENT_DROP, 0},
    };
    for (const HelloCase& c : cases) {
        DpSession host;
        host.StartHost(kApp, kToken);
        // Chunks of 7 split every HELLO across several Feed calls, so the checks run on the
        // reassembled frame.
        const std::vector<Got> got = Receive(&host, c.frame, 7);
        ASSERT_EQ(got.size(), 1u) << c.what;
        EXPECT_EQ(got[0].kind, c.kind) << c.what;
        // A refusal must carry exactly the REJECT frame for its reason as its reply and leave
        // Refused set. JOIN and DROP reply nothing.
        if (c.kind == DP_EVENT_REFUSE) {
            EXPECT_EQ(got[0].value, c.refusal) << c.what;
            std::vector<uint8_t> reject;
            DpAppendReject(&reject, c.refusal);
            EXPECT_EQ(got[0].reply, reject) << c.what;
            EXPECT_TRUE(host.Refused()) << c.what;
        } else {
            EXPECT_TRUE(got[0].reply.empty()) << c.what;
            EXPECT_FALSE(host.Refused()) << c.what;
        }
        // Even after a JOIN the stage has not moved, because the host becomes JOINED only once
        // Accept is called, as Join shows.
        EXPECT_EQ(host.Stage(), DP_STAGE_HOST_AWAITING_HELLO) << c.what;
        // Broken is set only by the DROP cases; a refused peer does not count as a broken stream.
        EXPECT_EQ(host.Broken(), c.kind == DP_EVENT_DROP) << c.what;
    }
}

TEST(DpSession, ARefusedPeerIsOnlyWaitedOnAndABrokenStreamStaysBroken)
{
    DpSession host;
    host.StartHost(kApp, kToken);
    // A HELLO without a token followed by a correct one, delivered in one Feed call.
    std::vector<uint8_t> stream = Hello(kApp, nullptr);
    const std::vector<uint8_t> again = Hello(kApp, kToken);
    stream.insert(stream.end(), again.begin(), again.end());
    std::vector<Got> got = Receive(&host, stream);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, DP_EVENT_REFUSE);
    EXPECT_EQ(got[1].kind, DP_EVENT_NONE);  // a second HELLO, even a right one, changes nothing
    std::vector<uint8_t> data;
    // A DATA frame after the refusal breaks the stream.
    DpAppendData(&data, 1, 0, nullptr, nullptr, 0);
    got = Receive(&host, data);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, DP_EVENT_DROP);
    // Whatever comes after, even nothing, is refused again.
    DpEvent e;
    // Once broken, Next keeps returning DROP without any new input.
    ASSERT_TRUE(host.Next(&e));
    EXPECT_EQ(e.kind, DP_EVENT_DROP);
    host.Feed(again.data(), again.size());
    ASSERT_TRUE(host.Next(&e));
    EXPECT_EQ(e.kind, DP_EVENT_DROP);

    // The server's own refusals (a full session, its handler's answer).
    DpSession full;
    full.StartHost(kApp, kToken);
    ASSERT_EQ(Receive(&full, again).at(0).kind, DP_EVENT_JOIN);
    std::vector<uint8_t> reject;
    // Refuse after a JOIN writes the REJECT frame and sets Refused, and the stage stays awaiting a
    // HELLO.
    full.Refuse(kDpRefusedSessionFull, &reject);
    EXPECT_TRUE(full.Refused());
    EXPECT_EQ(full.Stage(), DP_STAGE_HOST_AWAITING_HELLO);
    std::vector<uint8_t> expected;
    DpAppendReject(&expected, kDpRefusedSessionFull);
    EXPECT_EQ(reject, expected);
}

struct AnswerCase {
    const char* what;
    std::vector<uint8_t> frame;
    DpEventKind kind;
    uint32_t value;
    DpStage stage;
};

TEST(DpSession, TheClientReadsTheHostsAnswer)
{
    auto reject = [](uint32_t why) {
        std::vector<uint8_t> frame;
        DpAppendReject(&frame, why);
        return frame;
    };
    std::vector<uint8_t> accept;
    DpAppendAccept(&accept, 0x100002, 0x100001);
    std::vector<uint8_t> data, bye, ping, hello;
    DpAppendData(&data, 1, 0, nullptr, nullptr, 0);
    DpAppendBye(&bye);
    DpAppendPing(&ping);
    hello = Hello(kApp, kToken);
    // Each known refusal reason reaches the client unchanged. A reason of 0 or any unknown code is
    // reported as kDpRefusedByHost. Any other frame arriving before the answer, including a HELLO,
    // breaks the stream. Only an ACCEPT moves the client to JOINED.
    const std::vector<AnswerCase> table = {
        {"accept", accept, DP_EVENT_ACCEPTED, 0x100002, DP_STAGE_JOINED},
        {"refused by the host", reject(kDpRefusedByHost), DP_EVENT_REJECTED, kDpRefusedByHost,
         DP_STAGE_CLIENT_AWAITING_ANSWER},
        {"other application", reject(kDpRefusedApplication), DP_EVENT_REJECTED, kDpRefusedApplication,
         DP_STAGE_CLIENT_AWAITING_ANSWER},
        {"other version", reject(kDpRefusedVersion), DP_EVENT_REJECTED, kDpRefusedVersion,
         DP_STAGE_CLIENT_AWAITING_ANSWER},
        {"session full", reject(kDpRefusedSessionFull), DP_EVENT_REJECTED, kDpRefusedSessionFull,
         DP_STAGE_CLIENT_AWAITING_ANSWER},
        {"success as a refusal", reject(0), DP_EVENT_REJECTED, kDpRefusedByHost, DP_STAGE_CLIENT_AWAITING_ANSWER},
        {"another error", reject(0x80004005u), DP_EVENT_REJECTED, kDpRefusedByHost,
         DP_STAGE_CLIENT_AWAITING_ANSWER},
        {"data before the answer", data, DP_EVENT_DROP, 0, DP_STAGE_CLIENT_AWAITING_ANSWER},
        {"goodbye before the answer", bye, DP_EVENT_DROP, 0, DP_STAGE_CLIENT_AWAITING_ANSWER},
        {"ping before the answer", ping, DP_EVENT_DROP, 0, DP_STAGE_CLIENT_AWAITING_ANSWER},
        {"a hello", hello, DP_EVENT_DROP, 0, DP_STAGE_CLIENT_AWAITING_ANSWER},
    };
    for (const AnswerCase& c : table) {
        DpSession client;
        client.StartClient();
        // Chunks of 3 split even the 4-byte length prefix across Feed calls.
        const std::vector<Got> got = Receive(&client, c.frame, 3);
        ASSERT_EQ(got.size(), 1u) << c.what;
        EXPECT_EQ(got[0].kind, c.kind) << c.what;
        EXPECT_EQ(got[0].value, c.value) << c.what;
        if (c.kind == DP_EVENT_ACCEPTED) {
            EXPECT_EQ(got[0].value2, 0x100001u) << c.what;
        }
        EXPECT_EQ(client.Stage(), c.stage) << c.what;
    }
    // A second ACCEPT once joined breaks the stream.
    DpSession client;
    client.StartClient();
    // Two ACCEPT frames back to back: the first joins the client, and the second arrives when no
    // answer is expected any more.
    std::vector<uint8_t> twice = accept;
    twice.insert(twice.end(), accept.begin(), accept.end());
    const std::vector<Got> got = Receive(&client, twice);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].kind, DP_EVENT_DROP);
}

TEST(DpSession, MessagesArriveWholeAndAcksCompleteTheirSendsInOrder)
{
    DpSession host, client;
    Join(&host, &client);
    // The client sends: a small message waiting for its ACK, one that does
    // not, the largest one waiting too, and one of two pieces.
    std::vector<uint8_t> wire;
    const uint8_t a[] = {1, 2, 3};
    const uint8_t* pa[] = {a};
    const size_t sa[] = {sizeof a};
    // The i*7 byte pattern makes a misplaced or dropped byte of the largest message show up in the
    // comparison.
    std::vector<uint8_t> largest(kDpMaxMessage);
    for (size_t i = 0; i < largest.size(); ++i)
        largest[i] = static_cast<uint8_t>(i * 7);
    const uint8_t* pl[] = {largest.data()};
    const size_t sl[] = {largest.size()};
    const uint8_t b[] = {9};
    const uint8_t* pab[] = {a, b};
    const size_t sab[] = {sizeof a, sizeof b};
    // The arguments are: whether to wait for an ACK, the part pointers, the part sizes, the part
    // count and the caller's tag. Each call returns the next sequence number, counting up from 1.
    EXPECT_EQ(client.AppendData(&wire, true, pa, sa, 1, 11), 1u);
    EXPECT_EQ(client.AppendData(&wire, false, pa, sa, 1, 12), 2u);
    EXPECT_EQ(client.AppendData(&wire, true, pl, sl, 1, 13), 3u);
    EXPECT_EQ(client.AppendData(&wire, true, pab, sab, 2, 14), 4u);
    // With no parts, an empty message is still sent and delivered, and it takes sequence 5.
    EXPECT_EQ(client.AppendData(&wire, false, nullptr, nullptr, 0, 15), 5u);
    // Only the three sends that asked for an ACK are counted as waiting.
    EXPECT_EQ(client.AckWaits(), 3u);

    // In pieces smaller than the large frame, so it comes over many Feeds.
    const std::vector<Got> got = Receive(&host, wire, 4093);
    ASSERT_EQ(got.size(), 5u);
    const std::vector<std::vector<uint8_t>> expected = {
        {1, 2, 3}, {1, 2, 3}, largest, {1, 2, 3, 9}, {}};
    std::vector<uint8_t> acks;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].kind, DP_EVENT_DELIVER) << i;
        EXPECT_EQ(got[i].data, expected[i]) << i;
        std::vector<uint8_t> ack;
        // Sequence numbers start at 1, so deliveries 0, 2 and 3 carry sequences 1, 3 and 4, the
        // sends that asked for an ACK.
        if (i == 0 || i == 2 || i == 3)
            DpAppendAck(&ack, static_cast<uint32_t>(i + 1));
        EXPECT_EQ(got[i].reply, ack) << i;
        // The ACK replies are joined into one stream and fed back to the client in 2-byte pieces.
        acks.insert(acks.end(), got[i].reply.begin(), got[i].reply.end());
    }
    const std::vector<Got> done = Receive(&client, acks, 2);
    ASSERT_EQ(done.size(), 3u);
    // Each ACK hands back the tag of the send it completes, in sending order: 11, 13, 14.
    EXPECT_EQ(done[0].tag, 11u);
    EXPECT_EQ(done[1].tag, 13u);
    EXPECT_EQ(done[2].tag, 14u);
    for (const Got& g : done)
        EXPECT_EQ(g.kind, DP_EVENT_ACKED);
    EXPECT_EQ(client.AckWaits(), 0u);
    EXPECT_FALSE(client.Broken());
}

struct AckCase {
    const char* what;
    std::vector<uint32_t> acks;
    size_t acked;  // ACKED events before the DROP (or all of them)
    bool drops;
};

TEST(DpSession, AnAckThatAnswersNothingWeSentBreaksTheStream)
{
    // Sequences 1 and 3 wait for their ACK, 2 does not.
    const std::vector<AckCase> table = {
        {"in order", {1, 3}, 2, false},
        {"out of order", {3, 1}, 0, true},
        {"for a send that waits for none", {2}, 0, true},
        {"twice", {1, 1}, 1, true},
        {"one too many", {1, 3, 4}, 2, true},
        {"never sent", {99}, 0, true},
        {"sequence 0", {0}, 0, true},
    };
    for (const AckCase& c : table) {
        DpSession host, client;
        Join(&host, &client);
        std::vector<uint8_t> out;
        // The host sends sequences 1, 2 and 3 with tags 101 to 103. Its output is never delivered
        // anywhere; only the crafted ACKs are fed back to it.
        host.AppendData(&out, true, nullptr, nullptr, 0, 101);
        host.AppendData(&out, false, nullptr, nullptr, 0, 102);
        host.AppendData(&out, true, nullptr, nullptr, 0, 103);
        std::vector<uint8_t> acks;
        for (uint32_t a : c.acks)
            DpAppendAck(&acks, a);
        const std::vector<Got> got = Receive(&host, acks);
        size_t acked = 0;
        // Receive stops at a DROP, so this counts only the ACKED events that came before it.
        for (const Got& g : got)
            acked += g.kind == DP_EVENT_ACKED;
        EXPECT_EQ(acked, c.acked) << c.what;
        EXPECT_EQ(!got.empty() && got.back().kind == DP_EVENT_DROP, c.drops) << c.what;
        EXPECT_EQ(host.Broken(), c.drops) << c.what;
    }
    // The sends still waiting are handed back once, oldest first.
    DpSession host, client;
    Join(&host, &client);
    std::vector<uint8_t> out;
    host.AppendData(&out, true, nullptr, nullptr, 0, 7);
    host.AppendData(&out, true, nullptr, nullptr, 0, 8);
    // TakeAckWaits returns the tags of the sends still unanswered and empties the list, so a
    // second call returns nothing.
    EXPECT_EQ(host.TakeAckWaits(), (std::vector<uint64_t>{7, 8}));
    EXPECT_TRUE(host.TakeAckWaits().empty());
}

TEST(DpSession, GoodbyeEndsDeliveryAndPingsSayNothing)
{
    DpSession host, client;
    Join(&host, &client);
    std::vector<uint8_t> wire;
    const uint8_t a[] = {5};
    const uint8_t* pa[] = {a};
    const size_t sa[] = {1};
    DpAppendPing(&wire);
    client.AppendData(&wire, false, pa, sa, 1, 1);
    DpAppendBye(&wire);
    client.AppendData(&wire, true, pa, sa, 1, 2);  // after goodbye: neither delivered nor answered
    DpAppendPing(&wire);
    const std::vector<Got> got = Receive(&host, wire);
    ASSERT_EQ(got.size(), 5u);
    // A ping yields a NONE event. After BYE, a DATA frame also yields NONE and no ACK reply, even
    // though it asked for one.
    const DpEventKind kinds[] = {DP_EVENT_NONE, DP_EVENT_DELIVER, DP_EVENT_BYE, DP_EVENT_NONE, DP_EVENT_NONE};
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].kind, kinds[i]) << i;
        EXPECT_TRUE(got[i].reply.empty()) << i;
    }
    // Only the host received a goodbye; the client sent one but never read one.
    EXPECT_TRUE(host.ByeReceived());
    EXPECT_FALSE(client.ByeReceived());
    // A HELLO or an answer once joined breaks the stream.
    const std::vector<Got> late = Receive(&client, Hello(kApp, kToken));
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(late[0].kind, DP_EVENT_DROP);
}

}  // namespace
