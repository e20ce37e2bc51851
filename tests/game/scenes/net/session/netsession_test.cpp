// The session's handlers against a recording transport: slots and contexts,
// names, the start negotiation, refusals after the start, and messages that
// are too short or unknown.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "tests/game/scenes/net/session/net_support.h"

using namespace nettest;

namespace {

class SessionTest : public ::testing::Test {
protected:
    SessionTest() : session(game) {}

    void Attach()
    {
        auto t = std::make_unique<RecordingTransport>(&session);
        sent = t->sent;
        fail = t->fail;
        session.Attach(std::move(t));
    }
    void StartHost()
    {
        session.BeginHost();
        Attach();
        EXPECT_EQ(session.OnCreatePlayer(1), 0);
    }
    void StartClient(const char* name)
    {
        session.BeginClient(name);
        Attach();
    }
    // A player joins the host (and sends its name unless empty).
    int32_t Join(uint32_t id, const std::string& name)
    {
        const int32_t c = session.OnCreatePlayer(id);
        if (!name.empty())
            Receive(c, NameMessage(name));
        return c;
    }
    void Receive(int32_t c, const std::vector<uint8_t>& m)
    {
        session.OnHostReceive(c, m.data(), static_cast<uint32_t>(m.size()));
    }
    void ClientReceive(const std::vector<uint8_t>& m)
    {
        session.OnClientReceive(m.data(), static_cast<uint32_t>(m.size()));
    }
    // The codes of the 4-byte messages sent to the player (0: to all).
    std::vector<uint32_t> Codes(uint32_t player)
    {
        std::vector<uint32_t> out;
        for (const auto& s : *sent) {
            if (s.player == player && s.data.size() == 4)
                out.push_back(Le32At(s.data, 0));
        }
        return out;
    }
    std::string Name(int32_t i, int32_t size = 64)
    {
        char out[64] = "unchanged";
        session.GetPlayerName(i, size, out);
        return out;
    }

    TestGame game;
    CNetSession session;
    std::shared_ptr<std::vector<RecordingTransport::Sent>> sent;
    std::shared_ptr<bool> fail;
};

TEST_F(SessionTest, HostOwnPlayerIsSlotZeroAndOthersTakeFreeSlots)
{
    StartHost();
    EXPECT_TRUE(session.IsServer());
    EXPECT_FALSE(session.IsSessionDown());
    EXPECT_EQ(Name(0), "server");
    EXPECT_EQ(Join(10, "a"), 1);
    EXPECT_EQ(Join(11, "b"), 2);
    EXPECT_EQ(Join(12, "c"), 3);
    // A fifth player gets no slot, and its messages are ignored.
    const size_t before = sent->size();
    EXPECT_EQ(Join(13, "intruder"), kNetNoSlot);
    Receive(kNetNoSlot, Le32(1));
    EXPECT_EQ(sent->size(), before);
    // A slot freed by a leaver is taken again, its name emptied.
    session.OnDestroyPlayer(11);
    EXPECT_EQ(Name(2), "");
    EXPECT_EQ(Join(14, ""), 2);
    EXPECT_EQ(Name(2), "");
}

TEST_F(SessionTest, NamesGoToEveryoneInOneTableAndAreCut)
{
    StartHost();
    session.SetPlayerName("host-name-that-is-far-too-long");
    Join(10, "twenty-characters-xx");
    ASSERT_FALSE(sent->empty());
    const auto& table = sent->back();
    EXPECT_EQ(table.player, 0u);
    ASSERT_EQ(table.data.size(), 72u);
    EXPECT_EQ(Le32At(table.data, 0), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&table.data[4])), "host-name-that-i");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&table.data[4 + 17])), "twenty-character");
    EXPECT_EQ(table.data[4 + 34], 0);  // empty slots start with a NUL
    EXPECT_EQ(table.data[4 + 51], 0);
    EXPECT_TRUE(session.TakeNamesChanged());
    EXPECT_FALSE(session.TakeNamesChanged());
    // A double-byte character across the 16-byte limit is dropped whole.
    Join(11, "123456789012345\x82\xA0");
    EXPECT_EQ(Name(2), "123456789012345");
    // The name reads at most the message's bytes: no NUL needed.
    std::vector<uint8_t> bare = {0, 0, 0, 0, 'x', 'y'};
    Receive(2, bare);
    EXPECT_EQ(Name(2), "xy");
}

TEST_F(SessionTest, GetPlayerNameBounds)
{
    StartHost();
    Join(10, "abcdef");
    EXPECT_EQ(Name(1, 4), "abc");
    EXPECT_EQ(Name(1, 0), "unchanged");
    EXPECT_EQ(Name(-1), "");
    EXPECT_EQ(Name(4), "");
    EXPECT_EQ(Name(3), "");  // nobody there
}

