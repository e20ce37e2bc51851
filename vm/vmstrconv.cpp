/*
 * Converts between script text and numbers. VmStrToInt and VmStrToDouble read one number after
 * blanks and one sign, stopping at the first character that does not fit. VmFormatInt and
 * VmFormatFloat write into the caller's buffer and return the length. VmFormatFloat builds the
 * float's exact decimal expansion with BigDec, rounds it to seven significant digits, and picks a
 * fixed or an exponent form from the leading digit's power of ten.
 */
#include "vm/vmstrconv.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace kevra {

static bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Steps over leading blanks and one sign; true when the sign was '-'.
static bool SkipBlanksAndSign(const char*& p)
{
    while (IsBlank(*p))
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    return negative;
}

// Text without digits gives 0. Digits add up modulo 2^32 and the negation is unsigned, so "-12"
// yields 0u - 12, which casts back to -12, and "4294967297" wraps to 1.
int32_t VmStrToInt(const char* text)
{
    if (!text)
        return 0;
    const char* p = text;
    bool negative = SkipBlanksAndSign(p);
    uint32_t v = 0;
    while (IsDigit(*p))
        v = v * 10u + static_cast<uint32_t>(*p++ - '0');
    if (negative)
        v = 0u - v;
    return static_cast<int32_t>(v);
}

