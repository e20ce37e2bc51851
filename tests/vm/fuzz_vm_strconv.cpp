// Fuzzer of the script machine's number texts. Text to number: an integer
// wraps modulo 2^32 as atoi's digits do; a number with a fraction or an
// exponent (e, E, d or D) inside the first 32 bytes is the correctly rounded
// double, as the C library's strtod reads the same text with the exponent
// letter as 'e', wherever that is a finite, normal number; bytes past 32
// change nothing. Number to text: any float's text fits the buffer and reads
// back as the float's first 7 significant digits.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vm/vmstrconv.h"

using namespace kevra;

namespace {

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int32_t ReferenceInt(const char* p) {
    while (IsBlank(*p))
        ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    uint64_t v = 0;
    while (IsDigit(*p))
        v = (v * 10 + uint64_t(*p++ - '0')) & 0xFFFFFFFFu;
    return int32_t(uint32_t(negative ? (0 - v) & 0xFFFFFFFFu : v));
}

// The longest number at the start of the text (after blanks) in the form
// strtod reads too, the exponent letter made 'e'; empty when none starts it.
std::string NumberPrefix(const char* p) {
    while (IsBlank(*p))
        ++p;
    std::string out;
    if (*p == '-' || *p == '+')
        out += *p++;
    size_t digits = 0;
    for (; IsDigit(*p); ++p, ++digits)
        out += *p;
    if (*p == '.') {
        out += *p++;
        for (; IsDigit(*p); ++p, ++digits)
            out += *p;
    }
    if (digits == 0)
        return "";
    if (*p == 'e' || *p == 'E' || *p == 'd' || *p == 'D') {
        const char* q = p + 1;
        std::string exponent = "e";
        if (*q == '-' || *q == '+')
            exponent += *q++;
        if (IsDigit(*q)) {
            for (; IsDigit(*q); ++q)
                exponent += *q;
            out += exponent;
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data),
                           strnlen(reinterpret_cast<const char*>(data), size));
    Check(VmStrToInt(text.c_str()) == ReferenceInt(text.c_str()));

    const double value = VmStrToDouble(text.c_str());
    const std::string first(text, 0, 32);
    const double again = VmStrToDouble(first.c_str());
    Check(std::memcmp(&value, &again, sizeof value) == 0);
    const std::string number = NumberPrefix(first.c_str());
    const double reference = number.empty() ? 0.0 : std::strtod(number.c_str(), nullptr);
    if (std::isnormal(reference) || reference == 0.0)
        Check(value == reference || (reference == 0.0 && value == 0.0));

    // The float's text reads back as its 7 significant digits.
    const float f = VmStrToFloat(text.c_str());
    char buffer[VM_NUMBER_TEXT_MAX + 8];
    std::memset(buffer, 0x7F, sizeof buffer);
    const size_t length = VmFormatFloat(f, buffer);
    Check(length < VM_NUMBER_TEXT_MAX && buffer[length] == 0 && std::strlen(buffer) == length);
    if (std::isnormal(f)) {
        const float back = VmStrToFloat(buffer);
        Check(std::fabs(double(back) - double(f)) <= 6e-7 * std::fabs(double(f)));
    }
    char intBuffer[VM_NUMBER_TEXT_MAX];
    const int32_t i = VmStrToInt(text.c_str());
    VmFormatInt(i, intBuffer);
    Check(VmStrToInt(intBuffer) == i);
    return 0;
}
