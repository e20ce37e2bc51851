// Fuzzer of the start-up configuration's tokenizer: any text, split with
// the smallest buffers that hold a token and with the engine's 256 bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/startupconfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    text.push_back(0);
    (void)kevra::StartupConfigParse(text.c_str());
    // Buffers below 3 bytes hold no token (it keeps size - 2 bytes at most).
    for (size_t bufferSize : {size_t(3), size_t(4), size_t(5), size_t(256)}) {
        std::vector<char> buffer(bufferSize);
        const char* p = kevra::StartupConfigSkipBlanks(text.c_str());
        while (p) {
            const char* next = kevra::StartupConfigNextToken(p, buffer.data(), buffer.size());
            if (std::strlen(buffer.data()) >= bufferSize)
                __builtin_trap();
            if (next == p)  // no progress would loop for ever
                __builtin_trap();
            p = kevra::StartupConfigSkipBlanks(next);
        }
    }
    return 0;
}
