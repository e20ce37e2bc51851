// Writes the seeds of fuzz_match (layout in fuzz_match.h) into the folder
// named by its argument:
// - "play_*": each generated character on each stage kind behind the words
//   of the character course (tests/tools/match_run/sc_course.inp), with
//   items held, CPU players and, for some, a net game;
// - "edge_*": the first character's generated file with one kind of value
//   set to an edge of its range (0, -1, the smallest and largest, 2^23, 8e6,
//   NaN, the infinities, the smallest denormal): each header value alone,
//   and each per-set value, frame field and event field in every set at once.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tests/fuzz/seed_writer.h"
#include "tests/game/match/fuzz_match.h"
#include "tools/match_run/inputscript.h"
#include "tools/mkgamedata/gamedata.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kSets = 73;
constexpr int kFrameInts = 24;

const int32_t kIntEdges[] = {0, -1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                             1 << 23, 8000000, -8000000};
const float kFloatEdges[] = {0.0f,
                             -1.0f,
                             8388608.0f,
                             8.0e6f,
                             -8.0e6f,
                             std::numeric_limits<float>::max(),
                             -std::numeric_limits<float>::max(),
                             std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::denorm_min()};

uint32_t Le(const Bytes& b, size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

void Put(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Where the values of a prop.prp are, by kind (byte offsets).
struct PropFields {
    std::vector<size_t> setValues[4];             // value0, value1 (floats), value2, value3 (ints)
    std::vector<size_t> frameFields[kFrameInts];  // every frame's field j
    std::vector<size_t> eventTimes, eventInts, eventFloats;
};

PropFields Walk(const Bytes& prop)
{
    PropFields f;
    size_t at = mkgd::kCharaHeaderBytes;
    for (int s = 0; s < kSets; ++s) {
        for (int list = 0; list < 3; ++list) {
            const uint32_t count = Le(prop, at);
            at += 4;
            for (uint32_t i = 0; i < count; ++i, at += 4 * kFrameInts)
                for (int j = 0; j < kFrameInts; ++j)
                    f.frameFields[j].push_back(at + 4 * j);
            at += 4;  // loop frame
        }
        const uint32_t events = Le(prop, at);
        at += 4;
        for (uint32_t e = 0; e < events; ++e) {
            f.eventTimes.push_back(at);
            const uint32_t type = Le(prop, at + 4);
            at += 8;
            if (type == 0 || type == 1) {
                for (int k = 0; k < 3; ++k)
                    f.eventInts.push_back(at + 4 * k);
                f.eventFloats.push_back(at + 12);
                f.eventFloats.push_back(at + 16);
                at += 20;
            } else if (type == 2) {
                f.eventInts.push_back(at);
                at += 4;
            }
        }
        for (int k = 0; k < 4; ++k)
            f.setValues[k].push_back(at + 4 * k);
        at += 16;
    }
    return f;
}

class Writer {
public:
    Writer(std::string folder, const CInputScript& script) : folder_(std::move(folder)), script_(script) {}

    // One seed: the header bytes, the course's words from the frame on, the prop.
    bool Seed(const std::string& name, const uint8_t header[fuzzmatch::kHeaderBytes], int32_t firstFrame,
              const Bytes& prop)
    {
        Bytes bytes(header, header + fuzzmatch::kHeaderBytes);
        const int32_t words = header[13];
        for (int32_t f = firstFrame; f < firstFrame + words; ++f) {
            const uint32_t w = script_.Word(f, 0);
            for (int k = 0; k < 4; ++k)
                bytes.push_back(static_cast<uint8_t>(w >> (8 * k)));
        }
        bytes.insert(bytes.end(), prop.begin(), prop.end());
        ++count_;
        return fuzzseed::WriteSeedOrSay("fuzz_match_seeds", folder_ + "/" + name, bytes);
    }
    int Count() const { return count_; }

private:
    std::string folder_;
    const CInputScript& script_;
    int count_ = 0;
};

// A header: the stage byte, frames, characters (player 0's first), items,
// players, seed; 255 words.
void Header(uint8_t out[fuzzmatch::kHeaderBytes], uint8_t stage, int id, int variant)
{
    out[0] = stage;
    out[1] = 255;
    for (int i = 0; i < 4; ++i) {
        out[2 + i] = static_cast<uint8_t>((id - 1 + (i == 0 ? 0 : i + variant)) % 8);
        out[6 + i] = static_cast<uint8_t>((variant + 3 * i) % 9);
    }
    out[10] = static_cast<uint8_t>(variant % 3 == 0 ? 0x06 : variant % 3 == 1 ? 0x07 : 0x80 | 0x04);
    out[11] = static_cast<uint8_t>(7 * variant + id);
    out[12] = 0;
    out[13] = 255;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_match_seeds FOLDER\n");
        return 2;
    }
    CInputScript script;
    std::string error;
    if (!script.Load(KS_SOURCE_DIR "/tests/tools/match_run/sc_course.inp", &error)) {
        std::fprintf(stderr, "fuzz_match_seeds: %s\n", error.c_str());
        return 1;
    }
    Writer writer(argv[1], script);
    // The stage bytes: the race's start, goal and area 2, the sandbox's area 3, the battle.
    const uint8_t stages[] = {fuzzmatch::RaceStart, fuzzmatch::RaceGoal, fuzzmatch::RaceMiddle | (1 << 3),
                              fuzzmatch::Sandbox | (3 << 3), fuzzmatch::Battle};
    uint8_t header[fuzzmatch::kHeaderBytes];
    for (int id = 1; id <= 8; ++id)
        for (int s = 0; s < 5; ++s) {
            Header(header, stages[s], id, s + id);
            if (!writer.Seed("play_" + std::string(mkgd::kCharaNames[id - 1]) + "_" + std::to_string(s), header,
                             s == 3 ? 0 : 120 * s, mkgd::CharaProp(id)))
                return 1;
        }

    const Bytes whole = mkgd::CharaProp(1);
    const PropFields fields = Walk(whole);
    int n = 0;
    // Writes a copy with the value at every offset; the stage turns with each seed.
    auto edge = [&](const std::string& name, const std::vector<size_t>& at, uint32_t value) {
        Bytes prop = whole;
        for (size_t offset : at)
            Put(prop, offset, value);
        Header(header, stages[n % 5], 1, n);
        ++n;
        return writer.Seed("edge_" + name, header, 0, prop);
    };
    // The header's values: 0-1 and 11, 19, 20 are int32, the rest floats.
    for (int v = 0; v < 25; ++v) {
        const bool isInt = v <= 1 || v == 11 || v == 19 || v == 20;
        const std::vector<size_t> at = {static_cast<size_t>(4 * v)};
        for (size_t e = 0; e < (isInt ? std::size(kIntEdges) : std::size(kFloatEdges)); ++e) {
            const uint32_t value = isInt ? static_cast<uint32_t>(kIntEdges[e]) : Bits(kFloatEdges[e]);
            if (!edge("head" + std::to_string(v) + "_" + std::to_string(e), at, value))
                return 1;
        }
    }
    for (int k = 0; k < 4; ++k)
        for (size_t e = 0; e < (k >= 2 ? std::size(kIntEdges) : std::size(kFloatEdges)); ++e)
            if (!edge("setvalue" + std::to_string(k) + "_" + std::to_string(e), fields.setValues[k],
                      k >= 2 ? static_cast<uint32_t>(kIntEdges[e]) : Bits(kFloatEdges[e])))
                return 1;
    for (int j = 0; j < kFrameInts; ++j)
        for (size_t e = 0; e < std::size(kIntEdges); ++e)
            if (!edge("frame" + std::to_string(j) + "_" + std::to_string(e), fields.frameFields[j],
                      static_cast<uint32_t>(kIntEdges[e])))
                return 1;
    for (size_t e = 0; e < std::size(kIntEdges); ++e)
        if (!edge("eventtime_" + std::to_string(e), fields.eventTimes, static_cast<uint32_t>(kIntEdges[e])) ||
            !edge("eventint_" + std::to_string(e), fields.eventInts, static_cast<uint32_t>(kIntEdges[e])))
            return 1;
    for (size_t e = 0; e < std::size(kFloatEdges); ++e)
        if (!edge("eventfloat_" + std::to_string(e), fields.eventFloats, Bits(kFloatEdges[e])))
            return 1;
    std::printf("%d seeds\n", writer.Count());
    return 0;
}
