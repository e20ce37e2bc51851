// The match's trace rows and their hash.
#include "game/match/matchtrace.h"

#include <cstdio>
#include <cstring>

#include "game/frame/gamerand.h"
#include "game/match/chara.h"
#include "game/match/cpucontroller.h"
#include "game/match/inputword.h"
#include "game/match/match.h"

std::string matchTraceHeader()
{
    // The column names follow the order in which matchTraceRow writes values: 6 match columns, 6
    // per player and 12 per character, 78 in all.
    std::string s = "frame,branch,area,scrollX,scrollY,rand";
    for (int i = 0; i < 4; ++i) {
        const std::string p = "p" + std::to_string(i);
        s += "," + p + "type," + p + "word," + p + "state," + p + "rank," + p + "score," + p + "mt";
    }
    for (int i = 0; i < 4; ++i) {
        const std::string c = ",c" + std::to_string(i);
        s += c + "x" + c + "y" + c + "z" + c + "facing" + c + "state" + c + "frame" + c + "hp" + c + "held" + c + "vx" +
             c + "vz" + c + "attack" + c + "water";
    }
    return s + "\n";
}

std::string matchTraceRow(int32_t frame, const CMatch& m)
{
    static const char* const kBranches[] = {"normal", "flash", "freeze"};
    char text[1536];
    int n = std::snprintf(text, sizeof text, "%d,%s,%d,%d,%d,%08x", frame, kBranches[m.lastBranch % 3],
                          m.stage.currentArea, m.stage.scrollX, m.stage.scrollY, gameRandContext().State());
    for (int i = 0; i < 4; ++i) {
        // Every controller is dereferenced, so a row needs all four controllers set.
        const CController& c = *m.controllers[i];
        // Only a CPU controller has a generator index. The static_cast depends on GetType
        // reporting ControllerCpu only for CCpuController.
        const int32_t mt = c.GetType() == ControllerCpu ? static_cast<const CCpuController&>(c).random.Index() : -1;
        n += std::snprintf(text + n, sizeof text - n, ",%d,%08x,%d,%d,%d,%d", c.GetType(), inputWordOf(c),
                           m.state[i], m.rank[i], m.score[i], mt);
    }
    for (int i = 0; i < 4; ++i) {
        const CChara* c = m.GetChara(i);
        if (!c) {
            // Twelve commas keep the twelve empty character columns lined up with the header.
            n += std::snprintf(text + n, sizeof text - n, ",,,,,,,,,,,,");
            continue;
        }
        uint32_t hpBits = 0;
        // hp is written as its raw float bits, so two runs match only when the values are equal
        // bit for bit, not merely equal once printed.
        std::memcpy(&hpBits, &c->hp, sizeof hpBits);
        n += std::snprintf(text + n, sizeof text - n, ",%d,%d,%d,%d,%d,%d,%08x,%d,%d,%d,%d,%d", c->x, c->y, c->z,
                           c->facing, c->state, c->stateFrame, hpBits, c->held, c->vx, c->vz, c->attackId,
                           c->inWater);
    }
    return std::string(text) + "\n";
}

uint64_t matchTraceHash(uint64_t hash, const std::string& row)
{
    // Each byte is XORed in and then multiplied by the FNV prime. Hashing rows one after another
    // therefore gives the same result as hashing them joined, and any change in byte order changes
    // the hash.
    for (unsigned char c : row) {
        hash ^= c;
        hash *= 0x100000001B3ull;
    }
    return hash;
}
