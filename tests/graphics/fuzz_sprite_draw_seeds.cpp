// Writes the seed corpus of fuzz_sprite_draw into the folder given as the
// argument: both pixel formats, images of every look, masks built from every
// pixel format and of both kinds, and a run of each drawing call on them.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/fuzz/seed_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s folder\n", argv[0]);
        return 2;
    }
    int n = 0;
    for (int format = 0; format < 8; ++format) {
        // Pixel format; image a: 60 × 40, look; image b: 33 × 70, look (alpha plane, key, runs).
        std::vector<uint8_t> s = {
            uint8_t(format & 1),           59, 39, uint8_t(0x08 | (format & 1)), 3, 32, 69,
            uint8_t(0x0E | (format << 4)), 5};
        // Mask: format, image 7 × 5, pixel seed, kind (index 1 or 2 gives 0 or 1), 100 × 60.
        s.insert(s.end(), {uint8_t(format), 7, 5, 11, uint8_t(1 + (format & 1)), 101, 61});
        for (int op = 0; op < 16; ++op) {
            // Call, then coordinates and sizes inside the images (64 is 0).
            s.insert(s.end(), {uint8_t(op | ((op & 1) << 7)), 70, 66, 100, 90, 67, 69, 30, 20, 7,
                               0x30, 0x40, 0, 0, 1, 1, 0x21});
        }
        // Extremes: at INT32_MAX and INT32_MIN (231, 224), sizes of INT32_MAX.
        s.insert(s.end(),
                 {4, 231, 224, 231, 231, 9, 2, 224, 224, 231, 231, 3, 7, 231, 231, 224, 224});
        if (!fuzzseed::WriteSeed(std::string(argv[1]) + "/seed_" + std::to_string(n++), s))
            return 1;
    }
    return 0;
}
