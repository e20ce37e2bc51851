/*
 * Finds a message-box type's default button, and reads one entry of the answer list: the entry is
 * found by counting commas, trimmed of blanks and tabs, then matched to a button name or parsed as
 * decimal, with the default returned on any failure.
 */
#include "base/dmsgboxscript.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "base/dstr.h"

namespace kevra {

namespace {

// The buttons of a message box type, in the order MB_DEFBUTTONn counts them.
int Buttons(uint32_t type, int32_t* ids) {
    // Every type outside the six named ones, MB_OK included, has a single OK button.
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: ids[0] = IDOK; ids[1] = IDCANCEL; return 2;
    case MB_ABORTRETRYIGNORE: ids[0] = IDABORT; ids[1] = IDRETRY; ids[2] = IDIGNORE; return 3;
    case MB_YESNOCANCEL: ids[0] = IDYES; ids[1] = IDNO; ids[2] = IDCANCEL; return 3;
    case MB_YESNO: ids[0] = IDYES; ids[1] = IDNO; return 2;
    case MB_RETRYCANCEL: ids[0] = IDRETRY; ids[1] = IDCANCEL; return 2;
    case MB_CANCELTRYCONTINUE: ids[0] = IDCANCEL; ids[1] = IDTRYAGAIN; ids[2] = IDCONTINUE; return 3;
    default: ids[0] = IDOK; return 1;
    }
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

int32_t DMsgBoxDefaultAnswer(uint32_t type) {
    int32_t ids[3];
    int n = Buttons(type, ids);
    // MB_YESNO with MB_DEFBUTTON2 (0x104) gives index 1 and IDNO; a default button beyond the
    // type's count falls back to the first.
    uint32_t index = (type & MB_DEFMASK) >> 8;
    return ids[index < static_cast<uint32_t>(n) ? index : 0];
}

int32_t DMsgBoxScriptedAnswer(const char* list, uint32_t index, uint32_t type) {
    if (!list)
        return DMsgBoxDefaultAnswer(type);
    const char* p = list;
    // Each pass skips one entry and its comma; for "yes, no" with index 2 the list ends first and
    // the default is returned.
    for (uint32_t i = 0; i < index; ++i) {
        while (*p && *p != ',')
            ++p;
        if (!*p)
            return DMsgBoxDefaultAnswer(type);
        ++p;
    }
    const char* end = p;
    while (*end && *end != ',')
        ++end;
    while (p < end && IsBlank(*p))
        ++p;
    while (end > p && IsBlank(end[-1]))
        --end;
    if (p == end)
        return DMsgBoxDefaultAnswer(type);
    const std::string word(p, end);

    static const struct {
        const char* name;
        int32_t id;
    } kNames[] = {
        {"ok", IDOK},       {"cancel", IDCANCEL},     {"abort", IDABORT},
        {"retry", IDRETRY}, {"ignore", IDIGNORE},     {"yes", IDYES},
        {"no", IDNO},       {"tryagain", IDTRYAGAIN}, {"continue", IDCONTINUE},
    };
    for (const auto& n : kNames)
        if (DStrCompareNoCase(word.c_str(), n.name) == 0)
            return n.id;

    // A decimal number, whole, within 32 bits.
    errno = 0;
    char* stop = nullptr;
    // errno is reset first because strtoll sets it only when the value is out of range; stop must
    // reach the end, so "3x" is rejected. A number is returned even when the type has no such
    // button.
    long long v = std::strtoll(word.c_str(), &stop, 10);
    if (stop == word.c_str() || *stop != 0 || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        return DMsgBoxDefaultAnswer(type);
    return static_cast<int32_t>(v);
}

}  // namespace kevra
