// Writes the seed corpus of fuzz_sprite_screen into the folder given as the
// argument: screens of several sizes, cell sizes and formats, each with a few
// sprites of every look and a run of changes with frames between them.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/fuzz/seed_writer.h"

namespace {

// The fuzzer's operations (the first byte of a step, modulo 13).
enum Op : uint8_t {
    kNew = 0, kMove = 1, kPlace = 2, kRect = 3, kDraw = 4, kStyle = 5, kFill = 6,
    kParent = 7, kLevel = 8, kRegister = 9, kDrop = 10, kMark = 11, kFrame = 12,
};

class Seed {
public:
    Seed& B(std::initializer_list<int> bytes) {
        for (int b : bytes)
            data.push_back(uint8_t(b));
        return *this;
    }
    std::vector<uint8_t> data;
};

// A screen: format, width, height, levels (2 + n), cell size (1 + n), background seed.
Seed Screen(int format, int width, int height, int levels, int cell) {
    Seed s;
    s.B({format, width - 1, height - 1, levels - 2, cell - 1, 7});
    return s;
}

// A new sprite: size, kind (bit 0: bottom-up; the rest: key percent), pixel
// seed, look bits (key, run table, alpha plane, alpha pixels, blend), alpha
// seed when asked for, alpha level, position, level.
void NewSprite(Seed& s, int w, int h, int kind, int look, int x, int y, int level) {
    s.B({kNew, w - 1, h - 1, kind, 3, look});
    if ((look & 4) && (look & 8))
        s.B({9});
    s.B({16, x, y, level});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s folder\n", argv[0]);
        return 2;
    }
    std::vector<Seed> seeds;
    const int screens[][5] = {{0, 160, 120, 6, 24}, {1, 97, 61, 4, 24}, {0, 130, 90, 5, 7},
                              {1, 40, 30, 3, 1},    {0, 160, 120, 8, 48}};
    int n = 0;
    for (const auto& sc : screens) {
        Seed s = Screen(sc[0], sc[1], sc[2], sc[3], sc[4]);
        // Every look: plain, keyed, run table, alpha plane, blended kinds.
        const int looks[] = {0x00, 0x01, 0x03, 0x0F | 0x20, 0x13 | 0x40, 0x33 | 0x50, 0x61, 0x73};
        int i = 0;
        for (int look : looks) {
            NewSprite(s, 10 + 7 * i, 8 + 5 * i, 2 * (i * 13 % 50) + (i & 1), look,
                      (i * 37 + n * 11) % 150, (i * 23 + n * 7) % 110, 1 + i % 4);
            ++i;
        }
        s.B({kFrame});
        for (int round = 0; round < 6; ++round) {
            s.B({kMove, round, 40 + round * 3, 44 - round});  // sprite, dx + 40, dy + 40
            s.B({kMove, round + 3, 30, 52});
            s.B({kFrame});
        }
        s.B({kRect, 2, 3, 4, 30, 20, kFrame});
        s.B({kDraw, 1, kFrame, kDraw, 1, kFrame});
        s.B({kStyle, 4, 0x33, 16, kFrame});
        s.B({kFill, 3, 10, 10, 20, 20, 0, 99, kFrame});
        s.B({kParent, 5, 1, 2, kMove, 2, 60, 20, kFrame});
        s.B({kLevel, 6, 2, kRegister, 7, kFrame, kRegister, 7, kFrame});
        s.B({kDrop, 1, 2, 30, 30, kFrame, kDrop, 2, 0, kFrame, kDrop, 3, 1, kFrame});
        s.B({kMark, 1, 20, 20, 30, 30, kFrame, kMark, 0, 9, kFrame});
        s.B({kPlace, 4, 230, 5, kFrame, kPlace, 4, 245, 0xFF, 0xFF, 0xFF, 0x7F, 10, kFrame});
        // Moves past the ends of the position range (231: INT32_MAX, 224: INT32_MIN).
        s.B({kPlace, 5, 231, 10, kMove, 5, 80, 40, kFrame, kPlace, 5, 224, 224, kMove, 5, 0, 0, kFrame});
        seeds.push_back(s);
        ++n;
    }
    n = 0;
    for (const auto& s : seeds) {
        if (!fuzzseed::WriteSeed(std::string(argv[1]) + "/seed_" + std::to_string(n++), s.data))
            return 1;
    }
    return 0;
}
