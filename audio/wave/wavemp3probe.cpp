// Locates MPEG audio frame data in a file.
#include "audio/wave/wavemp3probe.h"

#include <cstring>

#include "audio/mpeg/mpadec.h"

namespace kevra {

namespace {

constexpr uint32_t kScanBlock = 1024;

// Frame size by the header, 0 when its rates are unknown.
int32_t HeaderFrameSize(const MpaFrameHeader& header)
{
    return MpaFrameSize(header.version, header.layer, MpaBitRate(header.version, header.layer, header.bitrateIndex),
                        MpaSamplingRate(header.version, header.samplingIndex), header.padding);
}

// A header at at that parses, and whose frame is followed by a header of the
// same version, layer and sampling rate, or by the end of the data.
bool Confirmed(WaveInput& input, uint64_t at, uint64_t end, const uint8_t* bytes)
{
    MpaFrameHeader header;
    if (MpaReadHeader(&header, bytes) != 0)
        return false;
    const int32_t size = HeaderFrameSize(header);
    if (size < 4)
        return false;
    if (uint64_t(size) > end - at)
        return false;
    const uint64_t next = at + uint64_t(size);
    if (end - next < 4)
        return true;
    uint8_t second[4];
    MpaFrameHeader following;
    return input.ReadAt(next, second, 4) && MpaReadHeader(&following, second) == 0 &&
           following.version == header.version && following.layer == header.layer &&
           following.samplingIndex == header.samplingIndex;
}

}  // namespace

uint64_t WaveId3v2Size(const uint8_t* bytes, uint32_t length)
{
    if (length < 10 || bytes[0] != 'I' || bytes[1] != 'D' || bytes[2] != '3')
        return 0;
    // Version bytes are never 0xFF and the size bytes are syncsafe (high bit clear).
    if (bytes[3] == 0xFF || bytes[4] == 0xFF)
        return 0;
    if ((bytes[6] | bytes[7] | bytes[8] | bytes[9]) & 0x80)
        return 0;
    const uint64_t size = uint64_t(bytes[6]) << 21 | uint64_t(bytes[7]) << 14 | uint64_t(bytes[8]) << 7 | bytes[9];
    const bool footer = bytes[3] >= 4 && (bytes[5] & 0x10);
    return 10 + size + (footer ? 10 : 0);
}

bool WaveProbeMp3(WaveInput& input, WaveMp3Location* location)
{
    *location = {0, 0};
    uint64_t end = input.Size();
    if (end > 127) {
        uint8_t tag[3];
        if (input.ReadAt(end - 128, tag, 3) && std::memcmp(tag, "TAG", 3) == 0)
            end -= 128;
    }
    // Leading ID3v2 tags (a file may carry more than one), each moving forward.
    uint64_t start = 0;
    for (;;) {
        uint8_t head[10];
        if (end - start < 10 || !input.ReadAt(start, head, 10))
            break;
        const uint64_t tag = WaveId3v2Size(head, 10);
        if (tag == 0)
            break;
        if (tag > end - start)
            return false;
        start += tag;
    }
    uint8_t block[kScanBlock];
    // Blocks overlap by three bytes so a sync across a block edge is seen.
    for (uint64_t at = start; at < end && end - at >= 4; at += kScanBlock - 3) {
        const uint32_t length = uint32_t(end - at < kScanBlock ? end - at : kScanBlock);
        if (!input.ReadAt(at, block, length))
            return false;
        int32_t from = 0;
        while (from <= int32_t(length) - 4) {
            const int32_t found = MpaSyncOffset(block + from, int32_t(length) - from);
            if (found < 0)
                break;
            const int32_t i = from + found;
            if (MpaIsSync(block + i, int32_t(length) - i) && Confirmed(input, at + i, end, block + i)) {
                location->offset = at + uint64_t(i);
                location->length = end - location->offset;
                return true;
            }
            from = i + 1;
        }
        if (length < kScanBlock)
            break;
    }
    return false;
}

}  // namespace kevra
