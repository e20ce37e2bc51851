// The decoder of PCM read as it stands: the coded bytes of a RIFF WAVE's data
// chunk or of an AVI's audio chunks are the samples.
#ifndef KS_AUDIO_WAVE_WAVEPCM_H
#define KS_AUDIO_WAVE_WAVEPCM_H

#include <memory>

#include "audio/wave/wavedecoder.h"

namespace kevra {

class WavePcmDecoder final : public WaveCountedDecoder {
public:
    // container: kWaveKindPcm or kWaveKindAvi; length: the data's bytes.
    WavePcmDecoder(uint8_t container, const WaveFormat& format, uint32_t length, std::unique_ptr<WaveByteReader> bytes);
    uint8_t GetKind() const override { return container_; }
    void Rewind() override;

protected:
    int32_t Produce(uint8_t* buffer, uint32_t count) override { return bytes_->Read(buffer, count); }

private:
    uint8_t container_;
    std::unique_ptr<WaveByteReader> bytes_;
};

}  // namespace kevra

#endif
