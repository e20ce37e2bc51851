// One host and client processes under Wine on 127.0.0.1, each the real net
// module over the built-in DirectPlay layer: a peer without the session token
// is refused; the start is declined once, withdrawn once by a player who
// leaves, and goes through once a player who joined while it was pending has
// accepted; 3,000 lock-step frames agree in every process (the words and the
// draws after the barrier); a killed client is absent in the same block on
// every survivor; the host leaving breaks every client; the host's address
// is logged with its token hidden. Then four machines play one match; a
// host whose last client leaves during a resync comes back; two machines
// with two absent players play a race to its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "tests/game/scenes/net/session/nettest_run.h"

using namespace nettest;

namespace {

constexpr int kFrames = 3000;

// The column of a words line (0 frame, 1-4 the words, 5 the draw).
std::string Column(const std::string& line, int column)
{
    std::stringstream in(line);
    std::string item;
    for (int i = 0; i <= column; ++i)
        in >> item;
    return item;
}

bool Absent(const std::string& word) { return (std::stoul(word, nullptr, 16) & 0x08000000u) != 0; }

TEST(NetProcesses, NegotiateRunInLockStepLoseAClientAndTheHost)
{
    const std::string dir = FreshFolder("nettest");
    dptest::NodeProcess host, stranger, a, b, leaver, late;
    // The host plays on until 300 frames after b is lost; the clients until
    // the host leaves (the tails' lengths only bound a failing run).
    ASSERT_TRUE(StartNode(host, "host", dir, "--need=3,3,2 --frames=3000 --tail=6000 --tail-after-loss=300"));
    ASSERT_TRUE(StartNode(stranger, "client", dir, "x --strip-token"));
    // Answers carry no round: one still on its way when a round ends counts
    // in the next (and a second accept after the start would reach the
    // exchange). So a round that is to end is answered only by the player
    // who ends it; the others keep still until round 3, where a accepts once
    // d's name has come (c's may still be in a table of round 2).
    ASSERT_TRUE(StartNode(a, "client", dir, "a --answers=D,-,A+d --tail=8000"));
    ASSERT_TRUE(StartNode(b, "client", dir, "b --answers=-,-,A --tail=8000"));
    ASSERT_TRUE(StartNode(leaver, "client", dir, "c --answers=-,L"));

    // A peer whose address lacks the token never gets in.
    EXPECT_EQ(stranger.Wait(30000), 5u);
    EXPECT_TRUE(WaitForText(dir + "/x.log", "refused", 1000)) << FileText(dir + "/x.log");

    // Round 1: a declines; round 2: c leaves; round 3: d joins while pending.
    ASSERT_TRUE(WaitForText(dir + "/host.log", "round 3 requested", 60000)) << FileText(dir + "/host.log");
    EXPECT_EQ(leaver.Wait(10000), 0u);
    ASSERT_TRUE(StartNode(late, "client", dir, "d --tail=8000"));
    ASSERT_TRUE(WaitForText(dir + "/host.log", "started", 60000)) << FileText(dir + "/host.log");
    const std::string hostLog = FileText(dir + "/host.log");
    EXPECT_NE(hostLog.find("round 1 withdrawn"), std::string::npos) << hostLog;
    EXPECT_NE(hostLog.find("round 2 withdrawn"), std::string::npos) << hostLog;
    EXPECT_NE(FileText(dir + "/c.log").find("left"), std::string::npos);
    EXPECT_NE(FileText(dir + "/d.log").find("round 3 asked: A"), std::string::npos) << FileText(dir + "/d.log");

    // Everybody through the fast frames: kill b.
    for (const char* n : {"host", "a", "b", "d"})
        ASSERT_TRUE(WaitForFile(dir + "/" + n + ".tail", 120000)) << n << ": " << FileText(dir + "/" + n + ".log");
    EXPECT_TRUE(b.Kill());
    EXPECT_EQ(host.Wait(60000), 0u) << FileText(dir + "/host.log");
    EXPECT_EQ(a.Wait(30000), 0u) << FileText(dir + "/a.log");
    EXPECT_EQ(late.Wait(30000), 0u) << FileText(dir + "/d.log");
    for (const char* n : {"a", "d"})
        EXPECT_NE(FileText(dir + "/" + n + ".log").find("session down"), std::string::npos) << n;

    // b's slot, from the names the host started with.
    std::string names;
    for (const std::string& line : FileLines(dir + "/host.log")) {
        if (line.compare(0, 8, "started ") == 0)
            names = line.substr(8);
    }
    std::vector<std::string> slots;
    std::stringstream in(names);
    for (std::string s; std::getline(in, s, ',');)
        slots.push_back(s);
    ASSERT_EQ(slots.size(), 4u) << names;
    const int bSlot = static_cast<int>(std::find(slots.begin(), slots.end(), "b") - slots.begin());
    ASSERT_LT(bSlot, 4);

    // The fast frames agree everywhere, b included.
    const auto hostWords = FileLines(dir + "/host.words");
    ASSERT_GT(hostWords.size(), static_cast<size_t>(kFrames));
    for (const char* n : {"a", "b", "d"}) {
        const auto words = FileLines(dir + "/" + n + ".words");
        ASSERT_GE(words.size(), static_cast<size_t>(kFrames)) << n;
        EXPECT_TRUE(std::equal(words.begin(), words.begin() + kFrames, hostWords.begin())) << n;
    }
    // The survivors agree on every frame they share, and b turns absent on
    // the same frame in all of them, for good, after the fast frames.
    int firstAbsent = -1;
    for (const char* n : {"host", "a", "d"}) {
        const auto words = FileLines(dir + "/" + n + ".words");
        const size_t shared = std::min(words.size(), hostWords.size());
        EXPECT_TRUE(std::equal(words.begin(), words.begin() + shared, hostWords.begin())) << n;
        int first = -1;
        for (size_t f = 0; f < shared; ++f) {
            const bool absent = Absent(Column(words[f], 1 + bSlot));
            if (absent && first < 0)
                first = static_cast<int>(f);
            if (first >= 0) {
                EXPECT_TRUE(absent) << n << " frame " << f;
            }
        }
        EXPECT_GT(first, kFrames) << n;
        if (firstAbsent < 0)
            firstAbsent = first;
        EXPECT_EQ(first, firstAbsent) << n;
    }
    // The draws after the barrier vary (the column is not constant).
    EXPECT_NE(Column(hostWords[0], 5), Column(hostWords[1], 5));

    // The host's address went to the log with its token hidden.
    const std::string url = FileText(dir + "/url.txt");
    const size_t token = url.find("sessiontoken=");
    ASSERT_NE(token, std::string::npos) << url;
    const std::string debug = FileText(dir + "/host.debug");
    EXPECT_NE(debug.find("[netCreateServer] my address is \""), std::string::npos) << debug;
    EXPECT_EQ(debug.find(url.substr(token, 13 + 32)), std::string::npos) << debug;
}

// Four machines play one match of four net players: every process computes
// the same match, frame by frame.
TEST(NetProcesses, FourMachinesPlayTheSameMatch)
{
    const std::string dir = FreshFolder("netmatch");
    const std::string match = std::string("--frames=0 --match=bt --match-frames=600 --data=\"") + KS_GAMEDATA + "\"";
    dptest::NodeProcess host, clients[3];
    ASSERT_TRUE(StartNode(host, "host", dir, "--need=3 " + match));
    const char* names[3] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(StartNode(clients[i], "client", dir, std::string(names[i]) + " " + match));
    EXPECT_EQ(host.Wait(240000), 0u) << FileText(dir + "/host.log");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(clients[i].Wait(30000), 0u) << FileText(dir + "/" + names[i] + ".log");
    const std::string hostLog = FileText(dir + "/host.log");
    const size_t at = hostLog.find("match ok frames 600 hash ");
    ASSERT_NE(at, std::string::npos) << hostLog;
    const std::string hash = hostLog.substr(at, 25 + 16);
    const auto trace = FileLines(dir + "/host.trace");
    ASSERT_EQ(trace.size(), 601u);  // the header and a row per frame
    for (const char* n : names) {
        EXPECT_NE(FileText(dir + "/" + n + ".log").find(hash), std::string::npos) << n;
        EXPECT_TRUE(FileLines(dir + "/" + n + ".trace") == trace) << n;
    }
}

// The host's last client leaves while the host's resync completes a cycle
// (its gather waits for the client's word): the host comes back from the
// resync and ends.
TEST(NetProcesses, TheHostComesBackWhenItsLastClientLeavesDuringAResync)
{
    const std::string dir = FreshFolder("netleave");
    dptest::NodeProcess host, client;
    // The host stops one frame into a cycle, the client at the end of the
    // one before: the host's resync waits in the gather for a word that
    // never comes, and the client leaves once the resync has begun.
    ASSERT_TRUE(StartNode(host, "host", dir, "--need=1 --frames=51 --resync-after"));
    ASSERT_TRUE(StartNode(client, "client", dir, "a --frames=50 --leave-on=host.resync"));
    EXPECT_EQ(client.Wait(120000), 0u) << FileText(dir + "/a.log");
    EXPECT_NE(FileText(dir + "/a.log").find("left"), std::string::npos) << FileText(dir + "/a.log");
    // A host that spins never ends: give it far more than the second it needs.
    EXPECT_EQ(host.Wait(20000), 0u) << FileText(dir + "/host.log");
    const std::string hostLog = FileText(dir + "/host.log");
    const size_t at = hostLog.find("resync back after ");
    ASSERT_NE(at, std::string::npos) << hostLog;
    std::printf("host: %s\n", hostLog.substr(at, hostLog.find('\n', at) - at).c_str());
    EXPECT_NE(hostLog.find("session down"), std::string::npos) << hostLog;
}

// A race of two machines (each pad walking right) with two players nobody
// plays: the absent players stay out in every area, and both machines play
// the race to its end, frame by frame alike.
TEST(NetProcesses, ARaceOfTwoMachinesAndTwoAbsentPlayersEnds)
{
    const std::string dir = FreshFolder("netrace");
    const std::string match =
        std::string("--frames=0 --match=ta --match-frames=30000 --pad=right --data=\"") + KS_GAMEDATA + "\"";
    dptest::NodeProcess host, client;
    ASSERT_TRUE(StartNode(host, "host", dir, "--need=1 " + match));
    ASSERT_TRUE(StartNode(client, "client", dir, "a " + match));
    EXPECT_EQ(host.Wait(240000), 0u) << FileText(dir + "/host.log");
    EXPECT_EQ(client.Wait(30000), 0u) << FileText(dir + "/a.log");
    const std::string hostLog = FileText(dir + "/host.log");
    const size_t at = hostLog.find("match ok frames ");
    ASSERT_NE(at, std::string::npos) << hostLog;
    const std::string result = hostLog.substr(at, hostLog.find('\n', at) - at);
    EXPECT_NE(result.find(" over"), std::string::npos) << result;
    EXPECT_NE(FileText(dir + "/a.log").find(result), std::string::npos) << FileText(dir + "/a.log");
    EXPECT_TRUE(FileLines(dir + "/a.trace") == FileLines(dir + "/host.trace"));
    std::printf("host: %s\n", result.c_str());
}

}  // namespace
