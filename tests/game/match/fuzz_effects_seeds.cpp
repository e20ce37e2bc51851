// Writes the seeds of fuzz_effects into the folder named by its argument: the
// generated effect file and its broken variants' effect files.
#include <cstdio>
#include <string>

#include "tests/fuzz/seed_writer.h"
#include "tools/mkgamedata/gamedata.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_effects_seeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    mkgd::EffectFaults jump, empty;
    jump.jumpToSelf = true;
    empty.emptyList = true;
    const char* const self = "fuzz_effects_seeds";
    if (!fuzzseed::WriteSeedOrSay(self, folder + "/effect_whole", mkgd::EffectProp()) ||
        !fuzzseed::WriteSeedOrSay(self, folder + "/effect_jump", mkgd::EffectProp(jump)) ||
        !fuzzseed::WriteSeedOrSay(self, folder + "/effect_empty", mkgd::EffectProp(empty)))
        return 1;
    std::printf("3 seeds\n");
    return 0;
}
