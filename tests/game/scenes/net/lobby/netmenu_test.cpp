// The lobby screens natively against the loopback test lobby server, driven
// like a player: sign-in, paging the room list, entering a room, chatting,
// leaving and logging out; a new room under a title; the handle question;
// refused logins; the server's faults reaching the screens; and that the
// debug log never holds the ID or the password.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/game/scenes/net/lobby/netmenu_support.h"

using namespace lobbytest;

namespace {

TEST_F(NetmenuTest, SignInPageTheRoomsChatLeaveAndLogOut)
{
    Driver d;
    AddLogin(d, "player01", "pass0001");
    d.Add("first page", [] { return RoomButtonCount() == 30 && !ButtonAt(0, 0, kListWidth) && ClickAt(532, 0); });
    d.Add("second page", [] { return RoomButtonCount() == 30 && ButtonAt(0, 0, kListWidth) && ClickAt(532, 0); });
    d.Add("last page", [] {
        return RoomButtonCount() == 1 && !ButtonAt(532, 0, kListWidth) && ClickAt(0, 0, kListWidth);
    });
    d.Add("back", [] { return RoomButtonCount() == 30 && ButtonAt(532, 0, kListWidth) && ClickAt(0, 0, kListWidth); });
    d.Add("enter room 0", [] { return RoomButtonCount() == 30 && !ButtonAt(0, 0, kListWidth) && ClickAt(-13, 35); });
    d.AddTyping("say hello", [] { return LogHas("チャットルームに入室しました。") ? EditNear(430, 415, 0) : nullptr; },
                "hello", true);
    d.Add("lines came back", [] { return LogHas("[alpha] hello") && LogHas("[fake1] こんにちは"); });
    AddLeaveAndLogout(d);
    ASSERT_TRUE(RunLobby(d)) << "stopped before: " << d.Next() << "\n" << Describe();
    EXPECT_TRUE(d.Done()) << d.Next();
    EXPECT_EQ(NetRecord().made, NetRecord().destroyed);
    const std::vector<std::string>& reports = server.Reports();
    auto reported = [&](const std::string& line) {
        return std::find(reports.begin(), reports.end(), line) != reports.end();
    };
    EXPECT_TRUE(reported("login ok"));
    EXPECT_TRUE(reported("chat hello"));
    EXPECT_TRUE(reported("request 4"));
    EXPECT_TRUE(reported("request 0"));
    // Neither the ID nor the password is ever written to the debug log.
    const std::string log = Log();
    EXPECT_EQ(log.find("player01"), std::string::npos);
    EXPECT_EQ(log.find("pass0001"), std::string::npos);
    EXPECT_TRUE(host.Messages().empty()) << host.Messages()[0].text;
}


bool Reported(LobbyServer& server, const std::string& line)
{
    const std::vector<std::string>& reports = server.Reports();
    return std::find(reports.begin(), reports.end(), line) != reports.end();
}

// How often the server has reported the line so far.
size_t ReportCount(LobbyServer& server, const std::string& line)
{
    const std::vector<std::string>& reports = server.Reports();
    return static_cast<size_t>(std::count(reports.begin(), reports.end(), line));
}

TEST_F(NetmenuTest, TheHandleQuestionAndANewRoomUnderItsTitle)
{
    Driver d;
    AddLogin(d, "player03", "pass0003");
    auto nameBox = [] { return FrontModal() ? nullptr : EditNear(125, 55, 0); };
    d.AddTyping("handle", nameBox, "gamma", true);
    d.Add("not this one", [] { return ClickBox(1); });
    d.Add("emptied", [nameBox] {
        CUiEdit* e = nameBox();
        return e && e->ByteLength() == 0;
    });
    d.AddTyping("handle again", nameBox, "gamma", true);
    d.Add("this one", [] { return ClickBox(0); });
    d.Add("empty room 3", [] { return RoomButtonCount() == 30 && ClickAt(-13, 155); });
    d.AddTyping("title", [] { return FrontModal() ? EditNear(0, 55, 0) : nullptr; }, "myroom", true);
    d.Add("in the room", [] { return LogHas("チャットルームに入室しました。"); });
    AddLeaveAndLogout(d);
    ASSERT_TRUE(RunLobby(d)) << "stopped before: " << d.Next() << "\n" << Describe();
    EXPECT_TRUE(Reported(server, "handle gamma"));
    EXPECT_TRUE(Reported(server, "request 3"));
    EXPECT_TRUE(host.Messages().empty()) << host.Messages()[0].text;
}

// A refusal or a dropped connection during sign-in shows its box; OK leads
// back to the login dialog, which the player then cancels.
TEST_F(NetmenuTest, SignInRefusalsAndDropsLeadBackToTheLogin)
{
    struct Case {
        const char* mode;
        const char* id;
        const char* password;
    };
    const Case cases[] = {
        {"normal", "player01", "wrongpw1"},
        {"version-refused", "player01", "pass0001"},
        {"close-version", "player01", "pass0001"},
        {"close-login", "player01", "pass0001"},
        {"close-handle", "player01", "pass0001"},
        {"normal", "short", "pass0001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode + std::string(" ") + c.id);
        ASSERT_TRUE(server.Tell(std::string("mode ") + c.mode));
        Driver d;
        AddLogin(d, c.id, c.password);
        d.Add("error box", [] { return ClickBox(0); });
        d.Add("login cancelled", [] { return !FrontModal() && EditNear(0, 55, 0) && ClickAt(120, 55); });
        ASSERT_TRUE(RunLobby(d)) << "stopped before: " << d.Next() << "\n" << Describe();
        EXPECT_TRUE(host.Messages().empty());
        EXPECT_EQ(NetRecord().made, NetRecord().destroyed);
        EXPECT_EQ(Log().find(c.password), std::string::npos);
    }
}

// An empty room title is a failed entry (back to the list); a logout the
// server never answers ends after a while; a fault in a reply is the
// protocol error.
TEST_F(NetmenuTest, AnEmptyTitleAndAnUnansweredLogoutNeverWaitForEver)
{
    Driver d;
    AddLogin(d, "player01", "pass0001");
    d.Add("enter room 0", [this] {
        return RoomButtonCount() == 30 && server.Tell("mode title-empty") && ClickAt(-13, 35);
    });
    d.Add("list again", [this] { return RoomButtonCount() == 30 && Reported(server, "request 4"); });
    d.Add("logout", [this] { return FrontModal() || (server.Tell("mode no-logout-close") && ClickAt(230, 0, kListWidth), false); });
    d.Add("logout yes", [] { return ClickBox(0); });
    d.Add("login cancelled", [] { return !FrontModal() && EditNear(0, 55, 0) && ClickAt(120, 55); });
    ASSERT_TRUE(RunLobby(d)) << "stopped before: " << d.Next() << "\n" << Describe();
    EXPECT_TRUE(host.Messages().empty());
}

// A server that stops answering never traps the player in the room list:
// the logout is asked at once during every wait (the room count, a room
// record, an entry), and its Yes writes request 0 at once, whatever reply is
// still owed, also while the reader is inside a run that never ends (the
// screen would give the logout up after 300 frames), and gives the wait up.
TEST_F(NetmenuTest, TheLogoutWorksWhileTheServerLeavesARequestUnanswered)
{
    struct Case {
        const char* mode;
        bool enter;  // enter room 0 first (the entry is the wait)
        const char* unanswered;
    };
    const Case cases[] = {
        {"silent", false, "request 1"},
        {"silent-1", false, "request 1"},
        {"stall-1", false, "request 1"},   // the reader is left inside a run
        {"silent-2", false, "request 2"},
        {"silent-3", true, "request 3"},
    };
    // Frames from the Yes click: to the request's bytes on the connection,
    // and to the server's report of it (each frame that waits for a report
    // lasts at least 50 ms, so loopback latency is well inside).
    constexpr int32_t kWriteFrames = 2;
    constexpr int32_t kArriveFrames = 10;
    const std::vector<uint8_t> logout = lobbyRequest(kLobbyLogout);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_TRUE(server.Tell(std::string("mode ") + c.mode));
        int32_t yes = -1, written = -1, arrived = -1;
        size_t sentAtYes = 0, logoutsAtYes = 0;
        Driver d;
        d.everyFrame = [&] {
            const std::vector<uint8_t>& sent = NetRecord().sent;
            if (yes >= 0 && written < 0 && sent.size() >= sentAtYes + logout.size() &&
                std::equal(logout.begin(), logout.end(), sent.begin() + static_cast<ptrdiff_t>(sentAtYes)))
                written = host.Frame();
        };
        AddLogin(d, "player01", "pass0001");
        if (c.enter)
            d.Add("enter room 0", [] { return RoomButtonCount() == 30 && ClickAt(-13, 35); });
        // (The reports gather over the cases: this case's request is the next one.)
        const size_t asked = ReportCount(server, c.unanswered);
        d.Add("waiting", [this, &c, asked] { return ReportCount(server, c.unanswered) > asked; });
        d.Add("logout", [] { return FrontModal() || (ClickAt(230, 0, kListWidth), false); });
        d.Add("logout yes", [&] {
            sentAtYes = NetRecord().sent.size();
            logoutsAtYes = ReportCount(server, "request 0");
            if (!ClickBox(0))
                return false;
            yes = host.Frame();
            return true;
        });
        d.Add("request 0 at the server", [&] {
            if (ReportCount(server, "request 0") > logoutsAtYes)
                arrived = host.Frame();
            return arrived >= 0 || host.Frame() > yes + 3 * kArriveFrames;
        });
        d.Add("login cancelled", [] { return !FrontModal() && EditNear(0, 55, 0) && ClickAt(120, 55); });
        ASSERT_TRUE(RunLobby(d)) << "stopped before: " << d.Next() << "\n" << Describe();
        EXPECT_TRUE(written >= 0 && written - yes <= kWriteFrames)
            << "request 0 written at frame " << written << ", the Yes at " << yes;
        EXPECT_TRUE(arrived >= 0 && arrived - yes <= kArriveFrames)
            << "request 0 reported at frame " << arrived << ", the Yes at " << yes << "\n" << Describe();
        EXPECT_TRUE(host.Messages().empty());
        EXPECT_EQ(NetRecord().made, NetRecord().destroyed);
        ASSERT_TRUE(server.Tell("mode normal"));
    }
}

// A No to the logout asked during a wait takes the wait up again: the late
// room count still fills the list.
TEST_F(NetmenuTest, ANoToTheLogoutDuringAWaitGoesOnWaiting)
{
    ASSERT_TRUE(server.Tell("mode late-1"));
    Driver d;
    AddLogin(d, "player01", "pass0001");
    d.Add("logout", [] { return FrontModal() || (ClickAt(230, 0, kListWidth), false); });
    d.Add("asked before the count", [] { return RoomButtonCount() == 0 && ClickBox(1); });
    d.Add("the list came", [] { return !FrontModal() && RoomButtonCount() == 30; });
    d.Add("logout again", [] { return FrontModal() || (ClickAt(230, 0, kListWidth), false); });
    d.Add("logout yes", [] { return ClickBox(0); });
    d.Add("login cancelled", [] { return !FrontModal() && EditNear(0, 55, 0) && ClickAt(120, 55); });
    ASSERT_TRUE(RunLobby(d)) << "stopped before: " << d.Next() << "\n" << Describe();
    EXPECT_TRUE(host.Messages().empty());
}

TEST_F(NetmenuTest, AProtocolErrorIsTheFatalMessage)
{
    Driver d;
    AddLogin(d, "player01", "pass0001");
    d.Add("enter room 0", [this] {
        return RoomButtonCount() == 30 && server.Tell("mode members-85") && ClickAt(-13, 35);
    });
    d.Add("never", [] { return false; });
    RunLobby(d);
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Messages()[0].text, "[netmenuChatroom] ユーザー情報サイズが異常(85)");
    EXPECT_EQ(NetRecord().made, NetRecord().destroyed);
}

