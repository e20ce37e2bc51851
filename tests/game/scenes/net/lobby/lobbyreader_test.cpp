// The lobby packet reader: runs split at every byte across frames, the edge
// cases of sizes and markers, and the reader keeping its place when a screen
// stops reading inside a run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/scenes/net/lobby/lobbyreader.h"
#include "tests/game/scenes/net/lobby/lobby_support.h"

using namespace lobbytest;

namespace {

// Steps the reader until it is idle, at most `limit` frames; false on a fault.
bool ReadRun(CLobbyReader& reader, ScriptLink& link, LobbyFault* fault, int limit = 10000)
{
    // BeginRecv starts a read, then Work is called once per frame until GetStep reports kIdle. A
    // run that never ends only uses up `limit` frames and still returns true, so callers check the
    // step themselves. The first Work that fails returns false, with `fault` filled.
    reader.BeginRecv();
    for (int i = 0; i < limit && reader.GetStep() != CLobbyReader::kIdle; ++i)
        if (!reader.Work(link, fault))
            return false;
    return true;
}

// Takes queued packets in arrival order until TakePacket reports the queue empty, so the reader's
// queue is empty afterwards.
std::vector<LobbyPacket> Drain(CLobbyReader& reader)
{
    std::vector<LobbyPacket> out;
    for (LobbyPacket p; reader.TakePacket(&p);)
        out.push_back(p);
    return out;
}

// For every cut from 0 to the run's full length, only the first `cut` bytes are readable at first.
// The reader may queue just the packets that are whole, and once the rest arrives it must end at
// the end marker and leave the reply behind it untouched.
TEST(LobbyReader, ARunSplitAtEveryByteQueuesExactlyItsPackets)
{
    const Bytes a = Event(0, {"alice", "hello"});
    const Bytes b = Event(1, {"bob"}, {7});
    Bytes run = Packet(0, a);
    const size_t firstSize = run.size();
    const Bytes second = Packet(3, b);
    run.insert(run.end(), second.begin(), second.end());
    PutI32(run, 0);
    const Bytes reply = I32(61);
    for (size_t cut = 0; cut <= run.size(); ++cut) {
        SCOPED_TRACE(cut);
        ScriptLink link;
        link.bytes = run;
        link.bytes.insert(link.bytes.end(), reply.begin(), reply.end());
        // `cut` never goes past run.size(), so the reply's four bytes are never readable in this
        // first phase.
        link.arrived = cut;
        CLobbyReader reader;
        reader.BeginRecv();
        LobbyFault fault;
        // Forty frames are more steps than the whole run needs, so the reader goes as far as the
        // arrived bytes allow. Waiting on bytes that are missing must never be reported as a
        // fault.
        for (int frame = 0; frame < 40; ++frame)
            ASSERT_TRUE(reader.Work(link, &fault));
        // Only packets whose last byte has arrived are queued.
        const size_t whole = (cut >= firstSize ? 1u : 0u) + (cut >= firstSize + second.size() ? 1u : 0u);
        // Event a is 4 + 6 + 6 = 16 bytes and the header adds 12, so firstSize is 28; b is 12
        // bytes, so second is 24. Cuts 0 to 27 expect no packet, 28 to 51 expect one, and 52 to 56
        // expect two.
        EXPECT_EQ(reader.QueueSize(), whole);
        // Now every byte, the reply included, is readable.
        link.arrived = link.bytes.size();
        for (int frame = 0; frame < 40 && reader.GetStep() != CLobbyReader::kIdle; ++frame)
            ASSERT_TRUE(reader.Work(link, &fault));
        ASSERT_TRUE(reader.Settled());
        const std::vector<LobbyPacket> got = Drain(reader);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].type, 0);
        EXPECT_EQ(got[0].data, a);
        EXPECT_EQ(got[1].type, 3);
        EXPECT_EQ(got[1].data, b);
        // The reply behind the run is still in the stream, whole.
        int32_t answer = 0;
        // Recv is all-or-nothing, so this succeeds only if the reader stopped exactly at the
        // reply's first byte.
        ASSERT_TRUE(link.Recv(&answer, 4));
        EXPECT_EQ(answer, 61);
    }
}

