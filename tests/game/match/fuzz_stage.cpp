// Fuzzes the stage loader (sizes, maps, heights, objects, spawns) and the
// terrain queries over whatever it accepts: any input either loads or ends
// in the game's fatal error, and no handle outlives the match.
#include <cstdlib>

#include "game/frame/sysfatal.h"
#include "game/match/match.h"
#include "tests/game/match/fuzz_stage_host.h"
#include "tests/game/match/fuzz_stage_input.h"

namespace {

// Walks bodies over the loaded area: ground lines, boundaries and both movers.
void Probe(const CStage& stage)
{
    const CStageArea* area = stage.Current();
    if (!area)
        std::abort();
    const int32_t w = static_cast<int32_t>(area->width), h = static_cast<int32_t>(area->height);
    for (int32_t x = -1; x <= w; x += w / 7 + 1) {
        stage.FindGroundLine(x, 0, 0);
        int32_t px = x, py = h / 2, pz = 0;
        stageMovePoint(stage, px, py, pz, 37, -23, true);
        int32_t bx = x, by = h - 1, bz = 30, floor = 0;
        stageMoveBody(stage, bx, by, bz, floor, -11, -40, -50, 24, true);
    }
    for (uint32_t k = 0; k < area->objectCount; ++k)
        stage.TestBoundary(static_cast<int32_t>(k), w / 2, h / 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzStageFiles in;
    if (!DecodeFuzzStage(data, size, in))
        return 0;
    std::map<std::string, std::vector<uint8_t>> files;
    const int areas = in.twoAreas ? 2 : 1;
    for (int n = 0; n < areas; ++n) {
        const std::string k = std::to_string(n);
        files["data/stage/hg/map" + k + ".dat"] = in.map;
        files["data/stage/hg/map" + k + ".hgt"] = in.heights;
        files["data/stage/hg/prop" + k + ".dat"] = in.props;
        for (int j = 0; j < in.layers; ++j)
            files["data/stage/hg/img" + k + "_" + std::to_string(j)] = {};
        for (int j = 0; j < 64; ++j)
            files["data/stage/hg/img" + k + "_spr" + std::to_string(j)] = {};
    }
    fuzzHostInstall(&files);
    {
        CMatch match;
        try {
            match.stage.Load(3, 0, &match);
            Probe(match.stage);
            if (areas == 2) {
                match.stage.LoadArea(1);
                Probe(match.stage);
                match.stage.LoadArea(0);
            }
        } catch (const CExceptGame&) {
        }
    }
    if (fuzzHostLive() != 0)
        std::abort();
    return 0;
}
