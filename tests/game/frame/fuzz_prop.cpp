// Fuzzer of the prop text tokenizer: every line of the input through the
// token, pair, key-search and number readers, at a buffer size the input
// chooses, and the Shift-JIS walk over the raw bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "game/frame/prop.h"
#include "game/frame/sjis.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int32_t bufferSize = 1 + data[0] % 300;
    std::vector<char> text(data + 1, data + size);
    // The walk over an explicit length, then over the text cut at its first NUL.
    const char* end = text.data() + text.size();
    for (const char* p = text.data(); !text.empty() && sjisCharLength(p, end); p += sjisCharLength(p, end))
        (void)sjisCharCode(p, end);
    text.push_back(0);

    std::vector<char> key(static_cast<size_t>(bufferSize)), value(static_cast<size_t>(bufferSize));
    for (char* line = text.data(); line < text.data() + text.size();) {
        char* end = std::strchr(line, '\n');
        std::vector<char> copy(line, end ? end : line + std::strlen(line));
        copy.push_back(0);  // each line in a block of its own size
        const char* cursor = copy.data();
        propReadToken(cursor, key.data(), bufferSize);
        bool finished = false;
        for (int pairs = 0; !finished && pairs < 1000; ++pairs)
            propReadKeyValue(cursor, key.data(), bufferSize, value.data(), finished, pairs % 7 == 6 ? ';' : 0);
        char found[256];
        propFindKey(found, "a", copy.data());
        int32_t ints[4];
        float floats[4];
        propReadInt4(copy.data(), ints);
        propReadFloat4(copy.data(), floats);
        int32_t position = 0;
        for (const char* p = copy.data(); int n = sjisCharLength(p); p += n)
            textAppendChar(position, sjisCharCode(p), key.data(), bufferSize);
        if (!end)
            break;
        line = end + 1;
    }
    return 0;
}
