// RIFF chunk walking and the WAVE header: finds "fmt " and "data", checks the
// PCM format and every chunk size before it moves a position or sizes a copy.
#ifndef KS_AUDIO_WAVE_WAVECHUNK_H
#define KS_AUDIO_WAVE_WAVECHUNK_H

#include <cstdint>
#include <vector>

#include "audio/wave/waveinput.h"

namespace kevra {

constexpr uint32_t WaveFourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

// The largest "fmt "/"strf" chunk copied; larger ones are refused.
constexpr uint32_t kWaveMaxFormatChunk = 64 * 1024;

// The sample rates a wave may have. Rates far outside what sound hardware
// plays make the mixer divide by zero and streams size buffers of hundreds
// of megabytes.
constexpr uint32_t kWaveMinRate = 100;
constexpr uint32_t kWaveMaxRate = 200000;

struct WaveChunk {
    uint32_t id;
    uint32_t size;
    uint64_t dataOffset;  // position of the chunk's first data byte
};

// The WAVEFORMATEX fields (18 bytes in the file, little endian).
struct WaveFormat {
    uint16_t formatTag;
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t extraSize;
};

// From *position, walks 8-byte chunk headers up to end and returns the first
// chunk whose id matches, with *position just past its header (a further
// match is found from past its data: chunk.dataOffset + size + pad byte).
// Other chunks are skipped with their pad byte. Fails when a header cannot be
// read, when a skipped chunk or the found chunk's data runs past end, or when
// no match is left.
bool WaveFindChunk(WaveInput& input, uint64_t* position, uint64_t end, uint32_t id, WaveChunk* chunk);

// Reads WAVEFORMATEX fields from at least 16 bytes (extraSize 0 below 18).
WaveFormat WaveFormatFromBytes(const uint8_t* bytes, uint32_t size);

// A PCM format the voices can play: tag 1, 1 or 2 channels, 8 or 16 bits, a
// rate from kWaveMinRate to kWaveMaxRate, block align = channels x bits / 8 and bytes per second =
// rate x block align. Any other claim would size buffers or divide wrongly.
bool WaveIsPlayablePcm(const WaveFormat& format);

enum class WaveRiffKind {
    NotWave,     // not "RIFF" size "WAVE": other containers may be tried
    Bad,         // a RIFF WAVE that is damaged or unplayable: no other container is tried
    Pcm,         // PCM, read directly
    Compressed,  // another format tag, for a converter
};

struct WaveRiffInfo {
    WaveFormat format;                  // the "fmt " fields (extraSize 0 for PCM)
    std::vector<uint8_t> sourceFormat;  // the "fmt " chunk, at least 18 bytes, cbSize clamped to what was copied
    uint64_t dataOffset;
    uint32_t dataSize;
};

// Parses a RIFF WAVE header: the first "fmt " chunk (16 bytes to 64 KiB) and
// the first "data" chunk, each searched from the RIFF's first chunk.
WaveRiffKind WaveReadRiff(WaveInput& input, WaveRiffInfo* info);

}  // namespace kevra

#endif
