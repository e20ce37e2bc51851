// The decoder's bit reader (MpaBitReader in audio/mpeg/mpastate.h): most
// significant bit first, positions in bits. The buffer behind `data` holds at
// least kMpaReservoirSlack readable bytes past `limit`; a read that starts at
// or past the limit touches no memory and gives zero bits.
#ifndef KS_AUDIO_MPEG_MPABITS_H
#define KS_AUDIO_MPEG_MPABITS_H

#include <cstdint>

#include "audio/mpeg/mpastate.h"

namespace kevra {

inline void MpaBitsStart(MpaBitReader* reader, const uint8_t* data, int32_t pos, int32_t limit)
{
    reader->data = data;
    reader->pos = pos;
    reader->limit = limit;
}

// Eight bytes from p, big-endian.
inline uint64_t MpaLoad64(const uint8_t* p)
{
    return (uint64_t(p[0]) << 56) | (uint64_t(p[1]) << 48) | (uint64_t(p[2]) << 40) | (uint64_t(p[3]) << 32) |
           (uint64_t(p[4]) << 24) | (uint64_t(p[5]) << 16) | (uint64_t(p[6]) << 8) | uint64_t(p[7]);
}

// The next 57 bits at `pos`, left-aligned; pos must lie before the slack ends.
inline uint64_t MpaPeekWindow(const uint8_t* data, int32_t pos)
{
    return MpaLoad64(data + (pos >> 3)) << (pos & 7);
}

// Takes n bits (0 to 32).
inline uint32_t MpaBitsGet(MpaBitReader* reader, int n)
{
    if (n == 0)
        return 0;
    int32_t pos = reader->pos;
    reader->pos = pos + n;
    if (pos >= reader->limit)
        return 0;
    uint64_t window = MpaPeekWindow(reader->data, pos);
    uint32_t value = uint32_t(window >> (64 - n));
    int32_t over = pos + n - reader->limit;
    if (over > 0)
        value &= ~((uint32_t(1) << over) - 1);
    return value;
}

inline void MpaBitsSkip(MpaBitReader* reader, int32_t n)
{
    reader->pos += n;
}

inline bool MpaBitsPassed(const MpaBitReader* reader)
{
    return reader->pos > reader->limit;
}

}  // namespace kevra

#endif
