// TSS sprite geometry: grid, coordinates, colours, rotation, fade and masks.
#include "graphics/tssgeom.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace kevra {

namespace {

// Scales a 0..255 level back to the 0.0..1.0 range that DtssPackColor expects.
constexpr float kInv255 = 0.003921569f;

// Converts a 0.0..1.0 channel to a byte by truncation, not rounding, so 0.999 gives 254 and only
// 1.0 or more gives 255.
uint32_t ToByte(float v) {
    const float s = v * 255.0f;
    // Written as a negated comparison so that NaN, which fails every comparison, lands in the 0
    // case too.
    if (!(s > 0.0f)) return 0;  // also NaN
    if (s >= 255.0f) return 255;
    return static_cast<uint32_t>(s);
}

// The edges of one axis of the grid: positions (relative to the sprite's
// start), and the stage-1 coordinates when a wipe period is given.
struct Axis {
    // Always at least 1; GridAxis raises it only when the sprite spans more than one wipe period.
    uint32_t cells = 1;
    int32_t first = 0;  // width of the first cell
};

// Splits one axis of a sprite into cells whose edges fall on multiples of the wipe period in
// absolute screen coordinates. For example, abs=10, size=100 and period=32 give r=10 and first=22.
// The rest, 78, needs ceil(78/32)=3 more cells, so cells=4 with widths 22, 32, 32 and 14.
Axis GridAxis(bool grid, int32_t abs, int32_t size, int32_t period) {
    Axis a;
    a.first = size;
    // Without a grid, without a period, or when the sprite fits within one period, the axis is a
    // single cell as wide as the sprite.
    if (!grid || period <= 0 || size <= period) return a;
    // The modulo is done in 64 bits, and a negative remainder is moved into 0..period-1, so abs=-5
    // with period 32 gives r=27 and a first cell 5 wide.
    int32_t r = static_cast<int32_t>(static_cast<int64_t>(abs) % period);
    if (r < 0) r += period;
    a.first = period - r;
    const int64_t rest = static_cast<int64_t>(size) - a.first;
    // rest is always positive here, because first is at most period and period is below size.
    a.cells = static_cast<uint32_t>((rest + period - 1) / period + 1);
    return a;
}

// Edge positions (2 per cell) and stage-1 coordinates along one axis.
void Edges(const Axis& a, int32_t size, int32_t period, int32_t texSize, bool grid,
           std::vector<float>& pos, std::vector<float>& tex) {
    // Every cell has its own two edges, so a shared edge appears twice: its stage-1 coordinate is
    // full on the left cell and 0 on the right one, where the mask texture starts over.
    const uint32_t n = 2 * a.cells;
    pos.assign(n, 0.0f);
    tex.assign(n, 0.0f);
    pos[0] = 0.0f;
    pos[1] = static_cast<float>(a.first);
    // Inner cells are one full period wide; in the example above pos becomes 0,22 | 22,54 | 54,86
    // | 86,118.
    for (uint32_t k = 1; k < a.cells; ++k) {
        pos[2 * k] = pos[2 * k - 1];
        pos[2 * k + 1] = pos[2 * k] + static_cast<float>(period);
    }
    // The last edge is pulled back to the sprite's size, turning 118 into 100 in the example.
    pos[n - 1] = static_cast<float>(size);
    if (!grid || texSize <= 0) return;
    const float ts = static_cast<float>(texSize);
    // Without a grid the stage-1 coordinates stay 0, as assign left them.
    const float full = static_cast<float>(period) / ts;
    // The first cell ends on the period boundary, so it starts part way into the mask: with
    // texSize=32 and first=22 this is 1 - 22/32 = 0.3125.
    tex[0] = full - static_cast<float>(a.first) / ts;
    tex[1] = full;
    for (uint32_t k = 1; k < a.cells; ++k) {
        tex[2 * k] = 0.0f;
        tex[2 * k + 1] = full;
    }
    // The last cell covers only what remains of the sprite, 14/32 in the example. With one cell
    // this gives back full, since that cell's width equals first.
    tex[n - 1] = tex[n - 2] + (pos[n - 1] - pos[n - 2]) / ts;
}

// The arrays only grow, and vertices and colors are resized together, so both always have the same
// length. z and rhw are reset on every call because the vertices are pre-transformed screen
// positions.
void Reserve(DtssMesh& mesh, uint32_t vertices, uint32_t indices) {
    if (mesh.vertices.size() < vertices) {
        mesh.vertices.resize(vertices);
        mesh.colors.resize(vertices);
    }
    if (mesh.indices.size() < indices) mesh.indices.resize(indices);
    for (uint32_t i = 0; i < vertices; ++i) {
        mesh.vertices[i].z = 0.0f;
        mesh.vertices[i].rhw = 1.0f;
    }
}

// A zero denominator gives 0, so a sprite or texture of size 0 yields coordinates of 0 and never a
// division by zero.
float Ratio(float num, int32_t den) { return den != 0 ? num / static_cast<float>(den) : 0.0f; }

}  // namespace

