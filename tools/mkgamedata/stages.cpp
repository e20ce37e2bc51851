// The four stages: the race "ta", the sandbox "sc", the hills "hg" and the
// battle arena "bt".
//
// Files of area n in "data/stage/<code>/", every number a little-endian int32:
//   "map<n>.dat": width, height, then width x height cell codes 0-14,
//     x outer, y inner (the cell of (x, y) is value 2 + x * height + y);
//   "map<n>.hgt": width x height floor heights in the same order, 65535 for a
//     pixel without floor;
//   "prop<n>.dat": four start points (x, map row y, facing 1 right / 0 left);
//     the object count and per object x, y, lineType, then depth (type 0) or
//     x1, y1, x2, y2 (types 1-3), then blend; the spawn count and per spawn
//     the fixed flag, x and y when fixed, and the item kind (8 = random).
//   "img<n>_<j>.png": the background layers, tiles placed left to right in
//     rows; each shows the area's terrain, one colour per cell code (code 0
//     light grey, 1 (walls) brown, 3 dark blue-grey, others PartColour(code)), floor
//     with a height lighter by the height, every region (same code and
//     height) framed by a 1-pixel border of its colour at half intensity;
//   "img<n>_spr<k>.png": the picture of object k, a block of PartColour(50 + k).
// A floor pixel (x, r) of height v carries a body standing at ground row
// r + v and height v, drawn at row r (the raised platforms below).
//
// Every area covers the whole 640 x 480 screen, so no frame of a match shows
// an earlier screen around it: an area laid out on a smaller playfield
// (W x H from its top-left) is walled up to 640 x 480 on the right and below
// with solid cells (code 1, no floor), which every body and item meets
// exactly as it meets the outside of the map.
//
// Race "ta" (stage type 1): 13 areas, playfield 400 x 400, drawn rows 0-239 code 3
// (faces, no floor), rows 240-399 code 0 floor of height 0, and a goal
// column (code 9) at x 384-399 that ends every area; area 3's floor starts
// at row 268, with goal cells on rows 268-275 for x 311-383 (the CPU at
// x >= 311 walks Up into them). Start points (20, 280), (26, 310), (33, 340),
// (40, 370) facing right (area 3: rows 308, 338, 368, 398). Area 0: a
// type-1 occlusion object (sprite at (200, 240), line (210, 300)-(230, 380)),
// a fixed spawn of kind 0 at (100, 300) and a random spawn; two layer tiles
// (256 and 144 wide). Area 1: a plain object of depth 320. Area 2: a type-3
// object with the line (100, 300)-(20, 260) (stored swapped). Area 4: six
// hidden objects at the reveal rectangles and spring cells (code 11) at
// x 151-156, rows 259-287 (the first rectangle). Area 5: a type-2 object.
// Decoration pictures: "img7_spr0" 64 x 64, "img8_spr0" 64 x 64,
// "img8_spr1"-"img8_spr3" 512 x 64, "img10_spr0", "img10_spr1" 512 x 240.
//
// Sandbox "sc" (stage type 2), every cell code:
//   area 0, playfield 400 x 400 (floor rows 240-399): feature strips on rows 250-289:
//     x 20-59 slow (2), 80-99 spring (11), 120-159 water (13), 180-199
//     hazard (8), 220-239 ground hazard (12), 260-279 ground goal (14),
//     300-339 auto-walk (10, floor 0), 360-379 goal (9); a solid pillar
//     (1) at x 40-79, rows 340-379;
//   area 1, playfield 400 x 400: a platform of height 40 over ground rows 280-319 at
//     x 40-119 (top drawn on rows 240-279, its front face rows 280-319 code 3
//     with a ladder (5) at x 70-89); a ledge platform of height 24 at
//     x 160-239 (top rows 240-275, front rows 276-299 code 4); a raised step
//     of height 24 at x 280-339 (top rows 240-375, front rows 376-399 code 3)
//     with step-right cells (6) at x 276-279 and step-left cells (7) at
//     x 340-343 on rows 264-399;
//   area 2, 1280 x 480: floor rows 240-479, goal column x 1264-1279, three
//     random spawns, three layer tiles of 512 (camera and fall-out tests);
//   area 3, playfield 640 x 400, the character course (floor rows 240-399, player 0
//     starts at (10, 360) facing right, the others stand at row 250): on
//     the bottom lane (rows 340-399) slow cells (2) at x 30-69 and a solid
//     pillar (1) at x 160-179; on the middle lane (rows 300-339) water (13)
//     at x 200-239, a spring (11) at x 250-259, step-right cells (6) at
//     x 300-303 before a step of height 24 (x 304-343, ground rows 300-400)
//     whose right side drops to the floor; a platform of height 100
//     (x 344-403 over ground rows 300-340) whose front face has a ladder (5)
//     at x 350-369, with floor at its right on rows 200-239; a hazard (8)
//     at x 420-439 on rows 200-399.
//
// Hills "hg" (stage type 3): two areas of 640 x 480, floor rows 240-439 on a
// wall of rows 440-479, a goal column (9) at x 608-623 before a wall at
// x 624-639, and two raised hills (platforms with a front face, code 3) that
// the step cells (6 on their left, 7 on their right) lead up and down: area 0
// a hill of height 24 at x 200-279 and one of height 48 at x 400-479, area 1
// the same two hills swapped. Starts (20, 300), (20, 340), (20, 380),
// (20, 420) facing right; one random spawn each.
//
// Battle "bt" (stage type 4): one area of 640 x 480: rows 0-199 code 3, floor
// rows 200-439, rows 440-479 solid; hazard cells (8) in the 16 columns at
// each side; starts (200, 260) right, (440, 260) left, (200, 380) right,
// (440, 380) left; two random spawns; decoration "img0_spr0" 64 x 48; two
// layer tiles of 320.
#include "tools/mkgamedata/gamedata.h"

