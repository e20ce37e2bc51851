// Fuzzer of the whole wave reader: opens the bytes as any container (RIFF
// WAVE, AVI audio, MPEG audio, Ogg Vorbis), then reads, seeks and rewinds.
// A stand-in converter widens coded bytes to samples, so the converting read
// of compressed WAVE and AVI audio is fuzzed without a platform converter.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "audio/wave/dwave.h"

using namespace kevra;

namespace {

class Widener final : public WaveConverter {
public:
    bool Open(const uint8_t* source, uint32_t size, WaveFormat* output) override
    {
        if (size < 18)
            std::abort();
        *output = WaveFormat{1, 1, 8000, 16000, 2, 16, 0};
        return true;
    }
    bool OutputSize(uint32_t sourceBytes, uint32_t* out) override
    {
        if (sourceBytes > 0x3FFFFFFF)
            return false;
        *out = sourceBytes * 2;
        return true;
    }
    bool Prepare(uint8_t* source, uint32_t sourceSize, uint8_t* output, uint32_t outputSize) override
    {
        source_ = source;
        output_ = output;
        size_ = sourceSize;
        return outputSize >= sourceSize * 2;
    }
    bool Convert(uint32_t* produced) override
    {
        for (uint32_t i = 0; i < size_; ++i) {
            output_[2 * i] = source_[i];
            output_[2 * i + 1] = 0;
        }
        *produced = size_ * 2;
        return true;
    }
    void Close() override {}

private:
    uint8_t* source_ = nullptr;
    uint8_t* output_ = nullptr;
    uint32_t size_ = 0;
};

std::unique_ptr<WaveConverter> MakeWidener() { return std::make_unique<Widener>(); }

// A copy the reader owns, so reads past the input are caught by the sanitizer.
class CopyInput final : public WaveInput {
public:
    CopyInput(const uint8_t* data, size_t size) : bytes_(data, data + size) {}
    uint64_t Size() const override { return bytes_.size(); }
    bool ReadAt(uint64_t offset, void* out, uint32_t count) override
    {
        return WaveMemoryInput(bytes_.data(), bytes_.size()).ReadAt(offset, out, count);
    }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WaveSetConverterFactory(MakeWidener);
    DWave wave;
    if (!wave.OpenInput(std::make_unique<CopyInput>(data, size), "fuzz"))
        return 0;
    const WaveFormat& format = wave.GetFormat();
    if (format.blockAlign == 0 || format.channels == 0 || format.samplesPerSec == 0)
        std::abort();
    if (!wave.BeginDecode())
        return 0;
    static uint8_t buffer[8192];
    // Bounded work per input: at most 2 MB of PCM.
    int64_t total = 0;
    for (int i = 0; i < 256; ++i) {
        const int32_t got = wave.Read(buffer, int32_t(sizeof(buffer)));
        if (got < 0 || got > int32_t(sizeof(buffer)))
            std::abort();
        if (got == 0)
            break;
        total += got;
    }
    if (wave.GetKind() != DWave::kKindOgg && wave.GetKind() != DWave::kKindMpeg &&
        total > int64_t(wave.GetDecodedLength()))
        std::abort();
    wave.Rewind();
    wave.Seek(0.01f);
    wave.Read(buffer, 4096);
    wave.EndDecode();
    wave.BeginDecode();
    wave.Read(buffer, 100);
    return 0;
}
