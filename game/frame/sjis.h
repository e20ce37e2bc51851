// The game's one Shift-JIS walker. Every text walk of the game steps with it:
// a character is one byte, or a lead byte (0x81-0x9F, 0xE0-0xFC, the
// program's one lead-byte test, DStrIsLeadByte) and the byte after it.
//
//     for (const char* p = text; int n = sjisCharLength(p); p += n) ...
//     for (const char* p = buf; int n = sjisCharLength(p, buf + count); p += n) ...
//
// The walk ends at the terminator, at the end of an explicit length, and at a
// lead byte whose trail byte would be the terminator or lie past that end:
// such a lone lead byte is dropped, so no walk reads past a text that was cut
// in the middle of a character.
#ifndef KS_GAME_FRAME_SJIS_H
#define KS_GAME_FRAME_SJIS_H

#include <cstdint>

#include "base/dstr.h"

// The byte length (1 or 2) of the character at p, or 0 where the walk ends.
// end (when given) is one past the last byte that may be read.
inline int sjisCharLength(const char* p, const char* end = nullptr)
{
    if ((end && p >= end) || *p == 0)
        return 0;
    if (!kevra::DStrIsLeadByte(*p))
        return 1;
    if ((end && p + 1 >= end) || p[1] == 0)
        return 0;
    return 2;
}

// The character at p as a code (a byte, or lead * 256 + trail), 0 where the
// walk ends.
inline int32_t sjisCharCode(const char* p, const char* end = nullptr)
{
    int n = sjisCharLength(p, end);
    if (n == 0)
        return 0;
    const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
    return n == 1 ? u[0] : u[0] * 256 + u[1];
}

#endif
