// Writes the seeds of fuzz_chara_run into the folder named by its argument:
// each generated character's prop.prp behind the words of the character
// course (tests/tools/match_run/sc_course.inp), its frames 0-199, 200-399
// and 400-599; and the edge characters (chara_edges.h) of the first two
// characters behind the course's first 200 frames.
#include <cstdio>
#include <string>

#include "tests/fuzz/seed_writer.h"
#include "tests/game/match/chara_edges.h"
#include "tools/match_run/inputscript.h"
#include "tools/mkgamedata/gamedata.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_chara_run_seeds FOLDER\n");
        return 2;
    }
    CInputScript script;
    std::string error;
    if (!script.Load(KS_SOURCE_DIR "/tests/tools/match_run/sc_course.inp", &error)) {
        std::fprintf(stderr, "fuzz_chara_run_seeds: %s\n", error.c_str());
        return 1;
    }
    int count = 0;
    auto write = [&](int first, const mkgd::Bytes& prop, const std::string& name) {
        const int frames = 200;
        mkgd::Bytes bytes = {static_cast<uint8_t>(frames & 0xFF),
                             static_cast<uint8_t>(frames >> 8)};
        for (int f = first; f < first + frames; ++f) {
            const uint32_t w = script.Word(f, 0);
            for (int k = 0; k < 4; ++k)
                bytes.push_back(static_cast<uint8_t>(w >> (8 * k)));
        }
        bytes.insert(bytes.end(), prop.begin(), prop.end());
        ++count;
        return fuzzseed::WriteSeedOrSay("fuzz_chara_run_seeds", std::string(argv[1]) + "/" + name,
                                        bytes);
    };
    for (int id = 1; id <= 8; ++id)
        for (int first : {0, 200, 400})
            if (!write(
                    first, mkgd::CharaProp(id),
                    std::string("run_") + mkgd::kCharaNames[id - 1] + "_" + std::to_string(first)))
                return 1;
    for (int id = 1; id <= 2; ++id)
        for (int e = 0; e < charaedges::kEdgeCount; ++e)
            if (!write(0, charaedges::EdgeProp(id, e),
                       std::string("edge_") + mkgd::kCharaNames[id - 1] + "_" +
                           charaedges::kEdges[e].name))
                return 1;
    std::printf("%d seeds\n", count);
    return 0;
}
