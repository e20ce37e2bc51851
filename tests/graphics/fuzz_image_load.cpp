// Fuzzer of the image readers: the input is a file offered to DimgLoad
// (BMP, PNG, RNW, JPEG in turn). No crash, no leak, and no allocation beyond
// what the size limits allow, whatever the headers say.
#include <cstddef>
#include <cstdint>

#include "base/dfile.h"
#include "graphics/dimgload.h"

using namespace kevra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20))
        return 0;
    DFile file;
    if (!file.OpenMemory(static_cast<int32_t>(size + 1), "fuzz.img", DFILE_READ | DFILE_WRITE))
        return 0;
    if (size)
        file.Write(data, static_cast<int32_t>(size));
    file.Seek(DFILE_SEEK_SET, static_cast<int32_t>(size));
    file.Chop();
    file.Seek(DFILE_SEEK_SET, 0);
    DMemImage image;
    if (DimgLoad(file, image)) {
        // Every pixel the image claims is there to be read.
        volatile uint8_t sum = 0;
        for (int32_t y = 0; y < image.GetHeight(); ++y)
            sum = uint8_t(sum + image.GetPixelAddress(image.GetWidth() - 1, y)[0]);
    }
    return 0;
}
