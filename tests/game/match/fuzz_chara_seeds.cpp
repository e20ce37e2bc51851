// Writes the seeds of fuzz_chara into the folder named by its argument: the
// eight generated characters' prop.prp files, and the first character's file
// moved to each edge of what the reader accepts or just beyond it
// (chara_edges.h).
#include <cstdio>
#include <string>

#include "tests/fuzz/seed_writer.h"
#include "tests/game/match/chara_edges.h"
#include "tools/mkgamedata/gamedata.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_chara_seeds FOLDER\n");
        return 2;
    }
    int count = 0;
    auto write = [&](const std::string& name, const mkgd::Bytes& bytes) {
        ++count;
        return fuzzseed::WriteSeedOrSay("fuzz_chara_seeds", std::string(argv[1]) + "/" + name, bytes);
    };
    for (int id = 1; id <= 8; ++id)
        if (!write(std::string("chara_") + mkgd::kCharaNames[id - 1], mkgd::CharaProp(id)))
            return 1;
    for (int e = 0; e < charaedges::kEdgeCount; ++e)
        if (!write(std::string("edge_") + charaedges::kEdges[e].name, charaedges::EdgeProp(1, e)))
            return 1;
    std::printf("%d seeds\n", count);
    return 0;
}