// Byte layout 0xAARRGGBB, the diffuse order of DtssVertex.
uint32_t DtssPackColor(float r, float g, float b, float a) {
    return (ToByte(a) << 24) | (ToByte(r) << 16) | (ToByte(g) << 8) | ToByte(b);
}

bool DtssMapsTexelsOneToOne(const DtssSpriteGeom& g) {
    return !g.rotated && !g.freeCorner && g.halfPixel && g.width == g.mapWidth &&
           g.height == g.mapHeight;
}

// Writes the vertices and indices, and also the unpacked colours, which DtssApplyWipeColor later
// rescales. The free-corner path ignores the wipe grid, rotation and the image window.
bool DtssBuildVertices(const DtssSpriteGeom& g, DtssMesh& mesh) {
    const float ax = static_cast<float>(g.absX), ay = static_cast<float>(g.absY);
    const float shift = g.halfPixel ? 0.5f : 0.0f;
    // The corners are in the order top-left, top-right, bottom-left, bottom-right, and their U and
    // V values are texel positions divided by the texture size.
    if (g.freeCorner) {
        Reserve(mesh, 4, 6);
        for (int i = 0; i < 4; ++i) {
            DtssVertex& v = mesh.vertices[i];
            v.x = g.cornerX[i] + ax - shift;
            v.y = g.cornerY[i] + ay - shift;
            v.tu0 = Ratio(static_cast<float>(g.cornerU[i]), g.texWidth);
            v.tv0 = Ratio(static_cast<float>(g.cornerV[i]), g.texHeight);
            v.tu1 = v.tv1 = 0.0f;
            mesh.colors[i] = g.colors[i];
            v.diffuse = DtssPackColor(g.colors[i].r, g.colors[i].g, g.colors[i].b, g.colors[i].a);
        }
        // Two triangles sharing the edge from vertex 1 to vertex 2; the grid path below produces
        // the same pattern for each cell.
        static const uint16_t kQuad[6] = {0, 1, 2, 2, 1, 3};
        std::memcpy(mesh.indices.data(), kQuad, sizeof kQuad);
        mesh.vertexCount = 4;
        mesh.indexCount = 6;
        return true;
    }

    const Axis cols = GridAxis(g.wipeGrid, g.absX, g.width, g.wipeWidth);
    const Axis rows = GridAxis(g.wipeGrid, g.absY, g.height, g.wipeHeight);
    // The count is computed in 64 bits and checked before any narrowing, so a huge grid is
    // rejected instead of wrapping around.
    const uint64_t vertexCount = 4ull * cols.cells * rows.cells;
    if (vertexCount > kDtssMaxSpriteVertices) {
        mesh.vertexCount = mesh.indexCount = 0;
        return false;
    }
    // m is the number of vertices in one vertex row; vertex (row j, column i) is stored at j*m +
    // i.
    const uint32_t m = 2 * cols.cells;
    const uint32_t nv = static_cast<uint32_t>(vertexCount);
    const uint32_t ni = 6 * cols.cells * rows.cells;
    Reserve(mesh, nv < 4 ? 4 : nv, ni < 6 ? 6 : ni);

    std::vector<float> xs, tus, ys, tvs;
    Edges(cols, g.width, g.wipeWidth, g.wipeTexWidth, g.wipeGrid, xs, tus);
    Edges(rows, g.height, g.wipeHeight, g.wipeTexHeight, g.wipeGrid, ys, tvs);

    // The pivot is in pixels relative to the sprite's start, for example width 200 with pivotX 0.5
    // gives px=100.
    const float px = static_cast<float>(g.width) * g.pivotX;
    const float py = static_cast<float>(g.height) * g.pivotY;
    for (uint32_t j = 0; j < 2 * rows.cells; ++j) {
        const float y = ys[j];
        // s and t are the vertex's unrotated fractions across the sprite. Texture coordinates and
        // colours are taken from them, so rotation moves only the screen position.
        const float t = Ratio(y, g.height);
        for (uint32_t i = 0; i < m; ++i) {
            const float x = xs[i];
            const float s = Ratio(x, g.width);
            DtssVertex& v = mesh.vertices[j * m + i];
            // Maps into the image window in texels: mapX=0, mapWidth=100 and texWidth=128 give
            // 100/128 = 0.78125 at the right edge.
            v.tu0 = Ratio(static_cast<float>(g.mapX) + static_cast<float>(g.mapWidth) * s, g.texWidth);
            v.tv0 = Ratio(static_cast<float>(g.mapY) + static_cast<float>(g.mapHeight) * t, g.texHeight);
            v.tu1 = tus[i];
            v.tv1 = tvs[j];
            DtssColor c;
            const DtssColor* k = g.colors;
            // Bilinear blend: first down the left edge (colour 0 to colour 2) and the right edge
            // (colour 1 to colour 3) by t, then across by s.
            const float lr = k[0].r + (k[2].r - k[0].r) * t, rr = k[1].r + (k[3].r - k[1].r) * t;
            const float lg = k[0].g + (k[2].g - k[0].g) * t, rg = k[1].g + (k[3].g - k[1].g) * t;
            const float lb = k[0].b + (k[2].b - k[0].b) * t, rb = k[1].b + (k[3].b - k[1].b) * t;
            const float la = k[0].a + (k[2].a - k[0].a) * t, ra = k[1].a + (k[3].a - k[1].a) * t;
            c.r = lr + (rr - lr) * s;
            c.g = lg + (rg - lg) * s;
            c.b = lb + (rb - lb) * s;
            c.a = la + (ra - la) * s;
            mesh.colors[j * m + i] = c;
            v.diffuse = DtssPackColor(c.r, c.g, c.b, c.a);
            float vx = x, vy = y;
            if (g.rotated) {
                // Rotates about the pivot: the offset from the pivot is transformed by the matrix,
                // including its translation row, and then moved back.
                const D3DXVECTOR2 in = {x - px, y - py};
                D3DXVECTOR4 out;
                D3DXVec2Transform(&out, &in, &g.matrix);
                vx = out.x + px;
                vy = out.y + py;
            }
            // With halfPixel on, every vertex moves by -0.5 so that texel centres land on pixel
            // centres.
            v.x = vx + ax - shift;
            v.y = vy + ay - shift;
        }
    }
    uint32_t n = 0;
    for (uint32_t r = 0; r < rows.cells; ++r) {
        for (uint32_t k = 0; k < cols.cells; ++k) {
            // Cell (r,k) has its top-left vertex in vertex row 2r, column 2k, and b+m is the
            // vertex below it. For example m=4, r=0, k=1 gives 2,3,6,6,3,7. The vertex cap keeps
            // every index at most 65535.
            const uint32_t b = 2 * r * m + 2 * k;
            const uint16_t cell[6] = {static_cast<uint16_t>(b), static_cast<uint16_t>(b + 1),
                                      static_cast<uint16_t>(b + m), static_cast<uint16_t>(b + m),
                                      static_cast<uint16_t>(b + 1),
                                      static_cast<uint16_t>(b + m + 1)};
            std::memcpy(&mesh.indices[n], cell, sizeof cell);
            n += 6;
        }
    }
    mesh.vertexCount = nv;
    mesh.indexCount = ni;
    return true;
}

