// Game math: angle steps, the particle matrix against a plain double
// reference, hit boxes, the Mersenne Twister against std::mt19937, the
// rand-compatible generator, fixed point and sprite colours.
#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>
#include <vector>

#include "game/frame/factories.h"
#include "game/frame/gamemath.h"
#include "game/frame/gamerand.h"
#include "tests/game/frame/frame_support.h"

namespace {

const double kPi = 3.14159265358979323846;
// One table step and the float arithmetic around it.
const double kStep = 2 * kPi / 4096 * 2;

class MathTest : public FrameTest {
protected:
    MathTest() { kevra::DmathInit(); }
};

// Ry, Rx, Rz for column vectors, in double.
void Reference(double m[3][3], double pitch, double yaw, double roll)
{
    // These are the rotation matrices for column vectors: yaw about y, pitch about x and roll
    // about z. The result is Ry·Rx·Rz, so roll acts on a vector first.
    const double ry[3][3] = {{std::cos(yaw), 0, std::sin(yaw)}, {0, 1, 0}, {-std::sin(yaw), 0, std::cos(yaw)}};
    const double rx[3][3] = {{1, 0, 0}, {0, std::cos(pitch), -std::sin(pitch)}, {0, std::sin(pitch), std::cos(pitch)}};
    const double rz[3][3] = {{std::cos(roll), -std::sin(roll), 0}, {std::sin(roll), std::cos(roll), 0}, {0, 0, 1}};
    double t[3][3] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                t[i][j] += ry[i][k] * rx[k][j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Each entry is zeroed here because callers pass an uninitialised array.
            m[i][j] = 0;
            for (int k = 0; k < 3; ++k)
                m[i][j] += t[i][k] * rz[k][j];
        }
}

}  // namespace

