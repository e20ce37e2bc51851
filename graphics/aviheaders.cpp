// The RIFF and AVI header check before a movie is opened (see aviheaders.h).
#include "graphics/aviheaders.h"

#include <cstring>

#include "base/dlittleendian.h"

namespace kevra {

namespace {

bool Is(const uint8_t* p, const char* fourcc) { return std::memcmp(p, fourcc, 4) == 0; }

}  // namespace

AviHeaders CheckAviHeaders(const uint8_t* head, size_t headSize, uint64_t fileSize) {
    // The start must have been read whole: min(kAviHeadBytes, fileSize) bytes.
    const uint64_t wanted = fileSize < kAviHeadBytes ? fileSize : kAviHeadBytes;
    if ((!head && headSize != 0) || headSize != wanted)
        return AviHeaders::kBroken;
    if (headSize < 4 || !Is(head, "RIFF"))
        return AviHeaders::kNotRiff;
    // "RIFF", the chunk's size, its form: the chunk must end inside the file.
    if (headSize < 12)
        return AviHeaders::kBroken;
    const uint64_t riffEnd = 8 + static_cast<uint64_t>(ReadLe32(head + 4));
    if (riffEnd > fileSize || riffEnd < 12)
        return AviHeaders::kBroken;
    if (!Is(head + 8, "AVI "))
        return AviHeaders::kWhole;
    // An AVI file opens with LIST 'hdrl', whole inside the RIFF chunk.
    if (headSize < kAviHeadBytes || !Is(head + 12, "LIST") || !Is(head + 20, "hdrl"))
        return AviHeaders::kBroken;
    const uint64_t listSize = ReadLe32(head + 16);
    if (listSize < 4 || 20 + listSize > riffEnd)
        return AviHeaders::kBroken;
    return AviHeaders::kWhole;
}

}  // namespace kevra
