// Fuzzer of the command-line splitter: any bytes, split without reading past
// the text, with no argument longer than the text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/dappcmdline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> text(data, data + size);
    text.push_back(0);
    kevra::DList<char> list;
    int32_t n = kevra::DappSplitCommandLine(text.data(), list);
    if (n != list.GetCount())
        std::abort();
    size_t length = std::strlen(text.data());
    size_t total = 0;
    for (auto it = list.Begin(); it != list.End(); it = it.Next())
        total += std::strlen(it.Get().Get());
    if (total > length)
        std::abort();
    return 0;
}
