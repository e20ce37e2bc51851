// The lock-step exchange: the words against a recording transport (the bit
// table, the host's block, pressed and held frames, dropped extra bytes, the
// start barrier, the last opponent leaving while a resync completes a cycle),
// a host and a client whose messages the test hands over (a repeated answer
// to the start), then whole sessions in one process over the in-process
// network: four nodes that agree frame by frame, a player who leaves during
// the gather, a host that leaves while a client waits.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "tests/game/scenes/net/session/net_support.h"

using namespace nettest;

namespace {

// One machine's session over a recording transport, started.
class Exchange : public ::testing::Test {
protected:
    Exchange() : session(game) { game.maxTurns = 2000; }

    void Attach()
    {
        auto t = std::make_unique<RecordingTransport>(&session);
        sent = t->sent;
        fail = t->fail;
        onSend = t->onSend;
        session.Attach(std::move(t));
    }
    // A host with one client (slot 1), started.
    void StartedHost()
    {
        session.BeginHost();
        Attach();
        session.OnCreatePlayer(1);
        session.OnCreatePlayer(10);
        session.RequestStart();
        Receive(1, Le32(1));
        ASSERT_TRUE(session.IsGameStarted());
        sent->clear();
    }
    // A client that has joined and been told the game started.
    void StartedClient()
    {
        session.BeginClient("me");
        Attach();
        session.OnConnectComplete(true);
        session.SendHello();
        ClientReceive(Le32(2));
        ASSERT_TRUE(session.IsGameStarted());
        sent->clear();
    }
    void Receive(int32_t c, const std::vector<uint8_t>& m)
    {
        session.OnHostReceive(c, m.data(), static_cast<uint32_t>(m.size()));
    }
    void ClientReceive(const std::vector<uint8_t>& m)
    {
        session.OnClientReceive(m.data(), static_cast<uint32_t>(m.size()));
    }
    static std::vector<uint8_t> Block(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
    {
        std::vector<uint8_t> out;
        for (uint32_t w : {a, b, c, d}) {
            auto le = Le32(w);
            out.insert(out.end(), le.begin(), le.end());
        }
        return out;
    }

    TestGame game;
    CNetSession session;
    std::shared_ptr<std::vector<RecordingTransport::Sent>> sent;
    std::shared_ptr<bool> fail;
    std::shared_ptr<std::function<void()>> onSend;
};

TEST_F(Exchange, WithoutASessionEveryPlayerIsAbsent)
{
    EXPECT_EQ(session.UpdateInput(), 0);
    EXPECT_EQ(session.Phase(), 0);
    for (int32_t i = 0; i < kNetPlayers; ++i) {
        EXPECT_EQ(session.CurrentWord(i), kInputAbsent);
        EXPECT_FALSE(session.IsPlayerPresent(i));
        for (int32_t k = 0; k < 6; ++k) {
            EXPECT_FALSE(session.IsDirHeld(i, k));
            EXPECT_FALSE(session.IsDirPressed(i, k));
        }
        for (int32_t k = 0; k < 4; ++k) {
            EXPECT_FALSE(session.IsButtonHeld(i, k));
            EXPECT_FALSE(session.IsButtonPressed(i, k));
        }
    }
    session.SyncStart();  // returns at once
    session.Resync();
    EXPECT_EQ(game.turns, 0);
}

TEST_F(Exchange, BeforeTheStartNothingIsExchanged)
{
    session.BeginClient("me");
    Attach();
    session.OnConnectComplete(true);
    session.SendHello();
    sent->clear();
    EXPECT_EQ(session.UpdateInput(), 0);
    EXPECT_TRUE(sent->empty());
    EXPECT_EQ(session.CurrentWord(0), kInputAbsent);
}

// Every pad flag becomes its bit of the word the client sends.
TEST_F(Exchange, PadFlagsMakeTheWordBitByBit)
{
    StartedClient();
    std::vector<uint32_t> cases;
    for (int b = 0; b < 18; ++b)
        cases.push_back(1u << b);
    cases.push_back(kInputBitsUsed);
    cases.push_back(kInputAbsent | 0xF0000000u);  // bits the pad cannot have
    cases.push_back(0);
    session.UpdateInput();  // phase 0 of the first cycle
    for (uint32_t word : cases) {
        game.pad->word = word;  // from phase 1 to the next phase 0
        for (int phase = 1; phase <= 4; ++phase) {
            if (phase == 4)
                ClientReceive(Block(0, 0, 0, 0));
            session.UpdateInput();
        }
        sent->clear();
        session.UpdateInput();  // phase 0: sends the word
        ASSERT_EQ(sent->size(), 1u);
        EXPECT_EQ(Le32At(sent->front().data, 0), word & kInputBitsUsed) << std::hex << word;
    }
}

TEST_F(Exchange, HostBlockHoldsItsOwnWordTheMaskedClientWordAndAbsentSlots)
{
    StartedHost();
    game.pad->word = 0x5;
    session.UpdateInput();  // 0
    session.UpdateInput();  // 1
    // Two words before the gather: the first counts, masked; the second is dropped.
    std::vector<uint8_t> words = Le32(0xFFFFFFFFu);
    auto second = Le32(0x2);
    words.insert(words.end(), second.begin(), second.end());
    Receive(1, words);
    session.UpdateInput();  // 2: gathers and sends the block
    ASSERT_EQ(sent->size(), 1u);
    EXPECT_EQ(sent->front().player, 0u);
    EXPECT_EQ(sent->front().data, Block(0x5, kInputBitsUsed, kInputAbsent, kInputAbsent));
    session.UpdateInput();  // 3
    EXPECT_EQ(session.CurrentWord(1), 0u);
    EXPECT_EQ(session.UpdateInput(), 0);  // 4: the block becomes current
    EXPECT_EQ(session.CurrentWord(0), 0x5u);
    EXPECT_EQ(session.CurrentWord(1), kInputBitsUsed);
    EXPECT_TRUE(session.IsPlayerPresent(1));
    EXPECT_FALSE(session.IsPlayerPresent(2));
    // The next gather waits for a fresh word.
    session.UpdateInput();
    session.UpdateInput();
    game.onPump = [this] { Receive(1, Le32(0x400)); game.onPump = nullptr; };
    session.UpdateInput();
    EXPECT_EQ(sent->back().data, Block(0x5, 0x400, kInputAbsent, kInputAbsent));
}

// Pressed bits count on exactly one frame of a cycle, held bits on all five.
TEST_F(Exchange, PressedOnOneFrameHeldOnFive)
{
    StartedHost();
    game.pad->word = (1u << 0) | (1u << 1) | (1u << 8) | (1u << 10) | (1u << 11);
    int pressed = 0, buttonPressed = 0, dashPressed = 0, held = 0, frames = 0;
    for (int f = 0; f < 25; ++f) {
        if (session.Phase() == 2)
            Receive(1, Le32(0));
        session.UpdateInput();
        if (f < 4)
            continue;  // the first block becomes current on frame 4
        ++frames;
        pressed += session.IsDirPressed(0, 0);
        dashPressed += session.IsDirPressed(0, 4);
        buttonPressed += session.IsButtonPressed(0, 0);
        held += session.IsDirHeld(0, 0) && session.IsButtonHeld(0, 0);
        EXPECT_FALSE(session.IsDirPressed(0, 5));
        EXPECT_FALSE(session.IsDirHeld(0, 4));  // dashes are never held
    }
    EXPECT_EQ(frames, 21);
    EXPECT_EQ(pressed, 5);  // frames 4, 9, 14, 19, 24
    EXPECT_EQ(dashPressed, 5);
    EXPECT_EQ(buttonPressed, 5);
    EXPECT_EQ(held, 21);
}

TEST_F(Exchange, ClientTakesTheFirstSixteenBytesAndDropsTheRest)
{
    StartedClient();
    for (int p = 0; p < 4; ++p)
        session.UpdateInput();
    std::vector<uint8_t> bytes = Block(1, 2, 3, 4);
    auto extra = Le32(0x99);
    bytes.insert(bytes.end(), extra.begin(), extra.end());
    ClientReceive(bytes);
    EXPECT_EQ(session.UpdateInput(), 0);
    EXPECT_EQ(session.CurrentWord(0), 1u);
    EXPECT_EQ(session.CurrentWord(3), 4u);
    for (int p = 0; p < 4; ++p)
        session.UpdateInput();
    // Phase 4 waits for the next block; the dropped word does not lead it.
    game.onPump = [this] { ClientReceive(Block(5, 6, 7, 8)); game.onPump = nullptr; };
    session.UpdateInput();
    EXPECT_EQ(session.CurrentWord(0), 5u);
    EXPECT_GT(game.turns, 0);
    // More than 128 bytes at once: only the buffer's worth is kept.
    std::vector<uint8_t> flood(300, 0xAB);
    ClientReceive(flood);
}

TEST_F(Exchange, ClientWaitEndsWhenTheSessionGoesDown)
{
    StartedClient();
    for (int p = 0; p < 4; ++p)
        session.UpdateInput();
    ClientReceive(Block(1, 2, 3, 4));
    session.UpdateInput();
    const uint32_t before = session.CurrentWord(0);
    game.onPump = [this] { session.OnTerminate(); };
    for (int p = 0; p < 4; ++p)
        session.UpdateInput();
    EXPECT_EQ(session.UpdateInput(), 0);  // phase 4: the wait ends
    EXPECT_EQ(session.CurrentWord(0), before);
    EXPECT_EQ(session.UpdateInput(), 0);
    EXPECT_EQ(session.CurrentWord(0), kInputAbsent);
}

// A host that sends its last block or seed and leaves at once: the client
// finds the session down when it looks, yet takes what arrived first, so it
// leaves on the same step as the host.
TEST_F(Exchange, ClientTakesTheLastBlockThatCameBeforeTheHostLeft)
{
    StartedClient();
    for (int p = 0; p < 4; ++p)
        session.UpdateInput();
    ClientReceive(Block(1, 2, 3, 4));
    game.pad->onUpdate = [this] { session.OnTerminate(); };  // gone before phase 4 looks
    EXPECT_EQ(session.UpdateInput(), 0);
    EXPECT_EQ(session.CurrentWord(0), 1u);
    EXPECT_EQ(session.CurrentWord(3), 4u);
    EXPECT_EQ(game.turns, 0);
}

TEST_F(Exchange, ClientTakesTheLastSeedThatCameBeforeTheHostLeft)
{
    StartedClient();
    *onSend = [this] {
        ClientReceive(Le32(4242));
        session.OnTerminate();
    };
    session.SyncStart();
    EXPECT_EQ(game.seeds, 1);
    CRandLcg expected(4242);
    EXPECT_EQ(game.rng.Next(), expected.Next());
}

TEST_F(Exchange, EveryBarrierNeedsAFreshReadyFromEveryClient)
{
    StartedHost();
    int readies = 0;
    game.onPump = [&] {
        ++readies;
        Receive(1, Le32(kNetReady));
    };
    session.SyncStart();
    session.SyncStart();
    EXPECT_EQ(readies, 2);
    EXPECT_EQ(game.seeds, 2);
    int seeds = 0;
    for (const auto& s : *sent)
        seeds += s.data == Le32(777);
    EXPECT_EQ(seeds, 2);
    // In the middle of a cycle the barrier first completes it.
    session.UpdateInput();
    ASSERT_EQ(session.Phase(), 1);
    game.onPump = [&] { Receive(1, Le32(session.Phase() == 2 ? 0 : kNetReady)); };
    session.SyncStart();
    EXPECT_EQ(session.Phase(), 0);
}

TEST_F(Exchange, AFailedSeedSendEndsTheBarrier)
{
    StartedHost();
    Receive(1, Le32(kNetReady));
    *fail = true;
    session.SyncStart();
    EXPECT_TRUE(session.IsSessionDown());
}

// The host's last opponent leaves while the barrier completes a cycle (the
// gather of phase 2 waits for its word): the barrier, the resync and every
// step after them return. A wait that never ends would hang the test, so it
// runs on a thread of its own and a run that does not come back fails.
TEST_F(Exchange, TheLastOpponentLeavingDuringTheGatherEndsTheResync)
{
    StartedHost();
    session.UpdateInput();  // phase 0: a cycle is in progress
    game.onPump = [this] {
        if (session.Phase() == 2)
            session.OnDestroyPlayer(10);
    };
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread runner([this, done] {
        session.Resync();
        for (int f = 0; f < 10; ++f)
            session.UpdateInput();
        *done = true;
    });
    for (int waited = 0; waited < 10000 && !*done; waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!*done) {
        ADD_FAILURE() << "the resync never came back";
        std::fflush(stdout);
        std::_Exit(1);  // the game thread spins on the fixture for ever
    }
    runner.join();
    EXPECT_TRUE(session.IsSessionDown());
    EXPECT_FALSE(session.IsPlayerPresent(1));
    EXPECT_EQ(session.CurrentWord(1), kInputAbsent);
}

TEST_F(Exchange, ClientBarrierSendsReadyAndTakesTheSeed)
{
    StartedClient();
    game.onPump = [this] { ClientReceive(Le32(4242)); game.onPump = nullptr; };
    session.SyncStart();
    ASSERT_EQ(sent->size(), 1u);
    EXPECT_EQ(sent->front().data, Le32(kNetReady));
    CRandLcg expected(4242);
    EXPECT_EQ(game.rng.Next(), expected.Next());
    // A failed ready marks the session broken and returns.
    *fail = true;
    session.SyncStart();
    EXPECT_TRUE(session.IsSessionDown());
}

// A host and a client joined by recording transports whose messages the test
// hands over itself, so the order of arrivals is the test's.
class Pair : public ::testing::Test {
protected:
    Pair() : host(hostGame), client(clientGame)
    {
        hostGame.maxTurns = 2000;
        clientGame.maxTurns = 2000;
    }