#include <string>
#include <vector>

#include "tools/mkgamedata/stagebuilder.h"

namespace mkgd {
namespace {

StageObject Plain(int32_t x, int32_t y, int32_t depth, int32_t w, int32_t h) {
    return {x, y, 0, depth, 0, 0, 0, 0, 0, w, h};
}
StageObject Lined(int32_t x, int32_t y, int32_t type, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                  int32_t w, int32_t h) {
    return {x, y, type, 0, x1, y1, x2, y2, 1, w, h};
}

// A 640 x 480 area whose playfield is the top-left w x h: the rest is wall.
StageArea Walled(int32_t w, int32_t h) {
    StageArea a(640, 480);
    a.Paint({w, 0, 640 - w, 480}, 1, kNoFloor);
    a.Paint({0, h, 640, 480 - h}, 1, kNoFloor);
    return a;
}

std::vector<StageArea> Race() {
    // The six reveal rectangles of area 4 {x1, y1, x2, y2}.
    const int32_t reveal[6][4] = {{151, 259, 156, 287}, {303, 155, 308, 183}, {567, 232, 572, 260},
                                  {838, 170, 843, 198}, {856, 325, 861, 353}, {1143, 217, 1148, 245}};
    std::vector<StageArea> areas;
    for (int n = 0; n < 13; ++n) {
        StageArea a = Walled(400, 400);
        const int32_t top = n == 3 ? 268 : 240;
        a.Paint({0, top, 400, 400 - top}, 0, 0);
        a.Paint({384, top, 16, 400 - top}, 9, 0);
        if (n == 3)
            a.Paint({311, 268, 73, 8}, 9, 0);
        for (int j = 0; j < 4; ++j)
            a.Start(j, 20 + (20 * j) / 3, top + 40 + 30 * j, 1);
        switch (n) {
        case 0:
            a.Add(Lined(200, 240, 1, 210, 300, 230, 380, 32, 64));
            a.Add(StageSpawn{true, 100, 300, 0});
            a.Add(StageSpawn{false, 0, 0, 8});
            a.SetTileWidth(256);
            break;
        case 1:
            a.Add(Plain(150, 260, 320, 48, 48));
            break;
        case 2:
            a.Add(Lined(20, 240, 3, 100, 300, 20, 260, 80, 64));
            break;
        case 4:
            for (const auto& r : reveal)
                a.Add(Plain(r[0] - 5, r[1], r[3], 16, 32));
            a.Paint({151, 259, 6, 29}, 11, 0);
            break;
        case 5:
            a.Add(Lined(296, 250, 2, 300, 250, 320, 390, 32, 140));
            break;
        default:
            break;
        }
        areas.push_back(std::move(a));
    }
    return areas;
}

std::vector<StageArea> Sandbox() {
    std::vector<StageArea> areas;
    StageArea a0 = Walled(400, 400);
    a0.Paint({0, 240, 400, 160}, 0, 0);
    const struct {
        int32_t x0, x1;
        uint8_t code;
    } strips[] = {{20, 60, 2},   {80, 100, 11},  {120, 160, 13}, {180, 200, 8},
                  {220, 240, 12}, {260, 280, 14}, {300, 340, 10}, {360, 380, 9}};
    for (const auto& s : strips)
        a0.Paint({s.x0, 250, s.x1 - s.x0, 40}, s.code, 0);
    a0.Paint({40, 340, 40, 40}, 1, kNoFloor);
    a0.Start(0, 10, 300, 1), a0.Start(1, 10, 320, 1), a0.Start(2, 100, 320, 1), a0.Start(3, 100, 390, 1);
    areas.push_back(std::move(a0));

    StageArea a1 = Walled(400, 400);
    a1.Paint({0, 240, 400, 160}, 0, 0);
    a1.Platform(40, 120, 280, 320, 40, 3);
    a1.Paint({70, 280, 20, 40}, 5, kNoFloor);
    a1.Platform(160, 240, 264, 300, 24, 4);
    a1.Platform(280, 340, 264, 400, 24, 3);
    a1.Paint({276, 264, 4, 136}, 6, 0);
    a1.Paint({340, 264, 4, 136}, 7, 0);
    a1.Start(0, 10, 330, 1), a1.Start(1, 10, 350, 1), a1.Start(2, 10, 370, 1), a1.Start(3, 130, 360, 1);
    areas.push_back(std::move(a1));

    StageArea a2(1280, 480);
    a2.Paint({0, 240, 1280, 240}, 0, 0);
    a2.Paint({1264, 240, 16, 240}, 9, 0);
    for (int j = 0; j < 4; ++j)
        a2.Start(j, 20, 280 + 40 * j, 1);
    for (int i = 0; i < 3; ++i)
        a2.Add(StageSpawn{false, 0, 0, 8});
    areas.push_back(std::move(a2));

    StageArea a3 = Walled(640, 400);
    a3.Paint({0, 240, 640, 160}, 0, 0);
    a3.Paint({30, 340, 40, 60}, 2, 0);
    a3.Paint({160, 340, 20, 60}, 1, kNoFloor);
    a3.Paint({200, 300, 40, 40}, 13, 0);
    a3.Paint({250, 300, 10, 40}, 11, 0);
    a3.Platform(304, 344, 300, 400, 24, 3);
    a3.Paint({300, 300, 4, 100}, 6, 0);
    a3.Platform(344, 404, 300, 340, 100, 3);
    a3.Paint({350, 240, 20, 100}, 5, kNoFloor);
    a3.Paint({404, 200, 36, 40}, 0, 0);
    a3.Paint({420, 200, 20, 200}, 8, 0);
    a3.Start(0, 10, 360, 1), a3.Start(1, 10, 250, 1), a3.Start(2, 40, 250, 1), a3.Start(3, 70, 250, 1);
    areas.push_back(std::move(a3));
    return areas;
}

std::vector<StageArea> Hills() {
    std::vector<StageArea> areas;
    for (int n = 0; n < 2; ++n) {
        StageArea a = Walled(624, 440);
        a.Paint({0, 240, 624, 200}, 0, 0);
        a.Paint({608, 240, 16, 200}, 9, 0);
        const int32_t heights[2] = {n == 0 ? 24 : 48, n == 0 ? 48 : 24};
        const int32_t lefts[2] = {200, 400};
        for (int k = 0; k < 2; ++k) {
            const int32_t x0 = lefts[k], x1 = x0 + 80, h = heights[k];
            a.Platform(x0, x1, 280, 440, h, 3);
            a.Paint({x0 - 4, 280, 4, 160}, 6, 0);
            a.Paint({x1, 280, 4, 160}, 7, 0);
        }
        for (int j = 0; j < 4; ++j)
            a.Start(j, 20, 300 + 40 * j, 1);
        a.Add(StageSpawn{false, 0, 0, 8});
        areas.push_back(std::move(a));
    }
    return areas;
}

std::vector<StageArea> Battle() {
    StageArea a(640, 480);
    a.Paint({0, 200, 640, 240}, 0, 0);
    a.Paint({0, 440, 640, 40}, 1, kNoFloor);
    a.Paint({0, 200, 16, 240}, 8, 0);
    a.Paint({624, 200, 16, 240}, 8, 0);
    a.Start(0, 200, 260, 1), a.Start(1, 440, 260, 0), a.Start(2, 200, 380, 1), a.Start(3, 440, 380, 0);
    a.Add(StageSpawn{false, 0, 0, 8});
    a.Add(StageSpawn{false, 0, 0, 8});
    a.SetTileWidth(320);
    std::vector<StageArea> areas;
    areas.push_back(std::move(a));
    return areas;
}

}  // namespace

void WriteStages(GameSet& set) {
    PutStage(set, "ta", Race());
    const std::string ta = "data/stage/ta/";
    set.Put(ta + "img7_spr0.png", Block(64, 64, PartColour(60)).Png());
    set.Put(ta + "img8_spr0.png", Block(64, 64, PartColour(61)).Png());
    for (int k = 1; k <= 3; ++k)
        set.Put(ta + "img8_spr" + std::to_string(k) + ".png", Block(512, 64, PartColour(61 + k)).Png());
    for (int k = 0; k < 2; ++k)
        set.Put(ta + "img10_spr" + std::to_string(k) + ".png", Block(512, 240, PartColour(65 + k)).Png());
    PutStage(set, "sc", Sandbox());
    PutStage(set, "hg", Hills());
    PutStage(set, "bt", Battle());
    set.Put("data/stage/bt/img0_spr0.png", Block(64, 48, PartColour(67)).Png());
}

}  // namespace mkgd
