// Seeds of fuzz_scriptfile: operation lists (line and string reads, blocks,
// seeks, writes, chops, on both files) over texts with CR LF, NUL ends,
// control bytes, Shift-JIS characters, a lead byte at the very end and a
// line longer than the read buffer.
//   fuzz_scriptfile_seeds CORPUS_FOLDER
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/fuzz/seed_writer.h"

namespace {

struct Op {
    uint8_t code;
    uint16_t arg;
};

bool WriteSeed(const std::string& folder, int index, const std::vector<Op>& ops, const std::string& body)
{
    std::string bytes(1, static_cast<char>(ops.size()));
    for (const Op& op : ops) {
        bytes += static_cast<char>(op.code);
        bytes += static_cast<char>(op.arg & 0xFF);
        bytes += static_cast<char>(op.arg >> 8);
    }
    bytes += body;
    return fuzzseed::WriteSeed(folder + "/seed" + std::to_string(index), bytes);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_scriptfile_seeds CORPUS_FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::string bodies[] = {
        "first\r\nsecond\nthird",
        std::string("a\0b\0\x01\x02tab\there\n", 16),
        "\x83\x65\x83\x58\x83\x67\n\x82\xa0\x82\xa2\x81",
        std::string(1500, 'x') + "\n" + std::string(1100, 'y') + "\x81",
        std::string("\x01\x00\x00\x00\x00\x00\x80\x3f", 8) + "line\n",
    };
    // Even counts read an archive entry, odd ones a disk file.
    const std::vector<Op> lists[] = {
        {{0, 0}, {0, 0}, {0, 0}, {0x80, 0}, {0, 0}, {5, 0}},
        {{1, 0}, {1, 0}, {2, 4}, {3 | 0x20, 0xFFFE}, {0, 0}, {0x81, 0}, {6, 0}, {1, 0}},
        {{2, 3000}, {5, 0}, {6, 0}, {0, 0}, {4, 3}, {0, 0}, {10, 0}, {0, 0}, {0, 0}},
        {{7, 10}, {0x80, 0}, {3, 0}, {7, 2000}, {0x81, 0}, {9, 0}, {0x80, 0}, {0x88, 20}, {0, 0}},
        {{0x80 | 7, 5}, {0, 0}, {3 | 0x10, 2}, {9, 0}, {0x80, 0}},
    };
    int index = 0;
    for (const std::string& body : bodies)
        for (const std::vector<Op>& ops : lists)
            if (!WriteSeed(folder, index++, ops, body))
                return 1;
    return 0;
}
