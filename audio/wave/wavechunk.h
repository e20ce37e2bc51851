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
    bool cut = false;     // size is less than the header claims: the source ends first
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
// match is found from WaveChunkEnd; WaveChunkWalker walks that way).
// Other chunks are skipped with their pad byte. Fails when a header cannot be
// read, when a skipped chunk runs past end, or when no match is left. A found
// chunk whose data runs past end fails too, unless cutAtEnd: then its size is
// cut to the bytes that are there (a file that ends early).
bool WaveFindChunk(WaveInput& input, uint64_t* position, uint64_t end, uint32_t id, WaveChunk* chunk,
                   bool cutAtEnd = false);

// Where the chunk after chunk begins: past its data and pad byte.
inline uint64_t WaveChunkEnd(const WaveChunk& chunk) { return chunk.dataOffset + chunk.size + (chunk.size & 1); }

// The chunks of [begin, end) walked once, in order: each Next finds the next
// chunk with the given id after the last one found (WaveFindChunk's rules),
// so a caller that wants several never walks from the start again.
class WaveChunkWalker {
public:
    WaveChunkWalker(WaveInput& input, uint64_t begin, uint64_t end) : input_(&input), position_(begin), end_(end) {}
    bool Next(uint32_t id, WaveChunk* chunk, bool cutAtEnd = false);
    // The next "LIST" chunk whose list type (its first four data bytes) is type.
    bool NextList(uint32_t type, WaveChunk* list);

private:
    WaveInput* input_;
    uint64_t position_;
    uint64_t end_;
};

// 16-bit PCM of the given channels and rate (what the MPEG and Vorbis
// decoders put out).
WaveFormat WavePcm16Format(uint16_t channels, uint32_t rate);

// Reads WAVEFORMATEX fields from at least 16 bytes (extraSize 0 below 18).
WaveFormat WaveFormatFromBytes(const uint8_t* bytes, uint32_t size);

// Copies a "fmt " or "strf" chunk (16 bytes to kWaveMaxFormatChunk) into
// *bytes, at least 18 long, and reads its fields into *format; a cbSize that
// claims more extra bytes than the chunk holds is cut to what was copied, in
// both. False when the size is out of range or the read fails.
bool WaveReadFormatChunk(WaveInput& input, const WaveChunk& chunk, std::vector<uint8_t>* bytes, WaveFormat* format);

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

// Sorts a format read from a "fmt " or "strf" chunk: Pcm when the voices can
// play it as it stands (its extraSize set to 0), Compressed for a converter
// (channels and block align not 0), else Bad.
WaveRiffKind WaveSortFormat(WaveFormat* format);

struct WaveRiffInfo {
    WaveFormat format;                  // the "fmt " fields (extraSize 0 for PCM)
    std::vector<uint8_t> sourceFormat;  // the "fmt " chunk, at least 18 bytes, cbSize clamped to what was copied
    uint64_t dataOffset;
    uint32_t dataSize;
};

// Parses a RIFF WAVE header: the first "fmt " chunk (16 bytes to 64 KiB) and
// the first "data" chunk, each searched from the RIFF's first chunk (either
// may come first). A "data" chunk that claims more bytes than the file holds
// is cut to the whole blocks (block align) that are there: a file that ends
// early plays what it has.
WaveRiffKind WaveReadRiff(WaveInput& input, WaveRiffInfo* info);

}  // namespace kevra

#endif
