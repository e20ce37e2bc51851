// Fuzzes the character data reader: the input is a prop.prp, given to all
// eight characters; start-up's hit-point table and a whole load of one
// character either succeed or end in the game's fatal error, and a loaded
// character holds only lists whose loop frames lie inside them and events in
// time order.
#include <cstdlib>

#include "game/frame/sysfatal.h"
#include "game/match/charadata.h"
#include "tests/game/match/fuzz_stage_host.h"

namespace {

void Check(const CCharaProp& p)
{
    for (const CCharaAnimSet& set : p.animSet) {
        for (const CCharaFrameList& list : set.lists) {
            if (list.count > 0 && (list.loopFrame < 0 || static_cast<uint32_t>(list.loopFrame) >= list.count))
                std::abort();
            if (bool(list.frames) != (list.count > 0))
                std::abort();
        }
        for (uint32_t e = 1; e < set.eventCount; ++e)
            if (set.events[e - 1].time > set.events[e].time)
                std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::map<std::string, std::vector<uint8_t>> files;
    for (int32_t id = 1; id <= kCharaCount; ++id)
        files[std::string("data/chara/") + charaName(id) + "/prop.prp"].assign(data, data + size);
    fuzzHostInstall(&files);
    try {
        charaLoadTable();
    } catch (const CExceptGame&) {
    }
    {
        CCharaProp p;
        try {
            charaLoadProp(1 + static_cast<int32_t>(size % kCharaCount), p);
            Check(p);
        } catch (const CExceptGame&) {
        }
    }
    if (fuzzHostLive() != 0)
        std::abort();
    return 0;
}
