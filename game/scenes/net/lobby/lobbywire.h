// The lobby protocol's formats: requests as the client sends them, and the
// server's room events, room records, member lists and titles as the client
// reads them. Portable (no host calls), so it is tested natively and fuzzed.
//
// Wire rules: every number is a little-endian int32; texts are Shift-JIS
// bytes ended by a NUL. A request is int32 type, int32 payload size, the
// payload. Every length and size from the server is signed: a negative one is
// the same protocol error as one above its limit. Every text of an event or a
// reply is read inside the bytes that carry it; a text without its NUL there
// is a protocol error, never a read past the packet.
#ifndef KS_GAME_SCENES_NET_LOBBY_LOBBYWIRE_H
#define KS_GAME_SCENES_NET_LOBBY_LOBBYWIRE_H

#include <cstdint>
#include <string>
#include <vector>

// The lobby server's port and limits.
constexpr int32_t kLobbyPort = 14140;
constexpr int32_t kLobbyPacketMax = 1024;      // data bytes of one packet
constexpr int32_t kLobbyRecordMax = 2248;      // a room record
constexpr int32_t kLobbyTitleMax = 33;         // a room title with its NUL
constexpr int32_t kLobbyMemberListMax = 84;    // 4 x (int32 id + handle[17])
constexpr int32_t kLobbyHandleMax = 16;        // characters of a handle
constexpr int32_t kLobbyLineMax = 128;         // characters of a chat line
constexpr int32_t kLobbyAddressMax = 900;      // a host address with its NUL
constexpr int32_t kLobbyMembers = 4;

// Request types.
enum LobbyRequest : int32_t {
    kLobbyLogout = 0,
    kLobbyCountRooms = 1,
    kLobbyRoomRecord = 2,
    kLobbyEnterRoom = 3,
    kLobbyLeaveRoom = 4,
    kLobbyRoomTitle = 5,
    kLobbyRoomMembers = 6,
    kLobbyChat = 7,
    kLobbyRequestStart = 8,
    kLobbyAcceptStart = 9,
    kLobbyDeclineStart = 10,
    kLobbyGameEnd = 11,
};

// Room event codes (the first int32 of a type-0 packet's data).
enum LobbyEventCode : int32_t {
    kLobbyEventChat = 0,
    kLobbyEventEntered = 1,
    kLobbyEventLeft = 2,
    kLobbyEventStartAsked = 3,
    kLobbyEventStartNow = 4,
    kLobbyEventCancelled = 5,
    kLobbyEventAddressBegin = 6,
    kLobbyEventAddressMore = 7,
};

// The protocol-error messages (printf formats with the offending value).
extern const char kLobbyBadMarker[];        // %d: an unknown packet marker
extern const char kLobbyBadPacketSize[];    // %d: a packet size
extern const char kLobbyBadRecord[];        // %d: a room record length
extern const char kLobbyBadTitle[];         // %d: a room title length
extern const char kLobbyBadMemberList[];    // %d: a member list length
extern const char kLobbyLongHandle[];       // %s: a handle in an event
extern const char kLobbyLongLine[];         // %s: a chat line in an event
extern const char kLobbyBadEvent[];         // %d: the code of a malformed event
extern const char kLobbyBadAddress[];       // %d: the address length of event 6

// One protocol error: its message, ready for the fatal report.
struct LobbyFault {
    std::string message;
};
// Formats a fault from one of the messages above and an int32.
LobbyFault lobbyFault(const char* format, int32_t value);
// The same with a text (cut for the report; never used as a format).
LobbyFault lobbyFaultText(const char* format, const char* text, size_t length);

// A request's bytes: type, payload size, payload.
std::vector<uint8_t> lobbyRequest(int32_t type, const void* payload = nullptr, int32_t size = 0);
// Request 3: room number and the title in 33 bytes (cut to 32, NUL-filled).
std::vector<uint8_t> lobbyEnterRequest(int32_t room, const char* title);
// Requests 7 and 8: the text and its NUL.
std::vector<uint8_t> lobbyTextRequest(int32_t type, const char* text);

// The handshake's fixed records: the login record (id and password, each cut
// to 8 characters and NUL-terminated in 9 bytes) and the 17-byte name record.
constexpr int32_t kLobbyLoginSize = 18;
constexpr int32_t kLobbyNameSize = 17;
void lobbyLoginRecord(uint8_t out[kLobbyLoginSize], const char* id, const char* password);
void lobbyNameRecord(uint8_t out[kLobbyNameSize], const char* handle);

// One packet of a run: its type, and its data (at most kLobbyPacketMax bytes).
struct LobbyPacket {
    int32_t type = 0;
    std::vector<uint8_t> data;
};

// A room event parsed from a type-0 packet.
struct LobbyEvent {
    int32_t code = -1;
    int32_t memberId = 0;        // events 1 and 2
    int32_t addressLength = 0;   // event 6: the whole address with its NUL
    std::string handle;          // events 0-5 (cut to 16 characters for 1, 2, 4, 5)
    std::string text;            // event 0: the line; events 6 and 7: the piece
};

enum class LobbyParse { Event, Ignored, Fault };
// Parses a packet's room event. Ignored: not type 0, data shorter than 4
// bytes, or an unknown code. Fault: a text without its NUL inside the data, a
// chat handle or start requester over 16 characters, a line over 128, an
// address length outside 1-900.
LobbyParse lobbyParseEvent(const LobbyPacket& packet, LobbyEvent* event, LobbyFault* fault);

// A room record (reply to request 2).
struct LobbyRoom {
    std::string title;
    std::string members[kLobbyMembers];
    int32_t closed = 0;
    int32_t MemberCount() const;
};
// False (with the fault) for a record whose texts or flag are not all inside it.
bool lobbyParseRoom(const uint8_t* data, int32_t length, LobbyRoom* room, LobbyFault* fault);

// The member list (reply to request 6): four places; an empty handle is a free place.
struct LobbyMember {
    int32_t id = 0;
    std::string handle;   // at most 16 characters
};
// Reads up to four entries inside the bytes; a handle is cut to 16 characters
// and at the end of the data; missing entries are free places.
void lobbyParseMembers(const uint8_t* data, int32_t length, LobbyMember out[kLobbyMembers]);

// A room title from its reply bytes: up to the first NUL or the end.
std::string lobbyParseTitle(const uint8_t* data, int32_t length);

// Checks a reply length against its limit: false (with the fault) when it is
// negative or above `max`.
bool lobbyCheckLength(int32_t length, int32_t max, const char* format, LobbyFault* fault);

// The host address collected from events 6 and 7.
class CLobbyAddress {
public:
    // Event 6: starts a new address of `length` bytes (NUL included, 1-900,
    // checked by the parser) with its first piece.
    void Begin(int32_t length, const std::string& piece);
    // Event 7: appends a piece; nothing without an earlier event 6. The whole
    // never exceeds the announced length.
    void Append(const std::string& piece);
    void Clear();
    bool HasAddress() const { return begun_; }
    const std::string& Text() const { return text_; }

private:
    bool begun_ = false;
    int32_t length_ = 0;
    std::string text_;
};

#endif
