// Writes the seeds of fuzz_chara into the folder named by its argument: the
// eight generated characters' prop.prp files.
#include <cstdio>
#include <string>

#include "tests/fuzz/seed_writer.h"
#include "tools/mkgamedata/gamedata.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_chara_seeds FOLDER\n");
        return 2;
    }
    for (int id = 1; id <= 8; ++id) {
        const mkgd::Bytes bytes = mkgd::CharaProp(id);
        const std::string path = std::string(argv[1]) + "/chara_" + mkgd::kCharaNames[id - 1];
        if (!fuzzseed::WriteSeedOrSay("fuzz_chara_seeds", path, bytes))
            return 1;
    }
    std::printf("8 seeds\n");
    return 0;
}
