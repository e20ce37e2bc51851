// Fuzzes the battle overlay: the input's first 616 bytes (or all of a
// shorter input) are the guide layout "data/guide/prop.prp"; the rest is a
// run of frames, 12 bytes each: per player a state byte, a rank byte and an
// HP byte; then the messages to start (bits 0-2: ready, start, finish), a
// player and a signed score for a pop-up (the byte times 13, so large values
// come up too), and the maximum HP. A short layout ends in the game's fatal
// error; any layout draws every frame without a fault, and the overlay gives
// every host object back.
#include "game/frame/factories.h"
#include "game/frame/sysfatal.h"
#include "game/match/overlay.h"
#include "tests/game/match/fuzz_stage_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const size_t layoutBytes = size < kGuideLayoutBytes ? size : kGuideLayoutBytes;
    std::map<std::string, std::vector<uint8_t>> files;
    files["data/guide/prop.prp"].assign(data, data + layoutBytes);
    files["data/guide/img0.png"] = {1};
    fuzzHostInstall(&files);
    {
        CMatchHud hud;
        try {
            hud.panelImage = sysLoadImage("data/guide/img0");
            guideLoadLayout(hud.layout);
            for (size_t at = layoutBytes; at + 12 <= size; at += 12) {
                const uint8_t* f = data + at;
                HudInput in;
                for (int32_t i = 0; i < 4; ++i) {
                    in.state[i] = f[i] % 7;
                    in.rank[i] = static_cast<int8_t>(f[4 + i]);
                    in.hp[i] = static_cast<float>(f[8 + (i & 1)]);
                    in.maxHp[i] = static_cast<float>(static_cast<int8_t>(f[11]));
                }
                if (f[10] & 1)
                    hud.StartReady();
                if (f[10] & 2)
                    hud.StartGo();
                if (f[10] & 4)
                    hud.StartFinish();
                if (f[10] & 8)
                    hud.ShowScore(f[10] >> 4 & 3, static_cast<int8_t>(f[9]) * 13 * (f[10] >> 6));
                hud.Draw(in);
            }
        } catch (const CExceptGame&) {
        }
    }
    if (fuzzHostLive() != 0)
        std::abort();
    return 0;
}
