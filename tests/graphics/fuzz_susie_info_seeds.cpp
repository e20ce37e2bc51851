// Writes the seed corpus of fuzz_susie_info into the folder given as the
// argument: picture headers of every bit count, both row orders, with their
// colour tables or masks, and a V5 header.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/fuzz/seed_writer.h"

namespace {

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

std::vector<uint8_t> Header(uint32_t size, int32_t w, int32_t h, uint32_t bits, uint32_t compression,
                            uint32_t clrUsed, size_t extra) {
    std::vector<uint8_t> b(size + extra, 0);
    Put32(b, 0, size);
    Put32(b, 4, uint32_t(w));
    Put32(b, 8, uint32_t(h));
    b[12] = 1;
    b[14] = uint8_t(bits);
    Put32(b, 16, compression);
    Put32(b, 32, clrUsed);
    for (size_t i = size; i < b.size(); ++i)
        b[i] = uint8_t(i * 7);
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s folder\n", argv[0]);
        return 2;
    }
    const std::vector<std::vector<uint8_t>> seeds = {
        Header(40, 4, 3, 24, 0, 0, 0),     Header(40, 5, -3, 32, 0, 0, 0),
        Header(40, 3, 2, 32, 3, 0, 12),    Header(40, 3, 2, 16, 3, 0, 12),
        Header(40, 9, 2, 8, 0, 0, 1024),   Header(40, 9, 2, 8, 0, 3, 12),
        Header(40, 9, -2, 4, 0, 0, 64),    Header(40, 33, 2, 1, 0, 0, 8),
        Header(124, 7, 7, 32, 3, 0, 0),    Header(40, 32767, 1, 24, 0, 0, 0),
    };
    int n = 0;
    for (const auto& s : seeds) {
        if (!fuzzseed::WriteSeed(std::string(argv[1]) + "/seed_" + std::to_string(n++), s))
            return 1;
    }
    return 0;
}
