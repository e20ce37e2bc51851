// A WaveInput over a DFile: the wave reader's sources on disk or inside the
// data archive. Keeps its own view of the file, so its reads never move the
// caller's position.
#ifndef KS_AUDIO_WAVE_WAVEFILEINPUT_H
#define KS_AUDIO_WAVE_WAVEFILEINPUT_H

#include "audio/wave/waveinput.h"
#include "base/dfile.h"

namespace kevra {

class WaveFileInput final : public WaveInput {
public:
    // A view over the whole of source (closed when source is not open).
    explicit WaveFileInput(const DFile& source);
    // A view over [offset, offset + length) of source.
    WaveFileInput(const DFile& source, uint64_t offset, uint64_t length);

    uint64_t Size() const override { return size_; }
    bool ReadAt(uint64_t offset, void* out, uint32_t count) override;
    const char* GetName() const { return file_.GetName(); }

private:
    DFile file_;
    uint64_t size_ = 0;
};

}  // namespace kevra

#endif
