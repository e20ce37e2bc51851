// Writes the seeds of fuzz_stage into the folder named by its argument: the
// generated stages' areas (the sandbox's three, the arena, four of the race),
// each as the fuzz input that holds its three files, whole and as a narrow
// strip of its first 12 columns. libFuzzer takes inputs
// of up to 1 MB unless told otherwise, so each area keeps only as many of its
// first columns as fit (the maps store x outer, so those are a prefix of each
// map; the width is written anew).
#include <algorithm>
#include <cstdio>
#include <string>

#include "tests/fuzz/seed_writer.h"
#include "tests/game/match/fuzz_stage_input.h"
#include "tools/mkgamedata/gamedata.h"

namespace {

constexpr size_t kMaxInput = 1000000;

uint32_t Read32(const mkgd::Bytes& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_stage_seeds FOLDER\n");
        return 2;
    }
    const mkgd::GameSet set = mkgd::BuildGameSet();
    const struct {
        const char* code;
        int area;
        int layers;
    } areas[] = {{"sc", 0, 1}, {"sc", 1, 0}, {"sc", 2, 3}, {"bt", 0, 2},
                 {"ta", 0, 2}, {"ta", 2, 1}, {"ta", 4, 0}, {"ta", 5, 1}};
    int written = 0;
    for (const auto& a : areas) {
        const std::string folder = std::string("data/stage/") + a.code + "/";
        const std::string n = std::to_string(a.area);
        const mkgd::Bytes* map = set.Find(folder + "map" + n + ".dat");
        const mkgd::Bytes* hgt = set.Find(folder + "map" + n + ".hgt");
        const mkgd::Bytes* prop = set.Find(folder + "prop" + n + ".dat");
        if (!map || !hgt || !prop)
            return 1;
        // Each area twice: as wide as fits the input limit, and its first 12
        // columns only (small inputs run a hundred times faster).
        for (const uint32_t most : {0xFFFFFFFFu, 12u}) {
            FuzzStageFiles f;
            f.layers = a.layers;
            f.twoAreas = a.area % 2 == 0;
            f.props = *prop;
            const uint32_t height = Read32(*map, 4);
            const size_t column = 4 * size_t(height);
            const size_t room = kMaxInput - 9 - 8 - f.props.size();
            const uint32_t width =
                std::min({Read32(*map, 0), static_cast<uint32_t>(room / (2 * column)), most});
            f.map.assign(map->begin(), map->begin() + 8 + width * column);
            for (int i = 0; i < 4; ++i)
                f.map[i] = static_cast<uint8_t>(width >> (8 * i));
            f.heights.assign(hgt->begin(), hgt->begin() + width * column);
            const std::vector<uint8_t> bytes = EncodeFuzzStage(f);
            const std::string path = std::string(argv[1]) + "/stage_" + a.code + n + "_w" + std::to_string(width);
            if (!fuzzseed::WriteSeedOrSay("fuzz_stage_seeds", path, bytes))
                return 1;
            ++written;
        }
    }
    std::printf("%d seeds\n", written);
    return 0;
}
