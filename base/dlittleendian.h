// Byte-order readers: 16- and 32-bit numbers from a byte buffer, low byte
// first for the file and wire formats that store them so, and high byte first
// for the few that do not (MIDI files, MPEG audio tags). The caller has
// checked that the bytes are there.
#ifndef KS_BASE_DLITTLEENDIAN_H
#define KS_BASE_DLITTLEENDIAN_H

#include <cstdint>

namespace kevra {

inline uint16_t ReadLe16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline uint32_t ReadLe32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The same four bytes as a two's-complement int32.
inline int32_t ReadLeI32(const uint8_t* p)
{
    return static_cast<int32_t>(ReadLe32(p));
}

inline uint16_t ReadBe16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

inline uint32_t ReadBe32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

}  // namespace kevra

#endif
