// How the decoder's constant tables are derived: the factors of the Layer
// I/II classes and scale factors, the Layer III powers, gains, antialias,
// IMDCT and intensity-stereo ratios, and the synthesis window and DCT. The
// decoder does not run this: mkmpatables writes what it builds into
// mpatables.inc, the decoder's static data, and mpa_tables_test checks in
// both builds that the data is what this code builds.
#include "audio/mpeg/mpatablebuild.h"

#include <cmath>

#include "audio/mpeg/mpaint.h"

namespace kevra {

namespace {

// Layer II quantisation classes 1-17: their levels.
const int32_t kLevels[18] = {0, 3, 5, 7, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383, 32767, 65535};

// The Layer III antialias butterflies' coefficients c[i].
const float kAntialias[8] = {-0.6f, -0.535f, -0.33f, -0.185f, -0.095f, -0.041f, -0.0142f, -0.0037f};

// The synthesis window D[i] of ISO/IEC 11172-3 in units of 2^-16.
#include "audio/mpeg/mpawindow.inc"

// Fills the Layer I/II dequantisation factors, the scale factors and the grouping tables that
// split one grouped code into three signed sample values.
void BuildLayer12Tables(MpaTables* t)
{
    // The entry for an nb-bit sample sits at index nb - 1 and holds 2/(2^nb - 1); nb = 4, for
    // example, gives index 3 the value 2/15.
    for (int nb = 2; nb <= 16; ++nb)
        t->layer1Factor[nb - 1] = float(2.0 / ((1 << nb) - 1));
    // Index 0 of both factor tables stays zero.
    t->layer1Factor[0] = 0.0f;
    t->layer2Factor[0] = 0.0f;
    for (int c = 1; c < 18; ++c)
        t->layer2Factor[c] = float(2.0 / kLevels[c]);
    for (int i = 0; i < 64; ++i)
        t->scale[i] = float(65536.0 * std::pow(2.0, -i / 3.0));
    for (int k = 0; k < 32; ++k) {
        // Each entry holds the base-3 digits of k, least significant first, each less 1: k = 5
        // gives (1, 0, -1).
        t->group3[k][0] = int8_t(k % 3 - 1);
        t->group3[k][1] = int8_t(k / 3 % 3 - 1);
        t->group3[k][2] = int8_t(k / 9 % 3 - 1);
    }
    for (int k = 0; k < 128; ++k) {
        // The same split in base 5 with 2 subtracted: k = 7 gives (0, -1, -2).
        t->group5[k][0] = int8_t(k % 5 - 2);
        t->group5[k][1] = int8_t(k / 5 % 5 - 2);
        t->group5[k][2] = int8_t(k / 25 % 5 - 2);
    }
    // The same split in base 9 with 4 subtracted, into the range -4 to 4.
    for (int k = 0; k < 1024; ++k) {
        t->group9[k][0] = int16_t(k % 9 - 4);
        t->group9[k][1] = int16_t(k / 9 % 9 - 4);
        t->group9[k][2] = int16_t(k / 81 % 9 - 4);
    }
}

void BuildLayer3Tables(MpaTables* t)
{
    // Holds i^(4/3) for every quantised magnitude up to 8207; for example, 8 gives 16.
    for (int i = 0; i < 8208; ++i)
        t->pow43[i] = float(std::pow(double(i), 4.0 / 3.0));
    // Holds 2^((i - 156)/4), so index 156 is unity and every four steps double it: 160 gives 2.
    for (int i = 0; i < 262; ++i)
        t->gain[i] = float(std::pow(2.0, (i - 156) / 4.0));
    for (int k = 0; k < 2; ++k) {
        for (int p = 0; p < 4; ++p) {
            for (int s = 0; s < 32; ++s)
                t->scaleMultiplier[k][p][s] = float(std::pow(2.0, -0.5 * (s + p) * (k + 1)));
        }
    }
    for (int g = 0; g < 8; ++g)
        t->subblockGain[g] = float(std::pow(2.0, -2.0 * g));
    for (int i = 0; i < 8; ++i) {
        const double c = kAntialias[i];
        // cs and ca are normalised by the same root, so cs^2 + ca^2 = 1; c = -0.6 gives about
        // 0.857 and -0.514.
        t->antialiasCs[i] = float(1.0 / std::sqrt(1.0 + c * c));
        t->antialiasCa[i] = float(c / std::sqrt(1.0 + c * c));
    }
    for (int k = 0; k < 18; ++k) {
        for (int m = 0; m < 24; ++m)
            t->imdctMatrix[k][m] = m < 18 ? float(std::cos(kMpaPi / 72.0 * (2 * m + 1) * (2 * k + 1))) : 0.0f;
    }
    // Windows of block types 0 (normal), 1 (start), 3 (stop); the transform's
    // signs folded in (samples 9 to 35 come out negated).
    for (int type = 0; type < 4; ++type) {
        for (int i = 0; i < 36; ++i) {
            double w;
            const double longW = std::sin(kMpaPi / 36.0 * (i + 0.5));
            if (type == 1)
                w = i < 18 ? longW : i < 24 ? 1.0 : i < 30 ? std::sin(kMpaPi / 12.0 * (i - 18 + 0.5)) : 0.0;
            else if (type == 3)
                w = i < 6 ? 0.0 : i < 12 ? std::sin(kMpaPi / 12.0 * (i - 6 + 0.5)) : i < 18 ? 1.0 : longW;
            else
                w = longW;
            t->imdctWindow[type][i] = float(i < 9 ? w : -w);
        }
    }
    for (int i = 0; i < 12; ++i) {
        // One row per output of a 12-point short block, with 6 cosine columns per row.
        t->shortWindow[i] = float(std::sin(kMpaPi / 12.0 * (i + 0.5)));
        for (int k = 0; k < 6; ++k)
            t->shortCos[i][k] = float(std::cos(kMpaPi / 24.0 * (2 * i + 1 + 6) * (2 * k + 1)));
    }
}

// isRatio1 covers the seven-step positions and isRatio2 covers the power-of-io positions, with
// each pair multiplied by root 2 for middle/side.
void BuildIntensityTables(MpaTables* t)
{
    const double root2 = std::sqrt(2.0);
    for (int ms = 0; ms < 2; ++ms) {
        for (int p = 0; p < 7; ++p) {
            const double a = p * kMpaPi / 12.0;
            const double s = std::sin(a), c = std::cos(a);
            const double f = ms ? root2 : 1.0;
            // p = 3 gives s = c, so each side gets 0.5, or about 0.707 under middle/side.
            t->isRatio1[ms][p][0] = float(s / (s + c) * f);
            t->isRatio1[ms][p][1] = float(c / (s + c) * f);
        }
        // Position 7 passes the value through as (1, 0), or as (1, 1) under middle/side.
        t->isRatio1[ms][7][0] = 1.0f;
        t->isRatio1[ms][7][1] = ms ? 1.0f : 0.0f;
        for (int scale = 0; scale < 2; ++scale) {
            const double io = scale ? std::pow(2.0, -0.5) : std::pow(2.0, -0.25);
            for (int len = 0; len < 6; ++len) {
                // Positions at or above 2^len - 1 pass through in the same way: len = 3 marks
                // position 7 and those above it.
                const int illegal = (1 << len) - 1;
                for (int p = 0; p < 32; ++p) {
                    double l = 1.0, r = 1.0;
                    if (p >= illegal) {
                        t->isRatio2[ms][scale][len][p][0] = 1.0f;
                        t->isRatio2[ms][scale][len][p][1] = ms ? 1.0f : 0.0f;
                        continue;
                    }
                    // Odd p lowers the left value and even non-zero p lowers the right one: scale
                    // 0 with p = 3 gives l = io^2 = 2^-0.5.
                    if (p & 1)
                        l = std::pow(io, (p + 1) / 2);
                    else if (p)
                        r = std::pow(io, p / 2);
                    const double f = ms ? root2 : 1.0;
                    t->isRatio2[ms][scale][len][p][0] = float(l * f);
                    t->isRatio2[ms][scale][len][p][1] = float(r * f);
                }
            }
        }
    }
}

void BuildSynthTables(MpaTables* tables)
{
    // The coefficients of the 16-, 8-, 4-, 2- and 1-point stages lie one after another, 31 entries
    // in all.
    int at = 0;
    for (int n = 16; n >= 1; n /= 2) {
        for (int k = 0; k < n; ++k)
            tables->dctCoefficient[at++] = float(0.5 / std::cos((2 * k + 1) * kMpaPi / (4.0 * n)));
    }
    for (int i = 0; i < 512; ++i)
        tables->windowD[i] = float(kMpaWindowD[i]) / 65536.0f;
    const float* d = tables->windowD;
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 16; ++j) {
            const bool lane = j > 0;
            // Lane 0 of every row is zero; the j = 0 terms and the d[64i + 48] term are held in
            // windowEdge.
            tables->window[i][0][j] = lane ? d[64 * i + j] : 0.0f;
            tables->window[i][1][j] = lane ? -d[64 * i + 32 + j] : 0.0f;
            tables->window[i][2][j] = lane ? -d[64 * i + 32 - j] : 0.0f;
            tables->window[i][3][j] = lane ? -d[64 * i + 64 - j] : 0.0f;
        }
        tables->windowEdge[i][0] = d[64 * i];
        tables->windowEdge[i][1] = -d[64 * i + 32];
        tables->windowEdge[i][2] = -d[64 * i + 48];
    }
}

}  // namespace

// The four builders write disjoint fields and none reads another's output.
void MpaBuildTables(MpaTables* tables)
{
    BuildLayer12Tables(tables);
    BuildLayer3Tables(tables);
    BuildIntensityTables(tables);
    BuildSynthTables(tables);
}

}  // namespace kevra
