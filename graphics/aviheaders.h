// The check a movie file passes before it reaches the system's decoders: a
// RIFF file must hold its whole RIFF chunk, and an AVI file must open with
// its whole header list. A file cut short in its headers can leave the
// decoder waiting for bytes that never come, so it is refused first.
// Portable: it looks only at the file's first bytes and its size.
#ifndef KS_GRAPHICS_AVIHEADERS_H
#define KS_GRAPHICS_AVIHEADERS_H

#include <cstddef>
#include <cstdint>

namespace kevra {

// How many bytes of the file's start the check reads.
constexpr size_t kAviHeadBytes = 24;

enum class AviHeaders {
    kNotRiff,  // not a RIFF file: left to the decoders
    kWhole,    // a RIFF file whose chunk, and for AVI whose header list, is whole
    kBroken,   // a RIFF file cut short, or an AVI file without a whole header list
};

// head: the first min(kAviHeadBytes, fileSize) bytes of the file, headSize
// of them (a start not read whole counts as broken); fileSize: the whole
// file's size in bytes.
AviHeaders CheckAviHeaders(const uint8_t* head, size_t headSize, uint64_t fileSize);

}  // namespace kevra

#endif
