// The decoder of compressed formats (ADPCM, G.711, GSM, MPEG audio in a WAVE
// or an AVI) through the platform's converter (waveconverter.h): coded bytes
// are converted up to 1024 blocks at a time and the PCM handed out in pieces.
#ifndef KS_AUDIO_WAVE_WAVEACM_H
#define KS_AUDIO_WAVE_WAVEACM_H

#include <memory>
#include <string>
#include <vector>

#include "audio/wave/waveconverter.h"
#include "audio/wave/wavedecoder.h"

namespace kevra {

class WaveAcmDecoder final : public WaveCountedDecoder {
public:
    // A decoder when a converter takes sourceFormat (a WAVEFORMATEX with its
    // extra bytes) to a PCM format the voices play; else null and the log
    // line "[DWave] Can't init ACM to 'name'". container: kWaveKindPcm (a
    // RIFF WAVE) or kWaveKindAvi; sourceLength: the coded bytes.
    static std::unique_ptr<WaveDecoder> Open(uint8_t container, const char* name, std::vector<uint8_t> sourceFormat,
                                             uint32_t sourceLength, std::unique_ptr<WaveByteReader> bytes);
    ~WaveAcmDecoder() override;

    uint8_t GetKind() const override { return container_ | kWaveKindAcm; }
    void Rewind() override;
    // Opens the converter the reads use (the probe at Open closed its own).
    bool BeginDecode() override;
    void EndDecode() override;

protected:
    int32_t Produce(uint8_t* buffer, uint32_t count) override;

private:
    WaveAcmDecoder(uint8_t container, const char* name, std::vector<uint8_t> sourceFormat, uint32_t sourceLength,
                   std::unique_ptr<WaveByteReader> bytes);
    bool Probe();
    int32_t Refill();
    void LogFailure() const;

    uint8_t container_;
    std::string name_;
    std::vector<uint8_t> sourceFormat_;
    uint32_t sourceLength_;
    uint32_t sourceRemaining_ = 0;
    std::unique_ptr<WaveByteReader> bytes_;
    std::unique_ptr<WaveConverter> converter_;
    std::vector<uint8_t> source_;  // the coded blocks of one conversion
    WaveBlockOutput output_;
};

}  // namespace kevra

#endif
