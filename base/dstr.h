// Shift-JIS (code page 932) text helpers on NUL-terminated byte strings.
//
// A character is one byte, or a lead byte (0x81-0x9F, 0xE0-0xFC) and the byte
// after it. DStrIsLeadByte is the one lead-byte test of the program; trail
// bytes are never tested. A lead byte directly before the terminator counts as
// one character that ends at the terminator: no function reads past it.
//
// Texts are passed as const char*; null stands for a missing text, which the
// comparisons treat as empty. Results of the comparisons: 0 equal, 1 different.
// The argument order is (a, b, n) for DStrCompareNoCaseN everywhere, also
// where other code describes it as (n, a, b).
#ifndef KS_BASE_DSTR_H
#define KS_BASE_DSTR_H

#include <cstdint>

#include "base/drefptr.h"

namespace kevra {

inline bool DStrIsLeadByte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}
inline bool DStrIsLeadByte(char c) { return DStrIsLeadByte(static_cast<unsigned char>(c)); }

// Byte length of the character at p (p[0] non-zero): 2 for a lead byte with
// a trail byte, else 1 (also for a lead byte directly before the terminator).
inline uint32_t DStrCharBytes(const char* p) { return (DStrIsLeadByte(p[0]) && p[1] != 0) ? 2 : 1; }

// Byte length of a text (0 for a missing one).
uint32_t DStrLength(const char* text);

// Bytes 0..n-1: 0 when equal over n bytes or when both end at the same place
// before that, else 1. No case folding.
int DStrCompareN(const char* a, const char* b, uint32_t n);
// 1 when the byte lengths differ, else DStrCompareN over that length.
int DStrCompare(const char* a, const char* b);
// As DStrCompareN, character by character: ASCII letters match either case;
// double-byte characters must match in both bytes.
int DStrCompareNoCaseN(const char* a, const char* b, uint32_t n);
// 1 when the byte lengths differ, else DStrCompareNoCaseN over that length.
int DStrCompareNoCase(const char* a, const char* b);

// Copies a into a buffer of n bytes (always terminated, cut before the first
// character that does not fit) with the ASCII letters of single-byte
// characters in lower case; double-byte characters are copied unchanged.
// Two texts are equal under DStrCompareNoCase exactly when their folded forms
// are equal byte for byte, so the folded form serves as a lookup key.
void DStrFoldCaseN(char* buffer, const char* a, uint32_t n);

// Copies a with its terminator; the caller guarantees the room.
void DStrCopy(char* buffer, const char* a);
// Copies into a buffer of n bytes, always terminated: a whole when it fits
// with its terminator, else its first n - 1 bytes (a double-byte character
// may be cut). Nothing for n = 0.
void DStrCopyN(char* buffer, const char* a, uint32_t n);
// The same into a counted character array; returns that array.
DRefPtr<char> DStrCopyN(const DRefPtr<char>& buffer, const char* a, uint32_t n);
// Appends a with its terminator behind the text in the buffer; the caller
// guarantees the room.
void DStrAppend(char* buffer, const char* a);
// Copies n bytes from one buffer to another (not overlapping).
void DStrCopyBytes(uint32_t n, const char* from, char* to);
// Moves n bytes inside one buffer from one index to another (overlap-safe).
void DStrMoveBytes(uint32_t n, uint32_t fromIndex, uint32_t toIndex, char* buffer);

// Finds the first character of text that belongs to set: single bytes match
// single bytes, double-byte characters match both bytes. True with its byte
// offset in *position (position may be null); false when none matches, the
// text is empty or either is missing.
bool DStrFindFirstOf(uint32_t* position, const char* set, const char* text);

// Number of characters (a double-byte character counts once).
uint32_t DStrCharCount(const char* text);
// Byte offset and byte length of the characters [index, index + count). Both
// 0 when count is 0 or the text has no character number index; cut at the end
// of the text.
void DStrCharRange(const char* text, uint32_t* offset, uint32_t* length, uint32_t index, uint32_t count);
// The same counted from the end: index 0 is the last character.
void DStrCharRangeFromEnd(const char* text, uint32_t* offset, uint32_t* length, uint32_t index,
                          uint32_t count);

// Character codes: a single byte as its value, a double-byte character as
// lead * 256 + trail. Converts while the byte position is below n; writes the
// codes and a 0 code; returns the number of codes (the terminator not
// counted). codes needs room for n + 1 entries.
uint32_t DStrToCharCodesN(const char* text, uint16_t* codes, uint32_t n);
uint32_t DStrToCharCodes(const char* text, uint16_t* codes);
// Writes at most n codes up to the first 0 code as bytes (a code above 0xFF as
// its high then its low byte), then a terminator. Returns the bytes written,
// terminator included. buffer needs room for 2 * n + 1 bytes. A counted code
// array (DRefPtr<uint16_t>) is passed with .Get().
uint32_t DStrFromCharCodesN(char* buffer, const uint16_t* codes, uint32_t n);
uint32_t DStrFromCharCodes(char* buffer, const uint16_t* codes);

}  // namespace kevra

#endif
