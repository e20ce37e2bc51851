// Test support: a fixture that runs a test once under each instruction set
// the blitter's row kernels may use.
#ifndef KS_TESTS_BLIT_BLIT_KERNEL_SETS_H
#define KS_TESTS_BLIT_BLIT_KERNEL_SETS_H

#include <gtest/gtest.h>

#include <string>

#include "blit/dimgblt.h"

namespace blittest {

using namespace kevra;

// Tests run once under each instruction set the blitter's row kernels may
// use, widest first (skipped where the processor lacks it), so that every
// wider kernel is compared with the plain rules and with the narrower ones.
class BlitKernelSets : public ::testing::TestWithParam<DimgKernelSet> {
  protected:
    void SetUp() override {
        if (!DimgLimitWideKernels(GetParam()))
            GTEST_SKIP() << "the processor lacks " << Name(GetParam());
    }
    void TearDown() override { DimgSetWideKernels(true); }

  public:
    static std::string Name(DimgKernelSet set) {
        switch (set) {
            case DimgKernelSet::kAvx512Vbmi: return "Avx512Vbmi";
            case DimgKernelSet::kAvx512: return "Avx512";
            case DimgKernelSet::kAvx2: return "Avx2";
            case DimgKernelSet::kSsse3: return "Ssse3";
            case DimgKernelSet::kSse2: return "Sse2";
        }
        return "?";
    }
};
#define KS_BLIT_KERNEL_SETS(Suite)                                                                  \
    INSTANTIATE_TEST_SUITE_P(Sets, Suite,                                                           \
                             ::testing::Values(DimgKernelSet::kAvx512Vbmi, DimgKernelSet::kAvx512,  \
                                               DimgKernelSet::kAvx2, DimgKernelSet::kSsse3,         \
                                               DimgKernelSet::kSse2),                               \
                             [](const ::testing::TestParamInfo<DimgKernelSet>& info) {              \
                                 return blittest::BlitKernelSets::Name(info.param);                 \
                             })

}  // namespace blittest

#endif
