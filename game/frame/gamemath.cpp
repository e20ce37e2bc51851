// Angles, the particle matrix, hit boxes, the Mersenne Twister, fixed point.
#include "game/frame/gamemath.h"

#include <cmath>

#include "game/frame/gamerand.h"

namespace {

constexpr double kStepsPerRadian = 651.8986469044033;  // 4096 / 2pi

// Cosine reads the same table a quarter turn (1024 steps) later, so the table is read up to index
// 4095 + 1024.
float TableSin(float radians) { return kevra::DSinTable[angleIndex(radians)]; }
float TableCos(float radians) { return kevra::DSinTable[angleIndex(radians) + 1024]; }

}  // namespace

int32_t angleIndex(float radians)
{
    // E.g. pi/2 gives 1024 steps, so the index is 1024 and the cosine index is 2048.
    const double steps = static_cast<double>(radians) * kStepsPerRadian;
    if (!(steps > -2147483648.0 && steps < 2147483648.0))
        return 0;  // not a number, or beyond any turn count an int holds
    // Truncating toward zero and then masking wraps negative angles: -pi/2 gives -1024, and -1024
    // & 0xFFF is 3072.
    return static_cast<int32_t>(steps) & 0xFFF;
}

float angleSin(float radians) { return TableSin(radians); }
float angleCos(float radians) { return TableCos(radians); }

void CMatrix::RotateY(float angle)
{
    const float s = TableSin(angle), c = TableCos(angle);
    // Each row's x and y (or x and z) pair is rotated in place; the saved copies keep the first
    // write from feeding the second.
    for (auto& row : m) {
        const float m0 = row[0], m2 = row[2];
        row[0] = c * m0 - s * m2;
        row[2] = c * m2 + s * m0;
    }
}

void CMatrix::RotateZ(float angle)
{
    const float s = TableSin(angle), c = TableCos(angle);
    for (auto& row : m) {
        const float m0 = row[0], m1 = row[1];
        row[0] = c * m0 + s * m1;
        row[1] = c * m1 - s * m0;
    }
}

void mtxMultiply(CMatrix& out, const CMatrix& a, const CMatrix& b)
{
    // Sums go into the temporary r first, so out may be a or b without the inputs being
    // overwritten mid-product.
    CMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a.m[i][k] * b.m[k][j];
            r.m[i][j] = sum;
        }
    out = r;
}

void mtxRotateEulerMove(CMatrix& m, const CVector3& move, float pitch, float yaw, float roll)
{
    const float sp = static_cast<float>(std::sin(pitch)), cp = static_cast<float>(std::cos(pitch));
    const float sy = static_cast<float>(std::sin(yaw)), cy = static_cast<float>(std::cos(yaw));
    const float sr = static_cast<float>(std::sin(roll)), cr = static_cast<float>(std::cos(roll));
    // The yaw-roll products from the table through sums and differences.
    const float cycr = (TableCos(yaw - roll) + TableCos(yaw + roll)) * 0.5f;
    const float sysr = (TableCos(yaw - roll) - TableCos(yaw + roll)) * 0.5f;
    const float sycr = (TableSin(yaw + roll) + TableSin(yaw - roll)) * 0.5f;
    const float cysr = (TableSin(yaw + roll) - TableSin(yaw - roll)) * 0.5f;
    CMatrix r;
    // Only the top three rows are set; the last row keeps r's default of 0 0 0 1, so the move
    // lands in the translation column.
    r.m[0][0] = cycr + sp * sysr;
    r.m[0][1] = sp * sycr - cysr;
    r.m[0][2] = cp * sy;
    r.m[0][3] = move.x;
    r.m[1][0] = cp * sr;
    r.m[1][1] = cp * cr;
    r.m[1][2] = -sp;
    r.m[1][3] = move.y;
    r.m[2][0] = sp * cysr - sycr;
    r.m[2][1] = sp * cycr + sysr;
    r.m[2][2] = cp * cy;
    r.m[2][3] = move.z;
    // m is post-multiplied, so r acts on points before the transform already in m.
    mtxMultiply(m, m, r);
}

void mtxRotateEuler(CMatrix& m, float yaw, float pitch, float roll)
{
    // The arguments are reordered from yaw, pitch, roll to the callee's pitch, yaw, roll, and the
    // move is zero.
    mtxRotateEulerMove(m, CVector3(), pitch, yaw, roll);
}

