// Seeds of fuzz_lobby: one control byte (the piece size, bit 7: stop inside
// the run), a packet run of room events, then a room record, a title and a
// member list with their lengths.
//   fuzz_lobby_seeds CORPUS_FOLDER
#include <cstdio>
#include <string>
#include <vector>

#include "tests/fuzz/seed_writer.h"
#include "tests/game/scenes/net/lobby/lobby_support.h"

using namespace lobbytest;

namespace {

// Prefixes a body with its size as the four length bytes that fuzz_lobby's ReadReply reads first,
// so a 9-byte body becomes 13 bytes.
Bytes WithLength(const Bytes& body)
{
    Bytes out = I32(static_cast<int32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_lobby_seeds CORPUS_FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    // The room record for lobbyParseRoom: five texts, the last two empty, followed by the number
    // 0.
    Bytes record;
    for (const char* t : {"room", "alice", "bob", "", ""})
        PutText(record, t);
    PutI32(record, 0);
    Bytes title;
    PutText(title, "room");
    // The member list for lobbyParseMembers: a number before each name.
    Bytes members;
    PutI32(members, 5);
    PutText(members, "alice");
    PutI32(members, 6);
    PutText(members, "bob");
    // The three replies are joined in the order fuzz_lobby reads them after the packet run:
    // record, title, member list.
    const Bytes replies = [&] {
        Bytes out = WithLength(record);
        const Bytes t = WithLength(title), m = WithLength(members);
        out.insert(out.end(), t.begin(), t.end());
        out.insert(out.end(), m.begin(), m.end());
        return out;
    }();
    const std::vector<Bytes> runs = {
        RunOf({}),
        RunOf({Event(0, {"alice", "hello"}), Event(1, {"bob"}, {7}), Event(2, {"bob"}, {7})}),
        RunOf({Event(6, {"x-directplay:/provider=%7B"}, {60}), Event(7, {"EBFE7BA0-628D-11D2"}),
             Event(7, {"-AE0F-006097B01411%7D;port=2302"}), Event(3, {"carol"})}),
        RunOf({Event(4, {"me"}), Event(5, {"dave"})}),
        Packet(0, Event(0, {"a", "b"})),
    };
    int index = 0;
    for (const Bytes& run : runs) {
        // Traced through fuzz_lobby, 0x00 gives pieces of (0 & 15) + 1 = 1 byte and 0x03 gives 4.
        // 0x8F gives 16 and sets bit 7, so the reader is also stopped at frame 6.
        for (uint8_t control : {0x00, 0x03, 0x8F}) {
            Bytes seed = {control};
            seed.insert(seed.end(), run.begin(), run.end());
            seed.insert(seed.end(), replies.begin(), replies.end());
            // Five runs times three control bytes give seed0 to seed14; a failed write makes the
            // program return 1.
            if (!fuzzseed::WriteSeed(folder + "/seed" + std::to_string(index++), seed))
                return 1;
        }
    }
    return 0;
}
