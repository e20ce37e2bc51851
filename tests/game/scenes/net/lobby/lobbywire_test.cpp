// The lobby formats: the exact bytes of every request and handshake record,
// and the bounded parsers of events, room records, member lists, titles and
// the host address, each from a table of good and hostile inputs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/scenes/net/lobby/lobbywire.h"
#include "tests/game/scenes/net/lobby/lobby_support.h"

using namespace lobbytest;

namespace {

// Joins the parts in order.
Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A request is a code, a payload length, then the payload. A text's length counts its NUL: "hi"
// gives 3 and "" gives 1.
TEST(LobbyWire, RequestBytes)
{
    EXPECT_EQ(lobbyRequest(kLobbyLogout), Concat({I32(0), I32(0)}));
    EXPECT_EQ(lobbyRequest(kLobbyGameEnd), Concat({I32(11), I32(0)}));
    EXPECT_EQ(lobbyTextRequest(kLobbyChat, "hi"), Concat({I32(7), I32(3), Bytes{'h', 'i', 0}}));
    EXPECT_EQ(lobbyTextRequest(kLobbyRequestStart, ""), Concat({I32(8), I32(1), Bytes{0}}));

    // Code 3, length 37: a 4-byte room number and a 33-byte title field, 45 bytes in all. "room"
    // sits at bytes 12 to 15, and every byte from 16 to the end is zero.
    const Bytes enter = lobbyEnterRequest(42, "room");
    ASSERT_EQ(enter.size(), 8u + 37u);
    EXPECT_EQ(Bytes(enter.begin(), enter.begin() + 12), Concat({I32(3), I32(37), I32(42)}));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&enter[12])), "room");
    for (size_t i = 16; i < enter.size(); ++i)
        EXPECT_EQ(enter[i], 0) << i;
    // A title of 40 bytes is cut to 32 and still ends in its NUL.
    const Bytes longTitle = lobbyEnterRequest(0, std::string(40, 'T').c_str());
    // 32 T's fill bytes 12 to 43, leaving the last byte, 44, as the NUL.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&longTitle[12])), std::string(32, 'T'));
    EXPECT_EQ(longTitle.back(), 0);
}

// The login record has a 9-byte id field (8 characters and a NUL at byte 8) followed by the
// password field starting at byte 9, whose NUL is at byte 17. A 10-character id keeps its first 8.
TEST(LobbyWire, HandshakeRecords)
{
    uint8_t login[kLobbyLoginSize];
    lobbyLoginRecord(login, "abcdefghij", "12345678");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(login)), "abcdefgh");
    EXPECT_EQ(login[8], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(login + 9)), "12345678");
    EXPECT_EQ(login[17], 0);

    uint8_t name[kLobbyNameSize];
    // A 20-character name keeps 16 characters.
    lobbyNameRecord(name, std::string(20, 'n').c_str());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(name)), std::string(16, 'n'));
}

// One row of the event table. `number` is compared with addressLength for code 6 and with memberId
// for every other code.
struct EventCase {
    const char* name;
    LobbyPacket packet;
    LobbyParse result;
    int32_t code;
    std::string handle;
    std::string text;
    int32_t number;   // member id or address length
    std::string fault;
};

// A packet of the given type, type 0 unless given.
LobbyPacket P(const Bytes& data, int32_t type = 0)
{
    LobbyPacket p;
    p.type = type;
    p.data = data;
    return p;
}

