// The decoder of Ogg Vorbis: libvorbisfile over a WaveInput, 16-bit
// little-endian PCM out; seeks by sample through the library.
#ifndef KS_AUDIO_WAVE_WAVEOGG_H
#define KS_AUDIO_WAVE_WAVEOGG_H

#include <cstdint>
#include <memory>

#include "audio/wave/wavedecoder.h"

namespace kevra {

class WaveOggDecoder final : public WaveDecoder {
public:
    WaveOggDecoder();
    ~WaveOggDecoder() override;
    WaveOggDecoder(const WaveOggDecoder&) = delete;
    WaveOggDecoder& operator=(const WaveOggDecoder&) = delete;

    // Opens the Vorbis stream in input (kept by the caller while open).
    bool Open(WaveInput* input);
    void Close();

    uint8_t GetKind() const override { return kWaveKindOgg; }
    void Rewind() override;
    // PCM bytes delivered, 0 at the end, -1 when not open.
    int32_t Read(uint8_t* buffer, uint32_t count) override;
    void Seek(float seconds) override;
    // Skips forward by samples sample frames (capped at the end).
    void Skip(int64_t samples);

    // Consecutive damaged stretches after which reading ends.
    static constexpr int kMaxHoles = 64;

    // The library's file and the read buffer (the callbacks see it).
    struct State;

private:
    std::unique_ptr<State> state_;
    bool open_ = false;
};

}  // namespace kevra

#endif
