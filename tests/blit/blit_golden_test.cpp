// One hash of a test card through every operation and format pair, unscaled,
// stretched, reduced and clipped, into top-down and bottom-up images. The
// constant is the same in the native and the Windows build: the blitter's
// results do not depend on the compiler, the C library or the platform.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>

#include "blit_support.h"

using namespace blittest;

namespace {

constexpr uint64_t kGoldenHash = 0xB7E8E1DBBD99EAD5ull;

TEST(BlitGolden, TestCardThroughEveryPair) {
    uint64_t hash = kFnvStart;
    for (int op = 0; op < kOpCount; ++op) {
        for (int df = 0; df < 8; ++df) {
            for (int sf = 0; sf < 8; ++sf) {
                TestImage src(sf, 29, 17, 3, (df + sf) % 2 == 0);
                FillTestCard(src);
                TestImage dst(df, 31, 19, 1, (op + df + sf) % 2 == 1);
                Rng rng(uint64_t(op * 64 + df * 8 + sf));
                dst.Randomize(rng);
                const uint8_t arg = uint8_t(37 * (op + df + sf));
                Blit(Op(op), dst.Image(), src.Image(), 2, 1, 29, 17, 0, 0, 29, 17, arg);
                Blit(Op(op), dst.Image(), src.Image(), -3, 2, 37, 13, 0, 0, 29, 17, arg);
                Blit(Op(op), dst.Image(), src.Image(), 1, 1, 7, 5, 4, 3, 20, 12, arg);
                Blit(Op(op), dst.Image(), src.Image(), 20, 9, 40, 40, -6, -2, 12, 30, arg);
                const std::vector<uint8_t> bytes = dst.PixelBytes();
                hash = Fnv(hash, bytes.data(), bytes.size());
            }
        }
    }
    char text[32];
    std::snprintf(text, sizeof text, "0x%016" PRIX64, hash);
    EXPECT_EQ(hash, kGoldenHash) << "test card hash " << text;
}

}  // namespace
