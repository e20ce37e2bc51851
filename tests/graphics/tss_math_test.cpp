// TSS renderer pieces without a device: the D3DX helpers, the level table,
// sprite geometry, wipe masks and the vertex batch against a recording device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "graphics/tssbatch.h"
#include "graphics/tssd3dx.h"
#include "graphics/tssgeom.h"
#include "graphics/tsslevels.h"

namespace kevra {
namespace {

// Degrees to radians, pi / 180, for the rotation helpers that take radians.
constexpr float kDegToRad = 0.017453292f;

// The 2D vector is transformed as (x, y, 0, 1), so z stays 0 and w stays 1. With D3DX's row-vector
// matrices a +90 degree turn about Z sends (1, 0) to (0, 1), which on a screen whose y grows
// downward is a clockwise quarter turn.
TEST(TssD3dx, RotationZTurnsClockwiseWithYDown) {
    D3DXMATRIX m;
    D3DXMatrixRotationZ(&m, 90.0f * kDegToRad);
    const D3DXVECTOR2 v = {1.0f, 0.0f};
    D3DXVECTOR4 out;
    D3DXVec2Transform(&out, &v, &m);
    EXPECT_NEAR(out.x, 0.0f, 1e-6);
    EXPECT_NEAR(out.y, 1.0f, 1e-6);
    EXPECT_FLOAT_EQ(out.z, 0.0f);
    EXPECT_FLOAT_EQ(out.w, 1.0f);
}

// Sine and cosine of the float angles are not exact, so each of the 16 entries is compared within
// 1e-6 rather than bit for bit.
TEST(TssD3dx, TwoQuarterTurnsEqualAHalfTurn) {
    D3DXMATRIX a, b, twice, half;
    D3DXMatrixRotationZ(&a, 90.0f * kDegToRad);
    D3DXMatrixRotationZ(&b, 90.0f * kDegToRad);
    D3DXMatrixMultiply(&twice, &a, &b);
    D3DXMatrixRotationZ(&half, 180.0f * kDegToRad);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(twice.m[r][c], half.m[r][c], 1e-6) << r << c;
    }
}

TEST(TssD3dx, MultiplyAppliesTheFirstMatrixFirst) {
    // X then Z differs from Z then X; the product in place equals the copy.
    D3DXMATRIX x, z, xz, zx;
    D3DXMatrixRotationX(&x, 60.0f * kDegToRad);
    D3DXMatrixRotationZ(&z, 90.0f * kDegToRad);
    D3DXMatrixMultiply(&xz, &x, &z);
    D3DXMatrixMultiply(&zx, &z, &x);
    const D3DXVECTOR2 v = {0.0f, 1.0f};
    D3DXVECTOR4 a, b;
    D3DXVec2Transform(&a, &v, &xz);
    D3DXVec2Transform(&b, &v, &zx);
    // X first shortens y to cos 60 = 0.5, then Z turns it onto -x.
    EXPECT_NEAR(a.x, -0.5f, 1e-6);
    EXPECT_NEAR(a.y, 0.0f, 1e-6);
    // Z first turns y onto -x, which X leaves alone.
    EXPECT_NEAR(b.x, -1.0f, 1e-6);
    EXPECT_NEAR(b.y, 0.0f, 1e-6);
    // The output shares storage with the first operand; the byte-for-byte match with xz shows both
    // inputs are read before the result is written.
    D3DXMATRIX inPlace = x;
    D3DXMatrixMultiply(&inPlace, &inPlace, &z);
    EXPECT_EQ(0, std::memcmp(&inPlace, &xz, sizeof xz));
}

// A turn about Y scales x by cos 60 = 0.5, so (10, 4) becomes (5, 4) while y is untouched.
TEST(TssD3dx, RotationYNarrowsAlongX) {
    D3DXMATRIX y;
    D3DXMatrixRotationY(&y, 60.0f * kDegToRad);
    const D3DXVECTOR2 v = {10.0f, 4.0f};
    D3DXVECTOR4 out;
    D3DXVec2Transform(&out, &v, &y);
    EXPECT_NEAR(out.x, 5.0f, 1e-5);
    EXPECT_NEAR(out.y, 4.0f, 1e-6);
    // The init and teardown calls are only checked for returning 0.
    EXPECT_EQ(0, D3DXInitialize());
    EXPECT_EQ(0, D3DXUninitialize());
}

// ---- level table ----

struct LevelCase {
    // Level passed to Link.
    int32_t level;
    // Table size expected after that single link.
    uint32_t capacity;
};

// Each case uses a fresh table, so its capacity comes from that one level. Index 127 needs 128
// entries, index 128 needs 129 and rounds up to 256, and the highest allowed level still fits a
// 65536-entry table.
TEST(TssLevels, CapacityIsTheNextMultipleOf128AboveTheLevel) {
    const LevelCase cases[] = {{0, 128}, {127, 128}, {128, 256}, {200, 256}, {500, 512},
                               {DtssLevelTable::kMaxLevel, 65536}};
    for (const LevelCase& c : cases) {
        DtssLevelTable t;
        DtssLevelNode n;
        // Link records the level in the node's chainLevel, which the random test below reads to
        // find a node's chain in its model.
        ASSERT_TRUE(t.Link(&n, c.level)) << c.level;
        EXPECT_EQ(t.Capacity(), c.capacity) << c.level;
        EXPECT_EQ(n.chainLevel, c.level);
        t.Unlink(&n);
    }
}

TEST(TssLevels, LevelsOutsideTheTableAreRefused) {
    // Below 0 would index before the table; near 2^31 the capacity would wrap
    // in 32 bits or ask for gigabytes.
    const int32_t bad[] = {-1, -2, INT32_MIN, DtssLevelTable::kMaxLevel + 1, INT32_MAX,
                           INT32_MAX - 100};
    // A refused level must leave no trace. The node keeps chainLevel -1, the value an unlinked
    // node has, and the table stays unallocated with capacity 0.
    for (int32_t level : bad) {
        DtssLevelTable t;
        DtssLevelNode n;
        EXPECT_FALSE(t.Link(&n, level)) << level;
        EXPECT_EQ(n.chainLevel, -1);
        EXPECT_EQ(t.Capacity(), 0u);
    }
}

// Skip(i) is the step from entry i to the next non-empty entry, or to the end of the table when
// none follows. With nodes at 3 and 10 in a 128-entry table, 0 to 3 is 3, 3 to 10 is 7, and 10 to
// the end is 128 - 10 = 118. Once b leaves, 3 reaches the end: 125.
TEST(TssLevels, SkipCountsFollowLinksAndUnlinks) {
    DtssLevelTable t;
    DtssLevelNode a, b;
    ASSERT_TRUE(t.Link(&a, 3));
    ASSERT_TRUE(t.Link(&b, 10));
    EXPECT_EQ(t.Skip(0), 3);
    EXPECT_EQ(t.Skip(3), 7);
    EXPECT_EQ(t.Skip(10), 118);
    t.Unlink(&b);
    EXPECT_EQ(t.Skip(3), 125);
    EXPECT_EQ(b.chainLevel, -1);
}

// Brute force: for every entry the next non-empty entry after it.
void CheckInvariant(const DtssLevelTable& t) {
    const uint32_t cap = t.Capacity();
    for (uint32_t i = 0; i < cap; ++i) {
        // The end of the table counts as the next entry, so the last non-empty entry's skip
        // reaches cap, as Skip(10) = 118 does above.
        uint32_t next = i + 1;
        while (next < cap && t.First(next) == nullptr) ++next;
        // An ASSERT in a void helper returns from the helper only; the test is still marked
        // failed.
        ASSERT_EQ(static_cast<uint32_t>(t.Skip(i)), next - i) << "entry " << i;
    }
}

TEST(TssLevels, RandomLinksKeepTheInvariantAndTheDrawOrder) {
    // The seed is fixed, so a failure replays the same 3000 steps.
    std::mt19937 rng(1234);
    DtssLevelTable t;
    // 64 nodes are spread over levels 0 to 699. model[level] lists that level's nodes in the order
    // they were linked, a plain reference to compare the table against.
    std::vector<DtssLevelNode> nodes(64);
    std::vector<std::vector<DtssLevelNode*>> model(700);
    for (int step = 0; step < 3000; ++step) {
        DtssLevelNode* n = &nodes[rng() % nodes.size()];
        // A node that is already linked is first removed from both the table and the model, so no
        // node is ever linked twice.
        if (n->chainLevel >= 0) {
            auto& chain = model[n->chainLevel];
            chain.erase(std::find(chain.begin(), chain.end(), n));
            t.Unlink(n);
        }
        // Two steps in three relink the node at a random level; otherwise it stays unlinked, so
        // the table sees both growth and gaps. Levels up to 699 keep the table at most 768
        // entries.
        if (rng() % 3 != 0) {
            const int32_t level = static_cast<int32_t>(rng() % 700);
            ASSERT_TRUE(t.Link(n, level));
            // Appending here expects Link to add a node at the tail of its level's chain.
            model[level].push_back(n);
        }
        // The brute-force check scans forward from every entry, so it runs every 100 steps rather
        // than on each.
        if (step % 100 == 0) CheckInvariant(t);
    }
    CheckInvariant(t);
    std::vector<DtssLevelNode*> walked, expected;
    // ForEach should walk levels in rising order and each chain in link order. Concatenating the
    // model's chains in level order gives that same sequence.
    t.ForEach([&](DtssLevelNode* n) { walked.push_back(n); });
    for (const auto& chain : model) expected.insert(expected.end(), chain.begin(), chain.end());
    EXPECT_EQ(walked, expected);
}

// ---- geometry ----

DtssSpriteGeom Quad(int32_t x, int32_t y, int32_t w, int32_t h) {
    // Builds a geometry whose map and texture sizes equal the sprite's, with opaque white corners
    // and the identity matrix, so texels map one to one. Other fields keep their defaults, which
    // the tests below show include the half-pixel shift.
    DtssSpriteGeom g;
    g.absX = x;
    g.absY = y;
    g.width = w;
    g.height = h;
    g.mapWidth = w;
    g.mapHeight = h;
    g.texWidth = w;
    g.texHeight = h;
    for (DtssColor& c : g.colors) c = {1.0f, 1.0f, 1.0f, 1.0f};
    D3DXMatrixIdentity(&g.matrix);
    return g;
}

// Corners come out top-left, top-right, bottom-left, bottom-right, each moved up and left by half
// a pixel: 100 to 99.5 and 100 + 32 to 131.5. The height fits the texture exactly, so tv0 reaches
// 1.0, and the two triangles share the edge from vertex 1 to vertex 2.
TEST(TssGeom, PlainQuadWithHalfPixelOffset) {
    DtssSpriteGeom g = Quad(100, 50, 32, 16);
    g.texWidth = 64;
    g.texHeight = 16;
    DtssMesh mesh;
    ASSERT_TRUE(DtssBuildVertices(g, mesh));
    ASSERT_EQ(mesh.vertexCount, 4u);
    ASSERT_EQ(mesh.indexCount, 6u);
    const float xs[4] = {99.5f, 131.5f, 99.5f, 131.5f}, ys[4] = {49.5f, 49.5f, 65.5f, 65.5f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(mesh.vertices[i].x, xs[i]);
        EXPECT_FLOAT_EQ(mesh.vertices[i].y, ys[i]);
        EXPECT_FLOAT_EQ(mesh.vertices[i].z, 0.0f);
        EXPECT_FLOAT_EQ(mesh.vertices[i].rhw, 1.0f);
        EXPECT_EQ(mesh.vertices[i].diffuse, 0xFFFFFFFFu);
    }
    EXPECT_FLOAT_EQ(mesh.vertices[1].tu0, 0.5f);  // 32 of a 64-wide texture
    EXPECT_FLOAT_EQ(mesh.vertices[3].tv0, 1.0f);
    const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
    EXPECT_TRUE(std::equal(quad, quad + 6, mesh.indices.begin()));
    // Without the shift the first corner lands exactly on the integer position.
    g.halfPixel = false;
    ASSERT_TRUE(DtssBuildVertices(g, mesh));
    EXPECT_FLOAT_EQ(mesh.vertices[0].x, 100.0f);
}

// Corner colours go to vertices in the same order as the positions: the top pair white, the bottom
// pair black, each packed as 0xAARRGGBB.
TEST(TssGeom, CornerColoursInterpolate) {
    DtssSpriteGeom g = Quad(0, 0, 10, 10);
    g.colors[0] = g.colors[1] = {1.0f, 1.0f, 1.0f, 1.0f};
    g.colors[2] = g.colors[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    DtssMesh mesh;
    ASSERT_TRUE(DtssBuildVertices(g, mesh));
    EXPECT_EQ(mesh.vertices[0].diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(mesh.vertices[1].diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(mesh.vertices[2].diffuse, 0xFF000000u);
    EXPECT_EQ(mesh.vertices[3].diffuse, 0xFF000000u);
    // Packing truncates and holds values to the byte range.
    EXPECT_EQ(DtssPackColor(0.5f, 1.0f, 0.0f, 1.0f), 0xFF7FFF00u);
    // Arguments are red, green, blue, alpha. Here 2.0 and an alpha of 1.5 clamp to FF, -1.0 gives
    // 00, and NaN in blue packs as 00.
    EXPECT_EQ(DtssPackColor(2.0f, -1.0f, NAN, 1.5f), 0xFFFF0000u);
}

TEST(TssGeom, RotationAboutThePivot) {
    DtssSpriteGeom g = Quad(0, 0, 20, 10);
    // The half-pixel shift is off, so the rotated corners come out on whole numbers.
    g.halfPixel = false;
    g.rotated = true;
    D3DXMatrixRotationZ(&g.matrix, 90.0f * kDegToRad);
    DtssMesh mesh;
    // Pivot at the top-left: the top-right corner (20, 0) goes to (0, 20).
    ASSERT_TRUE(DtssBuildVertices(g, mesh));
    // Vertex 1 is the top-right corner.
    EXPECT_NEAR(mesh.vertices[1].x, 0.0f, 1e-4);
    EXPECT_NEAR(mesh.vertices[1].y, 20.0f, 1e-4);
    // Pivot at the centre (10, 5): the top-left corner (0, 0) goes to (15, -5).
    g.pivotX = g.pivotY = 0.5f;
    ASSERT_TRUE(DtssBuildVertices(g, mesh));
    EXPECT_NEAR(mesh.vertices[0].x, 15.0f, 1e-4);
    EXPECT_NEAR(mesh.vertices[0].y, -5.0f, 1e-4);
}

TEST(TssGeom, FreeCornerQuad) {
    DtssSpriteGeom g = Quad(10, 20, 5, 5);
    g.freeCorner = true;
    g.rotated = true;  // ignored in free-corner mode
    D3DXMatrixRotationZ(&g.matrix, 1.0f);
    g.texWidth = g.texHeight = 64;
    // Corners follow the plain quad's order but may form any quadrilateral. Each is an offset from
    // (absX, absY), so vertex i lands at corner + (10, 20) minus the half pixel. Its UV is the
    // texel corner over the 64-texel texture: u = 16 i / 64 and v = 32 / 64 = 0.5.
    const float cx[4] = {0, 40, 5, 50}, cy[4] = {0, 2, 30, 33};
    for (int i = 0; i < 4; ++i) {
        g.cornerX[i] = cx[i];
        g.cornerY[i] = cy[i];
        g.cornerU[i] = 16 * i;
        g.cornerV[i] = 32;
    }
    DtssMesh mesh;
    ASSERT_TRUE(DtssBuildVertices(g, mesh));
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(mesh.vertices[i].x, cx[i] + 10 - 0.5f);
        EXPECT_FLOAT_EQ(mesh.vertices[i].y, cy[i] + 20 - 0.5f);
        EXPECT_FLOAT_EQ(mesh.vertices[i].tu0, 16.0f * i / 64.0f);
        EXPECT_FLOAT_EQ(mesh.vertices[i].tv0, 0.5f);
    }
    const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
    EXPECT_TRUE(std::equal(quad, quad + 6, mesh.indices.begin()));
}

struct GridCase {
    // x is the sprite's screen position, wipe the mask cell width and texture the mask texture's
    // width in texels.
    int32_t x, width, wipe, texture;
    std::vector<float> edges;  // column x positions, relative to the sprite
    std::vector<float> tu1;    // times the texture width
};

// In the first case the sprite spans screen x 50 to 150, and cells of 64 end at 64 and 128, that
// is 14 and 78 into the sprite. Each inner edge appears twice, once closing a cell at tu1 64 and
// once opening the next at 0, while the ends take 50 and 150 - 128 = 22. In the second case x =
// -10 starts at 54, has cell edges at screen 0 and 64, and ends at 26.
TEST(TssGeom, WipeGridColumns) {
    const GridCase cases[] = {
        {50, 100, 64, 64, {0, 14, 14, 78, 78, 100}, {50, 64, 0, 64, 0, 22}},
        {-10, 100, 64, 64, {0, 10, 10, 74, 74, 100}, {54, 64, 0, 64, 0, 26}},
        {0, 640, 640, 1024, {0, 640}, {0, 640}},
        {3, 40, 64, 64, {0, 40}, {24, 64}},
    };
    for (const GridCase& c : cases) {
        DtssSpriteGeom g = Quad(c.x, 0, c.width, 40);
        g.halfPixel = false;
        g.wipeGrid = true;
        g.wipeWidth = c.wipe;
        g.wipeHeight = 64;
        g.wipeTexWidth = c.texture;
        g.wipeTexHeight = 64;
        DtssMesh mesh;
        ASSERT_TRUE(DtssBuildVertices(g, mesh));
        const uint32_t cols = static_cast<uint32_t>(c.edges.size());
        // The sprite is 40 high, under one 64-high cell, so there are two rows of vertices and
        // cols / 2 cells of six indices each. The first cols vertices are the top row.
        ASSERT_EQ(mesh.vertexCount, cols * 2) << c.x;
        ASSERT_EQ(mesh.indexCount, cols / 2 * 6);
        for (uint32_t i = 0; i < cols; ++i) {
            EXPECT_FLOAT_EQ(mesh.vertices[i].x, c.edges[i] + static_cast<float>(c.x)) << c.x << " " << i;
            EXPECT_NEAR(mesh.vertices[i].tu1 * static_cast<float>(c.texture), c.tu1[i], 1e-3)
                << c.x << " " << i;
        }
    }
}

TEST(TssGeom, FullScreenWipeCellOnAPowerOfTwoTexture) {
    // The mask is 640 by 480 in a 1024 by 512 texture, so tu1 at the far corner is 640 / 1024 =
    // 0.625 and tv1 is 480 / 512 = 0.9375. Mask coordinates start at 0 even with the half-pixel
    // shift on.
    DtssSpriteGeom g = Quad(0, 0, 640, 480);
    g.wipeGrid = true;
    g.wipeWidth = 640;
    g.wipeHeight = 480;
    g.wipeTexWidth = 1024;
    g.wipeTexHeight = 512;
    DtssMesh mesh;
    ASSERT_TRUE(DtssBuildVertices(g, mesh));
    ASSERT_EQ(mesh.vertexCount, 4u);
    EXPECT_FLOAT_EQ(mesh.vertices[0].tu1, 0.0f);
    EXPECT_FLOAT_EQ(mesh.vertices[3].tu1, 0.625f);
    EXPECT_FLOAT_EQ(mesh.vertices[0].tv1, 0.0f);
    EXPECT_FLOAT_EQ(mesh.vertices[3].tv1, 0.9375f);
}

TEST(TssGeom, GridIndicesCoverEveryCell) {
    // 100 over cells of 40 makes 3 cells each way, the last one partial, and each cell owns its
    // four vertices.
    DtssSpriteGeom g = Quad(0, 0, 100, 100);
    g.wipeGrid = true;
    g.wipeWidth = g.wipeHeight = 40;
    g.wipeTexWidth = g.wipeTexHeight = 64;
    DtssMesh mesh;
    ASSERT_TRUE(DtssBuildVertices(g, mesh));
    // 3 x 3 cells: 6 x 6 vertices, 54 indices; cell (1, 2) starts at 2*1*6+2*2.
    ASSERT_EQ(mesh.vertexCount, 36u);
    ASSERT_EQ(mesh.indexCount, 54u);
    // Vertex rows are 6 apart, so the cell's top pair 16, 17 sits over 22, 23, split in the same
    // 0, 1, 2, 2, 1, 3 pattern as a plain quad. Index blocks run cell by cell along rows.
    const uint16_t cell[6] = {16, 17, 22, 22, 17, 23};
    EXPECT_TRUE(std::equal(cell, cell + 6, mesh.indices.begin() + 6 * (1 * 3 + 2)));
    // No index may point past the vertices the mesh holds.
    for (uint32_t i = 0; i < mesh.indexCount; ++i) EXPECT_LT(mesh.indices[i], mesh.vertexCount);
}

TEST(TssGeom, AGridBeyondSixteenBitIndicesIsNotDrawn) {
    // A huge sprite over a 1-pixel wipe would need billions of vertices.
    DtssSpriteGeom g = Quad(0, 0, 1 << 30, 1 << 30);
    g.wipeGrid = true;
    g.wipeWidth = g.wipeHeight = 1;
    g.wipeTexWidth = g.wipeTexHeight = 1;
    DtssMesh mesh;
    // A refused grid returns false and leaves the mesh empty with both counts 0, so nothing from
    // the build is left in it.
    EXPECT_FALSE(DtssBuildVertices(g, mesh));
    EXPECT_EQ(mesh.vertexCount, 0u);
    EXPECT_EQ(mesh.indexCount, 0u);
    EXPECT_TRUE(mesh.vertices.empty());
    // 128 x 128 cells are exactly 65536 vertices: still drawn.
    g.width = g.height = 128;
    ASSERT_TRUE(DtssBuildVertices(g, mesh));
    EXPECT_EQ(mesh.vertexCount, 65536u);
    // 256 by 256 vertices make the last index 65535, the largest a 16-bit index holds.
    EXPECT_EQ(mesh.indices[mesh.indexCount - 1], 65535);
}

TEST(TssGeom, TexelsOneToOneOnlyUnturnedUnscaledAndShifted) {
    struct Case {
        const char* what;
        void (*change)(DtssSpriteGeom&);
        bool oneToOne;
    } cases[] = {
        {"plain", [](DtssSpriteGeom&) {}, true},
        {"window inside a bigger texture",
         [](DtssSpriteGeom& g) {
             g.mapX = 8;
             g.texWidth = 64;
         },
         true},
        {"wipe grid",
         [](DtssSpriteGeom& g) {
             g.wipeGrid = true;
             g.wipeWidth = g.wipeHeight = 8;
         },
         true},
        {"rotated", [](DtssSpriteGeom& g) { g.rotated = true; }, false},
        {"free corners", [](DtssSpriteGeom& g) { g.freeCorner = true; }, false},
        {"wider than the window", [](DtssSpriteGeom& g) { g.width = 33; }, false},
        {"shorter than the window", [](DtssSpriteGeom& g) { g.height = 15; }, false},
        {"no half-pixel shift", [](DtssSpriteGeom& g) { g.halfPixel = false; }, false},
    };
    for (const Case& c : cases) {
        // Each case changes one thing from a 32 by 16 quad whose map, texture and size agree and
        // whose half-pixel shift is on.
        DtssSpriteGeom g = Quad(10, 20, 32, 16);
        c.change(g);
        // Only a rotation, free corners, a size that differs from the map or a missing half-pixel
        // shift break the one-to-one mapping. A window offset in a larger texture or a wipe grid
        // keeps it.
        EXPECT_EQ(DtssMapsTexelsOneToOne(g), c.oneToOne) << c.what;
    }
}

TEST(TssGeom, FadeOfAWipeWithoutMasks) {
    DtssSpriteGeom g = Quad(0, 0, 4, 4);
    DtssMesh mesh;
    ASSERT_TRUE(DtssBuildVertices(g, mesh));
    // The four calls fit each byte of every diffuse colour being 255 - level when the last
    // argument is 0, and level when it is 1, written over the previous colour. So 255 with 0 gives
    // 0, and 128 with 1 gives 0x80 in all four bytes.
    DtssApplyWipeColor(mesh, 255, 0);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(mesh.vertices[i].diffuse, 0u);
    DtssApplyWipeColor(mesh, 255, 1);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(mesh.vertices[i].diffuse, 0xFFFFFFFFu);
    DtssApplyWipeColor(mesh, 0, 0);
    EXPECT_EQ(mesh.vertices[0].diffuse, 0xFFFFFFFFu);
    DtssApplyWipeColor(mesh, 128, 1);
    EXPECT_EQ(mesh.vertices[0].diffuse, 0x80808080u);
}

TEST(TssGeom, TextureSizes) {
    struct Case {
        bool pow2, square;
        int32_t w, h;
    } cases[] = {{true, false, 128, 64}, {true, true, 128, 128}, {false, true, 100, 100},
                 {false, false, 100, 60}};
    // 100 by 60 rounds up to 128 by 64 as powers of two. Square takes the larger side, 100, or 128
    // when powers of two are also asked, and with neither flag the size is kept.
    for (const Case& c : cases) {
        int32_t w = 0, h = 0;
        ASSERT_TRUE(DtssTextureSize(100, 60, c.pow2, c.square, w, h));
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }
    int32_t w, h;
    EXPECT_TRUE(DtssTextureSize(1, 1, true, false, w, h));
    EXPECT_EQ(w, 1);
    // A zero side is refused, and so is a side above 2^30, whose next power of two, 2^31, does not
    // fit an int32_t.
    EXPECT_FALSE(DtssTextureSize(0, 5, true, false, w, h));
    EXPECT_FALSE(DtssTextureSize((1 << 30) + 1, 5, true, false, w, h));
}

TEST(TssGeom, AlphaReferenceAndWipeLevelRounding) {
    EXPECT_EQ(DtssAlphaRefFromFloat(0.0038f), 0);
    EXPECT_EQ(DtssAlphaRefFromFloat(0.003f), 0);
    EXPECT_EQ(DtssAlphaRefFromFloat(0.5f), 128);  // 127.5 to the even 128
    EXPECT_EQ(DtssAlphaRefFromFloat(1.0f), 255);
    // Values at or above 1 hold at 255, NaN gives 0, and the two tiny values above both give 0.
    EXPECT_EQ(DtssAlphaRefFromFloat(2.0f), 255);
    EXPECT_EQ(DtssAlphaRefFromFloat(NAN), 0);
    EXPECT_EQ(DtssWipeLevelFromFloat(0.5f), 128);
    // The wipe level scales by 255 in the same way but holds out-of-range input: 1.5 goes to 255,
    // and -0.5 and NaN go to 0.
    EXPECT_EQ(DtssWipeLevelFromFloat(1.5f), 255);
    EXPECT_EQ(DtssWipeLevelFromFloat(-0.5f), 0);
    EXPECT_EQ(DtssWipeLevelFromFloat(NAN), 0);
}

TEST(TssGeom, WipeMasksInBothFormats) {
    // Grey values 0, 100, 200, 255 in the alpha bits.
    const uint32_t grey32[4] = {0x00000000u, 0x64000000u, 0xC8000000u, 0xFF000000u};
    uint32_t m0[4], m1[4];
    // Arguments are layout, level, width 4 and height 1, then the source, first mask and second
    // mask, each followed by its row pitch in bytes. 2 is used with the 32-bit buffers and 5 with
    // the 16-bit ones.
    DtssBuildWipeMasks(2, 0, 4, 1, reinterpret_cast<const uint8_t*>(grey32), 16,
                       reinterpret_cast<uint8_t*>(m0), 16, reinterpret_cast<uint8_t*>(m1), 16);
    // At level 0 every grey is at least the level, so the first mask is opaque white everywhere.
    // The second mask is opaque only where the grey is at most 0.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m0[i], 0xFFFFFFFFu) << i;
    EXPECT_EQ(m1[0], 0xFFFFFFFFu);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(m1[i], 0x00FFFFFFu) << i;
    DtssBuildWipeMasks(2, 200, 4, 1, reinterpret_cast<const uint8_t*>(grey32), 16,
                       reinterpret_cast<uint8_t*>(m0), 16, reinterpret_cast<uint8_t*>(m1), 16);
    // At 200 the first mask turns transparent where the grey is below the level, 0 and 100, and
    // stays opaque for 200 and 255.
    const uint32_t want0[4] = {0x00FFFFFFu, 0x00FFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    EXPECT_TRUE(std::equal(want0, want0 + 4, m0));
    const uint16_t grey16[4] = {0x0000, 0x6000, 0xC000, 0xF000};
    uint16_t n0[4], n1[4];
    DtssBuildWipeMasks(5, 200, 4, 1, reinterpret_cast<const uint8_t*>(grey16), 8,
                       reinterpret_cast<uint8_t*>(n0), 8, reinterpret_cast<uint8_t*>(n1), 8);
    // L = (200 & 0xF0) << 8 = 0xC000.
    const uint16_t w0[4] = {0x0FFF, 0x0FFF, 0xFFFF, 0xFFFF}, w1[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0x0FFF};
    // The same rule holds in 4-bit alpha: greys 0 and 0x6000 fall below L in the first mask, and
    // only 0xF000 lies above it in the second.
    EXPECT_TRUE(std::equal(w0, w0 + 4, n0));
    EXPECT_TRUE(std::equal(w1, w1 + 4, n1));
}

// ---- batch ----

class RecordingDevice : public DtssDevice {
public:
    // Each device call is recorded as text, so a test can compare the exact order of state changes
    // and draws.
    void SetRenderState(uint32_t state, uint32_t value) override {
        log.push_back("rs " + std::to_string(state) + "=" + std::to_string(value));
    }
    void SetTexture(uint32_t stage, void* texture) override {
        log.push_back("tex " + std::to_string(stage) + "=" +
                      std::to_string(reinterpret_cast<uintptr_t>(texture)));
    }
    void SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) override {
        log.push_back("tss " + std::to_string(stage) + " " + std::to_string(type) + "=" +
                      std::to_string(value));
    }
    // Draws log vertex and index counts and keep the largest index seen. That shows whether a
    // later sprite's indices were moved past the earlier sprites' vertices.
    void DrawIndexedPrimitive(const DtssVertex*, uint32_t n, const uint16_t* indices,
                              uint32_t m) override {
        log.push_back("draw " + std::to_string(n) + "/" + std::to_string(m));
        for (uint32_t i = 0; i < m; ++i) maxIndex = std::max<uint32_t>(maxIndex, indices[i]);
        ++draws;
    }
    std::vector<std::string> log;
    int draws = 0;
    uint32_t maxIndex = 0;
};

struct Sprite4 {
    // Four zeroed vertices with the two-triangle index pattern of a plain quad.
    DtssVertex v[4] = {};
    uint16_t i[6] = {0, 1, 2, 2, 1, 3};
};

// Matching texture, blend and alpha reference let two sprites pile up into 8 vertices with no
// draw. Blend 2 flushes them first, and since the texture is unchanged, only the three blend
// states are written before the second draw, all three even though one keeps its value. An alpha
// reference of 0 writes nothing.
TEST(TssBatch, SameStatesShareOneCallAndAnotherBlendStartsANewOne) {
    RecordingDevice dev;
    DtssBatch batch;
    batch.SetDevice(&dev);
    Sprite4 s;
    void* tex = reinterpret_cast<void*>(0x10);
    batch.Add(s.v, 4, s.i, 6, tex, nullptr, 1, 0);
    batch.Add(s.v, 4, s.i, 6, tex, nullptr, 1, 0);
    EXPECT_EQ(dev.draws, 0);
    EXPECT_EQ(batch.VertexCount(), 8u);
    batch.Add(s.v, 4, s.i, 6, tex, nullptr, 2, 0);
    EXPECT_EQ(dev.draws, 1);
    batch.Flush();
    EXPECT_EQ(dev.draws, 2);
    EXPECT_EQ(dev.maxIndex, 7u);  // the second sprite's indices were moved by 4
    const std::vector<std::string> want = {
        "rs 27=1", "rs 19=5", "rs 20=6", "tex 0=16", "draw 8/12", "rs 27=1", "rs 19=5", "rs 20=2",
        "draw 4/6"};
    EXPECT_EQ(dev.log, want);
}

TEST(TssBatch, OverflowFlushesAtTheLimitNotBefore) {
    RecordingDevice dev;
    DtssBatch batch;
    batch.SetDevice(&dev);
    Sprite4 s;
    for (int i = 0; i < 255; ++i) batch.Add(s.v, 4, s.i, 6, nullptr, nullptr, 0, 0);
    EXPECT_EQ(batch.VertexCount(), 1020u);
    // 256 sprites of 4 make exactly 1024 vertices, which the limit still admits.
    batch.Add(s.v, 4, s.i, 6, nullptr, nullptr, 0, 0);  // 1024 fits
    EXPECT_EQ(dev.draws, 0);
    EXPECT_EQ(batch.VertexCount(), 1024u);
    // The 257th sprite would pass 1024, so the full batch is drawn and this sprite starts the next
    // one.
    batch.Add(s.v, 4, s.i, 6, nullptr, nullptr, 0, 0);
    EXPECT_EQ(dev.draws, 1);
    EXPECT_EQ(batch.VertexCount(), 4u);
    // 1021 held: a 4-vertex sprite flushes first.
    DtssBatch b2;
    RecordingDevice d2;
    b2.SetDevice(&d2);
    std::vector<DtssVertex> many(1021);
    std::vector<uint16_t> idx(3, 0);
    b2.Add(many.data(), 1021, idx.data(), 3, nullptr, nullptr, 0, 0);
    b2.Add(s.v, 4, s.i, 6, nullptr, nullptr, 0, 0);
    EXPECT_EQ(d2.draws, 1);
    EXPECT_EQ(b2.VertexCount(), 4u);
}

TEST(TssBatch, ASpriteBiggerThanTheBatchGetsItsOwnCall) {
    RecordingDevice dev;
    DtssBatch batch;
    batch.SetDevice(&dev);
    Sprite4 s;
    batch.Add(s.v, 4, s.i, 6, nullptr, nullptr, 0, 0);
    std::vector<DtssVertex> big(2000);
    std::vector<uint16_t> idx(6000, 1999);
    // 2000 vertices can never fit the 1024 limit. The pending sprite is drawn, then this one in a
    // call of its own, and nothing is kept afterwards.
    batch.Add(big.data(), 2000, idx.data(), 6000, nullptr, nullptr, 0, 0);
    EXPECT_EQ(dev.draws, 2);
    EXPECT_EQ(batch.VertexCount(), 0u);
    EXPECT_EQ(dev.log.back(), "draw 2000/6000");
}

TEST(TssBatch, BlendAndAlphaReferenceSequences) {
    RecordingDevice dev;
    DtssBatch batch;
    batch.SetDevice(&dev);
    batch.SetBlendMode(1);
    batch.SetBlendMode(1);  // cached
    batch.SetBlendMode(0);  // blending off again
    // A non-zero reference set from 0 writes three states. A change to another non-zero value
    // rewrites only the reference, and going back to 0 writes three again.
    batch.SetAlphaRef(10);
    batch.SetAlphaRef(20);
    batch.SetAlphaRef(0);
    const std::vector<std::string> want = {
        "rs 27=1", "rs 19=5", "rs 20=6", "rs 27=0", "rs 19=2", "rs 20=1", "rs 15=1", "rs 24=10",
        "rs 25=5", "rs 24=20", "rs 15=0", "rs 24=0", "rs 25=8"};
    EXPECT_EQ(dev.log, want);
}

TEST(TssBatch, DeviceSetupRestoresTheKeptStates) {
    RecordingDevice dev;
    DtssBatch batch;
    batch.SetDevice(&dev);
    Sprite4 s;
    // Blend 3 and alpha reference 40 become the kept states that setup must write back.
    batch.Add(s.v, 4, s.i, 6, reinterpret_cast<void*>(8), nullptr, 3, 40);
    dev.log.clear();
    // Setup writes back the kept blend and alpha states, drops the pending sprite without drawing
    // it and forgets the bound texture.
    batch.AfterDeviceSetup();
    const std::vector<std::string> want = {"rs 27=1", "rs 19=2", "rs 20=6", "rs 15=1", "rs 24=40",
                                           "rs 25=5"};
    EXPECT_EQ(dev.log, want);
    EXPECT_EQ(batch.VertexCount(), 0u);
    // The texture was forgotten: the same sprite sets it again.
    dev.log.clear();
    batch.Add(s.v, 4, s.i, 6, reinterpret_cast<void*>(8), nullptr, 3, 40);
    EXPECT_EQ(dev.log, std::vector<std::string>{"tex 0=8"});
}

TEST(TssBatch, OneToOneSpritesArePointSampledInLinearModeOnly) {
    RecordingDevice dev;
    DtssBatch batch;
    batch.SetDevice(&dev);
    // Linear filtering is on. The last argument to Add below marks a sprite as one-to-one.
    batch.SetFilter(true);
    Sprite4 s;
    void* tex = reinterpret_cast<void*>(0x10);
    batch.Add(s.v, 4, s.i, 6, tex, nullptr, 0, 0, false);
    batch.Add(s.v, 4, s.i, 6, tex, nullptr, 0, 0, true);   // point: a new call
    batch.Add(s.v, 4, s.i, 6, tex, nullptr, 0, 0, true);   // shares it
    batch.Add(s.v, 4, s.i, 6, tex, nullptr, 0, 0, false);  // linear again
    batch.Flush();
    // Only the point-sampled group writes stage 0 states: to 1 before its draw, and back to 2
    // before the linear sprite after it. The first sprite draws with no filter state written.
    const std::vector<std::string> want = {
        "tex 0=16", "draw 4/6", "tss 0 16=1", "tss 0 17=1", "draw 8/12", "tss 0 16=2",
        "tss 0 17=2", "draw 4/6"};
    EXPECT_EQ(dev.log, want);
    // Point mode: every sprite is point-sampled already, nothing changes.
    dev.log.clear();
    batch.SetFilter(false);
    batch.Add(s.v, 4, s.i, 6, tex, nullptr, 0, 0, false);
    batch.Add(s.v, 4, s.i, 6, tex, nullptr, 0, 0, true);
    batch.Flush();
    EXPECT_EQ(dev.log, std::vector<std::string>{"draw 8/12"});
}

TEST(TssBatch, StageOneIsOnOnlyWhileAMaskIsBound) {
    RecordingDevice dev;
    DtssBatch batch;
    batch.SetDevice(&dev);
    Sprite4 s;
    void* tex = reinterpret_cast<void*>(0x10);
    void* mask = reinterpret_cast<void*>(0x20);
    // Stage 1 states and the mask texture are written when a masked sprite follows an unmasked
    // one, and undone when an unmasked sprite follows. The stage 0 texture is set only once.
    batch.Add(s.v, 4, s.i, 6, tex, nullptr, 0, 0);
    batch.Add(s.v, 4, s.i, 6, tex, mask, 0, 0);
    batch.Add(s.v, 4, s.i, 6, tex, mask, 0, 0);
    batch.Add(s.v, 4, s.i, 6, tex, nullptr, 0, 0);
    batch.Flush();
    const std::vector<std::string> want = {
        "tex 0=16", "draw 4/6", "tss 1 1=4", "tss 1 4=4", "tex 1=32", "draw 8/12", "tss 1 1=1",
        "tss 1 4=1", "tex 1=0", "draw 4/6"};
    EXPECT_EQ(dev.log, want);
    // A device set up anew has stage 1 off: the mask turns it on again.
    batch.Add(s.v, 4, s.i, 6, tex, mask, 0, 0);
    batch.AfterDeviceSetup();
    dev.log.clear();
    batch.Add(s.v, 4, s.i, 6, tex, mask, 0, 0);
    batch.Flush();
    // Both textures were forgotten with the device, so stage 0 and stage 1 textures are set again
    // even though neither changed.
    const std::vector<std::string> again = {"tss 1 1=4", "tss 1 4=4", "tex 0=16", "tex 1=32",
                                            "draw 4/6"};
    EXPECT_EQ(dev.log, again);
}

TEST(TssBatch, BatchingOffDrawsEverySprite) {
    RecordingDevice dev;
    DtssBatch batch;
    batch.SetDevice(&dev);
    // With batching off each Add draws at once, and DrawCalls counts those draws.
    batch.SetBatching(false);
    Sprite4 s;
    for (int i = 0; i < 5; ++i) batch.Add(s.v, 4, s.i, 6, nullptr, nullptr, 0, 0);
    EXPECT_EQ(dev.draws, 5);
    EXPECT_EQ(batch.DrawCalls(), 5u);
}

}  // namespace
}  // namespace kevra