// The session as the start arrangement sees it: a host that every player
// accepts at once, a client that is connected and asked at once.
struct FakeSession {
    bool server = false, client = false, started = false, names = false;
    // The host's request is never answered: the session goes down instead.
    bool dropOnRequest = false;
    int pendingChecks = 0;
    // Players in the session (the host first); a request that nobody can
    // answer stays pending.
    int players = 4;
    bool pending = false;
    std::string url, connectName, connectUrl, playerName;
    int courses = 0;
};
FakeSession& Session()
{
    static FakeSession s;
    return s;
}

void InstallFakeSession()
{
    Session() = FakeSession();
    LobbyGame& g = TestSession();
    g.close = [] {
        Session().server = Session().client = Session().started = false;
    };
    g.createServer = [] {
        FakeSession& s = Session();
        s.server = s.names = true;
        s.url = "x-directplay:/provider=%7BEBFE7BA0-628D-11D2-AE0F-006097B01411%7D;hostname=127.0.0.1;port=2302;"
                "traversalmode=2;sessiontoken=" + std::string(120, 'a');
        return true;
    };
    g.getServerAddress = [] { return Session().server ? Session().url.c_str() : ""; };
    g.setPlayerName = [](const char* name) { Session().playerName = name; };
    g.connectServer = [](const char* name, const char* url) {
        FakeSession& s = Session();
        s.client = s.names = true;
        s.connectName = name;
        s.connectUrl = url;
        return true;
    };
    g.isServer = [] { return Session().server; };
    g.isClient = [] { return Session().client; };
    g.isSessionDown = [] { return !Session().server && !Session().client; };
    g.isConnected = [] { return Session().client; };
    g.isStartRequested = [] { return Session().client && !Session().started; };
    g.isStartPending = [] {
        // Down after a while of waiting, while the waiting box (no button) is open.
        FakeSession& s = Session();
        if (s.dropOnRequest && ++s.pendingChecks > 30)
            s.server = false;
        return s.dropOnRequest || s.pending;
    };
    g.isGameStarted = [] { return Session().started; };
    g.requestStart = [] {
        FakeSession& s = Session();
        s.started = !s.dropOnRequest && s.players >= 2;
        s.pending = !s.started;
    };
    g.answerStart = [](bool accept) { Session().started = accept; };
    g.takeNamesChanged = [] {
        const bool changed = Session().names;
        Session().names = false;
        return changed;
    };
    g.getPlayerName = [](int32_t i, int32_t size, char* out) {
        const char* names[4] = {"alpha", "delta", "fake1", "fake2"};
        std::snprintf(out, static_cast<size_t>(size), "%s", i >= 0 && i < Session().players ? names[i] : "");
    };
    g.runCourse = [](int32_t mode) { Session().courses += mode == 1 ? 1 : 100; };
}

