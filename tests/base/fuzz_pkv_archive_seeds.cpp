// Writes the seed corpus of fuzz_pkv_archive into the folder given as the
// argument: archives from the PKV writer, well-formed and malformed.
#include <cstdio>
#include <string>
#include <vector>

#include "base/darchivewriter.h"

// Returns 2 when the folder argument is missing, 1 when any seed could not be written, else 0.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    using kspkv::BuildRaw;
    using kspkv::kMagic;
    using Bytes = std::vector<uint8_t>;
    // Fills n bytes with seed + i * 7 kept to 8 bits, so each entry's contents differ: bytes(3, 3)
    // gives 3, 10, 17.
    auto bytes = [](size_t n, uint8_t seed) {
        Bytes b(n);
        for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
        return b;
    };
    // Each seed goes to seed_ plus its label. The first four are whole archives from the writer,
    // one with two names that differ only in case. The rest are built field by field with
    // BuildRaw, so the header and directory can disagree with the data that follows.
    std::vector<std::pair<std::string, Bytes>> seeds = {
        {"empty_archive", kspkv::Build({})},
        {"one_entry", kspkv::Build({{"a.txt", bytes(10, 1)}})},
        {"nested_names", kspkv::Build({{"bg/title.png", bytes(40, 2)},
                                       {"se/click.wav", bytes(3, 3)},
                                       {"empty", {}},
                                       {"\x95\x5C/\x83\x5C.dat", bytes(17, 4)}})},
        {"case_duplicates", kspkv::Build({{"Bg.png", bytes(1, 5)}, {"bG.PNG", bytes(1, 6)}})},
        {"bad_magic", BuildRaw(0x204B5650u, 0, {}, {})},
        {"short_header", Bytes{'P', 'K', 'V', ' ', 1, 0}},
        {"count_too_large", BuildRaw(kMagic, 3, {{1, "a", 8, 0}}, Bytes(4, 0))},
        {"name_300", BuildRaw(kMagic, 1, {{300, std::string(300, 'n'), 0, 0}}, Bytes(8, 0))},
        {"data_past_end", BuildRaw(kMagic, 1, {{1, "a", 21, 10}}, Bytes(5, 0))},
        {"overlapping", BuildRaw(kMagic, 2, {{1, "a", 0, 20}, {1, "b", 10, 20}}, Bytes(30, 9))},
    };
    // A write that fails is counted and the remaining seeds are still written.
    int failed = 0;
    for (const auto& s : seeds)
        if (!kspkv::WriteWholeFile(std::string(argv[1]) + "/seed_" + s.first, s.second)) ++failed;
    return failed == 0 ? 0 : 1;
}
