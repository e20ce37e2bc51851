// Seeds of fuzz_dpwire: a control byte, then a peer's frames: a host's
// handshake, a client's, joined traffic, and the largest message whole, in
// chunks of 64 bytes, followed by a frame one byte too long.
//   fuzz_dpwire_seeds CORPUS_FOLDER
#include <cstdio>
#include <string>
#include <vector>

#include "game/scenes/net/dplay/dpwire.h"
#include "tests/fuzz/seed_writer.h"

using namespace kevra;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_dpwire_seeds CORPUS_FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    const uint8_t word[4] = {1, 2, 3, 4};
    const uint8_t* parts[] = {word};
    const size_t sizes[] = {sizeof word};
    std::vector<std::vector<uint8_t>> seeds(4);
    seeds[0].push_back(0);  // host awaiting HELLO, one byte at a time
    DpAppendHello(&seeds[0], kDpProviderTcpIp, "0123456789abcdef0123456789abcdef");
    DpAppendData(&seeds[0], 1, kDpDataAckOnProcess, parts, sizes, 1);
    DpAppendBye(&seeds[0]);
    seeds[1].push_back(1 + 4 * 3);  // client awaiting its answer, chunks of 22
    DpAppendAccept(&seeds[1], 0x100002, 0x100001);
    DpAppendData(&seeds[1], 1, 0, parts, sizes, 1);
    DpAppendAck(&seeds[1], 1);
    seeds[2].push_back(2 + 4 * 9);  // joined
    for (uint32_t i = 1; i < 20; ++i)
        DpAppendData(&seeds[2], i, i & 1, parts, sizes, 1);
    DpAppendPing(&seeds[2]);
    DpAppendReject(&seeds[2], 0x80158610u);
    const std::vector<uint8_t> largest(kDpMaxMessage, 0x5A);
    const uint8_t* large[] = {largest.data()};
    const size_t largeSizes[] = {largest.size()};
    seeds[3].push_back(2 + 4 * 9);  // joined, chunks of 64
    DpAppendData(&seeds[3], 1, kDpDataAckOnProcess, large, largeSizes, 1);
    const uint32_t tooLong = kDpMaxBody + 1;
    for (int i = 0; i < 4; ++i)
        seeds[3].push_back(static_cast<uint8_t>(tooLong >> (8 * i)));
    seeds[3].push_back(DP_KIND_DATA);
    int index = 0;
    for (const auto& seed : seeds) {
        if (!fuzzseed::WriteSeed(folder + "/seed" + std::to_string(index++), seed))
            return 1;
    }
    return 0;
}
