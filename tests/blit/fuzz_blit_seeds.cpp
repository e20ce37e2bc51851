// Writes the seed corpus of fuzz_blit into the folder given as the argument:
// one clipper input with extreme values, and blits of every operation over a
// few format pairs, stretched, clipped and within one image.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/fuzz/seed_writer.h"

namespace {

struct Seed {
    std::vector<uint8_t> bytes;
    void Byte(int v) { bytes.push_back(uint8_t(v)); }
    void Word(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            Byte(int(v >> (8 * i)));
    }
    void Small(int v) { Byte(1), Byte(v); }
    void Raw(uint32_t v) { Byte(0), Word(v); }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    std::vector<Seed> seeds;
    {
        Seed s;  // clippers: images of every size, hostile rectangles
        s.Byte(1);
        s.Word(640), s.Word(480), s.Word(0x7FFFFFFF), s.Word(1);
        s.Raw(0x80000000u), s.Small(-5), s.Raw(0x7FFFFFFF), s.Small(3);
        s.Raw(0xFFFFFFFBu), s.Small(10), s.Raw(0x80000000u), s.Small(7);
        seeds.push_back(s);
    }
    const int pairs[][2] = {{0, 1}, {4, 5}, {6, 6}, {7, 7}, {2, 6}, {5, 0}, {1, 7}, {4, 4}};
    int n = 0;
    for (int op = 0; op < 5; ++op) {
        for (const auto& pr : pairs) {
            Seed s;
            s.Byte(0);
            s.Byte(op), s.Byte(pr[0]), s.Byte(pr[1]);
            s.Byte((n % 4) << 1 | (n % 3 == 0 ? 1 : 0));  // form, same image
            s.Byte(17), s.Byte(9), s.Byte(3), s.Byte(n & 1);
            s.Byte(11), s.Byte(7), s.Byte(1), s.Byte((n >> 1) & 1);
            s.Word(uint32_t(n * 7919));
            s.Small(-2), s.Small(1), s.Small(20), s.Small(6);  // destination
            s.Small(1), s.Small(-1), s.Small(9), s.Small(5);   // source
            s.Byte(128 + n);
            seeds.push_back(s);
            ++n;
        }
    }
    // Rotation (mode 0x00-0x0F) and the stretches (0x10-0x3F).
    for (int mode : {0x03, 0x0B, 0x01, 0x13, 0x23, 0x32, 0x3B}) {
        Seed s;
        s.Byte(2);
        s.Byte(mode);
        s.Byte(23), s.Byte(17), s.Byte(2), s.Byte(mode & 1);
        s.Byte(19), s.Byte(13), s.Byte(3), s.Byte(0);
        s.Word(uint32_t(mode * 7919));
        s.Small(5), s.Small(4), s.Small(9), s.Small(6);
        if (mode < 0x10) {
            s.Byte(1), s.Word(0x7FC00000u);  // a NaN angle
            s.Byte(0), s.Byte(48);           // zoom 1.5
        } else {
            s.Small(30), s.Small(20), s.Small(17), s.Small(11);
        }
        seeds.push_back(s);
    }
    // HAL entries, both layouts.
    for (int entry = 0; entry < 20; ++entry) {
        Seed s;
        s.Byte(4);
        s.Byte(entry), s.Byte(entry & 1), s.Byte(37 + entry), s.Byte(entry % 7), s.Byte(entry % 5);
        s.Byte(entry % 3);
        s.Small(entry * 3);
        s.Word(uint32_t(entry * 104729));
        seeds.push_back(s);
    }
    int failed = 0;
    for (size_t i = 0; i < seeds.size(); ++i)
        if (!fuzzseed::WriteSeed(std::string(argv[1]) + "/seed_" + std::to_string(i), seeds[i].bytes))
            ++failed;
    return failed == 0 ? 0 : 1;
}