// Reads the unpacked colours kept by DtssBuildVertices, so repeated calls do not compound: each
// one scales the original colours.
void DtssApplyWipeColor(DtssMesh& mesh, int32_t level, int32_t mode) {
    // Mode 1 brightens as the level rises; any other mode darkens, so level 255 gives f=0.
    const float f = static_cast<float>(mode == 1 ? level : 255 - level) * kInv255;
    for (uint32_t i = 0; i < mesh.vertexCount; ++i) {
        const DtssColor& c = mesh.colors[i];
        mesh.vertices[i].diffuse = DtssPackColor(f * c.r, f * c.g, f * c.b, f * c.a);
    }
}

// The 2^30 limit keeps the next power of two within int32. For example, 300x100 with pow2 gives
// 512x128, and adding squareOnly gives 512x512.
bool DtssTextureSize(int32_t width, int32_t height, bool pow2, bool squareOnly,
                     int32_t& texWidth, int32_t& texHeight) {
    constexpr int64_t kLimit = int64_t{1} << 30;
    if (width <= 0 || height <= 0 || width > kLimit || height > kLimit) return false;
    int64_t w = width, h = height;
    if (pow2) {
        int64_t p = 1;
        while (p < w) p <<= 1;
        w = p;
        p = 1;
        while (p < h) p <<= 1;
        h = p;
    }
    if (squareOnly) w = h = (w > h ? w : h);
    texWidth = static_cast<int32_t>(w);
    texHeight = static_cast<int32_t>(h);
    return true;
}

