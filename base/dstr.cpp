/*
 * Implements Shift-JIS-aware helpers on byte strings: length, comparison with and without ASCII
 * case folding, bounded copies, character search, character-index ranges, and conversion between
 * bytes and 16-bit character codes. Every character walk steps with DStrCharBytes, so a lead byte
 * just before the terminator counts as one character and no loop runs past the NUL. Most functions
 * read a null text as empty. Output buffers must be sized by the caller. Comparisons return only 0
 * or 1, never an order.
 */
#include "base/dstr.h"

#include <cstring>

namespace kevra {

namespace {

inline unsigned char Byte(const char* p, uint32_t i) { return static_cast<unsigned char>(p[i]); }

// Byte length of the character at p[i] (p[i] non-zero): 2 for a lead byte
// followed by a trail byte, 1 otherwise (also for a lead byte before the end).
inline uint32_t CharLen(const char* p, uint32_t i) { return DStrCharBytes(p + i); }

// Only A-Z changes; every other byte passes through as it is.
inline unsigned char FoldAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

}  // namespace

uint32_t DStrLength(const char* text) { return text ? static_cast<uint32_t>(std::strlen(text)) : 0; }

int DStrCompareN(const char* a, const char* b, uint32_t n) {
    if (!a)
        a = "";
    if (!b)
        b = "";
    for (uint32_t i = 0; i < n; ++i) {
        // Text a ending at i is equal only if b ends at the same place.
        if (a[i] == 0)
            return b[i] == 0 ? 0 : 1;
        if (b[i] == 0 || a[i] != b[i])
            return 1;
    }
    return 0;
}

// Lengths are compared first: "ab" and "abc" match over 2 bytes, but they differ here.
int DStrCompare(const char* a, const char* b) {
    const uint32_t la = DStrLength(a);
    if (la != DStrLength(b))
        return 1;
    return DStrCompareN(a, b, la);
}

int DStrCompareNoCaseN(const char* a, const char* b, uint32_t n) {
    if (!a)
        a = "";
    if (!b)
        b = "";
    uint32_t i = 0;
    while (i < n) {
        const unsigned char ca = Byte(a, i);
        const unsigned char cb = Byte(b, i);
        if (ca == 0)
            return cb == 0 ? 0 : 1;
        if (cb == 0)
            return 1;
        // A double-byte character never equals a single byte, even when the byte values would
        // match after folding.
        const bool leadA = DStrIsLeadByte(ca);
        if (leadA != DStrIsLeadByte(cb))
            return 1;
        if (leadA) {
            // Both bytes of the character must match; a lead byte before the
            // terminator compares its (zero) trail, so neither text is read
            // past its end.
            if (ca != cb || a[i + 1] != b[i + 1])
                return 1;
            // Both texts end in the same lone lead byte, so they are equal.
            if (a[i + 1] == 0)
                return 0;
            // When n cuts a double-byte character, the whole character is still compared, so i may
            // end one past n.
            i += 2;
        } else {
            if (FoldAscii(ca) != FoldAscii(cb))
                return 1;
            i += 1;
        }
    }
    return 0;
}

int DStrCompareNoCase(const char* a, const char* b) {
    const uint32_t la = DStrLength(a);
    if (la != DStrLength(b))
        return 1;
    return DStrCompareNoCaseN(a, b, la);
}

void DStrFoldCaseN(char* buffer, const char* a, uint32_t n) {
    if (n == 0 || !buffer)
        return;
    uint32_t i = 0;
    if (a) {
        // The i + 1 < n test keeps the last byte free for the terminator.
        while (i + 1 < n && a[i] != 0) {
            if (DStrCharBytes(a + i) == 2) {
                buffer[i] = a[i];
                // The trail byte is copied only if both bytes and the terminator fit. With n = 2
                // and a double-byte text, the loop breaks at once and the terminator at i = 0
                // leaves an empty text. With n = 3, both bytes are copied.
                if (i + 2 < n)
                    buffer[i + 1] = a[i + 1];
                else
                    break;  // no room for the whole character
                i += 2;
            } else {
                buffer[i] = static_cast<char>(FoldAscii(static_cast<unsigned char>(a[i])));
                ++i;
            }
        }
    }
    buffer[i] = 0;
}

void DStrCopy(char* buffer, const char* a) {
    if (!buffer)
        return;
    const uint32_t n = DStrLength(a);
    if (n)
        std::memcpy(buffer, a, n);
    buffer[n] = 0;
}

void DStrCopyN(char* buffer, const char* a, uint32_t n) {
    if (n == 0 || !buffer)
        return;
    uint32_t i = 0;
    if (a) {
        // Copies byte by byte with no character check. With n = 4, "abcdef" becomes "abc".
        while (i + 1 < n && a[i] != 0) {
            buffer[i] = a[i];
            ++i;
        }
    }
    buffer[i] = 0;
}

DRefPtr<char> DStrCopyN(const DRefPtr<char>& buffer, const char* a, uint32_t n) {
    DStrCopyN(buffer.Get(), a, n);
    return buffer;
}

void DStrAppend(char* buffer, const char* a) {
    if (!buffer)
        return;
    // Needs buffer to hold a terminated text already, since strlen finds the append point.
    DStrCopy(buffer + std::strlen(buffer), a);
}

void DStrCopyBytes(uint32_t n, const char* from, char* to) {
    if (n)
        std::memcpy(to, from, n);
}

void DStrMoveBytes(uint32_t n, uint32_t fromIndex, uint32_t toIndex, char* buffer) {
    if (n)
        std::memmove(buffer + toIndex, buffer + fromIndex, n);
}

bool DStrFindFirstOf(uint32_t* position, const char* set, const char* text) {
    if (!set || !text)
        return false;
    // Walks text by whole characters, so a trail byte is never matched against a single-byte entry
    // of set.
    for (uint32_t i = 0; text[i] != 0; i += CharLen(text, i)) {
        const uint32_t len = CharLen(text, i);
        for (uint32_t j = 0; set[j] != 0; j += CharLen(set, j)) {
            // Lengths must agree, then the first byte; a double-byte character also needs its
            // second byte to match.
            if (CharLen(set, j) != len || set[j] != text[i])
                continue;
            if (len == 2 && set[j + 1] != text[i + 1])
                continue;
            if (position)
                *position = i;
            return true;
        }
    }
    return false;
}

uint32_t DStrCharCount(const char* text) {
    if (!text)
        return 0;
    uint32_t count = 0;
    for (uint32_t i = 0; text[i] != 0; i += CharLen(text, i))
        ++count;
    return count;
}

void DStrCharRange(const char* text, uint32_t* offset, uint32_t* length, uint32_t index, uint32_t count) {
    uint32_t off = 0;
    uint32_t len = 0;
    if (text && count != 0) {
        uint32_t i = 0;
        uint32_t c = 0;
        while (text[i] != 0 && c < index) {
            i += CharLen(text, i);
            ++c;
        }
        // When the text ends before character number index, offset and length stay 0.
        if (text[i] != 0) {
            off = i;
            uint32_t taken = 0;
            while (text[i] != 0 && taken < count) {
                i += CharLen(text, i);
                ++taken;
            }
            // In "a" + double-byte + "b", index 1 with count 5 gives offset 1 and length 3: the
            // range is cut at the end.
            len = i - off;
        }
    }
    if (offset)
        *offset = off;
    if (length)
        *length = len;
}

void DStrCharRangeFromEnd(const char* text, uint32_t* offset, uint32_t* length, uint32_t index,
                          uint32_t count) {
    const uint32_t n = DStrCharCount(text);
    if (text && index < n) {
        // Index 0 maps to the last character, and the range runs forward from there. In "abc",
        // index 0 with count 2 gives offset 2 and length 1.
        DStrCharRange(text, offset, length, n - index - 1, count);
        return;
    }
    if (offset)
        *offset = 0;
    if (length)
        *length = 0;
}

uint32_t DStrToCharCodesN(const char* text, uint16_t* codes, uint32_t n) {
    uint32_t k = 0;
    if (text) {
        // The limit applies to the byte position, so a double-byte character that starts at n - 1
        // is still converted whole.
        for (uint32_t i = 0; i < n && text[i] != 0;) {
            const uint32_t len = CharLen(text, i);
            if (len == 2)
                codes[k++] = static_cast<uint16_t>(Byte(text, i) << 8 | Byte(text, i + 1));
            else
                codes[k++] = Byte(text, i);
            i += len;
        }
    }
    codes[k] = 0;
    return k;
}

uint32_t DStrToCharCodes(const char* text, uint16_t* codes) {
    return DStrToCharCodesN(text, codes, DStrLength(text));
}

uint32_t DStrFromCharCodesN(char* buffer, const uint16_t* codes, uint32_t n) {
    uint32_t k = 0;
    if (codes) {
        for (uint32_t i = 0; i < n && codes[i] != 0; ++i) {
            const uint16_t c = codes[i];
            // A code above 0xFF always becomes two bytes, whether or not its high byte is a lead
            // byte.
            if (c > 0xFF)
                buffer[k++] = static_cast<char>(c >> 8);
            buffer[k++] = static_cast<char>(c & 0xFF);
        }
    }
    // The terminator is counted in the return value, unlike in DStrToCharCodesN.
    buffer[k++] = 0;
    return k;
}

uint32_t DStrFromCharCodes(char* buffer, const uint16_t* codes) {
    uint32_t n = 0;
    // Counts the codes up to the first 0 code, so the N form converts all of them.
    if (codes)
        while (codes[n] != 0)
            ++n;
    return DStrFromCharCodesN(buffer, codes, n);
}

}  // namespace kevra