// The fourth member of room 0, a bare protocol client on its own thread: it
// enters, accepts any start (or asks for one itself once the game's player
// has entered), and comes back from the game at once.
struct Delta {
    std::atomic<bool> stop{false};
    std::atomic<bool> entered{false};
    bool asks = false;
    // Set by the test: ask for a start now, withdraw it (request 10) now.
    std::atomic<bool> askNow{false}, withdrawNow{false};
    std::string address;
    std::string asker;
    int started = 0;
    std::thread thread;

    void Run(const std::string& server)
    {
        Client c;
        if (!c.SignIn(server, "player04", "pass0004") ||
            c.Ask(lobbyEnterRequest(0, ""), CLobbyExchange::kNumber) != Outcome::Done)
            return;
        entered = true;
        size_t seen = 0;
        bool asked = false, withdrawn = false;
        const std::string url = "x-directplay:/hostname=127.0.0.9;port=2400;" + std::string(200, 'd');
        while (!stop) {
            if (c.Listen(10) != Outcome::Waiting)
                return;
            if (askNow && !asked) {
                asked = true;
                c.Ask(lobbyTextRequest(kLobbyRequestStart, url.c_str()), CLobbyExchange::kNumber);
            }
            if (withdrawNow && !withdrawn) {
                withdrawn = true;
                c.Ask(lobbyRequest(kLobbyDeclineStart), CLobbyExchange::kNoReply);
            }
            for (; seen < c.events.size(); ++seen) {
                const LobbyEvent& e = c.events[seen];
                if (e.code == kLobbyEventEntered && asks && !asked) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    asked = true;
                    c.Ask(lobbyTextRequest(kLobbyRequestStart, url.c_str()), CLobbyExchange::kNumber);
                } else if (e.code == kLobbyEventStartAsked) {
                    asker = e.handle;
                    address = c.address.Text();
                    c.Ask(lobbyRequest(kLobbyAcceptStart), CLobbyExchange::kNoReply);
                } else if (e.code == kLobbyEventStartNow) {
                    ++started;
                    c.Ask(lobbyRequest(kLobbyGameEnd), CLobbyExchange::kNoReply);
                }
            }
        }
    }
    void Start(const std::string& server)
    {
        thread = std::thread([this, server] { Run(server); });
        for (int i = 0; i < 500 && !entered; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~Delta()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
    }
};

