// RIFF chunk walking and the WAVE header.
#include "audio/wave/wavechunk.h"

#include "base/dlittleendian.h"

namespace kevra {

bool WaveFindChunk(WaveInput& input, uint64_t* position, uint64_t end, uint32_t id, WaveChunk* chunk)
{
    uint64_t at = *position;
    while (at <= end && end - at >= 8) {
        uint8_t header[8];
        if (!input.ReadAt(at, header, 8))
            return false;
        const uint32_t chunkId = ReadLe32(header), size = ReadLe32(header + 4);
        const uint64_t data = at + 8;
        // All sums stay far below 2^64: positions are bounded by end, sizes by 2^32.
        const uint64_t next = data + size + (size & 1);
        if (chunkId == id) {
            if (size > end - data)
                return false;
            *chunk = {chunkId, size, data};
            *position = data;
            return true;
        }
        if (next > end) {
            // Only a missing pad byte after the last chunk is tolerated.
            if (data + size != end)
                return false;
        }
        at = next;
    }
    return false;
}

WaveFormat WaveFormatFromBytes(const uint8_t* bytes, uint32_t size)
{
    WaveFormat format{};
    format.formatTag = ReadLe16(bytes);
    format.channels = ReadLe16(bytes + 2);
    format.samplesPerSec = ReadLe32(bytes + 4);
    format.avgBytesPerSec = ReadLe32(bytes + 8);
    format.blockAlign = ReadLe16(bytes + 12);
    format.bitsPerSample = ReadLe16(bytes + 14);
    format.extraSize = size >= 18 ? ReadLe16(bytes + 16) : 0;
    return format;
}

bool WaveIsPlayablePcm(const WaveFormat& format)
{
    if (format.formatTag != 1 || format.channels < 1 || format.channels > 2)
        return false;
    if (format.bitsPerSample != 8 && format.bitsPerSample != 16)
        return false;
    if (format.samplesPerSec < kWaveMinRate || format.samplesPerSec > kWaveMaxRate)
        return false;
    const uint32_t align = uint32_t(format.channels) * format.bitsPerSample / 8;
    return format.blockAlign == align && uint64_t(format.samplesPerSec) * align == format.avgBytesPerSec;
}

WaveRiffKind WaveReadRiff(WaveInput& input, WaveRiffInfo* info)
{
    *info = WaveRiffInfo{};
    uint8_t head[12];
    if (!input.ReadAt(0, head, 12) || ReadLe32(head) != WaveFourCC('R', 'I', 'F', 'F') ||
        ReadLe32(head + 8) != WaveFourCC('W', 'A', 'V', 'E'))
        return WaveRiffKind::NotWave;
    // The RIFF size is not trusted: chunks are walked to the end of the source.
    const uint64_t end = input.Size();
    uint64_t position = 12;
    WaveChunk fmt;
    if (!WaveFindChunk(input, &position, end, WaveFourCC('f', 'm', 't', ' '), &fmt))
        return WaveRiffKind::Bad;
    if (fmt.size < 16 || fmt.size > kWaveMaxFormatChunk)
        return WaveRiffKind::Bad;
    info->sourceFormat.assign(fmt.size < 18 ? 18 : fmt.size, 0);
    if (!input.ReadAt(fmt.dataOffset, info->sourceFormat.data(), fmt.size))
        return WaveRiffKind::Bad;
    uint8_t* bytes = info->sourceFormat.data();
    info->format = WaveFormatFromBytes(bytes, fmt.size);
    // The extra bytes a converter reads must lie inside the copy.
    if (fmt.size >= 18 && info->format.extraSize > fmt.size - 18) {
        info->format.extraSize = uint16_t(fmt.size - 18);
        bytes[16] = uint8_t(info->format.extraSize);
        bytes[17] = uint8_t(info->format.extraSize >> 8);
    }
    const bool pcm = info->format.formatTag == 1;
    if (pcm) {
        info->format.extraSize = 0;
        if (!WaveIsPlayablePcm(info->format))
            return WaveRiffKind::Bad;
    } else if (info->format.channels == 0 || info->format.blockAlign == 0) {
        return WaveRiffKind::Bad;
    }
    position = 12;
    WaveChunk data;
    if (!WaveFindChunk(input, &position, end, WaveFourCC('d', 'a', 't', 'a'), &data))
        return WaveRiffKind::Bad;
    info->dataOffset = data.dataOffset;
    info->dataSize = data.size;
    return pcm ? WaveRiffKind::Pcm : WaveRiffKind::Compressed;
}

}  // namespace kevra