// Each Work call takes one field: the marker, the type, the size and the data. After four calls
// the packet is queued and the reader waits on the next marker while still inside the run; the
// fifth call reads end marker 0 and settles it.
TEST(LobbyReader, OnePacketTakesFourFramesAndTheEndMarkerOneMore)
{
    ScriptLink link;
    link.Arrive(RunOf({Event(0, {"a", "b"})}));
    CLobbyReader reader;
    reader.BeginRecv();
    LobbyFault fault;
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(reader.Work(link, &fault));
    EXPECT_EQ(reader.QueueSize(), 1u);
    EXPECT_EQ(reader.GetStep(), CLobbyReader::kMarker);
    EXPECT_TRUE(reader.InRun());
    ASSERT_TRUE(reader.Work(link, &fault));
    EXPECT_TRUE(reader.Settled());
}

// A stream that has fully arrived, whether ReadRun should succeed, how many packets should then be
// queued, and the exact fault text when it fails.
struct EdgeCase {
    const char* name;
    Bytes stream;
    bool ok;
    size_t packets;
    std::string fault;
};

// A single type-0 packet whose size field and real data length are given apart, followed by the
// end marker. This lets a header claim a size its data does not have.
Bytes Sized(int32_t size, size_t dataBytes)
{
    Bytes out;
    PutI32(out, 1);
    PutI32(out, 0);
    PutI32(out, size);
    out.resize(out.size() + dataBytes, 'x');
    PutI32(out, 0);
    return out;
}

TEST(LobbyReader, EdgeCasesOfMarkersAndSizes)
{
    Bytes otherType = Packet(5, {1, 2, 3});
    PutI32(otherType, 0);
    // Sizes from 0 to 1024 are read. Above 1024 and all negatives are refused with the size in the
    // message. A marker other than 0 or 1 is refused, while a packet of any type is queued.
    const std::vector<EdgeCase> cases = {
        {"end marker alone", I32(0), true, 0, ""},
        {"size 0", Sized(0, 0), true, 1, ""},
        {"size 1024", Sized(1024, 1024), true, 1, ""},
        {"size 1025", Sized(1025, 1025), false, 0, "[_shareRecvPacketWork] パケットサイズがでかすぎる(1025)"},
        {"size -1", Sized(-1, 0), false, 0, "[_shareRecvPacketWork] パケットサイズがでかすぎる(-1)"},
        {"size INT_MIN", Sized(INT32_MIN, 0), false, 0,
         "[_shareRecvPacketWork] パケットサイズがでかすぎる(-2147483648)"},
        {"marker 2", I32(2), false, 0, "[_shareRecvPacketWork] 認識できないパケット(2)"},
        {"marker -1", I32(-1), false, 0, "[_shareRecvPacketWork] 認識できないパケット(-1)"},
        {"another type", otherType, true, 1, ""},
    };
    // Each case uses a new link and reader. A refused stream must still leave the reader settled;
    // an accepted one must be read to its last byte.
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptLink link;
        link.Arrive(c.stream);
        CLobbyReader reader;
        LobbyFault fault;
        EXPECT_EQ(ReadRun(reader, link, &fault), c.ok);
        EXPECT_EQ(reader.QueueSize(), c.packets);
        if (!c.ok) {
            EXPECT_EQ(fault.message, c.fault);
            EXPECT_TRUE(reader.Settled());
        } else {
            EXPECT_EQ(link.at, link.bytes.size());
        }
    }
}

// The data is one byte short, so the reader sits at kData until ReadRun's 100-frame limit. That is
// not a fault, and nothing partial is queued.
TEST(LobbyReader, ARunThatNeverEndsKeepsTheReaderWaitingWithoutAPartialPacket)
{
    ScriptLink link;
    Bytes cut = Packet(0, Event(0, {"a", "b"}));
    cut.resize(cut.size() - 1);
    link.Arrive(cut);
    CLobbyReader reader;
    LobbyFault fault;
    EXPECT_TRUE(ReadRun(reader, link, &fault, 100));
    EXPECT_EQ(reader.GetStep(), CLobbyReader::kData);
    EXPECT_EQ(reader.QueueSize(), 0u);
}