double VmStrToDouble(const char* text)
{
    if (!text)
        return 0.0;
    // Only the first 32 bytes take part.
    char buf[33];
    // Digits past byte 32 are ignored, so num (48 bytes) holds at most 32 copied characters, an
    // 'e' and a seven-character exponent.
    size_t n = 0;
    while (n < 32 && text[n])
        ++n;
    std::memcpy(buf, text, n);
    buf[n] = 0;

    const char* p = buf;
    bool negative = SkipBlanksAndSign(p);

    // Normalised copy for the correctly rounded conversion: digits, '.',
    // digits, 'e', exponent.
    char num[48];
    size_t k = 0;
    size_t digits = 0;
    while (IsDigit(*p)) {
        num[k++] = *p++;
        ++digits;
    }
    if (*p == '.') {
        num[k++] = *p++;
        while (IsDigit(*p)) {
            num[k++] = *p++;
            ++digits;
        }
    }
    // No digit on either side of the point (".", "abc", "e5") gives 0.0 whatever follows.
    if (digits == 0)
        return 0.0;
    long exponent = 0;
    // 'd' and 'D' also mark the exponent; a marker without digits leaves exponent 0, so "1.5e"
    // reads as 1.5.
    if (*p == 'e' || *p == 'E' || *p == 'd' || *p == 'D') {
        const char* q = p + 1;
        bool expNegative = false;
        if (*q == '-' || *q == '+')
            expNegative = *q++ == '-';
        if (IsDigit(*q)) {
            while (IsDigit(*q)) {
                // Accumulation stops once the value reaches 100000, so the exponent keeps at most
                // six digits, a magnitude far beyond any double.
                if (exponent < 100000)
                    exponent = exponent * 10 + (*q - '0');
                ++q;
            }
            if (expNegative)
                exponent = -exponent;
        }
    }
    if (exponent != 0) {
        num[k++] = 'e';
        // at most 7 characters: sign and 6 digits
        char e[16];
        auto r = std::to_chars(e, e + sizeof e, exponent);
        size_t len = static_cast<size_t>(r.ptr - e);
        std::memcpy(num + k, e, len);
        k += len;
    }
    double value = 0.0;
    auto res = std::from_chars(num, num + k, value, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Beyond the range of a double: infinity when the leading digit's
        // power of ten is positive, else an underflow to 0.
        long intDigits = 0, leadingFracZeros = 0;
        bool seenPoint = false, seenNonZero = false;
        for (size_t i = 0; i < k && num[i] != 'e'; ++i) {
            if (num[i] == '.') {
                seenPoint = true;
                continue;
            }
            if (num[i] != '0')
                seenNonZero = true;
            if (!seenPoint && (seenNonZero || intDigits > 0))
                ++intDigits;
            else if (seenPoint && !seenNonZero)
                ++leadingFracZeros;
        }
        // lead is the power of ten of the first nonzero digit. "12e400" has intDigits 2, so lead
        // is 1 + 400 = 401 and the result is infinity. "0.00012e-400" has 3 leading fraction
        // zeros, so lead is -400 - 3 - 1 = -404 and the result is 0.
        long lead = intDigits > 0 ? intDigits - 1 + exponent : exponent - leadingFracZeros - 1;
        value = lead > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (res.ec != std::errc()) {
        value = 0.0;
    }
    // The sign is applied last, so "-0" gives negative zero.
    return negative ? -value : value;
}

float VmStrToFloat(const char* text)
{
    return static_cast<float>(VmStrToDouble(text));
}

size_t VmFormatInt(int32_t value, char* buffer)
{
    // The buffer must hold VM_NUMBER_TEXT_MAX bytes: the digits may take all but the last, which
    // is kept for the terminator.
    auto r = std::to_chars(buffer, buffer + VM_NUMBER_TEXT_MAX - 1, value);
    *r.ptr = 0;
    return static_cast<size_t>(r.ptr - buffer);
}

namespace {

// A small unsigned big integer in base 10^9, enough for every float times a
// power of 2 or 5 (at most 2^128 and 2^24 * 5^149 < 10^117).
struct BigDec {
    static constexpr uint32_t kBase = 1000000000u;
    // limb[i] holds nine decimal digits, least significant limb first. Sixteen limbs give 144
    // digits, above the 117 needed; n counts the limbs in use.
    uint32_t limb[16];
    int n = 0;

    explicit BigDec(uint32_t v)
    {
        limb[0] = v % kBase;
        limb[1] = v / kBase;
        n = limb[1] ? 2 : 1;
    }

    // m is at most 2^29 or 5^13 here, so limb * m + carry fits in 64 bits; any carry left over
    // appends new limbs.
    void Mul(uint32_t m)
    {
        uint64_t carry = 0;
        for (int i = 0; i < n; ++i) {
            uint64_t t = static_cast<uint64_t>(limb[i]) * m + carry;
            limb[i] = static_cast<uint32_t>(t % kBase);
            carry = t / kBase;
        }
        while (carry) {
            limb[n++] = static_cast<uint32_t>(carry % kBase);
            carry /= kBase;
        }
    }

    // Decimal digits, most significant first, no leading zeros; returns count.
    int Digits(char* out) const
    {
        // The top limb is written without padding and each lower limb as exactly nine digits
        // filled from the right, so limbs {5, 12} give "12000000005".
        int k = 0;
        char tmp[10];
        uint32_t top = limb[n - 1];
        int t = 0;
        do {
            tmp[t++] = static_cast<char>('0' + top % 10);
            top /= 10;
        } while (top);
        while (t)
            out[k++] = tmp[--t];
        for (int i = n - 2; i >= 0; --i) {
            uint32_t v = limb[i];
            for (int d = 8; d >= 0; --d) {
                out[k + d] = static_cast<char>('0' + v % 10);
                v /= 10;
            }
            k += 9;
        }
        return k;
    }
};

}  // namespace

size_t VmFormatFloat(float value, char* buffer)
{
    char* out = buffer;
    if (std::isnan(value)) {
        std::strcpy(out, std::signbit(value) ? "-1.#QNAN" : "1.#QNAN");
        return std::strlen(out);
    }
    if (std::isinf(value)) {
        std::strcpy(out, value < 0 ? "-1.#INF" : "1.#INF");
        return std::strlen(out);
    }

    // Exact decimal digits of |value| = digits * 10^-shift.
    uint32_t bits;
    // The value is mant * 2^e2: the 23-bit field plus an implicit 1 for normal numbers, with bias
    // 127 + 23 = 150; subnormals are fixed at 2^-149.
    std::memcpy(&bits, &value, 4);
    bool negative = (bits >> 31) != 0;
    uint32_t expField = (bits >> 23) & 0xFF;
    uint32_t mant = bits & 0x7FFFFF;
    int e2;
    if (expField == 0) {
        e2 = -149;
    } else {
        mant |= 0x800000;
        e2 = static_cast<int>(expField) - 150;
    }

    char digits[128];
    int count;
    int decExp;  // power of ten of the leading digit (m)
    // Zero of either sign prints "0.": the sign is dropped, and the fixed form trims every zero
    // decimal but keeps the point.
    if (mant == 0) {
        negative = false;
        digits[0] = '0';
        count = 1;
        decExp = -1;
    } else {
        BigDec big(mant);
        int shift = 0;
        if (e2 >= 0) {
            int k = e2;
            while (k >= 29) {
                big.Mul(1u << 29);
                k -= 29;
            }
            if (k)
                big.Mul(1u << k);
        } else {
            // mant * 2^-k equals mant * 5^k / 10^k, so multiplying by 5^k keeps an integer, and
            // shift holds k. For 0.5, mant 2^23 and k 24 give 5 * 10^23, which has 24 digits, so
            // decExp = 24 - 1 - 24 = -1.
            int k = -e2;
            shift = k;
            while (k >= 13) {
                big.Mul(1220703125u);  // 5^13
                k -= 13;
            }
            uint32_t p = 1;
            while (k--)
                p *= 5;
            if (p > 1)
                big.Mul(p);
        }
        count = big.Digits(digits);
        decExp = count - 1 - shift;
    }

    // Round to 7 significant digits, half away from zero.
    char sig[8];
    for (int i = 0; i < 7; ++i)
        sig[i] = i < count ? digits[i] : '0';
    int roundedExp = decExp;
    // Only the eighth exact digit decides. A run of nines carries into a new leading 1 and raises
    // roundedExp.
    if (count > 7 && digits[7] >= '5') {
        int i = 6;
        while (i >= 0 && sig[i] == '9')
            sig[i--] = '0';
        if (i >= 0) {
            ++sig[i];
        } else {
            sig[0] = '1';
            ++roundedExp;
        }
    }

    if (negative)
        *out++ = '-';
    // The form follows the unrounded decExp, and leading powers -1 to 6 print fixed. 12345678.0f
    // has decExp 7, rounds to 1234568 and prints "1.234568e+007".
    if (decExp < -1 || decExp > 6) {
        // Exponent form: d.dddddd, trailing zeros dropped, the point kept.
        *out++ = sig[0];
        *out++ = '.';
        int last = 6;
        while (last >= 1 && sig[last] == '0')
            --last;
        for (int i = 1; i <= last; ++i)
            *out++ = sig[i];
        *out++ = 'e';
        int ex = roundedExp;
        *out++ = ex < 0 ? '-' : '+';
        if (ex < 0)
            ex = -ex;
        *out++ = static_cast<char>('0' + ex / 100 % 10);
        *out++ = static_cast<char>('0' + ex / 10 % 10);
        *out++ = static_cast<char>('0' + ex % 10);
        *out = 0;
        return static_cast<size_t>(out - buffer);
    }

    // Fixed form with 7 - (m + 1) decimals. The 7 rounded digits stand for
    // sig * 10^(roundedExp - 6); a carry gives one more integer digit.
    int decimals = 7 - (decExp + 1);
    // Digit at power of ten p.
    auto digitAt = [&](int p) -> char {
        // For 123.4567, roundedExp is 2, so p = 2 reads sig[0] and p = -4 reads sig[6]. Positions
        // outside the seven digits read '0'.
        int idx = roundedExp - p;  // index into sig
        return (idx >= 0 && idx < 7) ? sig[idx] : '0';
    };
    // For 0.5 the integer part is "0" and the decimals give "0.5". 1.0f prints "1." because its
    // zero decimals are trimmed while the point stays.
    if (roundedExp < 0) {
        *out++ = '0';
    } else {
        for (int p = roundedExp; p >= 0; --p)
            *out++ = digitAt(p);
    }
    if (decimals > 0) {
        *out++ = '.';
        char* fracStart = out;
        for (int p = -1; p >= -decimals; --p)
            *out++ = digitAt(p);
        while (out > fracStart && out[-1] == '0')
            --out;
    }
    *out = 0;
    return static_cast<size_t>(out - buffer);
}

}  // namespace kevra
