// The byte side of connections: wire encodings, lines over any chunking,
// blocks, the peer's close, pending sends and the limits a peer cannot pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/netstream_support.h"

namespace kevra {
namespace {

// Reads whole lines until ReadLine returns null. A null means no complete line is buffered yet, so
// a later call may still return more. The cap of 1000 calls keeps a stream that never reports an
// end from hanging the test.
std::vector<std::string> DrainLines(CScriptedNetStream& s)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 1000; ++i) {
        const char* line = s.ReadLine();
        if (!line)
            break;
        lines.push_back(line);
    }
    return lines;
}

TEST(NetStream, SendStringEndsWithOneLineFeed)
{
    struct Case { const char* text; std::string wire; };
    const Case cases[] = {
        {"abc", "abc\n"}, {"abc\n", "abc\n"}, {"", "\n"}, {"a\nb", "a\nb\n"}, {"\n", "\n"},
    };
    for (const Case& c : cases) {
        CScriptedNetStream s;
        EXPECT_TRUE(s.SendString(c.text));
        EXPECT_EQ(s.sent, c.wire) << c.text;
    }
}

TEST(NetStream, NumbersAndFloatsAreFourLittleEndianBytes)
{
    CScriptedNetStream s;
    EXPECT_TRUE(s.SendInt32(1));
    EXPECT_TRUE(s.SendFloat(1.0f));
    EXPECT_TRUE(s.SendInt32(-2));
    // Twelve bytes: each of the three values takes four bytes, in call order, with no separators.
    EXPECT_EQ(s.sent, std::string("\x01\x00\x00\x00\x00\x00\x80\x3f\xfe\xff\xff\xff", 12));

    // Feeding the collected bytes back as one arriving chunk checks that each read decodes what
    // the matching send wrote.
    s.Arrive(s.sent);
    int32_t n = 0;
    float f = 0;
    EXPECT_TRUE(s.ReadInt32(&n));
    EXPECT_EQ(n, 1);
    EXPECT_TRUE(s.ReadFloat(&f));
    EXPECT_EQ(f, 1.0f);
    EXPECT_TRUE(s.ReadInt32(&n));
    EXPECT_EQ(n, -2);
}

TEST(NetStream, LinesEndAtLineFeedOrNulAndLoseTheirCarriageReturns)
{
    CScriptedNetStream s;
    // The explicit length keeps the embedded NUL and the "d" after it, which a plain C-string
    // constructor would drop. "a\rb" becomes "ab", so a carriage return is removed wherever it
    // appears, not only before a line feed.
    s.Arrive(std::string("a\rb\r\nc\0d", 8));
    EXPECT_EQ(DrainLines(s), (std::vector<std::string>{"ab", "c"}));
    EXPECT_FALSE(s.IsError());
    // The unterminated rest becomes the last line once the peer has closed.
    s.PeerCloses();
    // "d" has no terminator. It is handed out only after PeerCloses clears the connected bit, and
    // the stream then reports an error.
    EXPECT_EQ(DrainLines(s), (std::vector<std::string>{"d"}));
    EXPECT_TRUE(s.IsError());
    EXPECT_EQ(s.ReadLine(), nullptr);
}

TEST(NetStream, CloseNoticedOnlyAfterTheConnectedBitClears)
{
    CScriptedNetStream s;
    s.Arrive("tail");
    // The transport now returns 0 once "tail" is taken, but the connected bit is still set.
    // ReadLine must treat that as "nothing yet" rather than as a close.
    s.peerClosed = true;  // the data says closed, the notification has not come
    EXPECT_EQ(s.ReadLine(), nullptr);
    EXPECT_FALSE(s.IsError());
    s.ClearFlags(NET_FLAG_CONNECTED);
    const char* line = s.ReadLine();
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line, "tail");
}