int32_t DtssAlphaRefFromFloat(float x) {
    if (std::isnan(x) || x < 0.0038215686f) return 0;
    if (x >= 1.0f) return 255;
    // nearbyint follows the current rounding mode, which is round half to even unless it has been
    // changed.
    return static_cast<int32_t>(std::nearbyint(x * 255.0f));
}

int32_t DtssWipeLevelFromFloat(float x) {
    if (std::isnan(x)) return 0;
    const float s = x * 255.0f;
    if (s <= 0.0f) return 0;
    if (s >= 255.0f) return 255;
    return static_cast<int32_t>(std::nearbyint(s));
}

namespace {

// The two masks of one pixel format: a grey pixel below (mask 0) or above
// (mask 1) the level keeps its colour bits but clears its alpha bits.
template <class Pixel>
void BuildWipeMasks(Pixel level, Pixel clearAlpha, int32_t width, int32_t height, const uint8_t* grey,
                    int32_t greyPitch, uint8_t* mask0, int32_t pitch0, uint8_t* mask1, int32_t pitch1) {
    // Pitches are in bytes. Row offsets are computed as ptrdiff_t so that y*pitch cannot overflow
    // int, and memcpy reads and writes texels at any byte alignment.
    constexpr int kBytes = sizeof(Pixel);
    const Pixel all = static_cast<Pixel>(~Pixel(0));
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* g = grey + static_cast<std::ptrdiff_t>(y) * greyPitch;
        uint8_t* a = mask0 + static_cast<std::ptrdiff_t>(y) * pitch0;
        uint8_t* b = mask1 + static_cast<std::ptrdiff_t>(y) * pitch1;
        for (int32_t x = 0; x < width; ++x) {
            Pixel v;
            std::memcpy(&v, g + kBytes * x, kBytes);
            // The grey surface's colour bits are 0, so comparing whole texels compares their
            // alpha. A texel equal to the level keeps all bits in both masks.
            const Pixel m0 = v < level ? clearAlpha : all;
            const Pixel m1 = v > level ? clearAlpha : all;
            std::memcpy(a + kBytes * x, &m0, kBytes);
            std::memcpy(b + kBytes * x, &m1, kBytes);
        }
    }
}

}  // namespace

void DtssBuildWipeMasks(int32_t format, int32_t level, int32_t width, int32_t height,
                        const uint8_t* grey, int32_t greyPitch, uint8_t* mask0, int32_t pitch0,
                        uint8_t* mask1, int32_t pitch1) {
    if (width <= 0 || height <= 0) return;
    // In format 2 the level fills the alpha byte. In format 5 only its top 4 bits fill the alpha
    // nibble, so level 0x87 becomes 0x8000 and levels 0x80..0x8F give the same masks.
    if (format == 2)
        BuildWipeMasks<uint32_t>(static_cast<uint32_t>(level) << 24, 0x00FFFFFFu, width, height, grey,
                                 greyPitch, mask0, pitch0, mask1, pitch1);
    else if (format == 5)
        BuildWipeMasks<uint16_t>(static_cast<uint16_t>((level & 0xF0) << 8), 0x0FFF, width, height, grey,
                                 greyPitch, mask0, pitch0, mask1, pitch1);
}

}  // namespace kevra
