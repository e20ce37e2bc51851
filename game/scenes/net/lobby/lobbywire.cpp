// The lobby protocol's formats: request encoding and the bounded parsers of
// events, room records, member lists and titles (see lobbywire.h).
#include "game/scenes/net/lobby/lobbywire.h"

#include <cstdio>
#include <cstring>

#include "base/dlittleendian.h"

// Formats for lobbyFault and lobbyFaultText: the ones with %d take a number, and kLobbyLongHandle
// and kLobbyLongLine take a text through %s.
const char kLobbyBadMarker[] = "[_shareRecvPacketWork] 認識できないパケット(%d)";
const char kLobbyBadPacketSize[] = "[_shareRecvPacketWork] パケットサイズがでかすぎる(%d)";
const char kLobbyBadRecord[] = "[netmenuChatroomList] プロトコルエラー(%d)";
const char kLobbyBadTitle[] = "[netmenuChatroom] タイトルが長すぎて受信できない(%d)";
const char kLobbyBadMemberList[] = "[netmenuChatroom] ユーザー情報サイズが異常(%d)";
const char kLobbyLongHandle[] = "[netmenuChatroom] ハンドルが長すぎる(%s)";
const char kLobbyLongLine[] = "[netmenuChatroom] 発言が長すぎる(%s)";
const char kLobbyBadEvent[] = "[netmenuChatroom] イベントの形式が異常(%d)";
const char kLobbyBadAddress[] = "[netmenuChatroom] アドレスの長さが異常(%d)";

