// The YCbCr conversion tables and the single-pixel conversions.
//
// Each entry is an exact decimal product rounded to the nearest integer with
// halves to even. The products are formed in integers (factor × 100000), never
// in floating point: a float factor such as 1.772f is slightly below 1.772, so
// a product like −125 × 1.772 = −221.5 would round to −221 instead of −222.
#include <cstdint>

#include "blit/dimgblt.h"
#include "blit/dimgpixel.h"

namespace kevra {
namespace {

constexpr int64_t kScale = 100000;

// round-half-even(k × factor / kScale), exactly.
constexpr int32_t RoundProduct(int64_t k, int64_t factor) {
    const int64_t num = k * factor;
    int64_t q = num / kScale;
    int64_t r = num % kScale;
    if (r < 0) {  // floor division
        r += kScale;
        q -= 1;
    }
    if (2 * r > kScale || (2 * r == kScale && (q & 1) != 0))
        q += 1;
    return int32_t(q);
}

constexpr void Fill(int32_t (&table)[256], int64_t factor, int64_t bias) {
    for (int i = 0; i < 256; ++i)
        table[i] = RoundProduct(i - bias, factor);
}

constexpr DimgYCbCrTables MakeTables() {
    DimgYCbCrTables t{};
    Fill(t.yFromR, 3827200, 0);     // 0.299 × 128
    Fill(t.yFromG, 7513600, 0);     // 0.587 × 128
    Fill(t.yFromB, 1459200, 0);     // 0.114 × 128
    Fill(t.crFromR, 6400000, 0);    // 0.5 × 128
    Fill(t.crFromG, -5359232, 0);   // −0.41869 × 128
    Fill(t.crFromB, -1040768, 0);   // −0.08131 × 128
    Fill(t.cbFromR, -2159872, 0);   // −0.16874 × 128
    Fill(t.cbFromG, -4240128, 0);   // −0.33126 × 128
    Fill(t.cbFromB, 6400000, 0);    // 0.5 × 128
    Fill(t.rFromCr, 140200, 128);   // 1.402
    Fill(t.gFromCr, -9140992, 128); // −0.71414 × 128
    Fill(t.gFromCb, -4404992, 128); // −0.34414 × 128
    Fill(t.bFromCb, 177200, 128);   // 1.772
    return t;
}

constexpr DimgYCbCrTables kTables = MakeTables();
static_assert(kTables.bFromCb[3] == -222 && kTables.bFromCb[253] == 222, "ties go to even");
static_assert(kTables.bFromCb[0] == -227 && kTables.bFromCb[255] == 225, "blue from Cb ends");
static_assert(kTables.yFromR[255] == 9759 && kTables.gFromCr[0] == 11700, "table ends");

}  // namespace

namespace dimg {
const DimgYCbCrTables g_ycbcr = kTables;
}  // namespace dimg

bool DimgInitYCbCrTables() { return true; }

const DimgYCbCrTables& DimgGetYCbCrTables() { return dimg::g_ycbcr; }

uint8_t DimgYFromRGB(uint8_t r, uint8_t g, uint8_t b) { return uint8_t(dimg::YFromRgb(r, g, b)); }
uint8_t DimgCrFromRGB(uint8_t r, uint8_t g, uint8_t b) { return uint8_t(dimg::CrFromRgb(r, g, b)); }
uint8_t DimgCbFromRGB(uint8_t r, uint8_t g, uint8_t b) { return uint8_t(dimg::CbFromRgb(r, g, b)); }
uint8_t DimgGreenFromYCbCr(uint8_t cr, uint8_t cb, uint8_t y) {
    return uint8_t(dimg::YcGreen(y, cr, cb));
}

}  // namespace kevra
