// Fuzzer of the check of a Susie plug-in's picture header: any bytes, any
// block size; an accepted header has sizes inside the readers' limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "graphics/dimgload.h"
#include "graphics/dsusie.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kevra::DSusiePicture picture;
    if (kevra::DSusieCheckInfo(data, size, picture)) {
        if (!kevra::DimgSizeAllowed(uint64_t(picture.width), uint64_t(picture.height)) ||
            picture.bitsSize != picture.rowBytes * uint64_t(picture.height) ||
            picture.rowBytes % 4 != 0)
            std::abort();
    }
    return 0;
}
