// Update programs: canonical names, version text and the signer pin.
#include "base/dupdate.h"

#include <cstdio>
#include <cstring>

namespace kevra {

// Accepts only a decimal number without a leading zero followed exactly by ".upd": "123.upd" gives
// 123, while "0123.upd" and "123.UPD" are refused.
bool DupdParseName(const char* name, uint32_t* version)
{
    if (!name || name[0] < '1' || name[0] > '9')
        return false;
    uint64_t value = 0;
    size_t i = 0;
    for (; name[i] >= '0' && name[i] <= '9'; ++i) {
        // An eleventh digit is refused, so value stays below 10^10 and the uint64 cannot overflow.
        if (i >= 10)
            return false;
        value = value * 10 + static_cast<uint64_t>(name[i] - '0');
    }
    // Ten digits may still exceed 32 bits: "4294967296.upd" is refused.
    if (value > UINT32_MAX || std::strcmp(name + i, ".upd") != 0)
        return false;
    *version = static_cast<uint32_t>(value);
    return true;
}

void DupdMakeName(char (&out)[DUPD_NAME_BUFFER], uint32_t version)
{
    std::snprintf(out, sizeof out, "%lu.upd", static_cast<unsigned long>(version));
}

void DupdFormatVersion(char (&out)[DUPD_VERSION_BUFFER], uint32_t version)
{
    // Splits the number into major and two minor digits: 123 gives "1.23", and 5 gives "0.05".
    std::snprintf(out, sizeof out, "%lu.%lu%lu", static_cast<unsigned long>(version / 100),
                  static_cast<unsigned long>(version / 10 % 10), static_cast<unsigned long>(version % 10));
}

// Reads hex digits in either case, skipping spaces, colons and tabs. There must be exactly 2 *
// DUPD_PIN_SIZE digits, and pin is written only on success.
bool DupdParsePin(const char* text, uint8_t (&pin)[DUPD_PIN_SIZE])
{
    if (!text)
        return false;
    uint8_t value[DUPD_PIN_SIZE] = {};
    size_t digits = 0;
    for (const char* p = text; *p; ++p) {
        const char c = *p;
        int nibble;
        if (c >= '0' && c <= '9')
            nibble = c - '0';
        else if (c >= 'a' && c <= 'f')
            nibble = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            nibble = c - 'A' + 10;
        else if (c == ' ' || c == ':' || c == '\t')
            continue;
        else
            return false;
        if (digits >= 2 * DUPD_PIN_SIZE)
            return false;
        // The earlier digit of each pair becomes the high nibble: "ab" gives the byte 0xAB.
        value[digits / 2] = static_cast<uint8_t>(value[digits / 2] << 4 | nibble);
        ++digits;
    }
    if (digits != 2 * DUPD_PIN_SIZE)
        return false;
    std::memcpy(pin, value, sizeof pin);
    return true;
}

}  // namespace kevra