// A screen that stops reading in the middle of a packet: the packet is still
// read whole, the run's end is read, and only then is the reader settled, so
// the reply to the next request is not taken for a marker.
TEST(LobbyReader, StoppingInsideARunFinishesTheRunFirst)
{
    // A one-packet run with a reply of 6 behind it.
    const Bytes event = Event(4, {"me"});
    Bytes stream = RunOf({event});
    const Bytes title = I32(6);
    stream.insert(stream.end(), title.begin(), title.end());
    // stopAfter runs from 0 to 5: before any step, after each of the packet's four steps, and
    // after the end marker.
    for (int stopAfter = 0; stopAfter <= 5; ++stopAfter) {
        SCOPED_TRACE(stopAfter);
        ScriptLink link;
        link.Arrive(stream);
        CLobbyReader reader;
        reader.BeginRecv();
        LobbyFault fault;
        for (int i = 0; i < stopAfter; ++i)
            ASSERT_TRUE(reader.Work(link, &fault));
        // EndRecv only asks the reader to stop; it keeps stepping, for up to 10 frames, until
        // Settled.
        reader.EndRecv();
        for (int i = 0; i < 10 && !reader.Settled(); ++i)
            ASSERT_TRUE(reader.Work(link, &fault));
        ASSERT_TRUE(reader.Settled());
        int32_t reply = 0;
        // Reading 6 whole shows the reader consumed the run's end and nothing past it.
        ASSERT_TRUE(link.Recv(&reply, 4));
        EXPECT_EQ(reply, 6);
        if (stopAfter >= 1) {
            // Inside the run: the packet was read whole and queued.
            ASSERT_EQ(reader.QueueSize(), 1u);
        }
    }
}

// With nothing arrived, one Work call leaves the reader unsettled, and EndRecv alone does not
// settle it. The next Work settles it without consuming a byte.
TEST(LobbyReader, StoppingWhenNoRunHasArrivedTakesOneStep)
{
    ScriptLink link;
    CLobbyReader reader;
    reader.BeginRecv();
    LobbyFault fault;
    ASSERT_TRUE(reader.Work(link, &fault));
    EXPECT_FALSE(reader.Settled());
    reader.EndRecv();
    EXPECT_FALSE(reader.Settled());
    ASSERT_TRUE(reader.Work(link, &fault));
    EXPECT_TRUE(reader.Settled());
    // Nothing was consumed: a run that arrives later is read by the next begin.
    link.Arrive(RunOf({Event(0, {"a", "b"})}));
    EXPECT_TRUE(ReadRun(reader, link, &fault));
    EXPECT_EQ(reader.QueueSize(), 1u);
}

// Two steps read the first packet's marker and type. Calling BeginRecv again after EndRecv
// continues from that place rather than starting a new run, so both packets end up queued.
TEST(LobbyReader, BeginAfterAStopInsideARunKeepsReading)
{
    ScriptLink link;
    link.Arrive(RunOf({Event(0, {"a", "b"}), Event(0, {"c", "d"})}));
    CLobbyReader reader;
    reader.BeginRecv();
    LobbyFault fault;
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(reader.Work(link, &fault));
    reader.EndRecv();
    reader.BeginRecv();
    for (int i = 0; i < 20 && reader.GetStep() != CLobbyReader::kIdle; ++i)
        ASSERT_TRUE(reader.Work(link, &fault));
    EXPECT_TRUE(reader.Settled());
    EXPECT_EQ(reader.QueueSize(), 2u);
}

// Six Work calls run through the one-packet run. Reset must then leave the reader settled with an
// empty queue.
TEST(LobbyReader, ResetForgetsThePositionAndTheQueue)
{
    ScriptLink link;
    link.Arrive(RunOf({Event(0, {"a", "b"})}));
    CLobbyReader reader;
    reader.BeginRecv();
    LobbyFault fault;
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(reader.Work(link, &fault));
    reader.Reset();
    EXPECT_TRUE(reader.Settled());
    EXPECT_EQ(reader.QueueSize(), 0u);
}

}  // namespace
