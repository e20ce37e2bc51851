// Fuzzes the path functions with up to three NUL-separated texts of any
// length: every output fits its 261-byte buffer and ends in a terminator.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/dpath.h"

using namespace kevra;

namespace {

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

// A path buffer of exactly 261 bytes on the heap, so the sanitizer sees any
// byte written past it.
struct Buf {
    std::vector<char> b = std::vector<char>(DPATH_BUFFER, '#');
    char* get() { return b.data(); }
    void CheckCut() const { Check(std::memchr(b.data(), 0, b.size()) != nullptr); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096)
        return 0;
    std::vector<std::vector<char>> texts;
    size_t start = 0;
    for (size_t i = 0; i <= size && texts.size() < 3; ++i)
        if (i == size || data[i] == 0) {
            // Each text in a block of its exact size.
            std::vector<char> t(data + start, data + i);
            t.push_back(0);
            texts.push_back(std::move(t));
            start = i + 1;
        }
    while (texts.size() < 3)
        texts.push_back(std::vector<char>(1, 0));
    const char* a = texts[0].data();
    const char* b = texts[1].data();
    const char* c = texts[2].data();

    std::vector<char> copy(texts[0]);
    DpathConvSlash(copy.data());
    DpathConvYen(copy.data());
    Buf o1, o2, o3, o4;
    DpathCopyConvSlash(o1.get(), a);
    o1.CheckCut();
    DpathCopyConvYen(o1.get(), b);
    o1.CheckCut();
    DpathMarge(o1.get(), a, b, c);
    o1.CheckCut();
    DpathMargeDrive(o2.get(), c, a, b, c);
    o2.CheckCut();
    DpathSplitDrive(a, o1.get(), o2.get(), o3.get(), o4.get());
    o1.CheckCut();
    o2.CheckCut();
    o3.CheckCut();
    o4.CheckCut();
    DpathSplit(b, o1.get(), o2.get(), o3.get());
    DString abs = DpathGetAbsolute(a, b);
    Check(abs.GetLength() <= DPATH_MAX);
    DString rel = DpathGetRelative(a, b);
    Check(rel.GetLength() <= DPATH_MAX);
    DpathGetAbsolute(rel.GetChars(), b);
    DpathWildCompare(a, b);
    Check(DpathWildCompare(a, a));  // every text matches itself as a pattern
    return 0;
}
