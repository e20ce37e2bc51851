// Writes the seed corpus of fuzz_image_load into the folder given as the
// argument: small BMP files of every layout, PNG files of every colour type,
// plain and scrambled RNW files, and baseline, progressive and grey JPEGs.
#include <cstdio>
#include <string>

#include "image_fixtures.h"
#include "tests/fuzz/seed_writer.h"

using fuzzseed::WriteSeed;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s folder\n", argv[0]);
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    bool ok = true;
    int n = 0;
    for (int bits : {8, 24, 32})
        for (unsigned header : {40u, 124u})
            for (bool topDown : {false, true}) {
                fixtures::BmpSpec s;
                s.bits = bits, s.headerSize = header, s.topDown = topDown, s.clrUsed = bits == 8 ? 4 : 0;
                s.compression = bits == 32 && topDown ? 3 : 0;
                ok &= WriteSeed(dir + "bmp" + std::to_string(n++), fixtures::MakeBmp(s));
            }
    const int types[][2] = {{0, 1}, {0, 16}, {2, 8}, {3, 4}, {4, 8}, {6, 16}};
    for (const auto& t : types)
        for (bool interlaced : {false, true}) {
            const fixtures::Bytes png = fixtures::MakePng(5, 4, t[0], t[1], interlaced, t[0] == 2);
            ok &= WriteSeed(dir + "png" + std::to_string(n++), png);
            ok &= WriteSeed(dir + "rnw" + std::to_string(n++), fixtures::MakeRnw(png, interlaced));
        }
    ok &= WriteSeed(dir + "jpg" + std::to_string(n++), fixtures::MakeJpeg(17, 9, 3, false, 50));
    ok &= WriteSeed(dir + "jpg" + std::to_string(n++), fixtures::MakeJpeg(17, 9, 3, true, 50));
    ok &= WriteSeed(dir + "jpg" + std::to_string(n++), fixtures::MakeJpeg(9, 9, 1, false, 50));
    return ok ? 0 : 1;
}
