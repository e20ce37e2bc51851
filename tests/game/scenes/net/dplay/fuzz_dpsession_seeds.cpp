// Seeds of fuzz_dpsession (scripts, see fuzz_dpsession.h): a whole session
// fed a byte at a time, every wrong HELLO, a full session and a refusing
// handler, the largest messages both ways in pieces, and a joined peer that
// answers what was never sent, talks after goodbye or breaks the framing.
//   fuzz_dpsession_seeds CORPUS_FOLDER
#include <cstdio>
#include <string>
#include <vector>

#include "tests/fuzz/seed_writer.h"
#include "tests/game/scenes/net/dplay/fuzz_dpsession.h"

using namespace dpfuzz;

namespace {

// Joins client `link` and carries its answer back, in pieces of `chunk` bytes.
void Join(Script& s, uint8_t link, uint8_t chunk = 0)
{
    s.Op(DP_FUZZ_CONNECT, {DP_FUZZ_HELLO_RIGHT})
        .Op(DP_FUZZ_FLUSH, {link, DP_FUZZ_CLIENT, chunk, 0})
        .Op(DP_FUZZ_FLUSH, {link, DP_FUZZ_HOST_SIDE, chunk, 0});
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_dpsession_seeds CORPUS_FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    std::vector<Script> seeds;

    // A whole session, one byte at a time: messages both ways, with and
    // without ACKs, a ping, the client's goodbye, the close.
    Script whole;
    Join(whole, 0);
    whole.Op(DP_FUZZ_SEND, {0, DP_FUZZ_CLIENT, DP_FUZZ_ACK, 40, 0, 3})
        .Op(DP_FUZZ_SEND, {0, DP_FUZZ_HOST_SIDE, 0, 9, 0, 4})
        .Op(DP_FUZZ_SEND, {0, DP_FUZZ_HOST_SIDE, DP_FUZZ_ACK, 0, 0, 5})
        .Op(DP_FUZZ_PING, {0, DP_FUZZ_HOST_SIDE})
        .Op(DP_FUZZ_FLUSH, {0, DP_FUZZ_CLIENT, 0, 0})
        .Op(DP_FUZZ_FLUSH, {0, DP_FUZZ_HOST_SIDE, 0, 0})
        .Op(DP_FUZZ_FLUSH, {0, DP_FUZZ_CLIENT, 0, 0})
        .Op(DP_FUZZ_BYE, {0, DP_FUZZ_CLIENT})
        .Op(DP_FUZZ_FLUSH, {0, DP_FUZZ_CLIENT, 0, 0})
        .Op(DP_FUZZ_CLOSE, {0});
    seeds.push_back(whole);

    // Every HELLO the host refuses or drops, each on a connection of its own.
    Script hellos;
    for (uint8_t h = DP_FUZZ_HELLO_NO_TOKEN; h < DP_FUZZ_HELLOS; ++h) {
        hellos.Op(DP_FUZZ_CONNECT, {h})
            .Op(DP_FUZZ_FLUSH, {0, DP_FUZZ_CLIENT, 6, 0})
            .Op(DP_FUZZ_FLUSH, {0, DP_FUZZ_HOST_SIDE, 6, 0})
            .Op(DP_FUZZ_CLOSE, {0});
    }
    seeds.push_back(hellos);

    // Room for the host and one client; then a handler that refuses.
    Script full;
    full.Op(DP_FUZZ_HOST, {2, 0});
    Join(full, 0, 15);
    Join(full, 1, 15);
    full.Op(DP_FUZZ_CLOSE, {0}).Op(DP_FUZZ_HOST, {0, 1});
    Join(full, 1, 15);
    seeds.push_back(full);

    // The largest messages both ways, waiting for their ACKs, in pieces of
    // 1000 bytes and then 64 KiB.
    Script large;
    Join(large, 0);
    large.Op(DP_FUZZ_SEND, {0, DP_FUZZ_CLIENT, DP_FUZZ_ACK | DP_FUZZ_NEAR_MAX, 0, 0, 7})
        .Op(DP_FUZZ_SEND, {0, DP_FUZZ_HOST_SIDE, DP_FUZZ_ACK | DP_FUZZ_NEAR_MAX, 1, 0, 8})
        .Op(DP_FUZZ_SEND, {0, DP_FUZZ_CLIENT, DP_FUZZ_NEAR_MAX, 0, 0, 9})
        .Op(DP_FUZZ_DELIVER, {0, DP_FUZZ_CLIENT, 0xE7, 3})
        .Op(DP_FUZZ_FLUSH, {0, DP_FUZZ_CLIENT, 0xE7, 3})
        .Op(DP_FUZZ_FLUSH, {0, DP_FUZZ_HOST_SIDE, 0xFF, 0xFF})
        .Op(DP_FUZZ_FLUSH, {0, DP_FUZZ_CLIENT, 0xFF, 0xFF});
    seeds.push_back(large);

    // A joined peer that misbehaves: an ACK for nothing, data after goodbye,
    // a second ACCEPT, a length past the cap.
    Script rude;
    Join(rude, 0);
    Join(rude, 1);
    Join(rude, 2);
    rude.Op(DP_FUZZ_FRAME, {0, DP_FUZZ_CLIENT, 4, 9, 0, 0, 0, 0, 0, 0, 0})  // ACK 9
        .Op(DP_FUZZ_FLUSH, {0, DP_FUZZ_CLIENT, 0, 0})
        .Op(DP_FUZZ_FRAME, {1, DP_FUZZ_HOST_SIDE, 5, 0, 0, 0, 0, 0, 0, 0, 0})  // BYE
        .Op(DP_FUZZ_FRAME, {1, DP_FUZZ_HOST_SIDE, 3, 1, 0, 0, 0, 1, 4, 0, 0})  // DATA, ACK asked
        .Op(DP_FUZZ_FLUSH, {1, DP_FUZZ_HOST_SIDE, 0, 0})
        .Op(DP_FUZZ_FRAME, {2, DP_FUZZ_HOST_SIDE, 1, 2, 0, 0, 0, 1, 0, 0, 0})  // ACCEPT
        .Op(DP_FUZZ_RAW, {2, DP_FUZZ_CLIENT, 5, 0xFF, 0xFF, 0xFF, 0x7F, 4})
        .Op(DP_FUZZ_FLUSH, {2, DP_FUZZ_CLIENT, 2, 0})
        .Op(DP_FUZZ_FLUSH, {2, DP_FUZZ_HOST_SIDE, 2, 0});
    seeds.push_back(rude);

    // Answers a client cannot take: refusals of every kind, frames before them.
    Script answers;
    const uint8_t refusals[][4] = {{0x60, 0x82, 0x15, 0x80}, {0x10, 0x86, 0x15, 0x80}, {0, 0, 0, 0}};
    for (const auto& r : refusals) {
        answers.Op(DP_FUZZ_CONNECT, {DP_FUZZ_HELLO_RIGHT})
            .Op(DP_FUZZ_FRAME, {0, DP_FUZZ_HOST_SIDE, 2, r[0], r[1], r[2], r[3], 0, 0, 0, 0})
            .Op(DP_FUZZ_FLUSH, {0, DP_FUZZ_HOST_SIDE, 0, 1})
            .Op(DP_FUZZ_CLOSE, {0});
    }
    answers.Op(DP_FUZZ_CONNECT, {DP_FUZZ_HELLO_RIGHT})
        .Op(DP_FUZZ_PING, {0, DP_FUZZ_HOST_SIDE})
        .Op(DP_FUZZ_FRAME, {0, DP_FUZZ_HOST_SIDE, 6, 0, 0, 0, 0, 0, 0, 0, 0})  // PING before the answer
        .Op(DP_FUZZ_FLUSH, {0, DP_FUZZ_HOST_SIDE, 0, 1});
    seeds.push_back(answers);

    int index = 0;
    for (const Script& seed : seeds) {
        if (!fuzzseed::WriteSeedOrSay("fuzz_dpsession_seeds", folder + "/seed" + std::to_string(index++), seed.bytes))
            return 1;
    }
    return 0;
}