TEST(LobbyWire, EventTable)
{
    // Code 0 and a terminated handle "alice", then an 'h' with no NUL after it.
    Bytes unterminated = I32(0);
    PutText(unterminated, "alice");
    unterminated.push_back('h');
    // Code 1 followed by only one byte of the member id.
    Bytes cutMember = I32(1);
    cutMember.push_back(7);
    // Chat handles may be up to 16 characters and lines up to 128. An entered event cuts a long
    // handle to 16 instead of refusing it. Address lengths of 0, negatives, 901 and 2^31-1 are
    // refused. Data under 4 bytes, unknown codes and packet types other than 0 are ignored.
    const std::vector<EventCase> cases = {
        {"chat", P(Event(0, {"alice", "hello"})), LobbyParse::Event, 0, "alice", "hello", 0, ""},
        {"chat with a 16-character handle and a 128-character line",
         P(Event(0, {std::string(16, 'h'), std::string(128, 'l')})), LobbyParse::Event, 0, std::string(16, 'h'),
         std::string(128, 'l'), 0, ""},
        {"chat handle of 17", P(Event(0, {std::string(17, 'h'), "x"})), LobbyParse::Fault, 0, "", "", 0,
         "[netmenuChatroom] ハンドルが長すぎる(" + std::string(17, 'h') + ")"},
        {"chat line of 129", P(Event(0, {"a", std::string(129, 'l')})), LobbyParse::Fault, 0, "", "", 0,
         "[netmenuChatroom] 発言が長すぎる(" + std::string(129, 'l') + ")"},
        {"chat line without its NUL", P(unterminated), LobbyParse::Fault, 0, "", "", 0,
         "[netmenuChatroom] イベントの形式が異常(0)"},
        {"chat handle without its NUL", P(Bytes{0, 0, 0, 0, 'a', 'b'}), LobbyParse::Fault, 0, "", "", 0,
         "[netmenuChatroom] イベントの形式が異常(0)"},
        {"entered", P(Event(1, {"bob"}, {12})), LobbyParse::Event, 1, "bob", "", 12, ""},
        {"entered with a 20-character handle is cut", P(Event(1, {std::string(20, 'b')}, {3})), LobbyParse::Event, 1,
         std::string(16, 'b'), "", 3, ""},
        {"entered without its id", P(cutMember), LobbyParse::Fault, 1, "", "", 0,
         "[netmenuChatroom] イベントの形式が異常(1)"},
        {"left", P(Event(2, {"bob"}, {12})), LobbyParse::Event, 2, "bob", "", 12, ""},
        {"start asked", P(Event(3, {"carol"})), LobbyParse::Event, 3, "carol", "", 0, ""},
        {"start asked by a 17-character handle", P(Event(3, {std::string(17, 'c')})), LobbyParse::Fault, 3, "", "",
         0, "[netmenuChatroom] ハンドルが長すぎる(" + std::string(17, 'c') + ")"},
        {"start now", P(Event(4, {"me"})), LobbyParse::Event, 4, "me", "", 0, ""},
        {"cancelled", P(Event(5, {"dave"})), LobbyParse::Event, 5, "dave", "", 0, ""},
        {"address begins", P(Event(6, {"x-dp:/"}, {20})), LobbyParse::Event, 6, "", "x-dp:/", 20, ""},
        {"address length 0", P(Event(6, {"x"}, {0})), LobbyParse::Fault, 6, "", "", 0,
         "[netmenuChatroom] アドレスの長さが異常(0)"},
        {"address length -1", P(Event(6, {"x"}, {-1})), LobbyParse::Fault, 6, "", "", 0,
         "[netmenuChatroom] アドレスの長さが異常(-1)"},
        {"address length 2^31-1", P(Event(6, {"x"}, {INT32_MAX})), LobbyParse::Fault, 6, "", "", 0,
         "[netmenuChatroom] アドレスの長さが異常(2147483647)"},
        {"address length 901", P(Event(6, {"x"}, {901})), LobbyParse::Fault, 6, "", "", 0,
         "[netmenuChatroom] アドレスの長さが異常(901)"},
        {"address continues", P(Event(7, {"more"})), LobbyParse::Event, 7, "", "more", 0, ""},
        {"data of 3 bytes", P(Bytes{0, 0, 0}), LobbyParse::Ignored, -1, "", "", 0, ""},
        {"empty data", P(Bytes{}), LobbyParse::Ignored, -1, "", "", 0, ""},
        {"unknown code", P(Event(99, {"x"})), LobbyParse::Ignored, 99, "", "", 0, ""},
        {"another packet type", P(Event(0, {"a", "b"}), 2), LobbyParse::Ignored, -1, "", "", 0, ""},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.name);
        LobbyEvent event;
        LobbyFault fault;
        ASSERT_EQ(lobbyParseEvent(c.packet, &event, &fault), c.result);
        if (c.result == LobbyParse::Fault) {
            EXPECT_EQ(fault.message, c.fault);
            continue;
        }
        // Ignored rows check nothing further, so their code column is never compared.
        if (c.result == LobbyParse::Ignored)
            continue;
        EXPECT_EQ(event.code, c.code);
        EXPECT_EQ(event.handle, c.handle);
        EXPECT_EQ(event.text, c.text);
        EXPECT_EQ(c.code == 6 ? event.addressLength : event.memberId, c.number);
    }
}

// A room record is five NUL-ended texts (the title, then four member handles) and a 4-byte closed
// flag. MemberCount counts non-empty handles: alice and bob give 2.
TEST(LobbyWire, RoomRecords)
{
    Bytes good;
    for (const char* t : {"fun", "alice", "bob", "", ""})
        PutText(good, t);
    PutI32(good, 1);
    LobbyRoom room;
    LobbyFault fault;
    ASSERT_TRUE(lobbyParseRoom(good.data(), static_cast<int32_t>(good.size()), &room, &fault));
    EXPECT_EQ(room.title, "fun");
    EXPECT_EQ(room.MemberCount(), 2);
    EXPECT_EQ(room.closed, 1);

    // These are refused: 40 bytes with no NUL, five texts followed by a 1-byte flag, and empty
    // data.
    const Bytes noNul(40, 'x');
    Bytes noFlag;
    for (const char* t : {"fun", "", "", "", ""})
        PutText(noFlag, t);
    noFlag.push_back(1);
    for (const Bytes& bad : {noNul, noFlag, Bytes{}}) {
        EXPECT_FALSE(lobbyParseRoom(bad.data(), static_cast<int32_t>(bad.size()), &room, &fault));
        // The fault gives the record's byte count, and the room is left with an empty title.
        EXPECT_EQ(fault.message, "[netmenuChatroomList] プロトコルエラー(" + std::to_string(bad.size()) + ")");
        EXPECT_TRUE(room.title.empty());
    }
}

