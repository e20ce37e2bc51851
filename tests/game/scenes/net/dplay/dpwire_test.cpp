// The session layer's frames: every kind survives the stream cut at any
// byte, and frames of the wrong size, kind or stage are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/scenes/net/dplay/dpwire.h"

using namespace kevra;

namespace {

// The token is kDpTokenLength characters long, so the parsed HELLO can be compared against it by
// that fixed length.
const char kToken[] = "0123456789abcdef0123456789abcdef";

// Strips the 4-byte length prefix, leaving the body that starts with the kind byte, as DpParseBody
// expects.
std::vector<uint8_t> Body(const std::vector<uint8_t>& frame)
{
    return std::vector<uint8_t>(frame.begin() + 4, frame.end());
}

TEST(DpWire, FramesSurviveAStreamCutAtEveryByte)
{
    std::vector<uint8_t> stream;
    const DpGuid app = {0x2ade7065, 0x75b6, 0x4524, {0xac, 0xbb, 0x47, 0xa9, 0xd5, 0xc9, 0xe2, 0xdb}};
    DpAppendHello(&stream, app, kToken);
    const uint8_t a[] = {1, 2, 3};
    const uint8_t b[] = {4, 5};
    const uint8_t* parts[] = {a, b};
    const size_t sizes[] = {sizeof a, sizeof b};
    // Two parts with the ACK flag set: the receiver sees a single payload, 1 to 5, with the flag
    // kept.
    DpAppendData(&stream, 7, kDpDataAckOnProcess, parts, sizes, 2);
    DpAppendData(&stream, 8, 0, nullptr, nullptr, 0);
    DpAppendAck(&stream, 7);
    DpAppendPing(&stream);
    DpAppendBye(&stream);

    DpFrameReader reader;
    std::vector<DpMessage> got;
    std::vector<std::vector<uint8_t>> data;
    // DpParseBody refuses a kind in the wrong stage, so the HELLO is read as a waiting host would
    // read it and every later frame as joined.
    const DpStage stages[] = {DP_STAGE_HOST_AWAITING_HELLO, DP_STAGE_JOINED, DP_STAGE_JOINED, DP_STAGE_JOINED,
                              DP_STAGE_JOINED, DP_STAGE_JOINED};
    for (uint8_t byte : stream) {
        // Feeding one byte at a time crosses every possible cut point, including inside each
        // length prefix.
        reader.Feed(&byte, 1);
        const uint8_t* body;
        size_t size;
        while (reader.Next(&body, &size) == DpFrameReader::FRAME) {
            // Guards stages[] against a seventh frame.
            ASSERT_LT(got.size(), 6u);
            DpMessage m;
            ASSERT_TRUE(DpParseBody(body, size, stages[got.size()], &m));
            // Each payload is copied into data for the checks after the loop.
            data.emplace_back(m.data, m.data + m.size);
            got.push_back(m);
        }
    }
    ASSERT_EQ(got.size(), 6u);
    // After the last frame nothing is left over in the reader.
    EXPECT_EQ(reader.Buffered(), 0u);
    EXPECT_EQ(got[0].kind, DP_KIND_HELLO);
    EXPECT_EQ(got[0].magic, kDpMagic);
    EXPECT_EQ(got[0].version, kDpVersion);
    EXPECT_EQ(got[0].application, app);
    EXPECT_EQ(std::string(got[0].token, kDpTokenLength), kToken);
    EXPECT_EQ(got[1].kind, DP_KIND_DATA);
    EXPECT_EQ(got[1].value, 7u);
    EXPECT_EQ(got[1].flags, kDpDataAckOnProcess);
    EXPECT_EQ(data[1], (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(got[2].value, 8u);
    EXPECT_EQ(got[2].size, 0u);
    EXPECT_EQ(got[3].kind, DP_KIND_ACK);
    EXPECT_EQ(got[3].value, 7u);
    EXPECT_EQ(got[4].kind, DP_KIND_PING);
    EXPECT_EQ(got[5].kind, DP_KIND_BYE);
}

TEST(DpWire, AcceptAndRejectReachAClientAwaitingItsAnswer)
{
    std::vector<uint8_t> frame;
    DpAppendAccept(&frame, 0x100002, 0x100001);
    DpMessage m;
    // The body length is the frame size minus the 4-byte prefix.
    ASSERT_TRUE(DpParseBody(Body(frame).data(), frame.size() - 4, DP_STAGE_CLIENT_AWAITING_ANSWER, &m));
    EXPECT_EQ(m.value, 0x100002u);
    EXPECT_EQ(m.value2, 0x100001u);
    frame.clear();
    // A REJECT carries any 32-bit value unchanged.
    DpAppendReject(&frame, 0x80158610u);
    ASSERT_TRUE(DpParseBody(Body(frame).data(), frame.size() - 4, DP_STAGE_CLIENT_AWAITING_ANSWER, &m));
    EXPECT_EQ(m.value, 0x80158610u);
}

struct BadBody {
    const char* what;
    std::vector<uint8_t> body;
    DpStage stage;
};

TEST(DpWire, BodiesOfTheWrongSizeKindOrStageAreRefused)
{
    std::vector<uint8_t> hello;
    // A HELLO built with an all-default GUID and no token serves only for its body size.
    DpAppendHello(&hello, DpGuid(), nullptr);
    std::vector<uint8_t> helloBody = Body(hello);
    std::vector<uint8_t> shortHello(helloBody.begin(), helloBody.end() - 1);
    std::vector<uint8_t> longHello = helloBody;
    longHello.push_back(0);
    // An ACCEPT body is 9 bytes (the kind plus two 4-byte values), a REJECT 5 and an ACK exactly
    // 5. DATA needs a flags byte after its 4-byte sequence, and a flags value of 2 is refused. BYE
    // and PING are the kind byte alone. Each kind is also refused outside the stage shown.
    const std::vector<BadBody> table = {
        {"empty", {}, DP_STAGE_JOINED},
        {"unknown kind 0", {0}, DP_STAGE_JOINED},
        {"unknown kind 7", {7, 0, 0, 0, 0}, DP_STAGE_JOINED},
        {"short hello", shortHello, DP_STAGE_HOST_AWAITING_HELLO},
        {"long hello", longHello, DP_STAGE_HOST_AWAITING_HELLO},
        {"hello after joining", helloBody, DP_STAGE_JOINED},
        {"hello to a client", helloBody, DP_STAGE_CLIENT_AWAITING_ANSWER},
        {"accept to the host", {DP_KIND_ACCEPT, 1, 0, 0, 0, 1, 0, 0, 0}, DP_STAGE_HOST_AWAITING_HELLO},
        {"accept after joining", {DP_KIND_ACCEPT, 1, 0, 0, 0, 1, 0, 0, 0}, DP_STAGE_JOINED},
        {"short accept", {DP_KIND_ACCEPT, 1, 0, 0, 0}, DP_STAGE_CLIENT_AWAITING_ANSWER},
        {"short reject", {DP_KIND_REJECT, 1, 0, 0}, DP_STAGE_CLIENT_AWAITING_ANSWER},
        {"data before hello", {DP_KIND_DATA, 1, 0, 0, 0, 0, 9}, DP_STAGE_HOST_AWAITING_HELLO},
        {"data before accept", {DP_KIND_DATA, 1, 0, 0, 0, 0, 9}, DP_STAGE_CLIENT_AWAITING_ANSWER},
        {"data without flags", {DP_KIND_DATA, 1, 0, 0, 0}, DP_STAGE_JOINED},
        {"data with unknown flags", {DP_KIND_DATA, 1, 0, 0, 0, 2}, DP_STAGE_JOINED},
        {"long ack", {DP_KIND_ACK, 1, 0, 0, 0, 0}, DP_STAGE_JOINED},
        {"short ack", {DP_KIND_ACK, 1, 0, 0}, DP_STAGE_JOINED},
        {"bye with payload", {DP_KIND_BYE, 0}, DP_STAGE_JOINED},
        {"bye before accept", {DP_KIND_BYE}, DP_STAGE_CLIENT_AWAITING_ANSWER},
        {"ping with payload", {DP_KIND_PING, 0}, DP_STAGE_JOINED},
        {"ping before hello", {DP_KIND_PING}, DP_STAGE_HOST_AWAITING_HELLO},
        {"unknown kind 8", {8}, DP_STAGE_JOINED},
    };
    for (const BadBody& bad : table) {
        DpMessage m;
        EXPECT_FALSE(DpParseBody(bad.body.data(), bad.body.size(), bad.stage, &m)) << bad.what;
    }
    // A zeroed DATA body has a 6-byte header (kind, sequence, flags). kDpMaxBody bytes therefore
    // parse into a payload of kDpMaxMessage, while one more byte is refused.
    std::vector<uint8_t> huge(kDpMaxBody + 1, 0);
    huge[0] = DP_KIND_DATA;
    DpMessage m;
    EXPECT_FALSE(DpParseBody(huge.data(), huge.size(), DP_STAGE_JOINED, &m));
    huge.pop_back();
    EXPECT_TRUE(DpParseBody(huge.data(), huge.size(), DP_STAGE_JOINED, &m));
    EXPECT_EQ(m.size, kDpMaxMessage);
}

TEST(DpWire, TheReaderRefusesLengthsOutsideTheCap)
{
    // A length of 0, one above kDpMaxBody, or the largest 32-bit value is rejected as soon as the
    // header is in, without waiting for a body.
    const uint32_t lengths[] = {0, static_cast<uint32_t>(kDpMaxBody) + 1, 0xFFFFFFFFu};
    for (uint32_t length : lengths) {
        DpFrameReader reader;
        uint8_t header[4];
        std::memcpy(header, &length, 4);
        reader.Feed(header, 4);
        const uint8_t* body;
        size_t size;
        EXPECT_EQ(reader.Next(&body, &size), DpFrameReader::BAD) << length;
    }
    // The largest frame waits for its last byte, then comes whole.
    DpFrameReader reader;
    const uint32_t length = static_cast<uint32_t>(kDpMaxBody);
    uint8_t header[4];
    std::memcpy(header, &length, 4);
    reader.Feed(header, 4);
    std::vector<uint8_t> body(kDpMaxBody, 0);
    reader.Feed(body.data(), body.size() - 1);
    const uint8_t* got;
    size_t size;
    // One byte short of the largest body, the reader still waits; the final byte below completes
    // the frame.
    EXPECT_EQ(reader.Next(&got, &size), DpFrameReader::NEED_MORE);
    reader.Feed(body.data(), 1);
    ASSERT_EQ(reader.Next(&got, &size), DpFrameReader::FRAME);
    EXPECT_EQ(size, kDpMaxBody);
}

}  // namespace