namespace {

// Appends the value as four little-endian bytes, the order ReadLeI32 reads back; the unsigned cast
// makes the shifts well defined for negatives, so -1 becomes FF FF FF FF.
void PutI32(std::vector<uint8_t>& out, int32_t value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Copies at most `max` bytes of the text and a NUL into `out` (max + 1
// bytes), zero-filling the rest.
void PutFixed(uint8_t* out, size_t max, const char* text)
{
    // The whole field, including its NUL slot, is zeroed first, so a short text leaves no stale
    // bytes and the last byte is always NUL.
    std::memset(out, 0, max + 1);
    // strnlen stops at max, so longer text is cut: with max 8, "abcdefghij" is stored as
    // "abcdefgh" followed by a NUL.
    const size_t n = text ? strnlen(text, max) : 0;
    std::memcpy(out, text, n);
}

// Reads one NUL-ended text at `*at` inside `size` bytes; false when the NUL
// is not there.
bool TakeText(const uint8_t* data, size_t size, size_t* at, std::string* out)
{
    // A position at or past the end leaves no text to read.
    if (*at >= size)
        return false;
    const void* end = std::memchr(data + *at, 0, size - *at);
    if (!end)
        return false;
    // n excludes the NUL, and at moves past it onto the next field: "ab\0cd\0" read from 0 yields
    // "ab" and leaves at at 3.
    const size_t n = static_cast<size_t>(static_cast<const uint8_t*>(end) - (data + *at));
    out->assign(reinterpret_cast<const char*>(data + *at), n);
    *at += n + 1;
    return true;
}

void CutHandle(std::string* handle)
{
    // Shortens to kLobbyHandleMax rather than failing; it is used only where an over-long handle
    // is tolerated.
    if (handle->size() > static_cast<size_t>(kLobbyHandleMax))
        handle->resize(kLobbyHandleMax);
}

}  // namespace

LobbyFault lobbyFault(const char* format, int32_t value)
{
    char text[256];
    // The int cast matches the %d of the formats; snprintf cuts the message to fit the 256-byte
    // buffer.
    std::snprintf(text, sizeof text, format, static_cast<int>(value));
    return LobbyFault{text};
}

LobbyFault lobbyFaultText(const char* format, const char* text, size_t length)
{
    // The text is the server's: an argument, never a format; cut for the report.
    const std::string shown(text, length < 200 ? length : 200);
    char message[512];
    std::snprintf(message, sizeof message, format, shown.c_str());
    return LobbyFault{message};
}

std::vector<uint8_t> lobbyRequest(int32_t type, const void* payload, int32_t size)
{
    std::vector<uint8_t> out;
    // A negative size is written as 0 and sends no payload, so the header always agrees with the
    // bytes that follow.
    out.reserve(8 + static_cast<size_t>(size > 0 ? size : 0));
    PutI32(out, type);
    PutI32(out, size > 0 ? size : 0);
    if (payload && size > 0) {
        const uint8_t* p = static_cast<const uint8_t*>(payload);
        out.insert(out.end(), p, p + size);
    }
    return out;
}

std::vector<uint8_t> lobbyEnterRequest(int32_t room, const char* title)
{
    // The payload is the room as four little-endian bytes followed by a fixed title field;
    // PutFixed with kLobbyTitleMax - 1 fills exactly those kLobbyTitleMax bytes, NUL included.
    uint8_t payload[4 + kLobbyTitleMax];
    for (int i = 0; i < 4; ++i)
        payload[i] = static_cast<uint8_t>(static_cast<uint32_t>(room) >> (8 * i));
    PutFixed(payload + 4, kLobbyTitleMax - 1, title);
    return lobbyRequest(kLobbyEnterRoom, payload, sizeof payload);
}

std::vector<uint8_t> lobbyTextRequest(int32_t type, const char* text)
{
    const size_t n = std::strlen(text);
    // The NUL is sent with the text, so the size is strlen + 1: "hi" is sent with size 3.
    return lobbyRequest(type, text, static_cast<int32_t>(n + 1));
}

void lobbyLoginRecord(uint8_t out[kLobbyLoginSize], const char* id, const char* password)
{
    // Two fixed nine-byte fields, the id at offset 0 and the password at offset 9, each holding at
    // most eight characters plus a NUL.
    PutFixed(out, 8, id);
    PutFixed(out + 9, 8, password);
}

void lobbyNameRecord(uint8_t out[kLobbyNameSize], const char* handle)
{
    PutFixed(out, kLobbyHandleMax, handle);
}

LobbyParse lobbyParseEvent(const LobbyPacket& packet, LobbyEvent* event, LobbyFault* fault)
{
    const uint8_t* data = packet.data.data();
    const size_t size = packet.data.size();
    // Only packets of type 0 with at least the four-byte code are events; everything else is
    // Ignored and left for other parsers.
    if (packet.type != 0 || size < 4)
        return LobbyParse::Ignored;
    *event = LobbyEvent();
    event->code = kevra::ReadLeI32(data);
    size_t at = 4;
    // The general malformed-event fault reports the event's code.
    auto bad = [&]() {
        *fault = lobbyFault(kLobbyBadEvent, event->code);
        return LobbyParse::Fault;
    };
    switch (event->code) {
    case kLobbyEventChat:
        // A chat event is two NUL-ended texts after the code; an over-long handle or line is a
        // fault carrying that text, never a cut.
        if (!TakeText(data, size, &at, &event->handle) || !TakeText(data, size, &at, &event->text))
            return bad();
        if (event->handle.size() > static_cast<size_t>(kLobbyHandleMax)) {
            *fault = lobbyFaultText(kLobbyLongHandle, event->handle.data(), event->handle.size());
            return LobbyParse::Fault;
        }
        if (event->text.size() > static_cast<size_t>(kLobbyLineMax)) {
            *fault = lobbyFaultText(kLobbyLongLine, event->text.data(), event->text.size());
            return LobbyParse::Fault;
        }
        return LobbyParse::Event;
    case kLobbyEventEntered:
    case kLobbyEventLeft:
        // Entry and departure carry the member id in bytes 4 to 7 before the handle; here an
        // over-long handle is cut, not refused.
        if (size < 8)
            return bad();
        event->memberId = kevra::ReadLeI32(data + 4);
        at = 8;
        if (!TakeText(data, size, &at, &event->handle))
            return bad();
        CutHandle(&event->handle);
        return LobbyParse::Event;
    case kLobbyEventStartAsked:
        // A start request's handle is refused when too long, whereas start-now and cancel events
        // cut it.
        if (!TakeText(data, size, &at, &event->handle))
            return bad();
        if (event->handle.size() > static_cast<size_t>(kLobbyHandleMax)) {
            *fault = lobbyFaultText(kLobbyLongHandle, event->handle.data(), event->handle.size());
            return LobbyParse::Fault;
        }
        return LobbyParse::Event;
    case kLobbyEventStartNow:
    case kLobbyEventCancelled:
        if (!TakeText(data, size, &at, &event->handle))
            return bad();
        CutHandle(&event->handle);
        return LobbyParse::Event;
    case kLobbyEventAddressBegin:
        if (size < 8)
            return bad();
        // The announced length must be 1 to kLobbyAddressMax and is checked before any text is
        // read.
        event->addressLength = kevra::ReadLeI32(data + 4);
        if (event->addressLength < 1 || event->addressLength > kLobbyAddressMax) {
            *fault = lobbyFault(kLobbyBadAddress, event->addressLength);
            return LobbyParse::Fault;
        }
        at = 8;
        if (!TakeText(data, size, &at, &event->text))
            return bad();
        return LobbyParse::Event;
    case kLobbyEventAddressMore:
        if (!TakeText(data, size, &at, &event->text))
            return bad();
        return LobbyParse::Event;
    // Unknown event codes are ignored, not treated as faults.
    default:
        return LobbyParse::Ignored;
    }
}

int32_t LobbyRoom::MemberCount() const
{
    int32_t n = 0;
    // Counts non-empty names wherever they sit, not only leading ones.
    for (const std::string& m : members)
        n += m.empty() ? 0 : 1;
    return n;
}

bool lobbyParseRoom(const uint8_t* data, int32_t length, LobbyRoom* room, LobbyFault* fault)
{
    *room = LobbyRoom();
    const size_t size = length > 0 ? static_cast<size_t>(length) : 0;
    size_t at = 0;
    // A room record is a title, then kLobbyMembers names, each NUL-ended, then a four-byte closed
    // value; each read runs only while the earlier ones succeeded.
    bool ok = TakeText(data, size, &at, &room->title);
    for (int i = 0; ok && i < kLobbyMembers; ++i)
        ok = TakeText(data, size, &at, &room->members[i]);
    // at never exceeds size here, so size - at cannot wrap; fewer than four bytes left is a fault,
    // and the room is cleared.
    if (!ok || size - at < 4) {
        *room = LobbyRoom();
        *fault = lobbyFault(kLobbyBadRecord, length);
        return false;
    }
    room->closed = kevra::ReadLeI32(data + at);
    return true;
}

void lobbyParseMembers(const uint8_t* data, int32_t length, LobbyMember out[kLobbyMembers])
{
    // Unlike lobbyParseRoom this parser never faults: entries that are missing stay default, with
    // an empty handle, meaning a free place.
    const size_t size = length > 0 ? static_cast<size_t>(length) : 0;
    size_t at = 0;
    for (int i = 0; i < kLobbyMembers; ++i) {
        out[i] = LobbyMember();
        // With fewer than four bytes left, this place and every later one stay empty.
        if (size - at < 4)
            continue;
        out[i].id = kevra::ReadLeI32(data + at);
        at += 4;
        const void* end = size > at ? std::memchr(data + at, 0, size - at) : nullptr;
        // A handle with no NUL takes the rest of the data.
        const size_t n = end ? static_cast<size_t>(static_cast<const uint8_t*>(end) - (data + at)) : size - at;
        out[i].handle.assign(reinterpret_cast<const char*>(data + at), n);
        CutHandle(&out[i].handle);
        at += end ? n + 1 : n;
    }
}

std::string lobbyParseTitle(const uint8_t* data, int32_t length)
{
    const size_t size = length > 0 ? static_cast<size_t>(length) : 0;
    if (size == 0)
        return std::string();
    // The title ends at the first NUL or at the end of the data, whichever comes first.
    return std::string(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
}

bool lobbyCheckLength(int32_t length, int32_t max, const char* format, LobbyFault* fault)
{
    // Both bounds are inclusive: with max 16, 0 and 16 pass while -1 and 17 fail.
    if (length >= 0 && length <= max)
        return true;
    *fault = lobbyFault(format, length);
    return false;
}

void CLobbyAddress::Begin(int32_t length, const std::string& piece)
{
    begun_ = true;
    length_ = length;
    // Keeps at most length - 1 characters because length counts the NUL: with length 5, "abcdefg"
    // keeps "abcd".
    text_.assign(piece, 0, static_cast<size_t>(length > 0 ? length - 1 : 0));
}

void CLobbyAddress::Append(const std::string& piece)
{
    // Pieces that arrive before any Begin are dropped.
    if (!begun_)
        return;
    // The room left is length_ - 1 minus what is held, so the text never grows past the announced
    // length less its NUL.
    const size_t room = static_cast<size_t>(length_ - 1) - text_.size();
    text_.append(piece, 0, room);
}

void CLobbyAddress::Clear()
{
    begun_ = false;
    length_ = 0;
    text_.clear();
}