// A length passes from 0 to its maximum inclusive: 2248 for room records, 33 for titles, 84 for
// member lists. One above the maximum and any negative fail, with the length in parentheses in the
// message.
TEST(LobbyWire, ReplyLengthsOutsideTheirLimitsAreProtocolErrors)
{
    struct Case {
        int32_t length, max;
        const char* format;
        bool ok;
    };
    const Case cases[] = {
        {2248, kLobbyRecordMax, kLobbyBadRecord, true},   {2249, kLobbyRecordMax, kLobbyBadRecord, false},
        {-1, kLobbyRecordMax, kLobbyBadRecord, false},    {33, kLobbyTitleMax, kLobbyBadTitle, true},
        {34, kLobbyTitleMax, kLobbyBadTitle, false},      {0, kLobbyTitleMax, kLobbyBadTitle, true},
        {-5, kLobbyTitleMax, kLobbyBadTitle, false},      {84, kLobbyMemberListMax, kLobbyBadMemberList, true},
        {85, kLobbyMemberListMax, kLobbyBadMemberList, false}, {INT32_MIN, kLobbyMemberListMax, kLobbyBadMemberList, false},
    };
    for (const Case& c : cases) {
        LobbyFault fault;
        EXPECT_EQ(lobbyCheckLength(c.length, c.max, c.format, &fault), c.ok) << c.length;
        if (!c.ok) {
            EXPECT_NE(fault.message.find("(" + std::to_string(c.length) + ")"), std::string::npos);
        }
    }
}

// Each entry is a 4-byte id and a NUL-ended handle, and a handle is cut to 16 characters. The
// entry with an empty handle, and the slot the data never reaches, both read as free.
TEST(LobbyWire, MemberLists)
{
    Bytes list;
    PutI32(list, 5);
    PutText(list, "alice");
    PutI32(list, 9);
    PutText(list, std::string(20, 'b'));
    PutI32(list, 0);
    PutText(list, "");
    LobbyMember members[kLobbyMembers];
    lobbyParseMembers(list.data(), static_cast<int32_t>(list.size()), members);
    EXPECT_EQ(members[0].id, 5);
    EXPECT_EQ(members[0].handle, "alice");
    EXPECT_EQ(members[1].id, 9);
    EXPECT_EQ(members[1].handle, std::string(16, 'b'));
    EXPECT_TRUE(members[2].handle.empty());
    EXPECT_TRUE(members[3].handle.empty());

    // A handle without its NUL ends at the data's end; a short id is a free place.
    Bytes cut;
    // Id 3 followed by "xy" with no NUL.
    PutI32(cut, 3);
    cut.insert(cut.end(), {'x', 'y'});
    lobbyParseMembers(cut.data(), static_cast<int32_t>(cut.size()), members);
    EXPECT_EQ(members[0].handle, "xy");
    EXPECT_TRUE(members[1].handle.empty());
    // Null data of length 0 leaves every place free.
    lobbyParseMembers(nullptr, 0, members);
    EXPECT_TRUE(members[0].handle.empty());
}

// A title ends at its first NUL or at the given length, whichever comes first; null data of length
// 0 gives "".
TEST(LobbyWire, Titles)
{
    const Bytes withNul = {'a', 'b', 0, 'c'};
    EXPECT_EQ(lobbyParseTitle(withNul.data(), 4), "ab");
    const Bytes without = {'a', 'b', 'c'};
    EXPECT_EQ(lobbyParseTitle(without.data(), 3), "abc");
    EXPECT_EQ(lobbyParseTitle(nullptr, 0), "");
}

// Append before any Begin is dropped. Begin(n, piece) allows n bytes with the NUL, so 11 keeps 10
// characters: "abcd" + "efg" + "hijkl" is 12, and "kl" is lost.
TEST(LobbyWire, HostAddressFromItsPieces)
{
    CLobbyAddress address;
    address.Append("ignored");
    EXPECT_FALSE(address.HasAddress());
    EXPECT_EQ(address.Text(), "");

    address.Begin(11, "abcd");
    address.Append("efg");
    address.Append("hijkl");
    EXPECT_EQ(address.Text(), "abcdefghij");   // 10 characters and the NUL
    address.Append("more");
    EXPECT_EQ(address.Text(), "abcdefghij");

    // A first piece longer than announced is cut to n - 1 characters.
    address.Begin(3, "abcdef");
    EXPECT_EQ(address.Text(), "ab");
    // A length of 1 leaves room for the NUL only.
    address.Begin(1, "abc");
    EXPECT_EQ(address.Text(), "");
    // Clear drops the address, so HasAddress is false again.
    address.Clear();
    EXPECT_FALSE(address.HasAddress());
}

}  // namespace
