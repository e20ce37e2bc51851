// The wave reader's Ogg Vorbis back-end: libvorbisfile over a WaveInput,
// 16-bit little-endian PCM out.
#ifndef KS_AUDIO_WAVE_WAVEOGG_H
#define KS_AUDIO_WAVE_WAVEOGG_H

#include <cstdint>
#include <memory>

#include "audio/wave/wavechunk.h"
#include "audio/wave/waveinput.h"

namespace kevra {

class DWaveOgg {
public:
    DWaveOgg();
    ~DWaveOgg();
    DWaveOgg(const DWaveOgg&) = delete;
    DWaveOgg& operator=(const DWaveOgg&) = delete;

    // Opens the Vorbis stream in input (kept by the caller while open).
    bool Open(WaveInput* input);
    void Close();
    bool IsOpen() const { return open_; }
    void Rewind();
    // PCM bytes delivered, 0 at the end, -1 when not open.
    int32_t Read(void* buffer, int32_t count);
    // Skips forward by samples sample frames (capped at the end).
    void Skip(int64_t samples);

    const WaveFormat& GetFormat() const { return format_; }
    uint32_t GetTotalBytes() const { return totalBytes_; }

    // Consecutive damaged stretches after which reading ends.
    static constexpr int kMaxHoles = 64;

    // The library's file and the read buffer (the callbacks see it).
    struct State;

private:
    std::unique_ptr<State> state_;
    bool open_ = false;
    WaveFormat format_{};
    uint32_t totalBytes_ = 0;
};

}  // namespace kevra

#endif
