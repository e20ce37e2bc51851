// The stage loader: the generated stages field by field, small hand-made
// stages for the edge cases, and every broken stage variant of the data set
// ending in the game's fatal message.
#include <vector>

#include "game/frame/factories.h"
#include "game/match/match.h"
#include "tests/game/match/match_support.h"
#include "tools/mkgamedata/lewriter.h"

namespace {

const char* const kCannotRead = "ファイルから読み込めません。";

// Gives the match a world root, as its set-up does.
void MakeRoot(CMatch& m) { m.worldRoot = sysCreateSprite(sysCreateImage(1, 1), 0, 2); }

class StageTest : public MatchTest {
protected:
    StageTest() { MakeRoot(match); }

    CMatch match;
};

// A stage of type 3 ("hg") written by hand, in place of the generated one
// (these tests load no generated stage): one area of w x h, cells all
// `code`, heights all `height`, the prop file as given.
struct TinyArea {
    int32_t w = 8, h = 6;
    int32_t code = 0, height = 0;
    std::vector<int32_t> prop = {1, 2, 1, 3, 4, 0, 5, 6, 1, 7, 8, 0, 0, 0};  // 4 starts, 0 objects, 0 spawns
};

void PutTiny(FakeHost& host, int n, const TinyArea& a)
{
    const std::string folder = "data/stage/hg/";
    mkgd::LeWriter map, hgt, prop;
    map.Int(a.w), map.Int(a.h);
    for (int32_t i = 0; i < a.w * a.h; ++i) {
        map.Int(a.code);
        hgt.Int(a.height);
    }
    for (int32_t v : a.prop)
        prop.Int(v);
    host.AddFile(folder + "map" + std::to_string(n) + ".dat", map.Take());
    host.AddFile(folder + "map" + std::to_string(n) + ".hgt", hgt.Take());
    host.AddFile(folder + "prop" + std::to_string(n) + ".dat", prop.Take());
}

TEST_F(StageTest, RaceAreasStartsObjectsAndSpawns)
{
    UseFiles("data/stage/ta/");
    match.stage.Load(1, 0, &match);
    const CStage& s = match.stage;
    EXPECT_EQ(s.areaCount, 13u);
    EXPECT_EQ(s.bgmId, 0);
    EXPECT_EQ(s.currentArea, 0);
    for (uint32_t n = 0; n < s.areaCount; ++n) {
        EXPECT_EQ(s.areas[n].width, 640u);  // the screen: a 400 x 400 playfield and walls
        EXPECT_EQ(s.areas[n].height, 480u);
        EXPECT_EQ(bool(s.areas[n].cells), n == 0) << n;  // only the current area keeps its maps
    }
    const CStageArea& a0 = s.areas[0];
    const int32_t starts[4][3] = {{20, 280, 1}, {26, 310, 1}, {33, 340, 1}, {40, 370, 1}};
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(a0.start[j].x, starts[j][0]);
        EXPECT_EQ(a0.start[j].y, starts[j][1]);
        EXPECT_EQ(a0.startFacing[j], starts[j][2]);
    }
    // Three layer tiles, 256, 256 and 128 wide, on one row.
    ASSERT_EQ(a0.layerCount, 3u);
    EXPECT_EQ(a0.layers[0].x, 0);
    EXPECT_EQ(a0.layers[1].x, 256);
    EXPECT_EQ(a0.layers[1].y, 0);
    EXPECT_EQ(a0.layers[2].x, 512);
    // A type-1 line (210, 300)-(230, 380): x = 0.25 y + 135, depth 300.
    ASSERT_EQ(a0.objectCount, 1u);
    const CStageObject& o = a0.objects[0];
    EXPECT_EQ(o.lineType, 1);
    EXPECT_EQ(o.depth, 300);
    EXPECT_FLOAT_EQ(o.slope, 0.25f);
    EXPECT_FLOAT_EQ(o.intercept, 135.0f);
    EXPECT_EQ(o.blend, 1);
    const FakeHost::Sprite* sprite = host.FindSprite(hostHandle(o.sprite));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->level, 79);
    EXPECT_EQ(sprite->x, 200);
    EXPECT_EQ(sprite->y, 240);
    EXPECT_EQ(sprite->blend, 1);
    EXPECT_EQ(sprite->parent, hostHandle(match.worldRoot));
    // A fixed spawn of kind 0 and a random one.
    ASSERT_EQ(a0.spawnCount, 2u);
    EXPECT_TRUE(a0.spawns[0].fixed);
    EXPECT_EQ(a0.spawns[0].x, 100);
    EXPECT_EQ(a0.spawns[0].y, 300);
    EXPECT_EQ(a0.spawns[0].kind, 0);
    EXPECT_FALSE(a0.spawns[1].fixed);
    EXPECT_EQ(a0.spawns[1].kind, 8);

    // Area 2's type-3 line (100, 300)-(20, 260) is stored swapped.
    const CStageObject& line = s.areas[2].objects[0];
    EXPECT_EQ(line.x1, 20);
    EXPECT_EQ(line.y1, 260);
    EXPECT_EQ(line.x2, 100);
    EXPECT_EQ(line.y2, 300);
    EXPECT_FLOAT_EQ(line.slope, 0.5f);
    EXPECT_FLOAT_EQ(line.intercept, 250.0f);
    EXPECT_EQ(line.depth, 260);
}

