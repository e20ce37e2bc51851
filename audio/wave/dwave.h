// The wave reader: opens a sound file (a RIFF WAVE in PCM or a compressed
// format, the audio stream of a RIFF AVI, MPEG audio, Ogg Vorbis, tried in
// that order) and reads it as PCM, from disk or from the data archive.
//
// Open, Rewind, then BeginDecode, Read and Seek, EndDecode. One thread at a
// time uses a wave. The reader checks that order and hands every call to the
// decoder of the container it found (wavedecoder.h).
#ifndef KS_AUDIO_WAVE_DWAVE_H
#define KS_AUDIO_WAVE_DWAVE_H

#include <cstdint>
#include <memory>
#include <string>

#include "audio/wave/wavechunk.h"
#include "audio/wave/waveconverter.h"  // the converter seam tests and fuzzers set
#include "audio/wave/wavedecoder.h"
#include "audio/wave/waveinput.h"
#include "base/dfile.h"
#include "base/dobject.h"

namespace kevra {

class DWave : public DObject {
public:
    // Kind bits: 0 PCM wave; bit 0 converted through the compression
    // manager, bit 1 an AVI's audio chunks, bit 2 MPEG audio, bit 3 Ogg Vorbis.
    enum : uint8_t {
        kKindPcm = kWaveKindPcm,
        kKindAcm = kWaveKindAcm,
        kKindAviPcm = kWaveKindAvi,
        kKindAviAcm = kWaveKindAvi | kWaveKindAcm,
        kKindMpeg = kWaveKindMpeg,
        kKindOgg = kWaveKindOgg,
    };

    DWave();
    ~DWave() override;
    DWave(const DWave&) = delete;
    DWave& operator=(const DWave&) = delete;

    // False when already open or when no container fits.
    bool Open(const DFile& file);
    // The same over any source; name is used in log lines.
    bool OpenInput(std::unique_ptr<WaveInput> input, const char* name);
    // name made absolute against base (the program's folder) and opened for reading.
    bool OpenFile(const char* name, const char* base);
    bool Close();
    bool IsOpen() const { return opened_; }

    // Back to the first PCM byte.
    void Rewind();
    bool BeginDecode();
    bool EndDecode();
    // PCM bytes delivered (0 at the end of the data), -1 on error.
    int32_t Read(void* buffer, int32_t count);
    // Skips forward from the current position by a time in seconds.
    void Seek(float seconds);

    const WaveFormat& GetFormat() const;
    uint32_t GetDecodedLength() const { return decoder_ ? decoder_->GetDecodedLength() : 0; }
    uint8_t GetKind() const { return decoder_ ? decoder_->GetKind() : uint8_t(kKindPcm); }
    const char* GetName() const { return name_.c_str(); }

    // Longest coded data and PCM a wave may hold (byte counts stay int32).
    static constexpr uint32_t kMaxLength = kWaveMaxLength;

private:
    void LogNotBegun();

    bool opened_ = false;
    bool begun_ = false;
    std::string name_;
    std::unique_ptr<WaveInput> input_;
    std::unique_ptr<WaveDecoder> decoder_;  // reads input_
};

}  // namespace kevra

#endif
