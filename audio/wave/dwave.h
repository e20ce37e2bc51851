// The wave reader: opens a sound file (a RIFF WAVE in PCM or a compressed
// format, the audio stream of a RIFF AVI, MPEG audio, Ogg Vorbis, tried in
// that order) and reads it as PCM, from disk or from the data archive.
//
// Open, Rewind, then BeginDecode, Read and Seek, EndDecode. One thread at a
// time uses a wave.
#ifndef KS_AUDIO_WAVE_DWAVE_H
#define KS_AUDIO_WAVE_DWAVE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/wave/wavechunk.h"
#include "audio/wave/waveconverter.h"
#include "audio/wave/wavemp3.h"
#include "audio/wave/waveogg.h"
#include "base/dfile.h"
#include "base/dobject.h"

namespace kevra {

class DWave : public DObject {
public:
    // Kind bits: 0 PCM wave; bit 0 converted through the compression
    // manager, bit 1 an AVI's audio chunks, bit 2 MPEG audio, bit 3 Ogg Vorbis.
    enum : uint8_t {
        kKindPcm = 0,
        kKindAcm = 1,
        kKindAviPcm = 2,
        kKindAviAcm = 3,
        kKindMpeg = 4,
        kKindOgg = 8,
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

    const WaveFormat& GetFormat() const { return format_; }
    uint32_t GetDecodedLength() const { return decodedLength_; }
    uint8_t GetKind() const { return kind_; }
    const char* GetName() const { return name_.c_str(); }

    // Longest coded data and PCM a wave may hold (byte counts stay int32).
    static constexpr uint32_t kMaxLength = INT32_MAX;

private:
    bool OpenRiffWave();
    bool OpenAvi();
    bool OpenMpeg();
    bool OpenOgg();
    bool ProbeConverter();
    void LogConverterFailure();
    void LogNotBegun();
    int32_t RawRead(uint8_t* buffer, uint32_t count);
    int32_t ConvertingRead(uint8_t* buffer, uint32_t count);
    int RefillConverted();
    int RefillMpeg();
    bool SeekMpeg(uint32_t bytes);
    bool FindAviChunk(uint64_t from, WaveChunk* chunk);
    void ResetBuffers();

    bool opened_ = false;
    bool begun_ = false;
    uint8_t kind_ = kKindPcm;
    std::string name_;
    std::unique_ptr<WaveInput> input_;
    uint64_t position_ = 0;  // next coded byte in input_

    std::vector<uint8_t> sourceFormat_;
    uint64_t dataOffset_ = 0;
    uint32_t remaining_ = 0;
    WaveFormat format_{};
    uint32_t decodedLength_ = 0;
    uint32_t sourceLength_ = 0;
    uint32_t sourceRemaining_ = 0;

    std::unique_ptr<WaveConverter> converter_;
    std::vector<uint8_t> sourceBuffer_;
    std::vector<uint8_t> outputBuffer_;
    uint32_t pending_ = 0;
    uint32_t pendingOffset_ = 0;

    uint32_t aviChunkId_ = 0;
    uint64_t aviNext_ = 0;
    uint32_t aviLeft_ = 0;

    DWaveMp3 mp3_;
    uint32_t mp3Available_ = 0;
    uint32_t mp3Offset_ = 0;
    // Where each MPEG frame met so far starts in the coded data, filled as the
    // frames are decoded: a seek past them restarts the decoder a few frames
    // before its target instead of decoding from the start of the file.
    std::vector<uint32_t> mp3Frames_;
    uint32_t mp3Frame_ = 0;  // the frame the next decode starts

    DWaveOgg ogg_;
};

}  // namespace kevra

#endif
