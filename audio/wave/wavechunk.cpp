// RIFF chunk walking and the WAVE header.
#include "audio/wave/wavechunk.h"

#include "base/dlittleendian.h"

namespace kevra {

bool WaveFindChunk(WaveInput& input, uint64_t* position, uint64_t end, uint32_t id, WaveChunk* chunk,
                   bool cutAtEnd)
{
    uint64_t at = *position;
    // At least a whole 8-byte header must fit before end; testing at <= end first keeps end - at
    // from wrapping.
    while (at <= end && end - at >= 8) {
        uint8_t header[8];
        if (!input.ReadAt(at, header, 8))
            return false;
        const uint32_t chunkId = ReadLe32(header), size = ReadLe32(header + 4);
        const uint64_t data = at + 8;
        // All sums stay far below 2^64: positions are bounded by end, sizes by 2^32.
        const uint64_t next = data + size + (size & 1);
        if (chunkId == id) {
            // Compared as end - data so no sum can wrap: with end 100, data 92 and size 20 the
            // chunk is cut and its size becomes 8.
            const bool cut = size > end - data;
            if (cut && !cutAtEnd)
                return false;
            *chunk = {chunkId, cut ? uint32_t(end - data) : size, data, cut};
            *position = data;
            return true;
        }
        // With end 100, a chunk of size 5 whose data starts at 95 has next 101; data + size equals
        // end, so the walk goes on, and the loop stops because at is past end.
        if (next > end) {
            // Only a missing pad byte after the last chunk is tolerated.
            if (data + size != end)
                return false;
        }
        at = next;
    }
    return false;
}

bool WaveChunkWalker::Next(uint32_t id, WaveChunk* chunk, bool cutAtEnd)
{
    if (!WaveFindChunk(*input_, &position_, end_, id, chunk, cutAtEnd))
        return false;
    // The walk goes on past this chunk's data and pad byte, so the following Next reads the next
    // header; for a cut chunk this lands at or one byte past end, and nothing more is found.
    position_ = WaveChunkEnd(*chunk);
    return true;
}

bool WaveChunkWalker::NextList(uint32_t type, WaveChunk* list)
{
    WaveChunk chunk;
    // Each LIST of another type is stepped over by Next itself, so it is not read again, and lists
    // shorter than 4 bytes are skipped.
    while (Next(WaveFourCC('L', 'I', 'S', 'T'), &chunk)) {
        uint8_t bytes[4];
        if (chunk.size >= 4 && input_->ReadAt(chunk.dataOffset, bytes, 4) && ReadLe32(bytes) == type) {
            *list = chunk;
            return true;
        }
    }
    return false;
}

WaveFormat WavePcm16Format(uint16_t channels, uint32_t rate)
{
    WaveFormat format{};
    format.formatTag = 1;
    format.channels = channels;
    format.samplesPerSec = rate;
    format.bitsPerSample = 16;
    // With 2 channels at 44100, blockAlign is 4 and avgBytesPerSec is 176400.
    format.blockAlign = uint16_t(channels * 2);
    format.avgBytesPerSec = rate * format.blockAlign;
    return format;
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
    // Bytes 16 and 17 are read only when the caller says they exist; WaveReadFormatChunk's copies
    // are always at least 18 long.
    format.extraSize = size >= 18 ? ReadLe16(bytes + 16) : 0;
    return format;
}

bool WaveReadFormatChunk(WaveInput& input, const WaveChunk& chunk, std::vector<uint8_t>* bytes, WaveFormat* format)
{
    if (chunk.size < 16 || chunk.size > kWaveMaxFormatChunk)
        return false;
    // A 16-byte chunk leaves bytes 16 and 17 zero, so its cbSize reads as 0 and a converter always
    // finds the field.
    bytes->assign(chunk.size < 18 ? 18 : chunk.size, 0);
    if (!input.ReadAt(chunk.dataOffset, bytes->data(), chunk.size))
        return false;
    *format = WaveFormatFromBytes(bytes->data(), chunk.size);
    // The extra bytes a converter reads must lie inside the copy.
    if (chunk.size >= 18 && format->extraSize > chunk.size - 18) {
        // A 20-byte chunk that claims 10 extra bytes keeps 2, written back little endian into the
        // copy.
        format->extraSize = uint16_t(chunk.size - 18);
        (*bytes)[16] = uint8_t(format->extraSize);
        (*bytes)[17] = uint8_t(format->extraSize >> 8);
    }
    return true;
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
    // The product is taken in 64 bits so that a large rate cannot wrap and match a false
    // avgBytesPerSec.
    return format.blockAlign == align && uint64_t(format.samplesPerSec) * align == format.avgBytesPerSec;
}

WaveRiffKind WaveSortFormat(WaveFormat* format)
{
    if (format->formatTag == 1) {
        format->extraSize = 0;
        return WaveIsPlayablePcm(*format) ? WaveRiffKind::Pcm : WaveRiffKind::Bad;
    }
    // Beyond nonzero channels and block align, a compressed format's fields are left for the
    // converter to accept or refuse.
    return format->channels == 0 || format->blockAlign == 0 ? WaveRiffKind::Bad : WaveRiffKind::Compressed;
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
    WaveChunk fmt;
    // The "fmt " search does not allow a cut chunk, so a format that runs past the end of the file
    // is Bad.
    if (!WaveChunkWalker(input, 12, end).Next(WaveFourCC('f', 'm', 't', ' '), &fmt))
        return WaveRiffKind::Bad;
    if (!WaveReadFormatChunk(input, fmt, &info->sourceFormat, &info->format))
        return WaveRiffKind::Bad;
    const WaveRiffKind kind = WaveSortFormat(&info->format);
    if (kind == WaveRiffKind::Bad)
        return kind;
    WaveChunk data;
    // A fresh walker from the first chunk, so "data" is found whether it comes before or after
    // "fmt ".
    if (!WaveChunkWalker(input, 12, end).Next(WaveFourCC('d', 'a', 't', 'a'), &data, true))
        return WaveRiffKind::Bad;
    info->dataOffset = data.dataOffset;
    info->dataSize = data.size;
    // Cut short by the end of the file: whole blocks only, so that a stream
    // that repeats it or plays on into the next entry stays on its samples.
    if (data.cut)
        info->dataSize -= data.size % info->format.blockAlign;
    return kind;
}

}  // namespace kevra
