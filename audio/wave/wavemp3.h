// The wave reader's MPEG audio back-end: one decoder context, the stream's
// PCM format and size estimate, and frame-by-frame decoding.
#ifndef KS_AUDIO_WAVE_WAVEMP3_H
#define KS_AUDIO_WAVE_WAVEMP3_H

#include <cstdint>
#include <memory>

#include "audio/mpeg/mpadec.h"
#include "audio/wave/wavechunk.h"

namespace kevra {

class DWaveMp3 {
public:
    // Bytes of the first frame ReadHeader looks at.
    static constexpr int32_t kHeaderBytes = 156;

    // A fresh decoder; false when one is already held.
    bool Open();
    // The stream's format from its first frame (and its Xing or VBRI tag);
    // dataLength is the located data's length, for the size estimate.
    bool ReadHeader(const uint8_t* bytes, int32_t length, uint64_t dataLength);
    void Close();
    // Decodes the frame at input into output (OutputBytesPerFrame bytes);
    // the input bytes the frame used, 0 when it does not decode. Frames are
    // taken back to back: bytes before a frame's sync (a trailing tag) end
    // the stream instead of being skipped.
    int32_t Decode(void* output, const uint8_t* input, int32_t available);
    // The next Decode starts the stream afresh.
    void Restart();

    const WaveFormat& GetFormat() const { return format_; }
    uint32_t GetEstimatedLength() const { return estimate_; }
    int32_t GetMaxInput() const { return maxInput_; }
    int32_t GetOutputBytesPerFrame() const { return outputPerFrame_; }

private:
    std::unique_ptr<MpaContext> context_;
    WaveFormat format_{};
    uint32_t estimate_ = 0;
    int32_t maxInput_ = 0;
    int32_t outputPerFrame_ = 0;
};

}  // namespace kevra

#endif
