// The processor check that chooses the blitter's wider row kernels.
#include "blit/dimgkernels.h"

#include "blit/dimgblt.h"

namespace kevra {
namespace dimg {

// Asks the running processor rather than the build flags. On other compilers or targets it returns
// false, which leaves only the SSE2 and scalar paths.
bool CpuHasAvx2() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

bool CpuHasAvx512Bw() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                  __builtin_cpu_supports("avx512vl");
#else
    return false;
#endif
}

// Needs no __builtin_cpu_init call of its own, because && evaluates CpuHasAvx512Bw first and that
// call makes it. A true result therefore also means the F, BW and VL checks passed.
bool CpuHasAvx512Vbmi() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    return CpuHasAvx512Bw() && __builtin_cpu_supports("avx512vbmi");
#else
    return false;
#endif
}

bool CpuHasSsse3() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3");
#else
    return false;
#endif
}

namespace {
// Each flag is read on its own, except that avx512vbmi can be true only where avx512 is.
WideKernels Choose() {
    WideKernels k;
    k.avx512vbmi = CpuHasAvx512Vbmi();
    k.avx512 = CpuHasAvx512Bw();
    k.avx2 = CpuHasAvx2();
    k.ssse3 = CpuHasSsse3();
    return k;
}
}  // namespace

// Set once during static initialisation; the two test functions below overwrite it.
WideKernels g_wide = Choose();

}  // namespace dimg

// Passing true runs Choose again, which undoes any earlier DimgLimitWideKernels.
void DimgSetWideKernels(bool on) { dimg::g_wide = on ? dimg::Choose() : dimg::WideKernels{}; }

// Relies on the enumerators being declared narrowest first. kSse2 always succeeds and clears every
// flag. kAvx2, for example, clears both AVX-512 flags and keeps avx2 and ssse3 as the processor
// reports them.
bool DimgLimitWideKernels(DimgKernelSet widest) {
    dimg::WideKernels k = dimg::Choose();
    const bool has = widest == DimgKernelSet::kAvx512Vbmi ? k.avx512vbmi
                     : widest == DimgKernelSet::kAvx512 ? k.avx512
                     : widest == DimgKernelSet::kAvx2 ? k.avx2
                     : widest == DimgKernelSet::kSsse3 ? k.ssse3
                                                       : true;
    if (!has)
        return false;
    if (widest < DimgKernelSet::kAvx512Vbmi)
        k.avx512vbmi = false;
    if (widest < DimgKernelSet::kAvx512)
        k.avx512 = false;
    if (widest < DimgKernelSet::kAvx2)
        k.avx2 = false;
    if (widest < DimgKernelSet::kSsse3)
        k.ssse3 = false;
    dimg::g_wide = k;
    return true;
}

}  // namespace kevra