void mtxTransformPoint(CVector3& out, const CVector3& point, const CMatrix& m)
{
    // With the usual last row 0 0 0 1 the scale k is 1, and the result is a plain affine
    // transform.
    const float k = 1.0f / (m.m[3][0] + m.m[3][1] + m.m[3][2] + m.m[3][3]);
    float r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = (m.m[i][0] * point.x + m.m[i][1] * point.y + m.m[i][2] * point.z + m.m[i][3]) * k;
    out = {r[0], r[1], r[2]};
}

bool boxIntersect(const CHitBox& a, const CHitBox& b, int32_t ax, int32_t ay, int32_t bx, int32_t by)
{
    // In 64 bits: positions and sizes come from data files.
    const int64_t a0 = int64_t(ax) + a.x, a1 = a0 + a.w, b0 = int64_t(bx) + b.x, b1 = b0 + b.w;
    const int64_t c0 = int64_t(ay) + a.y, c1 = c0 + a.h, d0 = int64_t(by) + b.y, d1 = d0 + b.h;
    // The test is strict, so a box at x 0 width 10 and one at x 10 do not overlap, because 10 < 10
    // is false.
    return a0 < b1 && b0 < a1 && c0 < d1 && d0 < c1;
}

void boxMirror(const CHitBox& source, int32_t facing, CHitBox& out)
{
    out = source;
    if (facing != 1)
        out.x = static_cast<int32_t>(1 - int64_t(source.w) - source.x);
}

// gameRand's top value of 32767 yields exactly 1.0, so the upper end is included.
float randUnit() { return static_cast<float>(gameRand()) / 32767.0f; }

void CMersenneTwister::Seed(uint32_t seed)
{
    for (uint32_t& word : state_) {
        // Each state word takes its top 16 bits from the current seed and its low 16 bits from the
        // seed one LCG step later.
        word = seed & 0xFFFF0000u;
        seed = 69069u * seed + 1u;
        word |= seed >> 16;
        seed = 69069u * seed + 1u;
    }
    // Generating at once leaves index_ at 0, so Next serves the first word without generating
    // again.
    Generate();
}

void CMersenneTwister::Generate()
{
    constexpr int kN = 624, kM = 397;
    for (int k = 0; k < kN; ++k) {
        // The indices wrap modulo 624, so the last word mixes with state_[0] as it stands after
        // its own update.
        const uint32_t y = (state_[k] & 0x80000000u) | (state_[(k + 1) % kN] & 0x7FFFFFFFu);
        state_[k] = state_[(k + kM) % kN] ^ (y >> 1) ^ ((y & 1u) ? 0x9908B0DFu : 0u);
    }
    // Tempered words go to output_, which leaves state_ untempered for the next twist.
    for (int k = 0; k < kN; ++k) {
        uint32_t y = state_[k];
        y ^= y >> 11;
        y ^= (y << 7) & 0x9D2C5680u;
        y ^= (y << 15) & 0xEFC60000u;
        y ^= y >> 18;
        output_[k] = y;
    }
    index_ = 0;
}

uint32_t CMersenneTwister::Next()
{
    // A fresh object has index_ 624, but the constructor's Seed has already generated, so this
    // runs only after 624 draws.
    if (index_ >= 624)
        Generate();
    return output_[index_++];
}

int32_t CMersenneTwister::Range(int32_t a, int32_t b)
{
    const int64_t lo = a < b ? a : b;
    const int64_t hi = a < b ? b : a;
    // The range can reach 2^32, and range times a 32-bit word stays below 2^64, so the product
    // cannot overflow.
    const uint64_t range = static_cast<uint64_t>(hi - lo + 1);  // 1 .. 2^32
    // The top 32 bits of range × word scale the word into [0, range); e.g. a 1, b 6 and a word of
    // 0x80000000 give 1 + 3 = 4.
    return static_cast<int32_t>(lo + static_cast<int64_t>((range * Next()) >> 32));
}

// E.g. 1.5 becomes 384.
int32_t toFixed8(float x) { return kevra::DRoundToInt(x * 256.0f); }

void spriteSetColor(const CSpriteRef& sprite, float r, float g, float b, float a)
{
    // Corners 0 to 3 each get their own call with the same colour.
    for (int corner = 0; corner < 4; ++corner)
        g_host.kstsSetSpriteColorRGBA(hostHandle(sprite), corner, r, g, b, a);
}
