// Fuzzer: the assembler and the disassembler. An input whose first byte is
// even is a listing: when it assembles, the listing of its image must
// assemble to the very same bytes, and list again as the same text. An odd
// first byte makes the rest an image: its listing (when the header can be
// read) is assembled again, which may refuse it but must not fail otherwise.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/vm/kasm.h"

using namespace kvmtool;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    if ((data[0] & 1) == 0) {
        Bytes first;
        try {
            first = Assemble(std::string(reinterpret_cast<const char*>(data + 1), size - 1), "input");
        } catch (const BuildError&) {
            return 0;  // refused listings are fine
        }
        std::string text = Disassemble(first);
        Bytes second = Assemble(text, "listing");
        if (second != first || Disassemble(second) != text)
            __builtin_trap();  // the listing does not give the image back
        return 0;
    }
    try {
        std::string text = Disassemble(Bytes(data + 1, data + size));
        Assemble(text, "listing");
    } catch (const BuildError&) {
    }
    return 0;
}