TEST(NetStream, LinesAreTheSameOverEveryChunking)
{
    std::string wire;
    std::vector<std::string> expected;
    for (int i = 0; i < 40; ++i) {
        // Line i has i*397 % 9000 copies of one letter. For example, i=0 is empty, i=1 is 397
        // 'b's, and i=23 is 9131 % 9000 = 131 'x's, so both empty lines and lines of several
        // thousand bytes occur.
        std::string line(static_cast<size_t>(i * 397 % 9000), static_cast<char>('a' + i % 26));
        expected.push_back(line);
        // Terminators cycle by i % 3 through "\r\n", a NUL and "\n", so every kind appears at
        // every chunk size.
        wire += line + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? std::string(1, '\0') : "\n");
    }
    // Chunk sizes run from single bytes, through sizes just past 4096, to one chunk holding the
    // whole wire.
    for (size_t chunk : {size_t(1), size_t(3), size_t(4097), size_t(4098), size_t(4099), size_t(10000), wire.size()}) {
        CScriptedNetStream s;
        for (size_t at = 0; at < wire.size(); at += chunk)
            s.Arrive(wire.substr(at, chunk));
        std::vector<std::string> got;
        // A null only means the line is still incomplete, so nulls are skipped. The 10000-call cap
        // ends the loop if lines never complete.
        for (int i = 0; i < 10000 && got.size() < expected.size(); ++i) {
            const char* line = s.ReadLine();
            if (line)
                got.push_back(line);
        }
        EXPECT_EQ(got, expected) << "chunk " << chunk;
    }
}

TEST(NetStream, LongLineAssembledAcrossACompaction)
{
    CScriptedNetStream s;
    // A first line leaves more than one chunk of consumed bytes in front.
    const std::string first(5000, 'x');
    const std::string second(9000, 'y');
    // The buffer holds 5000 'x's, a line feed and the first 100 'y's. Reading the first line
    // leaves those 5001 bytes consumed in front of the partial second line.
    s.Arrive(first + "\n" + second.substr(0, 100));
    EXPECT_EQ(std::string(s.ReadLine()), first);
    // The remaining 8900 'y's arrive as five 1500-byte chunks and a last one of 1400, starting at
    // offset 7600.
    for (size_t at = 100; at < second.size(); at += 1500)
        s.Arrive(second.substr(at, 1500));
    s.Arrive("\n");
    const char* line = nullptr;
    for (int i = 0; i < 100 && !line; ++i)
        line = s.ReadLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(std::string(line), second);
}

TEST(NetStream, WithoutAWholeLineReadLineReturnsNullAtOnce)
{
    CScriptedNetStream s;
    s.Arrive("partial");
    EXPECT_EQ(s.ReadLine(), nullptr);
    s.Arrive(" line\n");
    EXPECT_STREQ(s.ReadLine(), "partial line");
}

TEST(NetStream, IncompleteBlockIsDiscardedWhenThePeerCloses)
{
    CScriptedNetStream s;
    s.Arrive("abc");
    // The dashes show that a failed block read writes nothing into the destination.
    char out[4] = {'-', '-', '-', '-'};
    EXPECT_FALSE(s.ReadBytes(out, 4));
    EXPECT_FALSE(s.IsError());
    s.PeerCloses();
    EXPECT_FALSE(s.ReadBytes(out, 4));
    EXPECT_EQ(std::string(out, 4), "----");
    // The three bytes of the incomplete block are dropped, not left buffered.
    EXPECT_EQ(s.Unread(), 0);
    EXPECT_TRUE(s.IsError());
}

TEST(NetStream, BlocksOverChunks)
{
    CScriptedNetStream s;
    std::string data;
    // The byte values wrap around, so the data includes NUL bytes and covers binary content.
    for (int i = 0; i < 20000; ++i)
        data.push_back(static_cast<char>(i * 7));
    // This gives 25 chunks of 777 bytes and a last chunk of 575, so the 20000-byte block spans 26
    // arrivals.
    for (size_t at = 0; at < data.size(); at += 777)
        s.Arrive(data.substr(at, 777));
    std::vector<char> out(data.size());
    bool ok = false;
    for (int i = 0; i < 100 && !ok; ++i)
        ok = s.ReadBytes(out.data(), static_cast<int32_t>(out.size()));
    ASSERT_TRUE(ok);
    EXPECT_EQ(std::string(out.begin(), out.end()), data);
    // A zero-length read succeeds even with a null destination.
    EXPECT_TRUE(s.ReadBytes(nullptr, 0));
}

TEST(NetStream, NegativeCountsDoNothing)
{
    CScriptedNetStream s;
    s.Arrive("abcd");
    char out[4] = {};
    EXPECT_FALSE(s.ReadBytes(out, -1));
    EXPECT_FALSE(s.SendBytes("x", -5));
    // The flags still equal exactly the connected bit, so neither negative count set an error bit.
    EXPECT_EQ(s.Flags(), NET_FLAG_CONNECTED);
    EXPECT_EQ(s.sent, "");
    EXPECT_TRUE(s.ReadBytes(out, 4));
}

