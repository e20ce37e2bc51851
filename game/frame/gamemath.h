// The game's small numeric services: angles of 4096 steps over the base
// library's sine table, a 4 x 4 matrix for effect particles, hit boxes, the
// Mersenne Twister of the CPU opponents, fixed point and sprite colours.
//
// Floats become integers in one way everywhere: DRoundToInt (base/dmath.h),
// to the nearest, halves to even.
#ifndef KS_GAME_FRAME_GAMEMATH_H
#define KS_GAME_FRAME_GAMEMATH_H

#include <cstdint>

#include "base/dmath.h"
#include "game/frame/holders.h"

// --- Angles ---
// The table step of an angle in radians: truncate(angle x 4096 / 2pi) & 0xFFF
// (computed in double). sin = DSinTable[i], cos = DSinTable[i + 1024].
int32_t angleIndex(float radians);
float angleSin(float radians);
float angleCos(float radians);

// --- Matrix ---
// 16 floats, row after row; a point is the column vector (x, y, z, 1).
struct CMatrix {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    // Rotations about Y and Z (table angles), applied to every row.
    void RotateY(float angle);
    void RotateZ(float angle);
};

struct CVector3 {
    float x = 0, y = 0, z = 0;
};

// out = a x b (out may be a or b).
void mtxMultiply(CMatrix& out, const CMatrix& a, const CMatrix& b);
// m = m x R, R = Ry(yaw) Rx(pitch) Rz(roll) with the move in its last column.
void mtxRotateEulerMove(CMatrix& m, const CVector3& move, float pitch, float yaw, float roll);
void mtxRotateEuler(CMatrix& m, float yaw, float pitch, float roll);
// out = (m x (x, y, z, 1)) / (sum of the last row).
void mtxTransformPoint(CVector3& out, const CVector3& point, const CMatrix& m);

// --- Hit boxes ---
struct CHitBox {
    int32_t x = 0, y = 0, w = 0, h = 0;  // relative to the owner's position
};

// Whether box a at (ax, ay) and box b at (bx, by) overlap; touching is not.
bool boxIntersect(const CHitBox& a, const CHitBox& b, int32_t ax, int32_t ay, int32_t bx, int32_t by);
// The box as its owner faces: unchanged for facing 1, else flipped about the
// owner's origin (x = 1 - w - x).
void boxMirror(const CHitBox& source, int32_t facing, CHitBox& out);

// --- Random numbers ---
// A float in [0, 1] from the game's own rand-compatible generator (gamerand.h).
float randUnit();

// MT19937 with the 1998 reference seeding, 624 outputs at a time.
class CMersenneTwister {
public:
    CMersenneTwister() { Seed(4357); }
    void Seed(uint32_t seed);
    void Generate();
    // The next output word.
    uint32_t Next();
    // In [0, 1).
    double NextUnit() { return Next() * (1.0 / 4294967296.0); }
    // In [min(a, b), max(a, b)].
    int32_t Range(int32_t a, int32_t b);
    // The place of the next output word in its block of 624 (for traces).
    int32_t Index() const { return index_; }

private:
    int32_t index_ = 624;
    uint32_t state_[624] = {};
    uint32_t output_[624] = {};
};

// --- Conversions and sprites ---
// x x 256 rounded to the nearest (halves to even): 8.8 fixed point.
int32_t toFixed8(float x);
// The same vertex colour on all four corners of the sprite.
void spriteSetColor(const CSpriteRef& sprite, float r, float g, float b, float a);

#endif