TEST_F(StageTest, AnAreaChangeKeepsOnlyTheCurrentMapsAndImages)
{
    UseFiles("data/stage/ta/");
    match.stage.Load(1, 0, &match);
    const int liveImages = host.Live(FakeHost::Kind::Image);
    match.stage.LoadArea(2);
    const CStage& s = match.stage;
    EXPECT_FALSE(s.areas[0].cells);
    EXPECT_FALSE(s.areas[0].objects[0].sprite);
    EXPECT_FALSE(s.areas[0].layers[0].image);
    EXPECT_TRUE(s.areas[2].cells);
    EXPECT_TRUE(s.areas[2].heights);
    EXPECT_EQ(s.areas[0].objectCount, 1u);  // fields stay
    EXPECT_EQ(s.areas[0].spawnCount, 2u);
    EXPECT_LT(host.Live(FakeHost::Kind::Image), liveImages + 2);

    // The same area again keeps its maps: nothing is read.
    host.ClearCalls();
    match.stage.LoadArea(2);
    EXPECT_EQ(host.Count("ksCreateFile"), 0);
    EXPECT_EQ(host.Count("kstsLoadImage"), 0);
}

TEST_F(StageTest, RaceAreaSixStartsScrolledUp)
{
    UseFiles("data/stage/ta/");
    match.stage.Load(1, 6, &match);
    EXPECT_EQ(match.stage.currentArea, 6);
    EXPECT_EQ(match.stage.scrollX, 0);
    EXPECT_EQ(match.stage.scrollY, -480);
    match.stage.LoadArea(5);
    EXPECT_EQ(match.stage.scrollY, 0);
}

TEST_F(StageTest, RaceAreaFourHidesItsObjects)
{
    UseFiles("data/stage/ta/");
    match.stage.Load(1, 4, &match);
    const CStageArea& a = match.stage.areas[4];
    ASSERT_EQ(a.objectCount, 6u);
    for (uint32_t k = 0; k < a.objectCount; ++k)
        EXPECT_FALSE(host.FindSprite(hostHandle(a.objects[k].sprite))->shown) << k;
}

TEST_F(StageTest, StageTypesFoldersAndMusic)
{
    UseFiles("data/stage/");
    const struct {
        int32_t type;
        uint32_t areas;
        int32_t bgm;
    } rows[] = {{1, 13, 0}, {2, 4, 4}, {3, 2, 5}, {4, 1, 6}};
    for (const auto& r : rows) {
        CMatch m;
        MakeRoot(m);
        m.stage.Load(r.type, 0, &m);
        EXPECT_EQ(m.stage.areaCount, r.areas) << r.type;
        EXPECT_EQ(m.stage.bgmId, r.bgm) << r.type;
    }
    EXPECT_EQ(stageTypeRow(3).bgmId, 5);
    EXPECT_STREQ(stageTypeRow(3).code, "hg");
    EXPECT_EQ(stageTypeRow(9).id, 5);
}

// Every area of every stage type loads, its layer tiles cover its width on
// one row, its objects get sprites and its start points stand on floor; the
// area covers the whole screen, so the view never scrolls past its edges and
// no frame shows an earlier screen around it.
TEST_F(StageTest, EveryGeneratedAreaLoads)
{
    UseFiles("data/stage/");
    for (int32_t type : {1, 2, 3, 4}) {
        CMatch m;
        MakeRoot(m);
        m.stage.Load(type, 0, &m);
        for (uint32_t n = 0; n < m.stage.areaCount; ++n) {
            SCOPED_TRACE(std::to_string(type) + " area " + std::to_string(n));
            m.stage.LoadArea(static_cast<int32_t>(n));
            const CStageArea& a = *m.stage.Current();
            int32_t covered = 0;
            for (uint32_t j = 0; j < a.layerCount; ++j) {
                EXPECT_EQ(a.layers[j].x, covered);
                EXPECT_EQ(a.layers[j].y, 0);
                covered += host.FindImage(hostHandle(a.layers[j].image))->width;
            }
            EXPECT_EQ(covered, static_cast<int32_t>(a.width));
            EXPECT_GE(a.width, 640u);
            EXPECT_GE(a.height, 480u);
            for (uint32_t k = 0; k < a.objectCount; ++k)
                EXPECT_NE(host.FindSprite(hostHandle(a.objects[k].sprite)), nullptr);
            for (int j = 0; j < 4; ++j) {
                int32_t y = a.start[j].y, z = 0;
                m.stage.PlaceOnGround(a.start[j].x, y, z);
                EXPECT_GE(z, 0) << "start " << j;
            }
        }
    }
}

