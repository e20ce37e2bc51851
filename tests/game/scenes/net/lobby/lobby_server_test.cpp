// The lobby client's reading against the loopback test server
// (tools/lobbyserver/lobby_server.py) over plain sockets: the handshake, the
// requests a screen makes, and the hostile-server table: every fault mode
// gives its protocol error, a closed connection, or a request still waiting
// that the client can give up, never a read past a packet or a hang.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/scenes/net/lobby/lobby_native.h"

using namespace lobbytest;

namespace {

// One server process serves the whole suite. It is created in SetUpTestSuite and deleted in
// TearDownTestSuite.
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
    // Each test starts in normal mode, so a mode left by an earlier test or a failed assertion
    // does not carry over.
    void SetUp() override { ASSERT_TRUE(g_server->Tell("mode normal")); }
};

TEST_F(LobbyServerTest, SignInListRoomsEnterChatAndLogOut)
{
    Client c;
    ASSERT_TRUE(c.SignIn(g_server->Address(), "player01", "pass0001"));
    ASSERT_EQ(c.Ask(lobbyRequest(kLobbyCountRooms), CLobbyExchange::kNumber), Outcome::Done);
    // 61 is the room count the normal-mode server reports.
    EXPECT_EQ(c.exchange.Number(), 61);
    int32_t room = 0;
    std::vector<uint8_t> request = lobbyRequest(kLobbyRoomRecord, &room, 4);
    ASSERT_EQ(c.Ask(request, CLobbyExchange::kBody, kLobbyRecordMax, kLobbyBadRecord), Outcome::Done);
    LobbyRoom record;
    ASSERT_TRUE(lobbyParseRoom(c.exchange.Body().data(), static_cast<int32_t>(c.exchange.Body().size()), &record,
                               &c.fault));
    EXPECT_EQ(record.MemberCount(), 2);
    // The record's title is checked again below against the separate room-title request.
    EXPECT_EQ(record.title, "\x83\x65\x83\x58\x83\x67\x95\x94\x89\xae");   // テスト部屋

    ASSERT_EQ(c.Ask(lobbyEnterRequest(0, ""), CLobbyExchange::kNumber), Outcome::Done);
    EXPECT_NE(c.exchange.Number(), 0);
    ASSERT_EQ(c.Ask(lobbyRequest(kLobbyRoomTitle), CLobbyExchange::kBody, kLobbyTitleMax, kLobbyBadTitle),
              Outcome::Done);
    // The title request must return the same text as the room record for room 0.
    EXPECT_EQ(lobbyParseTitle(c.exchange.Body().data(), static_cast<int32_t>(c.exchange.Body().size())),
              record.title);
    ASSERT_EQ(c.Ask(lobbyRequest(kLobbyRoomMembers), CLobbyExchange::kBody, kLobbyMemberListMax,
                    kLobbyBadMemberList),
              Outcome::Done);
    LobbyMember members[kLobbyMembers];
    lobbyParseMembers(c.exchange.Body().data(), static_cast<int32_t>(c.exchange.Body().size()), members);
    // The two fake members fill the first slots, and the signed-in player's handle, alpha, follows
    // in slot 2.
    EXPECT_EQ(members[0].handle, "fake1");
    EXPECT_EQ(members[2].handle, "alpha");

    // The own line comes back as event 0, and fake1 answers.
    ASSERT_EQ(c.Ask(lobbyTextRequest(kLobbyChat, "hello"), CLobbyExchange::kNoReply), Outcome::Done);
    // Up to 20 rounds of 50 frames wait for both the echoed line and fake1's answer. Each round
    // must stay Waiting, so a fault or a close fails the test.
    for (int i = 0; i < 20 && c.events.size() < 2; ++i)
        ASSERT_EQ(c.Listen(50), Outcome::Waiting);
    ASSERT_GE(c.events.size(), 2u);
    EXPECT_EQ(c.events[0].handle, "alpha");
    EXPECT_EQ(c.events[0].text, "hello");
    EXPECT_EQ(c.events[1].handle, "fake1");

    ASSERT_EQ(c.Ask(lobbyRequest(kLobbyLeaveRoom), CLobbyExchange::kNoReply), Outcome::Done);
    ASSERT_EQ(c.Ask(lobbyRequest(kLobbyLogout), CLobbyExchange::kNoReply), Outcome::Done);
    // After logout the server closes the connection, so listening ends as Closed instead of
    // running out the frames.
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
    EXPECT_FALSE(wrong.SignIn(g_server->Address(), "player01", "badpass1"));
    ASSERT_TRUE(g_server->Tell("mode version-refused"));
    Client old;
    EXPECT_FALSE(old.SignIn(g_server->Address(), "player01", "pass0001"));
    ASSERT_TRUE(g_server->Tell("mode normal"));
    // A taken handle is asked again; "alpha" is taken, so the empty handle and it are refused.
    Client fresh;
    // The handshake is stepped by hand here so each answer can be checked. SignIn would keep
    // re-sending the same handle.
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
        // 1 means the handle is asked again. Only "gamma" is accepted, with 0.
        EXPECT_EQ(answer, std::string(name) == "gamma" ? 0 : 1) << name;
    }
}

// One hostile mode: what the client asks once the mode is set, and the outcome and fault message
// it must get.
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
        ASSERT_TRUE(client.SignIn(g_server->Address(), "player04", "pass0004"));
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
            // A body that arrives whole but fails lobbyParseRoom counts as a Fault, and its
            // message is the one lobbyParseRoom set.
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
            // A chat has no reply, so the hostile event only appears in a pushed packet. The 400
            // frames of Listen give it time to arrive.
            if (got == Outcome::Done)
                got = client.Listen(400);
            break;
        case kLobbyLogout:
            got = client.Ask(lobbyRequest(kLobbyLogout), CLobbyExchange::kNoReply);
            if (got == Outcome::Done)
                got = client.Listen(400);
            break;
        default:
            // Only 400 frames here, so modes such as silent end as Waiting in about a second.
            got = client.Ask(lobbyRequest(c.request), CLobbyExchange::kNumber, 0, nullptr, 400);
            break;
        }
        // Compared as ints so gtest can print the values when they differ.
        EXPECT_EQ(static_cast<int>(got), static_cast<int>(c.outcome));
        if (c.outcome == Outcome::Fault) {
            EXPECT_EQ(client.fault.message, c.fault);
        }
        if (std::string(c.mode) == "members-long" && got == Outcome::Done) {
            LobbyMember members[kLobbyMembers];
            lobbyParseMembers(client.exchange.Body().data(), static_cast<int32_t>(client.exchange.Body().size()),
                              members);
            // Slot 3 must hold the long handle at full length, sixteen characters.
            EXPECT_EQ(members[3].handle, std::string(16, 'L'));
        }
        if (std::string(c.mode) == "rooms-neg" && got == Outcome::Done) {
            // A negative room count passes through the exchange unchanged.
            EXPECT_EQ(client.exchange.Number(), -5);
        }
        // The waiting cases: the client gives up and nothing is left half-read.
        client.exchange.Cancel();
    }
}

}  // namespace
