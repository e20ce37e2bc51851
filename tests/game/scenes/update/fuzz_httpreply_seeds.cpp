// Seeds of fuzz_httpreply: one control byte (bit 0: a version record follows
// the headers), then a reply as the update server sends it.
//   fuzz_httpreply_seeds CORPUS_FOLDER
#include <cstdio>
#include <string>

#include "tests/fuzz/seed_writer.h"

// Writes each seed to its own file, seed0, seed1 and so on, in the given folder. It exits with 2
// on wrong usage, 1 as soon as a write fails, and 0 otherwise.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_httpreply_seeds CORPUS_FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    // Seeds with a zero control byte are built with an explicit length of 1, because a std::string
    // made from "\x00" alone stops at the NUL and would be empty. The others cover bare line
    // feeds, a missing blank after the colon, negative and oversized lengths, a 404 on the record
    // path, and a 9000-byte header line.
    const std::string seeds[] = {
        std::string("\x01") + "HTTP/1.0 200 OK\r\nServer: test\r\n\r\n121\r\n127.0.0.4\r\n/upd/\r\n121.upd\r\n",
        std::string("\x00", 1) + "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello",
        std::string("\x00", 1) + "HTTP/1.0 200 OK\ncontent-length: 0\n\n",
        std::string("\x00", 1) + "HTTP/1.0 200 OK\r\nContent-Length:5\r\n\r\nhello",
        std::string("\x00", 1) + "HTTP/1.0 200 OK\r\nContent-Length: -5\r\n\r\n",
        std::string("\x00", 1) + "HTTP/1.0 200 OK\r\nContent-Length: 4294967296\r\n\r\n",
        std::string("\x01") + "HTTP/1.0 404 Not Found\r\n\r\n",
        std::string("\x00", 1) + "HTTP/1.0 200 OK\r\nX-Long: " + std::string(9000, 'x') + "\r\n\r\n",
    };
    int index = 0;
    for (const std::string& seed : seeds) {
        if (!fuzzseed::WriteSeed(folder + "/seed" + std::to_string(index++), seed))
            return 1;
    }
    return 0;
}
