// Writes the seed corpus of fuzz_avi_headers into the folder given as the
// argument: whole AVI files, the same cut inside their headers, and a RIFF
// file of another form.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/fuzz/seed_writer.h"
#include "tests/graphics/avi_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s folder\n", argv[0]);
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    const std::vector<uint8_t> avi = kevra::testavi::MakeAvi(4, 3, 2, 10);
    bool ok = fuzzseed::WriteSeed(folder + "seed_whole.avi", avi);
    for (size_t cut : {size_t(11), size_t(23), size_t(60), avi.size() - 1})
        ok = ok && fuzzseed::WriteSeed(folder + "seed_cut_" + std::to_string(cut) + ".avi",
                                       std::vector<uint8_t>(avi.begin(), avi.begin() + long(cut)));
    std::vector<uint8_t> wave(avi);
    std::copy_n("WAVE", 4, wave.begin() + 8);
    ok = ok && fuzzseed::WriteSeed(folder + "seed_wave.wav", wave);
    return ok ? 0 : 1;
}
