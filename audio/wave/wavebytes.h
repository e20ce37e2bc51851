// The coded bytes of a container as a decoder reads them, in order: a
// range of the input in one piece (a RIFF WAVE's data, MPEG frames), or the
// chunks of an AVI's audio stream (waveavi).
#ifndef KS_AUDIO_WAVE_WAVEBYTES_H
#define KS_AUDIO_WAVE_WAVEBYTES_H

#include <cstdint>

#include "audio/wave/waveinput.h"

namespace kevra {

// The coded bytes of a container, in order.
class WaveByteReader {
public:
    virtual ~WaveByteReader() = default;
    virtual void Rewind() = 0;
    // Up to count bytes into buffer (skipped when null); fewer at the end of
    // the data, -1 when a read fails.
    virtual int32_t Read(uint8_t* buffer, uint32_t count) = 0;
};

// Bytes in one piece, from offset to the end of the input (the caller counts
// where its data ends).
class WaveRangeReader final : public WaveByteReader {
public:
    WaveRangeReader(WaveInput& input, uint64_t offset) : input_(&input), offset_(offset), position_(offset) {}
    void Rewind() override { position_ = offset_; }
    int32_t Read(uint8_t* buffer, uint32_t count) override;
    // The next read starts at offset + from.
    void MoveTo(uint64_t from) { position_ = offset_ + from; }

private:
    WaveInput* input_;
    uint64_t offset_;
    uint64_t position_;
};

}  // namespace kevra

#endif
