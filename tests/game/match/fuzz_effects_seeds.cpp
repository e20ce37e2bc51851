// Writes the seeds of fuzz_effects into the folder named by its argument: the
// generated effect file and its broken variants' effect files.
#include <cstdio>
#include <string>

#include "tools/mkgamedata/gamedata.h"

namespace {

bool Write(const std::string& path, const mkgd::Bytes& bytes)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    const bool ok = out && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (out)
        std::fclose(out);
    if (!ok)
        std::fprintf(stderr, "fuzz_effects_seeds: cannot write %s\n", path.c_str());
    return ok;
}

}  // namespace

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
    if (!Write(folder + "/effect_whole", mkgd::EffectProp()) || !Write(folder + "/effect_jump", mkgd::EffectProp(jump)) ||
        !Write(folder + "/effect_empty", mkgd::EffectProp(empty)))
        return 1;
    std::printf("3 seeds\n");
    return 0;
}
