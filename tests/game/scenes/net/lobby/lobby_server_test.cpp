// The lobby client's reading against the loopback test server
// (tools/lobbyserver/lobby_server.py) over plain sockets: the handshake, the
// requests a screen makes, and the hostile-server table: every fault mode
// gives its protocol error, a closed connection, or a request still waiting
// that the client can give up, never a read past a packet or a hang.
#include <gtest/gtest.h>

#ifndef _GNU_SOURCE
#define _GNU_SOURCE   // POLLRDHUP
#endif
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "game/scenes/net/lobby/lobbyexchange.h"

namespace {

// A non-waiting connection: reads take all the bytes asked for or nothing.
class SocketLink : public CLobbyLink {
public:
    ~SocketLink() override
    {
        if (fd_ >= 0)
            close(fd_);
    }
    bool Connect(const std::string& address)
    {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(kLobbyPort);
        inet_pton(AF_INET, address.c_str(), &to.sin_addr);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
            return false;
        int one = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        fcntl(fd_, F_SETFL, O_NONBLOCK);
        return true;
    }
    bool Recv(void* out, int32_t count) override
    {
        if (count == 0)
            return true;
        std::vector<uint8_t> peek(static_cast<size_t>(count));
        const ssize_t n = recv(fd_, peek.data(), peek.size(), MSG_PEEK);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
            error_ = true;
        if (n < count)
            return false;
        return recv(fd_, out, static_cast<size_t>(count), 0) == count;
    }
    bool Send(const void* bytes, int32_t count) override
    {
        if (error_)
            return false;
        const ssize_t n = send(fd_, bytes, static_cast<size_t>(count), MSG_NOSIGNAL);
        if (n != count)
            error_ = true;
        return n == count;
    }
    // Like the game's link: a peer that has closed is an error even while a
    // cut piece of a packet is still unread.
    bool IsError() override
    {
        pollfd p = {fd_, POLLRDHUP, 0};
        if (!error_ && poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)))
            error_ = true;
        return error_;
    }

private:
    int fd_ = -1;
    bool error_ = false;
};

// lobby_server.py as a child process, told its mode through the control connection.
class LobbyServer {
public:
    ~LobbyServer() { Stop(); }
    bool Start()
    {
        const int id = getpid();
        address_ = "127." + std::to_string(1 + id / 256 % 254) + "." + std::to_string(id % 256) + ".3";
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof local;
        if (bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || listen(listener, 1) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&local), &length) != 0)
            return false;
        const std::string port = std::to_string(ntohs(local.sin_port));
        child_ = fork();
        if (child_ == 0) {
            execl(KS_SYSTEM_PYTHON3, KS_SYSTEM_PYTHON3, KS_LOBBY_SERVER, port.c_str(), address_.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        pollfd p = {listener, POLLIN, 0};
        if (poll(&p, 1, 20000) == 1)
            control_ = accept(listener, nullptr, nullptr);
        close(listener);
        return control_ >= 0 && NextLine(20000) == "ready";
    }
    bool Tell(const std::string& line)
    {
        const std::string text = line + "\n";
        if (send(control_, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size()))
            return false;
        for (std::string answer; !(answer = NextLine(10000)).empty();) {
            if (answer == "ok")
                return true;
            reports_.push_back(answer);
        }
        return false;
    }
    // Every report line so far.
    const std::vector<std::string>& Reports()
    {
        for (std::string line; !(line = NextLine(50)).empty();)
            reports_.push_back(line);
        return reports_;
    }
    const std::string& Address() const { return address_; }
    void Stop()
    {
        if (control_ >= 0)
            close(control_);
        control_ = -1;
        if (child_ > 0) {
            kill(child_, SIGTERM);
            waitpid(child_, nullptr, 0);
        }
        child_ = -1;
    }

private:
    std::string NextLine(int ms)
    {
        std::string text;
        char c = 0;
        pollfd p = {control_, POLLIN, 0};
        while (poll(&p, 1, ms) == 1 && recv(control_, &c, 1, 0) == 1) {
            if (c == '\n')
                return text;
            text += c;
        }
        return std::string();
    }
    std::string address_;
    pid_t child_ = -1;
    int control_ = -1;
    std::vector<std::string> reports_;
};

LobbyServer* g_server = nullptr;

class LobbyServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        g_server = new LobbyServer;
        ASSERT_TRUE(g_server->Start());
    }
    static void TearDownTestSuite()
    {
        delete g_server;
        g_server = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(g_server->Tell("mode normal")); }
};

enum class Outcome { Done, Fault, Closed, Waiting };

