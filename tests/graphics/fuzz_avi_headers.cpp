// Fuzzer of the header check a movie passes before it opens: the input is a
// file's bytes, checked with the head the check asks for (a copy of exactly
// that many bytes, so a read past it is caught), with a head read short, and
// as the start of larger files. A file called whole holds its RIFF chunk and,
// for AVI, its header list; a head read short is broken.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/dlittleendian.h"
#include "graphics/aviheaders.h"

using namespace kevra;

namespace {

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

AviHeaders CheckCopy(const uint8_t* data, size_t headSize, uint64_t fileSize) {
    const std::vector<uint8_t> head(data, data + headSize);
    return CheckAviHeaders(head.empty() ? nullptr : head.data(), head.size(), fileSize);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t headSize = size < kAviHeadBytes ? size : kAviHeadBytes;
    for (uint64_t fileSize :
         {uint64_t(size), uint64_t(size) + 1, uint64_t(size) + uint64_t{0xFFFFFFFF}}) {
        const AviHeaders result = CheckCopy(data, headSize, fileSize);
        const bool riff = headSize >= 4 && std::memcmp(data, "RIFF", 4) == 0;
        const bool readWhole = headSize == (fileSize < kAviHeadBytes ? fileSize : kAviHeadBytes);
        Check((result == AviHeaders::kNotRiff) == (!riff && readWhole));
        Check(readWhole || result == AviHeaders::kBroken);
        if (result == AviHeaders::kWhole) {
            const uint64_t riffEnd = 8 + uint64_t(ReadLe32(data + 4));
            Check(riffEnd <= fileSize);
            if (std::memcmp(data + 8, "AVI ", 4) == 0)
                Check(headSize == kAviHeadBytes && std::memcmp(data + 12, "LIST", 4) == 0 &&
                      20 + uint64_t(ReadLe32(data + 16)) <= riffEnd);
        }
        if (headSize > 0)
            Check(CheckCopy(data, headSize - 1, fileSize) == AviHeaders::kBroken);
    }
    return 0;
}
