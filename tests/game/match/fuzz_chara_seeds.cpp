// Writes the seeds of fuzz_chara into the folder named by its argument: the
// eight generated characters' prop.prp files.
#include <cstdio>
#include <string>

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
        FILE* out = std::fopen(path.c_str(), "wb");
        if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
            std::fprintf(stderr, "fuzz_chara_seeds: cannot write %s\n", path.c_str());
            if (out)
                std::fclose(out);
            return 1;
        }
        std::fclose(out);
    }
    std::printf("8 seeds\n");
    return 0;
}