TEST_F(SessionTest, StartGoesThroughWhenEveryoneAccepts)
{
    StartHost();
    Join(10, "a");
    Join(11, "b");
    session.RequestStart();
    EXPECT_TRUE(session.IsStartPending());
    EXPECT_EQ(Codes(0), (std::vector<uint32_t>{1}));
    session.RequestStart();  // already pending: nothing more
    EXPECT_EQ(Codes(0).size(), 1u);
    Receive(1, Le32(1));
    EXPECT_FALSE(session.IsGameStarted());
    Receive(2, Le32(1));
    EXPECT_TRUE(session.IsGameStarted());
    EXPECT_FALSE(session.IsStartPending());
    EXPECT_EQ(Codes(0), (std::vector<uint32_t>{1, 2}));
    // From now on nobody gets in, and a player let in anyway gets no slot.
    EXPECT_FALSE(session.OnIndicateConnect());
    EXPECT_EQ(session.OnCreatePlayer(20), kNetNoSlot);
}

TEST_F(SessionTest, ADeclineOrADepartureWithdrawsTheRequest)
{
    for (bool decline : {true, false}) {
        StartHost();
        Join(10, "a");
        Join(11, "b");
        session.RequestStart();
        Receive(1, Le32(1));
        if (decline)
            Receive(2, Le32(2));
        else
            session.OnDestroyPlayer(11);
        EXPECT_FALSE(session.IsStartPending());
        EXPECT_FALSE(session.IsGameStarted());
        EXPECT_EQ(Codes(0), (std::vector<uint32_t>{1, 3})) << decline;
        // A late accept does not start anything.
        Receive(1, Le32(1));
        EXPECT_FALSE(session.IsGameStarted());
        EXPECT_TRUE(session.OnIndicateConnect());
    }
}

TEST_F(SessionTest, APlayerWhoJoinsWhilePendingIsAskedAgainOnceNamed)
{
    StartHost();
    Join(10, "a");
    session.RequestStart();
    const int32_t late = Join(11, "");
    // Asked at once (it ignores that until it has sent its name)...
    EXPECT_EQ(Codes(11), (std::vector<uint32_t>{1}));
    Receive(1, Le32(1));
    EXPECT_FALSE(session.IsGameStarted());  // waits for the newcomer
    Receive(late, NameMessage("late"));
    // ... and once more after its name.
    EXPECT_EQ(Codes(11), (std::vector<uint32_t>{1, 1}));
    Receive(late, Le32(1));
    EXPECT_TRUE(session.IsGameStarted());
}

TEST_F(SessionTest, ShortAndUnknownMessagesChangeNothing)
{
    StartHost();
    Join(10, "a");
    session.RequestStart();
    const size_t before = sent->size();
    const std::vector<std::vector<uint8_t>> messages = {
        {}, {1}, {1, 0}, {1, 0, 0},   // shorter than a code
        {0, 0, 0, 0},                 // a name message without a name
        {9, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF},
    };
    for (const auto& m : messages)
        Receive(1, m);
    EXPECT_EQ(sent->size(), before);
    EXPECT_TRUE(session.IsStartPending());
    EXPECT_EQ(Name(1), "a");
    session.OnHostReceive(-1, nullptr, 0);
    session.OnHostReceive(77, nullptr, 0);
}

TEST_F(SessionTest, AfterTheStartTheHostBreaksOnlyWhenLeftAlone)
{
    StartHost();
    Join(10, "a");
    Join(11, "b");
    session.RequestStart();
    Receive(1, Le32(1));
    Receive(2, Le32(1));
    session.OnDestroyPlayer(10);
    EXPECT_FALSE(session.IsSessionDown());
    EXPECT_EQ(Name(1), "");
    session.OnDestroyPlayer(11);
    EXPECT_TRUE(session.IsSessionDown());
    session.Close();
    EXPECT_FALSE(session.IsServer());
    EXPECT_TRUE(session.IsSessionDown());
    EXPECT_FALSE(session.IsGameStarted());
}

TEST_F(SessionTest, ClientIgnoresTheHostUntilItHasSentItsName)
{
    StartClient("player-one-with-a-long-name");
    EXPECT_TRUE(session.IsClient());
    ClientReceive(Le32(1));
    EXPECT_FALSE(session.IsStartRequested());
    session.SendHello();  // not connected yet
    EXPECT_TRUE(sent->empty());
    session.OnConnectComplete(true);
    EXPECT_TRUE(session.IsConnected());
    session.SendHello();
    session.SendHello();
    ASSERT_EQ(sent->size(), 1u);
    const auto& hello = (*sent)[0].data;
    ASSERT_EQ(hello.size(), 24u);
    EXPECT_EQ(Le32At(hello, 0), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&hello[4])), "player-one-with-");
    EXPECT_EQ(hello[21] | hello[22] | hello[23], 0);
    ClientReceive(Le32(1));
    EXPECT_TRUE(session.IsStartRequested());
    ClientReceive(Le32(3));
    EXPECT_FALSE(session.IsStartRequested());
}