// After the game both players are back in the room: the title is read right
// the second time (the run that carried the start event was read to its end).
void AddBackInTheRoomAndOut(Driver& d)
{
    d.Add("back in the room", [] { return Session().courses == 1 && LogHas("チャットルームに入室しました。"); });
    AddLeaveAndLogout(d);
}

TEST_F(NetmenuTest, TheHostAsksTheOthersAcceptAndTheGameRunsAndComesBack)
{
    InstallFakeSession();
    Delta delta;
    delta.Start(server.Address());
    ASSERT_TRUE(delta.entered);
    Driver d;
    AddLogin(d, "player01", "pass0001");
    d.Add("enter room 0", [] { return RoomButtonCount() == 30 && ClickAt(-13, 35); });
    d.Add("start", [] { return FrontModal() || (ClickAt(6, 225), false); });
    d.Add("start yes", [] { return ClickBox(0); });
    d.Add("start window", [] { return !FrontModal() && ClickAt(100, 100); });
    d.Add("start window yes", [] { return ClickBox(0); });
    AddBackInTheRoomAndOut(d);
    ASSERT_TRUE(RunLobby(d)) << "stopped before: " << d.Next() << "\n" << Describe();
    EXPECT_TRUE(host.Messages().empty()) << host.Messages()[0].text;
    EXPECT_EQ(Session().playerName, "alpha");
    EXPECT_EQ(Session().courses, 1);
    EXPECT_EQ(delta.asker, "alpha");
    EXPECT_EQ(delta.address, Session().url);   // relayed in three pieces
    EXPECT_EQ(delta.started, 1);
    EXPECT_TRUE(Reported(server, "gamestart 0"));
}

