// The language built-ins: the functions of the script language itself
// rather than of an engine unit. One file per group:
//
//   vmbuiltinmath.cpp     133 134 135 235 236 237 252 310..314: angle-table
//                         sine, cosine and tangent, arc functions, the table
//                         square root, degrees and radians, one-step
//                         normalisation of an angle variable
//   vmbuiltinconv.cpp     182 183 184 185 266 295: integer, float, text and
//                         hexadecimal conversions, round to even, type codes
//   vmbuiltintext.cpp     178 179 180 181 186 303: character ranges and
//                         counts, case-insensitive equality, padding, length
//   vmbuiltindate.cpp     260: the local date and time as an array
//
// The task, signal and exit slots (136, 138..140, 152, 156, 234, 253..259,
// 268..273, 276, 283) are the task unit's functions (vmtaskfuncs.h).
#ifndef KS_VM_VMBUILTINLANG_H
#define KS_VM_VMBUILTINLANG_H

#include <cstdint>

namespace kevra {

// Puts every language built-in into the table (called when the table is made).
void VmRegisterLanguageBuiltins();

void VmRegisterMathBuiltins();
void VmRegisterConvBuiltins();
void VmRegisterTextBuiltins();
void VmRegisterDateBuiltins();

// The angle-table step of an angle in radians: trunc(x * 4096 / 2pi) AND 4095
// (negative angles wrap).
int32_t VmAngleStep(double radians);

// The type code of a value kind: 0..12 for integer, float, string, array,
// image, input device, text, sound, movie, profile, net, task and plug-in
// function, then 13 file, 14 stream, 15 wipe, 16 char set.
int32_t VmTypeCode(int32_t kind);

// The local date and time that slot 260 reads.
struct VmLocalTime {
    int32_t year;
    int32_t month;        // 1..12
    int32_t week;         // day of the week, 0 = Sunday
    int32_t day;          // 1..31
    int32_t hour;
    int32_t minute;
    int32_t second;
    int32_t millisecond;
};
using VmClockFunction = void (*)(VmLocalTime* time);
// Replaces the clock (tests); null restores the system's local time.
void VmSetClock(VmClockFunction clock);

}  // namespace kevra

#endif
