// Fuzzes the effect data reader and the timelines it feeds: the input is
// "data/effect/prop.prp". A load either succeeds or ends in the game's fatal
// error; a loaded set holds only frame and sub references inside it, and
// every definition, spawned at once and run for 64 updates with a draw after
// each, neither hangs nor touches memory outside its pools.
#include <cstdlib>
#include <string>

#include "base/dmath.h"
#include "game/frame/sysfatal.h"
#include "game/match/match.h"
#include "tests/game/match/fuzz_stage_host.h"

namespace {

bool Inside(int32_t n, uint32_t count) { return n >= 0 && static_cast<uint32_t>(n) < count; }

void Check(const CEffectData& d)
{
    for (uint32_t i = 0; i < d.defCount; ++i) {
        const CEffectDef& def = d.defs[i];
        for (uint32_t l = 0; l <= def.subCount; ++l) {
            const CEffectKeyList& list = l == 0 ? def.keys : def.subs[l - 1];
            for (uint32_t k = 0; k < list.count; ++k) {
                const CEffectKey& key = list.keys[k];
                if (k > 0 && list.keys[k - 1].time > key.time)
                    std::abort();
                if (key.command == EffectFrame && !Inside(key.n[0], d.frameCount))
                    std::abort();
                if (key.command == EffectParticle && !Inside(key.n[0], def.subCount))
                    std::abort();
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool math = kevra::DmathInit();
    (void)math;
    std::map<std::string, std::vector<uint8_t>> files;
    files["data/effect/prop.prp"].assign(data, data + size);
    for (int i = 0; i < 4; ++i)
        files["data/effect/img" + std::to_string(i)] = {0};
    fuzzHostInstall(&files);
    {
        CMatch match;
        try {
            match.effects.Init(&match);
            Check(match.effects.data);
            const uint32_t defs = match.effects.data.defCount < 64 ? match.effects.data.defCount : 64;
            for (uint32_t d = 0; d < defs; ++d)
                match.effects.Spawn(static_cast<int32_t>(d), {static_cast<int32_t>(d), 0}, static_cast<int32_t>(d % 4),
                                    static_cast<int32_t>(d % 2), 1.0f, 0.5f);
            for (int u = 0; u < 64; ++u) {
                match.effects.Update();
                match.effects.Draw();
            }
        } catch (const CExceptGame&) {
        }
        match.effects.Release();
    }
    if (fuzzHostLive() != 0)
        std::abort();
    return 0;
}