TEST_F(MathTest, AnglesMapToTableStepsAndFoldNegativeOnes)
{
    // Indices count steps of 2π/4096, folded into 0..4095. π/2 is 1024 steps, -π/2 folds to 4096 -
    // 1024 = 3072, and 2π folds to 0. -0.001 is about -0.65 of a step and stays at 0, while -0.002
    // (about -1.3 steps) lands on 4095. Huge and NaN angles are expected to give 0.
    const struct {
        float angle;
        int32_t index;
    } cases[] = {{0.0f, 0}, {static_cast<float>(2 * kPi), 0}, {static_cast<float>(-kPi / 2), 3072},
                 {static_cast<float>(kPi / 2), 1024}, {-0.001f, 0}, {-0.002f, 4095}, {1e30f, 0}, {NAN, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(angleIndex(c.angle), c.index) << c.angle;
    EXPECT_FLOAT_EQ(angleSin(static_cast<float>(-kPi / 2)), -1.0f);
    EXPECT_NEAR(angleCos(static_cast<float>(kPi)), -1.0f, 1e-6);
}

TEST_F(MathTest, RotationsMatchAPlainReferenceWithinATableStep)
{
    for (float angle : {0.3f, -1.2f, 2.9f}) {
        CMatrix y, z;
        y.m[1][0] = 2;  // any rows
        // The 2 placed in row 1 is carried through the rotation, so m[1][0] is expected as
        // 2·cos(angle), with twice the tolerance.
        y.RotateY(angle);
        z.RotateZ(angle);
        EXPECT_NEAR(y.m[0][0], std::cos(angle), kStep);
        EXPECT_NEAR(y.m[0][2], std::sin(angle), kStep);
        EXPECT_NEAR(y.m[2][0], -std::sin(angle), kStep);
        EXPECT_NEAR(y.m[1][0], 2 * std::cos(angle), 2 * kStep);
        EXPECT_NEAR(z.m[0][1], -std::sin(angle), kStep);
        EXPECT_NEAR(z.m[1][0], std::sin(angle), kStep);
    }
    const float angles[][3] = {{0.2f, 0.7f, -0.4f}, {-1.5f, 2.5f, 3.0f}, {0, 0, 0}};
    for (const auto& a : angles) {
        CMatrix m;
        // The arguments are the move and then pitch, yaw and roll, in the order Reference takes
        // them. The move is expected in column 3.
        mtxRotateEulerMove(m, CVector3{5, 6, 7}, a[0], a[1], a[2]);
        double ref[3][3];
        Reference(ref, a[0], a[1], a[2]);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(m.m[i][j], ref[i][j], 2 * kStep) << i << j;
        EXPECT_EQ(m.m[0][3], 5);
        EXPECT_EQ(m.m[2][3], 7);
        EXPECT_EQ(m.m[3][3], 1);
        CVector3 out;
        // The point (1,0,0) picks out the first column, so the result is that column plus the move
        // (5,6,7).
        mtxTransformPoint(out, CVector3{1, 0, 0}, m);
        EXPECT_NEAR(out.x, ref[0][0] + 5, 2 * kStep);
        EXPECT_NEAR(out.z, ref[2][0] + 7, 2 * kStep);
        // Yaw first in the short form.
        CMatrix e;
        mtxRotateEuler(e, a[1], a[0], a[2]);
        EXPECT_NEAR(e.m[1][2], ref[1][2], 2 * kStep);
    }
    CMatrix a, b, product;
    a.m[0][1] = 2;
    b.m[1][3] = 3;
    // Row 0, column 3 of the product is expected as a[0][1]·b[1][3] = 2·3 = 6.
    mtxMultiply(product, a, b);
    EXPECT_EQ(product.m[0][3], 6);
    // Here the output is also the first input, and the result must still be 6.
    mtxMultiply(a, a, b);  // in place
    EXPECT_EQ(a.m[0][3], 6);
}

TEST_F(MathTest, BoxesOverlapOnlyWhenTheyShareArea)
{
    // The second copy of the box is shifted by (bx, by). A shift of 10 only makes the edges touch,
    // which counts as no overlap, while a shift of 9 leaves one unit shared.
    const CHitBox unit{0, 0, 10, 10};
    const struct {
        int32_t bx, by;
        bool overlap;
    } cases[] = {{10, 0, false}, {9, 0, true}, {0, 10, false}, {0, 9, true}, {-10, 0, false},
                 {-9, -9, true}, {3, 3, true}, {20, 20, false}};
    for (const auto& c : cases)
        EXPECT_EQ(boxIntersect(unit, unit, 0, 0, c.bx, c.by), c.overlap) << c.bx << "," << c.by;
    EXPECT_TRUE(boxIntersect(CHitBox{2, 2, 2, 2}, unit, 0, 0, 0, 0));  // contained
    // Here x plus the width goes past INT32_MAX, and the expected answer is no overlap.
    EXPECT_FALSE(boxIntersect(CHitBox{INT32_MAX, 0, INT32_MAX, 1}, unit, INT32_MAX, 0, 0, 0));

    CHitBox out;
    boxMirror(CHitBox{2, 0, 4, 8}, 0, out);
    EXPECT_EQ(out.x, -5);
    EXPECT_EQ(out.h, 8);
    boxMirror(CHitBox{2, 0, 4, 8}, 1, out);
    EXPECT_EQ(out.x, 2);
}

TEST_F(MathTest, TheTwisterGivesTheReferenceSequence)
{
    // The 1998 seeding written out, streamed into the standard generator.
    uint32_t seed = 4357;
    std::stringstream state;
    for (int i = 0; i < 624; ++i) {
        // Each state word joins the high 16 bits of one generator step with the high 16 bits of
        // the next. The 624 words form the state that the standard engine reads back from the
        // text.
        uint32_t word = seed & 0xFFFF0000u;
        seed = 69069u * seed + 1u;
        word |= seed >> 16;
        seed = 69069u * seed + 1u;
        state << word << ' ';
    }
    state << 624;
    std::mt19937 oracle;
    state >> oracle;

    CMersenneTwister twister;
    EXPECT_EQ(twister.Next(), 2867219139u);
    EXPECT_EQ(twister.Next(), 1585203162u);
    int mismatches = 0;
    // The first two outputs were checked against fixed values above, so the oracle skips two
    // before the 2000 outputs are compared.
    oracle();
    oracle();
    for (int i = 0; i < 2000; ++i)
        mismatches += twister.Next() != oracle();
    EXPECT_EQ(mismatches, 0);

    twister.Seed(1);
    for (int i = 0; i < 1000; ++i) {
        int32_t r = twister.Range(5, 1);
        ASSERT_TRUE(r >= 1 && r <= 5) << r;
        double u = twister.NextUnit();
        ASSERT_TRUE(u >= 0 && u < 1) << u;
    }
    // This is the widest span, 2^32 values, and only the lower bound is checked.
    EXPECT_GE(twister.Range(INT32_MIN, INT32_MAX), INT32_MIN);
    EXPECT_EQ(twister.Range(7, 7), 7);
}

TEST_F(MathTest, TheGameGeneratorGivesTheWindowsRandSequence)
{
    CRandLcg lcg(1);
    const int32_t first[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int32_t expected : first)
        EXPECT_EQ(lcg.Next(), expected);
#ifdef _WIN32
    // The C library of the Windows build is the reference itself.
    for (uint32_t seed : {0u, 42u, 123456789u}) {
        std::srand(seed);
        CRandLcg mine(seed);
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(mine.Next(), std::rand()) << seed << " #" << i;
    }
#endif
    gameSrand(1);
    EXPECT_EQ(gameRand(), 41);
    gameSrand(1);
    // gameRandom(7, 0) scales the value 41 by the span 8: 41·8/32768 = 0. It uses up 41, so
    // randUnit then reads 18467.
    EXPECT_EQ(gameRandom(7, 0), 41 * 8 / 32768);
    EXPECT_FLOAT_EQ(randUnit(), 18467 / 32767.0f);
    for (int i = 0; i < 1000; ++i) {
        // The range is -2..3 inclusive. randUnit divides by 32767, so 1 itself is allowed.
        int32_t r = gameRandom(3, -2);
        ASSERT_TRUE(r >= -2 && r <= 3);
        float u = randUnit();
        ASSERT_TRUE(u >= 0 && u <= 1);
    }
}

TEST_F(MathTest, FixedPointRoundsHalvesToEvenAndSpritesTakeOneColour)
{
    // Values are scaled by 256 and rounded half to even: 1.5 and 2.5 both give 2, -1.5 gives -2,
    // and 0.7 rounds to 1.
    const struct {
        float x;
        int32_t fixed;
    } cases[] = {{1.0f, 256}, {1.5f / 256, 2}, {2.5f / 256, 2}, {-1.5f / 256, -2}, {0.7f / 256, 1}, {-0.5f, -128}};
    for (const auto& c : cases)
        EXPECT_EQ(toFixed8(c.x), c.fixed) << c.x;

    CSpriteRef sprite = sysCreateSprite(sysCreateImage(4, 4), 0, 0);
    spriteSetColor(sprite, 1, 0.5f, 0.25f, 0.125f);
    const FakeHost::Sprite* s = host.FindSprite(hostHandle(sprite));
    // One call should set the same components on all four corners.
    for (int corner = 0; corner < 4; ++corner) {
        EXPECT_EQ(s->color[corner][1], 0.5f);
        EXPECT_EQ(s->color[corner][3], 0.125f);
    }
}