TEST(NetStream, SendBeforeTheConnectionStandsQueuesNothing)
{
    CScriptedNetStream s;
    // Clearing every flag removes the connected bit. The send is then refused and queues nothing,
    // rather than waiting to be sent later.
    s.SetFlags(0);
    EXPECT_FALSE(s.SendString("hello"));
    EXPECT_FALSE(s.HasUnsent());
    s.SetFlags(NET_FLAG_CONNECTED);
    EXPECT_TRUE(s.SendString("now"));
    EXPECT_EQ(s.sent, "now\n");
    // A socket error seen by the receive of a pending send fails the connection.
    s.SetFlags(0);
    // From here on, every TransportRecv returns NET_IO_ERROR.
    s.recvError = true;
    EXPECT_FALSE(s.SendInt32(5));
    EXPECT_TRUE(s.IsError());
}

TEST(NetStream, UnsentBytesWaitForTheNextFlush)
{
    CScriptedNetStream s;
    s.sendLimit = 3;
    s.sendBlocked = true;
    // The send succeeds although the transport is blocked, and the nine bytes ("abcdefgh" plus a
    // line feed) wait in the stream.
    EXPECT_TRUE(s.SendString("abcdefgh"));
    EXPECT_TRUE(s.HasUnsent());
    EXPECT_EQ(s.sent, "");
    s.sendBlocked = false;
    // A zero-byte send acts as a flush. With at most 3 bytes per TransportSend, all nine bytes
    // arriving here means the flush calls the transport three times.
    EXPECT_TRUE(s.SendBytes(nullptr, 0));
    EXPECT_EQ(s.sent, "abcdefgh\n");
    EXPECT_FALSE(s.HasUnsent());
}

TEST(NetStream, APeerCannotGrowTheBufferWithAnEndlessLine)
{
    CScriptedNetStream s;
    // The first argument caps a line (64 KiB here) and the second caps a block, as the next two
    // tests show.
    s.SetLimits(64 * 1024, 1 << 20);
    const std::string chunk(4096, 'z');
    for (int i = 0; i < 256; ++i)  // 1 MiB with no line feed
        s.Arrive(chunk);
    EXPECT_EQ(s.ReadLine(), nullptr);
    EXPECT_TRUE(s.HitLimit());
    EXPECT_TRUE(s.IsError());
    EXPECT_EQ(s.limits, (std::vector<std::string>{"line"}));
    // Reading stopped at most one kStep past the line cap instead of taking the whole mebibyte
    // that was queued.
    EXPECT_LE(s.bytesTaken, 64 * 1024 + CNetStream::kStep);
    EXPECT_LE(s.RecvCapacity(), static_cast<size_t>(2 * 64 * 1024 + 2 * CNetStream::kStep));
    // The failed connection takes nothing more.
    EXPECT_EQ(s.ReadLine(), nullptr);
    EXPECT_LE(s.bytesTaken, 64 * 1024 + CNetStream::kStep);
}

TEST(NetStream, LineAtTheCapPassesOneBeyondFails)
{
    // A 100-byte line fits a 100-byte cap exactly; at 101 bytes the stream reports the limit.
    for (int extra : {0, 1}) {
        CScriptedNetStream s;
        s.SetLimits(100, 100);
        s.Arrive(std::string(static_cast<size_t>(100 + extra), 'q') + "\n");
        const char* line = s.ReadLine();
        EXPECT_EQ(line != nullptr, extra == 0);
        EXPECT_EQ(s.HitLimit(), extra == 1);
    }
}

TEST(NetStream, ABlockBeyondTheCapFailsTheConnection)
{
    CScriptedNetStream s;
    s.SetLimits(100, 1000);
    s.Arrive(std::string(2000, 'b'));
    std::vector<char> out(2000);
    EXPECT_TRUE(s.ReadBytes(out.data(), 1000));
    // 1000 bytes are still buffered, so this read fails only because 1001 exceeds the block cap of
    // 1000. The limit is reported as "block", not "line".
    EXPECT_FALSE(s.ReadBytes(out.data(), 1001));
    EXPECT_TRUE(s.HitLimit());
    EXPECT_TRUE(s.IsError());
    EXPECT_EQ(s.limits, (std::vector<std::string>{"block"}));
}

}  // namespace
}  // namespace kevra