// The session goes down while the host waits in a box without a button: the
// game-start window offers the broken-session box, whose OK leads back into
// the chat room (no course).
TEST_F(NetmenuTest, ASessionThatGoesDownInTheStartWindowLetsThePlayerLeave)
{
    InstallFakeSession();
    Session().dropOnRequest = true;
    Delta delta;
    delta.Start(server.Address());
    ASSERT_TRUE(delta.entered);
    Driver d;
    AddLogin(d, "player01", "pass0001");
    d.Add("enter room 0", [] { return RoomButtonCount() == 30 && ClickAt(-13, 35); });
    d.Add("start", [] { return FrontModal() || (ClickAt(6, 225), false); });
    d.Add("start yes", [] { return ClickBox(0); });
    d.Add("start window", [] { return !FrontModal() && ClickAt(100, 100); });
    d.Add("start window yes", [] { return ClickBox(0); });
    d.Add("broken", [] { return BoxButtonCount() == 1 && !Session().server && ClickBox(0); });
    d.Add("back in the room", [] { return LogHas("チャットルームに入室しました。") && !FrontModal(); });
    // The lobby was told the player is back: the room lives again.
    d.AddTyping("say hello", [] { return EditNear(430, 415, 0); }, "hello", true);
    d.Add("lines came back", [] { return LogHas("[alpha] hello") && LogHas("[fake1] こんにちは"); });
    AddLeaveAndLogout(d);
    ASSERT_TRUE(RunLobby(d)) << "stopped before: " << d.Next() << "\n" << Describe();
    EXPECT_TRUE(host.Messages().empty()) << host.Messages()[0].text;
    EXPECT_EQ(Session().courses, 0);
    EXPECT_TRUE(Reported(server, "gameend"));
}

// The windows that are modal (message boxes and prompts).
int ModalCount()
{
    int n = 0;
    for (CUiWindow* w : uiWindows())
        n += (w->GetFlags() & kUiWindowModal) ? 1 : 0;
    return n;
}