    // Joined and named, the start requested and the request delivered.
    void Asked()
    {
        host.BeginHost();
        auto h = std::make_unique<RecordingTransport>(&host);
        toClient = h->sent;
        host.Attach(std::move(h));
        host.OnCreatePlayer(1);
        ASSERT_EQ(host.OnCreatePlayer(10), 1);
        client.BeginClient("me");
        auto c = std::make_unique<RecordingTransport>(&client);
        toHost = c->sent;
        client.Attach(std::move(c));
        client.OnConnectComplete(true);
        client.SendHello();
        ToHost();
        host.RequestStart();
        ToClient();
        ASSERT_TRUE(client.IsStartRequested());
    }
    // Delivers what the other side sent since the last delivery.
    void ToHost()
    {
        for (; fromClient < toHost->size(); ++fromClient) {
            const auto& d = (*toHost)[fromClient].data;
            host.OnHostReceive(1, d.data(), static_cast<uint32_t>(d.size()));
        }
    }
    void ToClient()
    {
        for (; fromHost < toClient->size(); ++fromHost) {
            const auto& d = (*toClient)[fromHost].data;
            client.OnClientReceive(d.data(), static_cast<uint32_t>(d.size()));
        }
    }

    TestGame hostGame, clientGame;
    CNetSession host, client;
    std::shared_ptr<std::vector<RecordingTransport::Sent>> toHost, toClient;
    size_t fromClient = 0, fromHost = 0;
};

// The client's screen answers again while the start is on its way (the host
// began the match on the first answer): the host's gather still takes the
// client's own words, cycle after cycle, and both machines make them current.
TEST_F(Pair, AnAnswerRepeatedBeforeTheStartArrivesIsNoInputWord)
{
    Asked();
    client.AnswerStart(true);
    ToHost();
    ASSERT_TRUE(host.IsGameStarted());
    client.AnswerStart(true);  // the start has not reached the client yet
    ToHost();
    ToClient();
    ASSERT_TRUE(client.IsGameStarted());

    for (uint32_t word : {0x800u, 0x2u}) {  // Front pressed, then up pressed
        clientGame.pad->word = word;
        client.UpdateInput();  // phase 0: the client's word
        ToHost();
        for (int phase = 0; phase <= 2; ++phase)
            host.UpdateInput();  // phase 2 gathers and sends the block
        ToClient();
        clientGame.pad->word = 0;
        for (int phase = 1; phase <= 4; ++phase)
            client.UpdateInput();
        host.UpdateInput();
        host.UpdateInput();
        EXPECT_EQ(host.CurrentWord(1), word);
        EXPECT_EQ(client.CurrentWord(1), word);
        EXPECT_EQ(host.Phase(), 0);
        EXPECT_EQ(client.Phase(), 0);
    }
}

// --- Whole sessions over the in-process network ----------------------------------

struct Node {
    explicit Node(uint32_t padSeed) : game(padSeed, true), session(game) {}
    TestGame game;
    CNetSession session;
    std::vector<uint32_t> words;  // per frame: the four words, then a draw
};

template <class Condition>
bool WaitFor(Condition condition, int milliseconds = 10000)
{
    for (int waited = 0; waited < milliseconds; waited += 2) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// A host and n clients, joined, named and started.
std::vector<std::unique_ptr<Node>> StartSession(FakeNet& net, int clients)
{
    std::vector<std::unique_ptr<Node>> nodes;
    for (int i = 0; i <= clients; ++i)
        nodes.push_back(std::make_unique<Node>(1000 + i));
    std::string url;
    nodes[0]->session.BeginHost();
    EXPECT_TRUE(net.Host(nodes[0]->session, &url));
    for (int i = 1; i <= clients; ++i) {
        CNetSession& s = nodes[i]->session;
        s.BeginClient(("player" + std::to_string(i)).c_str());
        EXPECT_TRUE(net.Join(s));
        EXPECT_TRUE(WaitFor([&] { return s.IsConnected(); }));
        s.SendHello();
    }
    EXPECT_TRUE(WaitFor([&] {
        char name[17];
        nodes[0]->session.GetPlayerName(clients, sizeof name, name);
        return name[0] != 0;
    }));
    nodes[0]->session.RequestStart();
    for (int i = 1; i <= clients; ++i) {
        EXPECT_TRUE(WaitFor([&] { return nodes[i]->session.IsStartRequested(); }));
        nodes[i]->session.AnswerStart(true);
    }
    for (auto& n : nodes)
        EXPECT_TRUE(WaitFor([&] { return n->session.IsGameStarted(); }));
    return nodes;
}

// Runs each node's game thread for its number of frames after the resync;
// after the last frame a node may close (leave).
void RunNodes(std::vector<std::unique_ptr<Node>>& nodes, const std::vector<int>& frames, const std::vector<bool>& leave)
{
    std::vector<std::thread> threads;
    for (size_t i = 0; i < nodes.size(); ++i) {
        threads.emplace_back([&, i] {
            Node& n = *nodes[i];
            try {
                n.session.Resync();
                for (int f = 0; f < frames[i] && !n.session.IsSessionDown(); ++f) {
                    n.session.UpdateInput();
                    for (int32_t p = 0; p < kNetPlayers; ++p)
                        n.words.push_back(n.session.CurrentWord(p));
                    n.words.push_back(static_cast<uint32_t>(n.game.rng.Next()));
                }
            } catch (const WaitTooLong&) {
                ADD_FAILURE() << "node " << i << " waited too long";
            }
            if (leave[i])
                n.session.Close();
        });
    }
    for (auto& t : threads)
        t.join();
}

TEST(NetSessions, FourNodesAgreeOnEveryFrame)
{
    FakeNet net;
    auto nodes = StartSession(net, 3);
    const int frames = 3000;
    RunNodes(nodes, {frames, frames, frames, frames}, {false, false, false, false});
    for (auto& n : nodes)
        ASSERT_EQ(n->words.size(), static_cast<size_t>(frames) * 5);
    for (size_t i = 1; i < nodes.size(); ++i)
        EXPECT_TRUE(nodes[i]->words == nodes[0]->words) << "node " << i;
    // Every player was there, and the words were not all alike.
    int differing = 0;
    for (int f = 0; f < frames; ++f) {
        for (int p = 0; p < 4; ++p)
            EXPECT_FALSE(nodes[0]->words[f * 5 + p] & kInputAbsent);
        differing += nodes[0]->words[f * 5] != nodes[0]->words[f * 5 + 1];
    }
    EXPECT_GT(differing, frames / 2);
    for (auto& n : nodes)
        n->session.Close();
}

TEST(NetSessions, APlayerWhoLeavesBeforeTheGatherIsAbsentInThatBlock)
{
    FakeNet net;
    auto nodes = StartSession(net, 2);
    // Player 2 leaves after 100 frames: it never sends the word of cycle 20,
    // whose block becomes current on frame 104.
    RunNodes(nodes, {200, 200, 100}, {false, false, true});
    for (int n = 0; n < 2; ++n) {
        const auto& w = nodes[n]->words;
        ASSERT_EQ(w.size(), 200u * 5);
        for (int f = 0; f < 200; ++f)
            EXPECT_EQ((w[f * 5 + 2] & kInputAbsent) != 0, f >= 104) << "node " << n << " frame " << f;
        EXPECT_FALSE(nodes[n]->session.IsSessionDown());
    }
    EXPECT_TRUE(nodes[0]->words == nodes[1]->words);
    for (auto& n : nodes)
        n->session.Close();
}

TEST(NetSessions, TheHostLeavingEndsEveryClientsWait)
{
    FakeNet net;
    auto nodes = StartSession(net, 2);
    RunNodes(nodes, {52, 1000, 1000}, {true, false, false});
    for (int n = 1; n <= 2; ++n) {
        EXPECT_TRUE(nodes[n]->session.IsSessionDown());
        EXPECT_LT(nodes[n]->words.size(), 1000u * 5);
        EXPECT_EQ(nodes[n]->session.UpdateInput(), 0);
        EXPECT_FALSE(nodes[n]->session.IsPlayerPresent(0));
    }
    for (auto& n : nodes)
        n->session.Close();
}

}  // namespace
