// TSS sprite geometry without a device: the 36-byte vertex, the triangles of
// a sprite (one quad, a grid of cells on a wipe's period, or four free
// corners), corner-colour interpolation, rotation about a pivot, the fade of
// a wipe on devices without a second texture stage, the two wipe masks for a
// level, texture sizes and the alpha-test reference. Pure functions over
// plain data, so the same code is tested natively and runs in the renderer.
#ifndef KS_GRAPHICS_TSSGEOM_H
#define KS_GRAPHICS_TSSGEOM_H

#include <cstdint>
#include <vector>

#include "graphics/tssd3dx.h"

namespace kevra {

// Flexible vertex format XYZRHW | DIFFUSE | TEX2.
struct DtssVertex {
    float x, y, z, rhw;
    uint32_t diffuse;  // 0xAARRGGBB
    float tu0, tv0;    // stage 0: the image
    float tu1, tv1;    // stage 1: the wipe mask
};
static_assert(sizeof(DtssVertex) == 36, "DtssVertex is the 36-byte vertex of the device");

struct DtssColor {
    float r, g, b, a;
};

// Everything BuildVertices reads of a sprite, its image and its wipe.
struct DtssSpriteGeom {
    int32_t absX = 0, absY = 0;          // absolute position (own + ancestors)
    int32_t width = 0, height = 0;       // size on screen
    int32_t mapX = 0, mapY = 0, mapWidth = 0, mapHeight = 0;  // texels of the image window
    int32_t texWidth = 0, texHeight = 0; // the image's texture size
    DtssColor colors[4] = {};            // top-left, top-right, bottom-left, bottom-right
    bool rotated = false;
    float pivotX = 0.0f, pivotY = 0.0f;  // fractions of width and height
    D3DXMATRIX matrix = {};
    bool freeCorner = false;
    float cornerX[4] = {}, cornerY[4] = {};  // relative to the absolute position
    int32_t cornerU[4] = {}, cornerV[4] = {};
    bool wipeGrid = false;               // a wipe on a multitexture device
    int32_t wipeWidth = 0, wipeHeight = 0, wipeTexWidth = 0, wipeTexHeight = 0;
    bool halfPixel = true;               // shift every vertex by -0.5
};

// True when the sprite's image texels land one to one on pixel centres: no
// rotation, no free corners, the size on screen equal to the mapped window
// and the half-pixel shift on. Point and linear filtering then give the same
// pixels.
bool DtssMapsTexelsOneToOne(const DtssSpriteGeom& g);

// A sprite's triangles; the arrays only grow (never below 4 vertices and 6
// indices), so a rebuilt sprite reuses them.
struct DtssMesh {
    std::vector<DtssVertex> vertices;
    std::vector<DtssColor> colors;
    std::vector<uint16_t> indices;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
};

// Most vertices one sprite may have: its indices are 16-bit.
constexpr uint64_t kDtssMaxSpriteVertices = 65536;

// Builds the sprite's vertices, colours and indices. A wipe grid that would
// need more than kDtssMaxSpriteVertices vertices gives an empty mesh (the
// sprite is not drawn) and false.
bool DtssBuildVertices(const DtssSpriteGeom& g, DtssMesh& mesh);

// Packs a colour as 0xAARRGGBB bytes of component x 255, truncated; values
// outside 0.0..1.0 (and NaN) are held to 0..255.
uint32_t DtssPackColor(float r, float g, float b, float a);

// The fade of a wipe where no mask texture is used: every vertex colour
// scaled by level / 255 (mode 1) or (255 - level) / 255 (other modes).
void DtssApplyWipeColor(DtssMesh& mesh, int32_t level, int32_t mode);

// Texture size for an image window: powers of two and/or square when the
// device requires them. False when a side is not positive or would pass 2^30.
bool DtssTextureSize(int32_t width, int32_t height, bool pow2, bool squareOnly,
                     int32_t& texWidth, int32_t& texHeight);

// Alpha-test reference from 0.0..1.0: 0 (test off) below 0.0038215686, 255 at
// 1.0 and above, else x x 255 rounded half to even; NaN gives 0.
int32_t DtssAlphaRefFromFloat(float x);

// Wipe level from 0.0..1.0: x x 255 rounded half to even, held to 0..255
// (NaN gives 0).
int32_t DtssWipeLevelFromFloat(float x);

// Rebuilds the two masks of a wipe for a level from its grey surface (the
// wipe picture's green channel in the alpha bits, colour bits 0). Pixel
// format 2 (BGRA, 32-bit texels) or 5 (ARGB4444, 16-bit texels); any other
// format changes nothing. Mask 0 shows texels whose grey value is at least
// the level, mask 1 texels whose grey value is at most the level.
void DtssBuildWipeMasks(int32_t format, int32_t level, int32_t width, int32_t height,
                        const uint8_t* grey, int32_t greyPitch, uint8_t* mask0, int32_t pitch0,
                        uint8_t* mask1, int32_t pitch1);

}  // namespace kevra

#endif  // KS_GRAPHICS_TSSGEOM_H