// The player's own start question and another member's request are two
// boxes: the other request, asked and withdrawn while the own question is
// open, ends in its own box, and the own question then still works.
TEST_F(NetmenuTest, AnotherRequestCancelledLeavesTheOwnStartQuestionWorking)
{
    InstallFakeSession();
    Delta delta;
    delta.Start(server.Address());
    ASSERT_TRUE(delta.entered);
    Driver d;
    AddLogin(d, "player01", "pass0001");
    d.Add("enter room 0", [] { return RoomButtonCount() == 30 && ClickAt(-13, 35); });
    d.Add("start", [] { return FrontModal() || (ClickAt(6, 225), false); });
    d.Add("own question, delta asks", [&delta] { return BoxButtonCount() == 2 && (delta.askNow = true); });
    d.Add("asked over it, delta withdraws", [&delta] { return ModalCount() == 2 && (delta.withdrawNow = true); });
    d.Add("cancelled in its own box", [] { return ModalCount() == 2 && BoxButtonCount() == 1 && ClickBox(0); });
    d.Add("own question still open", [] { return ModalCount() == 1 && BoxButtonCount() == 2 && ClickBox(0); });
    d.Add("start window", [] { return !FrontModal() && ClickAt(100, 100); });
    d.Add("start window yes", [] { return ClickBox(0); });
    AddBackInTheRoomAndOut(d);
    ASSERT_TRUE(RunLobby(d)) << "stopped before: " << d.Next() << "\n" << Describe();
    EXPECT_TRUE(host.Messages().empty()) << host.Messages()[0].text;
    EXPECT_EQ(Session().courses, 1);
    EXPECT_EQ(delta.started, 1);
}

// Every client leaves while the host's start question is open: its Yes ends
// at once in the cancellation notice (nobody is left to answer), and the
// window is left when the session goes down.
TEST_F(NetmenuTest, AStartWithNobodyLeftToAnswerIsCancelledAtOnce)
{
    InstallFakeSession();
    Delta delta;
    delta.Start(server.Address());
    ASSERT_TRUE(delta.entered);
    Driver d;
    AddLogin(d, "player01", "pass0001");
    d.Add("enter room 0", [] { return RoomButtonCount() == 30 && ClickAt(-13, 35); });
    d.Add("start", [] { return FrontModal() || (ClickAt(6, 225), false); });
    d.Add("start yes", [] { return ClickBox(0); });
    d.Add("start window", [] { return !FrontModal() && ClickAt(100, 100); });
    d.Add("everyone leaves", [] {
        return BoxButtonCount() == 2 && (Session().players = 1, Session().names = true);
    });
    d.Add("start window yes", [] { return !Session().names && ClickBox(0); });
    d.Add("cancelled", [] { return BoxButtonCount() == 1 && ClickBox(0); });
    d.Add("no start button, the session goes", [] {
        return !FrontModal() && !ButtonAt(100, 100) && (Session().server = false, true);
    });
    d.Add("broken", [] { return BoxButtonCount() == 1 && ClickBox(0); });
    d.Add("back in the room", [] { return LogHas("チャットルームに入室しました。") && !FrontModal(); });
    AddLeaveAndLogout(d);
    ASSERT_TRUE(RunLobby(d)) << "stopped before: " << d.Next() << "\n" << Describe();
    EXPECT_TRUE(host.Messages().empty()) << host.Messages()[0].text;
    EXPECT_EQ(Session().courses, 0);
    EXPECT_FALSE(Session().pending);
}

TEST_F(NetmenuTest, AnotherMemberAsksThePlayerAcceptsAndConnectsToTheRelayedAddress)
{
    InstallFakeSession();
    Delta delta;
    delta.asks = true;
    delta.Start(server.Address());
    ASSERT_TRUE(delta.entered);
    Driver d;
    AddLogin(d, "player01", "pass0001");
    d.Add("enter room 0", [] { return RoomButtonCount() == 30 && ClickAt(-13, 35); });
    d.Add("asked", [] { return ClickBox(0); });
    d.Add("start window asks", [] { return Session().client && ClickBox(0); });
    AddBackInTheRoomAndOut(d);
    ASSERT_TRUE(RunLobby(d)) << "stopped before: " << d.Next() << "\n" << Describe();
    EXPECT_TRUE(host.Messages().empty()) << host.Messages()[0].text;
    EXPECT_EQ(Session().connectName, "alpha");
    EXPECT_EQ(Session().connectUrl, "x-directplay:/hostname=127.0.0.9;port=2400;" + std::string(200, 'd'));
    EXPECT_EQ(Session().courses, 1);
}

}  // namespace