TEST_F(StageTest, TheAreaCountEndsAtTheFirstMissingMap)
{
    UseSet("stage-map-gap");
    match.stage.Load(1, 0, &match);
    EXPECT_EQ(match.stage.areaCount, 3u);
    // An area past the last is refused by name, never read out of bounds.
    EXPECT_FATAL(match.stage.LoadArea(3), "ファイル \"data/stage/ta/map3.dat\" が開けません。");
}

TEST_F(StageTest, NoLayerZeroMeansNoLayers)
{
    TinyArea a;
    PutTiny(host, 0, a);
    host.AddImageFile("data/stage/hg/img0_1.bmp", 4, 4);
    match.stage.Load(3, 0, &match);
    EXPECT_EQ(match.stage.areas[0].layerCount, 0u);
    host.AddImageFile("data/stage/hg/img0_0.bmp", 4, 4);
    match.stage.Load(3, 0, &match);
    EXPECT_EQ(match.stage.areas[0].layerCount, 2u);
}

TEST_F(StageTest, LayersTileIntoRows)
{
    TinyArea a;
    a.w = 10;
    PutTiny(host, 0, a);
    const int32_t sizes[4][2] = {{6, 3}, {4, 5}, {7, 2}, {2, 2}};
    for (int j = 0; j < 4; ++j)
        host.AddImageFile("data/stage/hg/img0_" + std::to_string(j) + ".bmp", sizes[j][0], sizes[j][1]);
    match.stage.Load(3, 0, &match);
    const CStageArea& s = match.stage.areas[0];
    // 6 + 4 reach the width 10: the next row starts 5 lower (the height of
    // the layer that ended the row).
    const int32_t places[4][2] = {{0, 0}, {6, 0}, {0, 5}, {7, 5}};
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(s.layers[j].x, places[j][0]) << j;
        EXPECT_EQ(s.layers[j].y, places[j][1]) << j;
    }
}

TEST_F(StageTest, HeightsOfMinusOneAnd65535HaveNoFloor)
{
    for (int32_t v : {-1, 65535}) {
        TinyArea a;
        a.height = v;
        PutTiny(host, 0, a);
        CMatch m;
        MakeRoot(m);
        m.stage.Load(3, 0, &m);
        EXPECT_EQ(m.stage.GetFloorHeight(2, 2), -1) << v;
    }
    TinyArea a;
    a.height = 0x10007;  // the low 16 bits count
    PutTiny(host, 0, a);
    match.stage.Load(3, 0, &match);
    EXPECT_EQ(match.stage.GetFloorHeight(2, 2), 7);
}

TEST_F(StageTest, ObjectLinesAreNormalised)
{
    TinyArea a;
    // 4 starts, two objects: a type-3 line (100, 50)-(20, 10) and a plain
    // one of depth 33; no spawns.
    a.prop = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 2, 5, 6, 3, 100, 50, 20, 10, 2, 7, 8, 0, 33, 0, 0};
    PutTiny(host, 0, a);
    host.AddImageFile("data/stage/hg/img0_spr0.bmp", 4, 4);
    host.AddImageFile("data/stage/hg/img0_spr1.bmp", 4, 4);
    match.stage.Load(3, 0, &match);
    const CStageArea& s = match.stage.areas[0];
    ASSERT_EQ(s.objectCount, 2u);
    const CStageObject& o = s.objects[0];
    EXPECT_EQ(o.x1, 20);
    EXPECT_EQ(o.y1, 10);
    EXPECT_EQ(o.x2, 100);
    EXPECT_EQ(o.y2, 50);
    EXPECT_FLOAT_EQ(o.slope, 0.5f);
    EXPECT_FLOAT_EQ(o.intercept, 0.0f);
    EXPECT_EQ(o.depth, 10);
    EXPECT_EQ(o.blend, 2);
    EXPECT_EQ(s.objects[1].depth, 33);
    EXPECT_EQ(s.objects[1].lineType, 0);
}

