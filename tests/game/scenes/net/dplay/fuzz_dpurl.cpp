// Fuzzer of address URLs (the lobby hands the client one): any text parses
// or is refused without reading past its cap, and what parses formats to a
// URL that parses again to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/scenes/net/dplay/dpurl.h"

using namespace kevra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The text exactly as given, with no NUL after it unless it holds one:
    // the parser must stop at its cap on its own.
    char* text = static_cast<char*>(std::malloc(size + 1));
    if (!text)
        return 0;
    for (size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>(data[i]);
    text[size] = 0;
    DpUrl url;
    if (url.Parse(text) == DP_URL_OK) {
        const std::string formatted = url.Format();
        DpUrl again;
        if (again.Parse(formatted.c_str()) != DP_URL_OK || again.Format() != formatted)
            std::abort();
        (void)DpUrlForLog(formatted);
    }
    std::free(text);
    return 0;
}
