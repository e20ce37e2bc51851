// Fuzzes the lobby client's reading of the server: the packet reader fed in
// pieces whose size the first byte chooses (and, by its top bit, told to stop
// in the middle of the run), every queued packet parsed as a room event and
// collected into a host address, then the bytes after the run read as the
// replies with lengths: a room record, a title and a member list.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/dlittleendian.h"
#include "game/scenes/net/lobby/lobbyreader.h"

namespace {

class FuzzLink : public CLobbyLink {
public:
    FuzzLink(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    void Arrive(size_t n) { arrived_ = std::min(size_, arrived_ + n); }
    bool Recv(void* out, int32_t count) override
    {
        if (count < 0 || arrived_ - at_ < static_cast<size_t>(count))
            return false;
        if (count > 0)
            std::memcpy(out, data_ + at_, static_cast<size_t>(count));
        at_ += static_cast<size_t>(count);
        return true;
    }
    bool Send(const void*, int32_t) override { return true; }
    bool IsError() override { return false; }
    bool Exhausted() const { return arrived_ == size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t arrived_ = 0;
    size_t at_ = 0;
};

// One reply with a length, the way a screen reads it: false when it is refused or incomplete.
bool ReadReply(FuzzLink& link, int32_t max, const char* format, std::vector<uint8_t>* body)
{
    uint8_t n[4];
    if (!link.Recv(n, 4))
        return false;
    const int32_t length = kevra::ReadLeI32(n);
    LobbyFault fault;
    if (!lobbyCheckLength(length, max, format, &fault))
        return false;
    body->resize(static_cast<size_t>(length));
    return length == 0 || link.Recv(body->data(), length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t piece = (data[0] & 15) + 1;
    const bool stopInside = (data[0] & 0x80) != 0;
    FuzzLink link(data + 1, size - 1);
    CLobbyReader reader;
    CLobbyAddress address;
    reader.BeginRecv();
    LobbyFault fault;
    for (int frame = 0; frame < 200000 && !reader.Settled(); ++frame) {
        link.Arrive(piece);
        if (!reader.Work(link, &fault))
            return 0;
        if (stopInside && frame == 6)
            reader.EndRecv();
        for (LobbyPacket p; reader.TakePacket(&p);) {
            LobbyEvent event;
            if (lobbyParseEvent(p, &event, &fault) != LobbyParse::Event)
                continue;
            if (event.code == kLobbyEventAddressBegin)
                address.Begin(event.addressLength, event.text);
            else if (event.code == kLobbyEventAddressMore)
                address.Append(event.text);
        }
        if (link.Exhausted() && reader.GetStep() != CLobbyReader::kIdle && frame > 8 * static_cast<int>(size))
            return 0;
    }
    link.Arrive(size);
    std::vector<uint8_t> body;
    if (ReadReply(link, kLobbyRecordMax, kLobbyBadRecord, &body)) {
        LobbyRoom room;
        lobbyParseRoom(body.data(), static_cast<int32_t>(body.size()), &room, &fault);
    }
    if (ReadReply(link, kLobbyTitleMax, kLobbyBadTitle, &body))
        lobbyParseTitle(body.data(), static_cast<int32_t>(body.size()));
    if (ReadReply(link, kLobbyMemberListMax, kLobbyBadMemberList, &body)) {
        LobbyMember members[kLobbyMembers];
        lobbyParseMembers(body.data(), static_cast<int32_t>(body.size()), members);
    }
    return 0;
}