TEST_F(SessionTest, ClientNameTableNeedsItsWholeLayout)
{
    StartClient("me");
    session.OnConnectComplete(true);
    session.SendHello();
    std::vector<uint8_t> table(72, 0);
    std::memcpy(&table[4], "host", 4);
    std::memcpy(&table[4 + 17], "12345678901234567", 17);  // no NUL in its 17 bytes
    table.resize(71);
    ClientReceive(table);
    EXPECT_EQ(Name(0), "me");
    table.resize(72);
    session.TakeNamesChanged();
    ClientReceive(table);
    EXPECT_TRUE(session.TakeNamesChanged());
    EXPECT_EQ(Name(0), "host");
    EXPECT_EQ(Name(1), "1234567890123456");
    EXPECT_EQ(Name(2), "");
}

// The host may begin the match on a client's first answer before the start
// reaches that client, and it reads whatever the client sends after that as
// lock-step input: a standing request gets one answer, however often the
// client's screen asks, and only a withdrawal lets a new request be answered.
TEST_F(SessionTest, ClientAnswersAStandingRequestOnceAndBreaksOnAFailedSend)
{
    // r: the host asks, w: it withdraws; a / d: the client accepts / declines.
    const struct {
        const char* steps;
        std::vector<uint32_t> codes;
    } cases[] = {
        {"a", {}},             // nothing asked
        {"raa", {1}},          // asked on every frame until the start comes
        {"rad", {1}},          // no change of mind
        {"rara", {1}},         // asked again while the request stands
        {"rwa", {}},           // withdrawn before the answer
        {"rdwra", {2, 1}},     // a new request after a withdrawal
        {"rawrdd", {1, 2}},    // answered anew, once
    };
    for (const auto& c : cases) {
        StartClient("me");
        session.OnConnectComplete(true);
        session.SendHello();
        for (const char* s = c.steps; *s; ++s) {
            if (*s == 'r' || *s == 'w')
                ClientReceive(Le32(*s == 'r' ? 1 : 3));
            else
                session.AnswerStart(*s == 'a');
        }
        EXPECT_EQ(Codes(~0u), c.codes) << c.steps;
        EXPECT_FALSE(session.IsSessionDown()) << c.steps;
    }
    StartClient("me");
    session.OnConnectComplete(true);
    session.SendHello();
    ClientReceive(Le32(1));
    *fail = true;
    session.AnswerStart(true);
    EXPECT_TRUE(session.IsSessionDown());
}

TEST_F(SessionTest, ClientSendsNoAnswerOnceTheMatchHasBegun)
{
    // The host reads whatever a client sends after the start as lock-step
    // input: a late answer would become a frame of it.
    StartClient("me");
    session.OnConnectComplete(true);
    session.SendHello();
    ClientReceive(Le32(1));
    ClientReceive(Le32(2));
    EXPECT_TRUE(session.IsGameStarted());
    const size_t before = sent->size();
    session.AnswerStart(true);
    session.AnswerStart(false);
    EXPECT_EQ(sent->size(), before);
}

TEST_F(SessionTest, ClientBreaksOnAFailedConnectOrTheHostsDeparture)
{
    StartClient("me");
    session.OnConnectComplete(false);
    EXPECT_TRUE(session.IsSessionDown());
    EXPECT_FALSE(session.IsConnected());
    StartClient("me");
    EXPECT_FALSE(session.IsSessionDown());
    session.OnConnectComplete(true);
    session.OnTerminate();
    EXPECT_TRUE(session.IsSessionDown());
    session.Close();
    EXPECT_FALSE(session.IsClient());
}

TEST_F(SessionTest, TheLocalPadIsMadeOnTheGameThread)
{
    StartClient("me");
    session.OnConnectComplete(true);
    session.SendHello();
    // The start arrives on another thread; the pad is not made there.
    std::thread worker([this] { ClientReceive(Le32(2)); });
    worker.join();
    EXPECT_EQ(game.padsMade, 0);
    EXPECT_TRUE(session.IsGameStarted());
    EXPECT_EQ(game.padsMade, 1);
    EXPECT_TRUE(session.IsGameStarted());
    EXPECT_EQ(game.padsMade, 1);
    session.Close();
    EXPECT_FALSE(session.IsGameStarted());
}

}  // namespace
