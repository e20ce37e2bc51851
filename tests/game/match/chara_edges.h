// Characters at the edges of what prop.prp may give (charadata.h): a
// generated character's file with its speeds, frame points, boxes, durations
// and floats moved to the largest values the reader accepts, and a few just
// beyond them, which it must refuse. The fuzzers of the character data and
// of the running characters take them as seeds, and the character tests run
// them.
#ifndef KS_TESTS_GAME_MATCH_CHARA_EDGES_H
#define KS_TESTS_GAME_MATCH_CHARA_EDGES_H

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tools/mkgamedata/gamedata.h"

namespace charaedges {

constexpr int32_t kReach = 16384;  // kCharaMaxReach
constexpr float kSpeed = 640.0f;   // pixels a frame, the largest accepted (kCharaMaxStep)
constexpr int32_t kHp = 999;       // the largest hit points and recovery (kCharaMaxHp)
constexpr int32_t kFrames = 3600;  // the largest count of frames (kCharaMaxFrames)

struct Edge {
    const char* name;
    bool accepted;  // false: the reader refuses the file
};

// The edges, by index: 0-3 load, 4-12 are refused.
constexpr Edge kEdges[] = {
    {"fast", true},      // every speed +640, hands far ahead and releasing at once
    {"backward", true},  // every speed -640 (gravity lifts), points and boxes at the far corners
    {"extreme-ints", true},  // durations and hand frames at the int32 ends; the header's
                             // whole numbers at their largest; floats at FLT_MAX
    {"zero", true},  // every speed 0, durations 0, empty boxes; 1 hit point, the header's
                     // other whole numbers 0
    {"speed-past", false},     // a walk speed just above 640
    {"speed-nan", false},      // a walk speed that is not a number
    {"hand-past", false},      // a hand point 16385 pixels ahead
    {"power-inf", false},      // an infinite front power
    {"hp-zero", false},        // no hit points
    {"recover-past", false},   // a recovery of 1000
    {"jumphold-minus", false}, // a jump hold of -1 frames
    {"down-past", false},      // lying down for 3601 frames
    {"cutin-forever", false},  // a cut-in of 2^31 - 1 frames
};
constexpr int kEdgeCount = sizeof kEdges / sizeof kEdges[0];

inline void PutInt(mkgd::Bytes& b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}
inline void PutFloat(mkgd::Bytes& b, size_t at, float f) {
    int32_t v;
    std::memcpy(&v, &f, 4);
    PutInt(b, at, v);
}
inline int32_t GetInt(const mkgd::Bytes& b, size_t at) {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= uint32_t(b[at + i]) << (8 * i);
    return static_cast<int32_t>(u);
}

// Calls frame(offset of a frame's first value) for every frame of every set
// and track of the generated file.
template <typename F>
void ForEachFrame(const mkgd::Bytes& b, F frame) {
    size_t at = mkgd::kCharaHeaderBytes;
    for (int s = 0; s < 73; ++s) {
        for (int t = 0; t < 3; ++t) {
            const int32_t count = GetInt(b, at);
            at += 4;
            for (int32_t i = 0; i < count; ++i, at += 96)
                frame(at);
            at += 4;  // loop frame
        }
        const int32_t events = GetInt(b, at);
        at += 4;
        for (int32_t e = 0; e < events; ++e) {
            const int32_t type = GetInt(b, at + 4);
            at += 8 + (type == 0 || type == 1 ? 20 : type == 2 ? 4 : 0);
        }
        at += 16;
    }
}

// The speeds' byte offsets: walk, dash, brake, depth, air, air dash, jump,
// gravity, lowest fall speed, apex band, knock.
constexpr size_t kSpeedAt[11] = {28, 32, 36, 40, 48, 52, 56, 60, 64, 68, 72};

// Frame value offsets (bytes from the frame's start).
constexpr size_t kSrc = 0, kAnchor = 16, kAttach = 24, kDuration = 32, kBody = 36, kAttack = 52,
                 kGrab = 68, kHand = 84, kHandFrame = 92;

// Character id's prop.prp moved to edge e.
inline mkgd::Bytes EdgeProp(int id, int e) {
    mkgd::Bytes b = mkgd::CharaProp(id);
    const std::string name = kEdges[e].name;
    auto box = [&b](size_t at, int32_t x, int32_t y, int32_t w, int32_t h) {
        PutInt(b, at, x), PutInt(b, at + 4, y), PutInt(b, at + 8, w), PutInt(b, at + 12, h);
    };
    if (name == "fast") {
        for (size_t at : kSpeedAt)
            PutFloat(b, at, kSpeed);
        PutFloat(b, 64, -kSpeed);  // falls as fast as it may
        ForEachFrame(b, [&](size_t f) {
            PutInt(b, f + kDuration, 1);
            PutInt(b, f + kHand, kReach), PutInt(b, f + kHand + 4, -kReach);
            PutInt(b, f + kHandFrame, -1);  // a held item or player is thrown at once
            box(f + kAttack, -kReach, -kReach, kReach, kReach);
        });
    } else if (name == "backward") {
        for (size_t at : kSpeedAt)
            PutFloat(b, at, -kSpeed);
        PutFloat(b, 64, kSpeed);  // never falls below +640: rises for ever
        ForEachFrame(b, [&](size_t f) {
            PutInt(b, f + kAnchor, -kReach), PutInt(b, f + kAnchor + 4, kReach);
            PutInt(b, f + kAttach, kReach), PutInt(b, f + kAttach + 4, -kReach);
            PutInt(b, f + kHand, -kReach), PutInt(b, f + kHand + 4, kReach);
            box(f + kSrc, kReach, kReach, -kReach, -kReach);
            box(f + kBody, -kReach, -kReach, kReach, kReach);
            box(f + kGrab, kReach, kReach, kReach, kReach);
        });
    } else if (name == "extreme-ints") {
        for (size_t at = 12; at < 28; at += 4)
            PutFloat(b, at, at % 8 == 0 ? FLT_MAX : -FLT_MAX);  // powers
        PutFloat(b, 8, -FLT_MAX);                               // recovery ratio
        PutInt(b, 0, kHp), PutInt(b, 4, kHp);                   // hit points, recovery
        PutInt(b, 44, kFrames);                                 // jump hold
        PutInt(b, 76, kFrames), PutInt(b, 80, kFrames);         // down time, cut-in
        int n = 0;
        ForEachFrame(b, [&](size_t f) {
            const int32_t end =
                n++ % 2 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
            PutInt(b, f + kDuration, end);
            PutInt(b, f + kHandFrame, end);
        });
    } else if (name == "zero") {
        for (size_t at : kSpeedAt)
            PutFloat(b, at, 0.0f);
        PutInt(b, 0, 1), PutInt(b, 4, 0);
        PutInt(b, 44, 0), PutInt(b, 76, 0), PutInt(b, 80, 0);
        ForEachFrame(b, [&](size_t f) {
            PutInt(b, f + kDuration, 0);
            box(f + kBody, 0, 0, 0, 0);
            box(f + kGrab, 0, 0, 0, 0);
        });
    } else if (name == "speed-past") {
        PutFloat(b, 28, 640.0001f);
    } else if (name == "speed-nan") {
        PutFloat(b, 28, std::numeric_limits<float>::quiet_NaN());
    } else if (name == "hand-past") {
        PutInt(b, mkgd::CharaSetOffset(id, 1) + 4 + kHand, kReach + 1);
    } else if (name == "power-inf") {
        PutFloat(b, 12, std::numeric_limits<float>::infinity());
    } else if (name == "hp-zero") {
        PutInt(b, 0, 0);
    } else if (name == "recover-past") {
        PutInt(b, 4, kHp + 1);
    } else if (name == "jumphold-minus") {
        PutInt(b, 44, -1);
    } else if (name == "down-past") {
        PutInt(b, 76, kFrames + 1);
    } else if (name == "cutin-forever") {
        PutInt(b, 80, std::numeric_limits<int32_t>::max());
    }
    return b;
}

}  // namespace charaedges

#endif
