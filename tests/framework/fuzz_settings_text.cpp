// Fuzzer of the text readers behind the settings: the ini store's number
// reader, the window placement text and the scripted-answer list of the
// message-box seam. The first byte chooses the reader (and, for the answers,
// the answer number and box type); the rest is the text.
//
// Checks: the number reader agrees with a reference reading of its own; a
// placement that parses formats and parses back to the same ten numbers; an
// answer is one of the buttons or a number written in the list.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/dmsgboxscript.h"
#include "base/dprofiletext.h"
#include "framework/dplacementtext.h"

using namespace kevra;

namespace {

// Blanks, a sign and digits, clamped to 32 bits: the reader's promise, written
// without the C library.
int32_t ReferenceNumber(const char* p) {
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    int64_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (v < int64_t(1) << 40)
            v = v * 10 + (*p - '0');
    }
    if (negative)
        v = -v;
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

void CheckPlacement(const char* text) {
    int32_t values[kDwndPlacementCount];
    if (!DwndParsePlacement(text, values))
        return;
    char formatted[kDwndPlacementTextSize];
    DwndFormatPlacement(formatted, values);
    int32_t again[kDwndPlacementCount];
    if (!DwndParsePlacement(formatted, again) ||
        std::memcmp(values, again, sizeof values) != 0)
        std::abort();
}

bool IsButton(int32_t id) {
    return (id >= IDOK && id <= IDNO) || id == IDTRYAGAIN || id == IDCONTINUE;
}

void CheckAnswer(const char* list, uint32_t index, uint32_t type) {
    int32_t answer = DMsgBoxScriptedAnswer(list, index, type);
    if (answer != DMsgBoxScriptedAnswer(list, index, type))
        std::abort();  // no hidden state
    if (IsButton(answer))
        return;
    // Otherwise a number that the list spells out.
    if (std::strstr(list, std::to_string(answer < 0 ? -int64_t(answer) : answer).c_str()) ==
        nullptr)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const uint8_t selector = data[0];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);  // may hold NULs
    const char* p = text.c_str();
    switch (selector % 3) {
    case 0:
        if (DProfileTextToInt(p) != ReferenceNumber(p))
            std::abort();
        break;
    case 1:
        CheckPlacement(p);
        break;
    default:
        CheckAnswer(p, (selector >> 2) & 7, (selector & 0x80) ? 0x103 : selector >> 5);
        break;
    }
    return 0;
}
