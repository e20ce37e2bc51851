// One container's decoder behind the wave reader (DWave, which picks it and
// checks the order of calls): the PCM of an open source, read in order,
// rewound, skipped forward by a time. Each container has its own file:
// waveriff (RIFF WAVE), waveavi (an AVI's audio), wavepcm (PCM read as it
// stands), waveacm (formats the compression manager converts), wavemp3 (MPEG
// audio), waveogg (Ogg Vorbis). Every decoder but Ogg Vorbis counts its PCM in
// bytes (WaveCountedDecoder); the coded bytes come through a WaveByteReader
// (wavebytes.h).
#ifndef KS_AUDIO_WAVE_WAVEDECODER_H
#define KS_AUDIO_WAVE_WAVEDECODER_H

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "audio/wave/wavebytes.h"
#include "audio/wave/wavechunk.h"
#include "audio/wave/waveinput.h"

namespace kevra {

// What a decoder reads, as the reader reports it: 0 a PCM WAVE; bit 0
// converted through the compression manager, bit 1 an AVI's audio chunks,
// bit 2 MPEG audio, bit 3 Ogg Vorbis.
enum : uint8_t {
    kWaveKindPcm = 0,
    kWaveKindAcm = 1,
    kWaveKindAvi = 2,
    kWaveKindMpeg = 4,
    kWaveKindOgg = 8,
};

// Longest coded data and PCM a wave may hold (byte counts stay int32).
constexpr uint32_t kWaveMaxLength = INT32_MAX;

class WaveDecoder {
public:
    virtual ~WaveDecoder() = default;
    virtual uint8_t GetKind() const = 0;
    const WaveFormat& GetFormat() const { return format_; }
    uint32_t GetDecodedLength() const { return decodedLength_; }

    // Back to the first PCM byte.
    virtual void Rewind() = 0;
    // What a decode needs beyond the open (a converter); false when it fails.
    virtual bool BeginDecode() { return true; }
    virtual void EndDecode() {}
    // Up to count (> 0) PCM bytes into buffer: the bytes delivered, 0 at the
    // end, -1 on error.
    virtual int32_t Read(uint8_t* buffer, uint32_t count) = 0;
    // Skips forward by seconds (> 0 and finite).
    virtual void Seek(float seconds) = 0;

protected:
    WaveFormat format_{};
    uint32_t decodedLength_ = 0;
};

// A decoder whose PCM is counted in bytes against its decoded length: reads
// stop there, and a seek skips whole sample frames by decoding them.
class WaveCountedDecoder : public WaveDecoder {
public:
    int32_t Read(uint8_t* buffer, uint32_t count) final;
    void Seek(float seconds) final;

protected:
    // Up to count PCM bytes into buffer (skipped when buffer is null): the
    // bytes delivered, -1 on error.
    virtual int32_t Produce(uint8_t* buffer, uint32_t count) = 0;
    // A quicker way to skip bytes of PCM, which sets remaining_; false when
    // the plain one (Produce into nothing) is the way.
    virtual bool SkipQuickly(uint32_t bytes) { return false; }

    uint32_t remaining_ = 0;  // PCM bytes still to read
};

// PCM made a block at a time (a conversion, an MPEG frame) and handed out
// in pieces of any size.
struct WaveBlockOutput {
    std::vector<uint8_t> block;
    uint32_t pending = 0;  // bytes of block not handed out yet
    uint32_t offset = 0;   // where they start

    void Clear() { pending = offset = 0; }
    // Up to count bytes into buffer (skipped when null). When the block is
    // used up, refill() makes the next one: the bytes it holds, 0 at the end,
    // -1 on error (then -1 is returned, whatever was handed out before).
    template <typename Refill>
    int32_t Read(uint8_t* buffer, uint32_t count, Refill refill);
};

// The openers of the containers: a decoder, rewound, or null when the input
// is not of that kind or cannot be played. name is for log lines.
using WaveOpener = std::unique_ptr<WaveDecoder> (*)(WaveInput& input, const char* name);
std::unique_ptr<WaveDecoder> WaveOpenRiffWave(WaveInput& input, const char* name);
std::unique_ptr<WaveDecoder> WaveOpenAvi(WaveInput& input, const char* name);
std::unique_ptr<WaveDecoder> WaveOpenMp3(WaveInput& input, const char* name);
std::unique_ptr<WaveDecoder> WaveOpenOgg(WaveInput& input, const char* name);

template <typename Refill>
int32_t WaveBlockOutput::Read(uint8_t* buffer, uint32_t count, Refill refill)
{
    uint32_t got = 0;
    for (;;) {
        const uint32_t take = count - got < pending ? count - got : pending;
        if (take) {
            if (buffer)
                std::memcpy(buffer + got, block.data() + offset, take);
            offset += take;
            pending -= take;
            got += take;
        }
        if (got == count)
            return int32_t(got);
        const int32_t made = refill();
        if (made <= 0)
            return made < 0 ? -1 : int32_t(got);
        pending = uint32_t(made);
        offset = 0;
    }
}

}  // namespace kevra

#endif
