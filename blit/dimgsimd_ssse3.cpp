// The blitter's SSSE3 row kernels: the rows of every operation with an RGB24
// or BGR24 side, whose pixels are read and written by byte shuffles. This file
// alone is compiled for SSSE3 and runs only where the processor has it.
#include <array>
#include <utility>

#include "blit/dimgkernels.h"
#include "blit/dimgsimd.h"

namespace kevra {
namespace dimg {
namespace ssse3 {
namespace {

#ifdef KS_BLIT_SIMD
template <size_t I>
size_t Entry(uint8_t* __restrict d, const uint8_t* __restrict s, size_t w, uint32_t arg) {
    using D = std::tuple_element_t<(I % 64) / 8, FormatList>;
    using S = std::tuple_element_t<I % 8, FormatList>;
    return simd::Row<int(I / 64), D, S>(d, s, w, arg);
}
#else
template <size_t I>
size_t Entry(uint8_t* __restrict, const uint8_t* __restrict, size_t, uint32_t) {
    return 0;
}
#endif

constexpr bool Is24(size_t code) { return code == DPF_RGB24 || code == DPF_BGR24; }

template <size_t... I>
constexpr std::array<RowFn, 5 * 64> Make(std::index_sequence<I...>) {
    return {{(Is24((I % 64) / 8) || Is24(I % 8) ? &Entry<I> : nullptr)...}};
}
}  // namespace

const std::array<RowFn, 5 * 64> kRows24 = Make(std::make_index_sequence<5 * 64>());

}  // namespace ssse3
}  // namespace dimg
}  // namespace kevra
