// Seeds of fuzz_netrecv: 8 control bytes, then a peer's bytes: lines with
// CR LF and NUL ends, numbers and floats, long lines, raw blocks.
//   fuzz_netrecv_seeds CORPUS_FOLDER
#include <cstdint>
#include <cstdio>
#include <string>

#include "tests/fuzz/seed_writer.h"

namespace {

// Stores control little-endian in the first 8 bytes; for example, 0x0123456789abcdef becomes ef cd
// ab 89 67 45 23 01, followed by the peer's bytes.
bool WriteSeed(const std::string& folder, int index, uint64_t control, const std::string& payload)
{
    std::string bytes(8, '\0');
    for (int i = 0; i < 8; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<char>(control >> (8 * i));
    bytes += payload;
    return fuzzseed::WriteSeed(folder + "/seed" + std::to_string(index), bytes);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_netrecv_seeds CORPUS_FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    // Twelve raw bytes that sit both before and after a CR LF line.
    const std::string numbers("\x01\x00\x00\x00\x00\x00\x80\x3f\xfe\xff\xff\xff", 12);
    const std::string payloads[] = {
        "hello\nworld\n",
        std::string("a\rb\r\nc\0d", 8),
        numbers + "line after numbers\r\n" + numbers,
        std::string(5000, 'x') + "\n" + std::string(9000, 'y') + "\n",
        std::string(30000, 'z'),
        "short\n" + std::string(300, '\0') + "tail",
    };
    int index = 0;
    for (const std::string& payload : payloads) {
        // Each payload is paired with three control words, so the six payloads give seed0 through
        // seed17.
        for (uint64_t control : {0x0123456789abcdefULL, 0x00000000ffffffffULL, 0x7777777777777777ULL}) {
            // The first failed write stops the run with status 1; a wrong argument count gives 2.
            if (!WriteSeed(folder, index++, control, payload))
                return 1;
        }
    }
    return 0;
}