TEST_F(StageTest, TwentySpawnsKeepSixteenAndReadAll)
{
    UseSet("stage-spawns-20");
    match.stage.Load(1, 0, &match);
    const CStageArea& a = match.stage.areas[0];
    EXPECT_EQ(a.spawnCount, 16u);
    EXPECT_EQ(a.spawns[15].x, 60 + 10 * 15);
    EXPECT_EQ(a.spawns[15].kind, 15 % 8);

    // All 20 are read: a file that ends inside the 19th record is short.
    TinyArea t;
    t.prop = std::vector<int32_t>(12, 0);
    t.prop.push_back(0);   // no objects
    t.prop.push_back(20);  // 20 spawns, 18 whole and half of the 19th
    for (int i = 0; i < 18; ++i)
        t.prop.insert(t.prop.end(), {0, 1});
    t.prop.push_back(0);
    PutTiny(host, 0, t);
    EXPECT_FATAL(match.stage.Load(3, 0, &match), kCannotRead);
}

// Every broken stage of the data set: the fatal message, never a crash (each
// on a fake host of its own).
TEST(StageVariants, BrokenStagesEndInTheFatalMessage)
{
    const struct {
        const char* variant;
        int32_t type;
        const char* message;
    } rows[] = {
        {"stage-no-map0", 1, "ファイル \"data/stage/ta/map0.dat\" が開けません。"},
        {"stage-size-negative", 1, kCannotRead},
        {"stage-size-huge", 1, kCannotRead},
        {"stage-size-overflow", 1, kCannotRead},
        {"stage-map-short", 1, kCannotRead},
        {"stage-hgt-short", 1, kCannotRead},
        {"stage-prop-short", 1, kCannotRead},
        {"stage-object-count-huge", 1, kCannotRead},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.variant);
        FakeHost h;
        AddSet(h, VariantSet(r.variant), "data/stage/ta/");
        CMatch m;
        MakeRoot(m);
        EXPECT_THROW(m.stage.Load(r.type, 0, &m), CExceptGame);
        ASSERT_FALSE(h.Messages().empty());
        EXPECT_EQ(h.Messages().back().text, r.message);
        EXPECT_TRUE(h.Errors().empty());
    }
}

TEST(StageVariants, BrokenStagesThatStillLoad)
{
    const struct {
        const char* variant;
        int32_t type, area;
        void (*check)(const CStage& s);
    } rows[] = {
        // Codes 200 and 0x1FF (low 8 bits 255) read as solid.
        {"stage-cell-code-high", 1, 0,
         [](const CStage& s) {
             EXPECT_EQ(s.GetCellAttr(100, 300, 0), CellSolid);
             EXPECT_EQ(s.GetCellAttr(101, 300, 0), CellSolid);
         }},
        // y1 = y2 on a type-1 line: the slope is infinite, the boundary x the
        // integer-indefinite value, so no point is hidden.
        {"stage-line-degenerate", 1, 0,
         [](const CStage& s) {
             EXPECT_EQ(s.Current()->objects[0].depth, 300);
             EXPECT_FALSE(s.TestBoundary(0, 0, 300));
             EXPECT_FALSE(s.TestBoundary(0, 220, 340));
         }},
        // No floor below the ledge: the search ends at the last row (the
        // area's 480th, below the wall under the 400-row playfield), and the
        // ledge blocks.
        {"stage-no-floor-under-ledge", 2, 1,
         [](const CStage& s) {
             EXPECT_EQ(s.FindGroundLine(200, 276, 0), 480);
             EXPECT_TRUE(s.IsBlocked(200, 290, 0));
         }},
        {"battle-no-open-cell", 4, 0, [](const CStage& s) { EXPECT_FALSE(s.Current()->hasOpenCell); }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.variant);
        FakeHost h;
        AddSet(h, VariantSet(r.variant), "data/stage/");
        {
            CMatch m;
            MakeRoot(m);
            m.stage.Load(r.type, r.area, &m);
            r.check(m.stage);
        }
        EXPECT_TRUE(h.Errors().empty());
        EXPECT_EQ(h.Live(FakeHost::Kind::Sprite), 0);
    }
}

TEST_F(StageTest, UnknownStageTypesAndAreasAreRefused)
{
    UseFiles("data/stage/");
    EXPECT_FATAL(match.stage.Load(7, 0, &match), "ファイル \"data/stage/map0.dat\" が開けません。");
    EXPECT_FATAL(match.stage.Load(4, 1, &match), "ファイル \"data/stage/bt/map1.dat\" が開けません。");
    EXPECT_FATAL(match.stage.Load(4, -1, &match), "ファイル \"data/stage/bt/map1.dat\" が開けません。");
}

}  // namespace
