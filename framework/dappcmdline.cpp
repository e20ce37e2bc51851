/*
 * Scans the text once, copies each argument's bytes into one scratch buffer, and then moves them
 * into a new buffer of exactly that length plus a terminator, which is pushed onto the list.
 */
#include "framework/dappcmdline.h"

#include <cstring>
#include <vector>

#include "base/dstr.h"

namespace kevra {

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
}

int32_t DappSplitCommandLine(const char* text, DList<char>& list) {
    if (!text)
        return 0;
    // No argument is longer than the whole text, so one scratch buffer of its length plus one is
    // never overrun.
    std::vector<char> work(std::strlen(text) + 1);
    int32_t count = 0;
    const char* p = text;
    for (;;) {
        while (IsBlank(*p))
            ++p;
        if (*p == 0)
            break;
        size_t used = 0;
        // A quoted run never carries over from one argument to the next.
        bool quoted = false;
        while (*p) {
            if (DStrIsLeadByte(*p) && p[1] != 0) {
                work[used++] = p[0];
                work[used++] = p[1];
                p += 2;
                continue;
            }
            if (*p == '"') {
                if (p[1] == '"') {
                    work[used++] = '"';
                    p += 2;
                } else {
                    quoted = !quoted;
                    ++p;
                }
                continue;
            }
            if (!quoted && IsBlank(*p))
                break;
            work[used++] = *p++;
        }
        // Example: a "b c"d ""e gives the three arguments a, then b cd, then "e; a lone quote
        // character gives one empty argument.
        DRefPtr<char> argument;
        argument.Create(used + 1);
        std::memcpy(argument.Get(), work.data(), used);
        argument[used] = 0;
        list.PushBack(argument);
        ++count;
    }
    return count;
}

}  // namespace kevra
