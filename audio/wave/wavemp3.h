// The decoder of MPEG audio: the engine's MPEG decoder over the frames that
// wavemp3probe located, one frame at a time, back to back. Where each frame
// met so far starts is kept, so that a seek far ahead restarts the decoder a
// few frames before its target instead of decoding from the start: far
// enough back for the bit reservoir the frames before the target refer to.
#ifndef KS_AUDIO_WAVE_WAVEMP3_H
#define KS_AUDIO_WAVE_WAVEMP3_H

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/mpeg/mpadec.h"
#include "audio/wave/wavedecoder.h"

namespace kevra {

class WaveMp3Decoder final : public WaveCountedDecoder {
public:
    // Bytes of the first frame the format is read from.
    static constexpr int32_t kHeaderBytes = 156;

    // A decoder of the MPEG audio in input, or null (WaveOpenMp3).
    static std::unique_ptr<WaveDecoder> Open(WaveInput& input);

    uint8_t GetKind() const override { return kWaveKindMpeg; }
    void Rewind() override;

protected:
    int32_t Produce(uint8_t* buffer, uint32_t count) override;
    bool SkipQuickly(uint32_t bytes) override;

private:
    WaveMp3Decoder(WaveInput& input, uint64_t offset, uint32_t length);
    bool ReadHeader(const uint8_t* bytes, int32_t length);
    void RestartAt(uint32_t at, uint32_t frame);
    uint64_t RestartFrame(uint64_t target) const;
    uint32_t MainDataBytes(uint64_t frame) const;
    int32_t Refill();
    int32_t DecodeFrame(const uint8_t* input, int32_t available);

    std::unique_ptr<MpaContext> context_;
    WaveRangeReader bytes_;
    uint32_t sourceLength_;       // coded bytes of the frames
    uint32_t sourceRemaining_ = 0;  // coded bytes not read yet
    std::vector<uint8_t> coded_;  // read, waiting to be decoded
    uint32_t codedOffset_ = 0;
    uint32_t codedAvailable_ = 0;
    WaveBlockOutput output_;      // one frame's PCM
    std::vector<uint32_t> frames_;  // where each frame met so far starts in the coded data
    uint32_t frame_ = 0;          // the frame the next decode starts
    uint32_t reservoirReach_ = 0;  // Layer III: how far main data may lie back, in bytes; else 0
    uint32_t frameOverhead_ = 0;   // Layer III: bytes of a frame before its main data (CRC counted)
};

}  // namespace kevra

#endif
