// Writes the seeds of fuzz_overlay into the folder named by its argument:
// the generated guide layout followed by frames that place players, run the
// gauge, start every message and pop up gains and losses; and the layout
// alone.
#include <cstdio>
#include <string>

#include "tests/fuzz/seed_writer.h"
#include "tools/mkgamedata/gamedata.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_overlay_seeds FOLDER\n");
        return 2;
    }
    mkgd::GameSet set;
    std::string error;
    if (!mkgd::MakeGameSet("", false, set, &error)) {
        std::fprintf(stderr, "fuzz_overlay_seeds: %s\n", error.c_str());
        return 1;
    }
    const mkgd::Bytes layout = set.Files().at("data/guide/prop.prp");
    mkgd::Bytes frames = layout;
    for (uint8_t t = 0; t < 40; ++t) {
        // States 0-5, places for some, HP going down, messages and pop-ups.
        const uint8_t frame[12] = {0, uint8_t(t % 6), 1, 5, 0xFF, uint8_t(t < 20 ? 0xFF : 0), 2, 0xFF,
                                   uint8_t(100 - t), uint8_t(t * 7), uint8_t(t % 5 == 0 ? 0x0F | (t << 4) : 0), 100};
        frames.insert(frames.end(), frame, frame + 12);
    }
    const std::string folder = argv[1];
    if (!fuzzseed::WriteSeedOrSay("fuzz_overlay_seeds", folder + "/guide_layout", layout) ||
        !fuzzseed::WriteSeedOrSay("fuzz_overlay_seeds", folder + "/guide_frames", frames))
        return 1;
    std::printf("2 seeds\n");
    return 0;
}