// A client that steps like a screen: one reader step per frame, 2 ms a frame.
struct Client {
    SocketLink link;
    CLobbyReader reader;
    CLobbyExchange exchange;
    LobbyFault fault;
    std::vector<LobbyEvent> events;
    CLobbyAddress address;

    // One frame: the reader's step, the exchange's, the queued events parsed.
    Outcome Frame()
    {
        if (!reader.Work(link, &fault))
            return Outcome::Fault;
        for (LobbyPacket p; reader.GetStep() == CLobbyReader::kMarker && reader.TakePacket(&p);) {
            LobbyEvent e;
            const LobbyParse r = lobbyParseEvent(p, &e, &fault);
            if (r == LobbyParse::Fault)
                return Outcome::Fault;
            if (r != LobbyParse::Event)
                continue;
            if (e.code == kLobbyEventAddressBegin)
                address.Begin(e.addressLength, e.text);
            else if (e.code == kLobbyEventAddressMore)
                address.Append(e.text);
            events.push_back(e);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return Outcome::Waiting;
    }
    Outcome Run(int frames = 3000)
    {
        for (int i = 0; i < frames; ++i) {
            if (Frame() == Outcome::Fault)
                return Outcome::Fault;
            switch (exchange.Step(link, reader, &fault)) {
            case CLobbyExchange::kDone:
                return Outcome::Done;
            case CLobbyExchange::kFault:
                return Outcome::Fault;
            default:
                break;
            }
            if (link.IsError())
                return Outcome::Closed;
        }
        return Outcome::Waiting;
    }
    Outcome Ask(std::vector<uint8_t> request, CLobbyExchange::Reply reply, int32_t max = 0,
                const char* format = nullptr, int frames = 3000)
    {
        exchange.Start(std::move(request), reply, max, format);
        return Run(frames);
    }
    // Reads pushed runs for a while; false on a fault.
    Outcome Listen(int frames)
    {
        for (int i = 0; i < frames; ++i) {
            if (reader.GetStep() == CLobbyReader::kIdle)
                reader.BeginRecv();
            if (Frame() == Outcome::Fault)
                return Outcome::Fault;
            if (link.IsError())
                return Outcome::Closed;
        }
        return Outcome::Waiting;
    }
    // Sends raw bytes and reads one number, or nothing within the frames.
    bool Number(int32_t* out, int frames = 3000)
    {
        for (int i = 0; i < frames && !link.IsError(); ++i) {
            uint8_t b[4];
            if (link.Recv(b, 4)) {
                std::memcpy(out, b, 4);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    bool SendNumber(int32_t value) { return link.Send(&value, 4); }
    // Version, login and (when asked) the handle: true when signed in.
    bool SignIn(const char* id, const char* password, const char* handle = "")
    {
        int32_t answer = 0;
        if (!link.Connect(g_server->Address()) || !SendNumber(100) || !Number(&answer) || answer == 0)
            return false;
        uint8_t record[kLobbyLoginSize];
        lobbyLoginRecord(record, id, password);
        if (!link.Send(record, sizeof record) || !Number(&answer) || answer == 0)
            return false;
        while (Number(&answer) && answer != 0) {
            uint8_t name[kLobbyNameSize];
            lobbyNameRecord(name, handle);
            if (!link.Send(name, sizeof name))
                return false;
        }
        return answer == 0 && !link.IsError();
    }
};

TEST_F(LobbyServerTest, SignInListRoomsEnterChatAndLogOut)
{
    Client c;
    ASSERT_TRUE(c.SignIn("player01", "pass0001"));
    ASSERT_EQ(c.Ask(lobbyRequest(kLobbyCountRooms), CLobbyExchange::kNumber), Outcome::Done);
    EXPECT_EQ(c.exchange.Number(), 61);
    int32_t room = 0;
    std::vector<uint8_t> request = lobbyRequest(kLobbyRoomRecord, &room, 4);
    ASSERT_EQ(c.Ask(request, CLobbyExchange::kBody, kLobbyRecordMax, kLobbyBadRecord), Outcome::Done);
    LobbyRoom record;
    ASSERT_TRUE(lobbyParseRoom(c.exchange.Body().data(), static_cast<int32_t>(c.exchange.Body().size()), &record,
                               &c.fault));
    EXPECT_EQ(record.MemberCount(), 2);
    EXPECT_EQ(record.title, "\x83\x65\x83\x58\x83\x67\x95\x94\x89\xae");   // テスト部屋

    ASSERT_EQ(c.Ask(lobbyEnterRequest(0, ""), CLobbyExchange::kNumber), Outcome::Done);
    EXPECT_NE(c.exchange.Number(), 0);
    ASSERT_EQ(c.Ask(lobbyRequest(kLobbyRoomTitle), CLobbyExchange::kBody, kLobbyTitleMax, kLobbyBadTitle),
              Outcome::Done);
    EXPECT_EQ(lobbyParseTitle(c.exchange.Body().data(), static_cast<int32_t>(c.exchange.Body().size())),
              record.title);
    ASSERT_EQ(c.Ask(lobbyRequest(kLobbyRoomMembers), CLobbyExchange::kBody, kLobbyMemberListMax,
                    kLobbyBadMemberList),
              Outcome::Done);
    LobbyMember members[kLobbyMembers];
    lobbyParseMembers(c.exchange.Body().data(), static_cast<int32_t>(c.exchange.Body().size()), members);
    EXPECT_EQ(members[0].handle, "fake1");
    EXPECT_EQ(members[2].handle, "alpha");

    // The own line comes back as event 0, and fake1 answers.
    ASSERT_EQ(c.Ask(lobbyTextRequest(kLobbyChat, "hello"), CLobbyExchange::kNoReply), Outcome::Done);
    for (int i = 0; i < 20 && c.events.size() < 2; ++i)
        ASSERT_EQ(c.Listen(50), Outcome::Waiting);
    ASSERT_GE(c.events.size(), 2u);
    EXPECT_EQ(c.events[0].handle, "alpha");
    EXPECT_EQ(c.events[0].text, "hello");
    EXPECT_EQ(c.events[1].handle, "fake1");

    ASSERT_EQ(c.Ask(lobbyRequest(kLobbyLeaveRoom), CLobbyExchange::kNoReply), Outcome::Done);
    ASSERT_EQ(c.Ask(lobbyRequest(kLobbyLogout), CLobbyExchange::kNoReply), Outcome::Done);
    EXPECT_EQ(c.Listen(1000), Outcome::Closed);
    // Neither the ID nor the password ever reaches the server's report.
    for (const std::string& line : g_server->Reports()) {
        EXPECT_EQ(line.find("player01"), std::string::npos) << line;
        EXPECT_EQ(line.find("pass0001"), std::string::npos) << line;
    }
}

TEST_F(LobbyServerTest, HandshakeRefusalsAndTheHandleQuestion)
{
    Client wrong;
    EXPECT_FALSE(wrong.SignIn("player01", "badpass1"));
    ASSERT_TRUE(g_server->Tell("mode version-refused"));
    Client old;
    EXPECT_FALSE(old.SignIn("player01", "pass0001"));
    ASSERT_TRUE(g_server->Tell("mode normal"));
    // A taken handle is asked again; "alpha" is taken, so the empty handle and it are refused.
    Client fresh;
    int32_t answer = 0;
    ASSERT_TRUE(fresh.link.Connect(g_server->Address()));
    ASSERT_TRUE(fresh.SendNumber(100) && fresh.Number(&answer) && answer == 1);
    uint8_t record[kLobbyLoginSize];
    lobbyLoginRecord(record, "player03", "pass0003");
    ASSERT_TRUE(fresh.link.Send(record, sizeof record) && fresh.Number(&answer) && answer == 1);
    ASSERT_TRUE(fresh.Number(&answer));
    EXPECT_EQ(answer, 1);
    for (const char* name : {"alpha", "", "gamma"}) {
        uint8_t n[kLobbyNameSize];
        lobbyNameRecord(n, name);
        ASSERT_TRUE(fresh.link.Send(n, sizeof n));
        ASSERT_TRUE(fresh.Number(&answer));
        EXPECT_EQ(answer, std::string(name) == "gamma" ? 0 : 1) << name;
    }
}

struct HostileCase {
    const char* mode;
    int32_t request;      // what the client asks after signing in
    Outcome outcome;
    std::string fault;    // the protocol error, for Fault
};

TEST_F(LobbyServerTest, HostileServerTable)
{
    const std::vector<HostileCase> cases = {
        {"marker2", kLobbyCountRooms, Outcome::Fault, "[_shareRecvPacketWork] 認識できないパケット(2)"},
        {"packet-1024", kLobbyCountRooms, Outcome::Done, ""},
        {"packet-1025", kLobbyCountRooms, Outcome::Fault, "[_shareRecvPacketWork] パケットサイズがでかすぎる(1025)"},
        {"packet-neg", kLobbyCountRooms, Outcome::Fault, "[_shareRecvPacketWork] パケットサイズがでかすぎる(-1)"},
        {"record-2249", kLobbyRoomRecord, Outcome::Fault, "[netmenuChatroomList] プロトコルエラー(2249)"},
        {"record-neg", kLobbyRoomRecord, Outcome::Fault, "[netmenuChatroomList] プロトコルエラー(-1)"},
        {"record-nonul", kLobbyRoomRecord, Outcome::Fault, "[netmenuChatroomList] プロトコルエラー(40)"},
        {"record-short", kLobbyRoomRecord, Outcome::Fault, "[netmenuChatroomList] プロトコルエラー(6)"},
        {"title-34", kLobbyRoomTitle, Outcome::Fault, "[netmenuChatroom] タイトルが長すぎて受信できない(34)"},
        {"title-nonul", kLobbyRoomTitle, Outcome::Done, ""},
        {"title-empty", kLobbyRoomTitle, Outcome::Done, ""},
        {"members-85", kLobbyRoomMembers, Outcome::Fault, "[netmenuChatroom] ユーザー情報サイズが異常(85)"},
        {"members-long", kLobbyRoomMembers, Outcome::Done, ""},
        {"members-dup", kLobbyRoomMembers, Outcome::Done, ""},
        {"event-long-handle", kLobbyChat, Outcome::Fault, "[netmenuChatroom] ハンドルが長すぎる(" + std::string(17, 'h') + ")"},
        {"event-long-line", kLobbyChat, Outcome::Fault, "[netmenuChatroom] 発言が長すぎる(" + std::string(129, 'l') + ")"},
        {"event-unterminated", kLobbyChat, Outcome::Fault, "[netmenuChatroom] イベントの形式が異常(0)"},
        {"event-short", kLobbyChat, Outcome::Waiting, ""},
        {"close-request", kLobbyCountRooms, Outcome::Closed, ""},
        {"close-mid-packet", kLobbyChat, Outcome::Closed, ""},
        {"silent", kLobbyCountRooms, Outcome::Waiting, ""},
        {"drip", kLobbyRoomMembers, Outcome::Done, ""},
        {"no-logout-close", kLobbyLogout, Outcome::Waiting, ""},
        {"rooms-neg", kLobbyCountRooms, Outcome::Done, ""},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_TRUE(g_server->Tell("mode normal"));
        Client client;
        ASSERT_TRUE(client.SignIn("player04", "pass0004"));
        // Requests inside a room need the room.
        if (c.request >= kLobbyRoomTitle) {
            ASSERT_EQ(client.Ask(lobbyEnterRequest(0, ""), CLobbyExchange::kNumber), Outcome::Done);
            ASSERT_NE(client.exchange.Number(), 0);
        }
        ASSERT_TRUE(g_server->Tell(std::string("mode ") + c.mode));
        Outcome got;
        int32_t room = 0;
        LobbyRoom record;
        switch (c.request) {
        case kLobbyRoomRecord:
            got = client.Ask(lobbyRequest(kLobbyRoomRecord, &room, 4), CLobbyExchange::kBody, kLobbyRecordMax,
                             kLobbyBadRecord);
            if (got == Outcome::Done && !lobbyParseRoom(client.exchange.Body().data(),
                                                        static_cast<int32_t>(client.exchange.Body().size()),
                                                        &record, &client.fault))
                got = Outcome::Fault;
            break;
        case kLobbyRoomTitle:
            got = client.Ask(lobbyRequest(kLobbyRoomTitle), CLobbyExchange::kBody, kLobbyTitleMax, kLobbyBadTitle);
            break;
        case kLobbyRoomMembers:
            got = client.Ask(lobbyRequest(kLobbyRoomMembers), CLobbyExchange::kBody, kLobbyMemberListMax,
                             kLobbyBadMemberList);
            break;
        case kLobbyChat:
            got = client.Ask(lobbyTextRequest(kLobbyChat, "hi"), CLobbyExchange::kNoReply);
            if (got == Outcome::Done)
                got = client.Listen(400);
            break;
        case kLobbyLogout:
            got = client.Ask(lobbyRequest(kLobbyLogout), CLobbyExchange::kNoReply);
            if (got == Outcome::Done)
                got = client.Listen(400);
            break;
        default:
            got = client.Ask(lobbyRequest(c.request), CLobbyExchange::kNumber, 0, nullptr, 400);
            break;
        }
        EXPECT_EQ(static_cast<int>(got), static_cast<int>(c.outcome));
        if (c.outcome == Outcome::Fault) {
            EXPECT_EQ(client.fault.message, c.fault);
        }
        if (std::string(c.mode) == "members-long" && got == Outcome::Done) {
            LobbyMember members[kLobbyMembers];
            lobbyParseMembers(client.exchange.Body().data(), static_cast<int32_t>(client.exchange.Body().size()),
                              members);
            EXPECT_EQ(members[3].handle, std::string(16, 'L'));
        }
        if (std::string(c.mode) == "rooms-neg" && got == Outcome::Done) {
            EXPECT_EQ(client.exchange.Number(), -5);
        }
        // The waiting cases: the client gives up and nothing is left half-read.
        client.exchange.Cancel();
    }
}

}  // namespace
