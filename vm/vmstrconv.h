// Number <-> text conversions of the script machine.
//
// The machine's own forms, independent of the C library and its locale:
//  - VmStrToInt:    atoi rules (white space, sign, decimal digits); a value
//                   beyond 32 bits wraps around modulo 2^32.
//  - VmStrToDouble: atof rules on at most the first 32 bytes of a text (white
//                   space, sign, digits, '.', digits, exponent introduced by
//                   e, E, d or D); no hexadecimal, infinity or NaN spellings;
//                   0 when no number starts the text; an overflowing value
//                   gives +-infinity, an underflowing one 0.
//  - VmStrToFloat:  VmStrToDouble rounded to a 32-bit float. The game plug-in
//                   reads its property files with it too.
//  - VmFormatInt:   decimal, '-' for negative values.
//  - VmFormatFloat: 7 significant digits in the form of the Windows C
//                   library's gcvt: fixed form '0.25', '3.', '1234567' while
//                   the decimal exponent of the value is in [-1, 6], else
//                   exponent form '5.e-002', '1.234568e+007' (three exponent
//                   digits). Digits are exact (the float's decimal expansion
//                   rounded half away from zero). Infinities give '1.#INF' and
//                   '-1.#INF', NaNs '1.#QNAN' or '-1.#QNAN'.
//
// This library depends on nothing else of the project.
#ifndef KS_VM_VMSTRCONV_H
#define KS_VM_VMSTRCONV_H

#include <cstddef>
#include <cstdint>

namespace kevra {

// Room for the text of any number (with its terminator).
constexpr size_t VM_NUMBER_TEXT_MAX = 32;

int32_t VmStrToInt(const char* text);
double VmStrToDouble(const char* text);
float VmStrToFloat(const char* text);

// Write the text and its terminator into buffer (at least VM_NUMBER_TEXT_MAX
// bytes); return the text length.
size_t VmFormatInt(int32_t value, char* buffer);
size_t VmFormatFloat(float value, char* buffer);

}  // namespace kevra

#endif
