// What the whole-reader fuzzers share: a stand-in converter that widens coded
// bytes to 16-bit samples (so the converting read of compressed WAVE and AVI
// audio is fuzzed without a platform converter), a source over a copy of the
// input (reads past it are caught by the sanitizer), and one fixed walk of
// reads, seeks and rewinds whose every result is recorded.
#ifndef KS_TESTS_AUDIO_WAVE_FUZZ_WAVE_SUPPORT_H
#define KS_TESTS_AUDIO_WAVE_FUZZ_WAVE_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "audio/wave/dwave.h"

namespace wavefuzz {

using namespace kevra;

class Widener final : public WaveConverter {
public:
    bool Open(const uint8_t* source, uint32_t size, WaveFormat* output) override {
        if (size < 18)
            std::abort();
        *output = WaveFormat{1, 1, 8000, 16000, 2, 16, 0};
        return true;
    }
    bool OutputSize(uint32_t sourceBytes, uint32_t* out) override {
        if (sourceBytes > 0x3FFFFFFF)
            return false;
        *out = sourceBytes * 2;
        return true;
    }
    bool Prepare(uint8_t* source, uint32_t sourceSize, uint8_t* output,
                 uint32_t outputSize) override {
        source_ = source;
        output_ = output;
        size_ = sourceSize;
        return outputSize >= sourceSize * 2;
    }
    bool Convert(uint32_t* produced) override {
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

inline std::unique_ptr<WaveConverter> MakeWidener() { return std::make_unique<Widener>(); }

class CopyInput final : public WaveInput {
public:
    CopyInput(const uint8_t* data, size_t size) : bytes_(data, data + size) {}
    uint64_t Size() const override { return bytes_.size(); }
    bool ReadAt(uint64_t offset, void* out, uint32_t count) override {
        return WaveMemoryInput(bytes_.data(), bytes_.size()).ReadAt(offset, out, count);
    }

private:
    std::vector<uint8_t> bytes_;
};

// Everything a walk over an opened wave gave: the format, the kind and
// decoded length, each read's count and the bytes delivered.
struct Walk {
    WaveFormat format{};
    uint8_t kind = 0;
    uint32_t decodedLength = 0;
    std::vector<int32_t> counts;
    std::vector<uint8_t> pcm;

    bool operator==(const Walk& o) const {
        return format.formatTag == o.format.formatTag && format.channels == o.format.channels &&
               format.samplesPerSec == o.format.samplesPerSec &&
               format.blockAlign == o.format.blockAlign &&
               format.bitsPerSample == o.format.bitsPerSample && kind == o.kind &&
               decodedLength == o.decodedLength && counts == o.counts && pcm == o.pcm;
    }
};

// Reads (at most `reads` blocks of 8 KB), checks what a reader promises, then
// rewinds, seeks, ends and begins again. Aborts on a broken promise.
inline Walk WalkWave(DWave& wave, int reads) {
    Walk walk;
    walk.format = wave.GetFormat();
    walk.kind = wave.GetKind();
    walk.decodedLength = wave.GetDecodedLength();
    const WaveFormat& format = wave.GetFormat();
    if (format.blockAlign == 0 || format.channels == 0 || format.samplesPerSec == 0)
        std::abort();
    if (!wave.BeginDecode())
        return walk;
    static uint8_t buffer[8192];
    int64_t total = 0;
    auto read = [&](int32_t count) {
        const int32_t got = wave.Read(buffer, count);
        if (got > count)
            std::abort();
        walk.counts.push_back(got);
        if (got > 0)
            walk.pcm.insert(walk.pcm.end(), buffer, buffer + got);
        return got;
    };
    for (int i = 0; i < reads; ++i) {
        const int32_t got = read(int32_t(sizeof(buffer)));
        if (got < 0)
            std::abort();  // a source that opened reads to its end
        if (got == 0)
            break;
        total += got;
    }
    if (wave.GetKind() != DWave::kKindOgg && wave.GetKind() != DWave::kKindMpeg &&
        total > int64_t(wave.GetDecodedLength()))
        std::abort();
    wave.Rewind();
    wave.Seek(0.01f);
    read(4096);
    wave.EndDecode();
    wave.BeginDecode();
    read(100);
    return walk;
}

}  // namespace wavefuzz

#endif
