// Random-access bytes the wave reader's parsers read: a file view in the
// engine, a memory block in tests and fuzzers.
#ifndef KS_AUDIO_WAVE_WAVEINPUT_H
#define KS_AUDIO_WAVE_WAVEINPUT_H

#include <cstdint>
#include <cstring>

namespace kevra {

class WaveInput {
public:
    virtual ~WaveInput() = default;
    // Bytes in the source.
    virtual uint64_t Size() const = 0;
    // Copies count bytes from offset; false (and nothing promised in out) when
    // fewer than count bytes are there.
    virtual bool ReadAt(uint64_t offset, void* out, uint32_t count) = 0;
};

// A block of memory the caller keeps alive.
class WaveMemoryInput final : public WaveInput {
public:
    WaveMemoryInput(const uint8_t* bytes, uint64_t size) : bytes_(bytes), size_(size) {}
    uint64_t Size() const override { return size_; }
    bool ReadAt(uint64_t offset, void* out, uint32_t count) override
    {
        if (offset > size_ || count > size_ - offset)
            return false;
        if (count)
            std::memcpy(out, bytes_ + offset, count);
        return true;
    }

private:
    const uint8_t* bytes_;
    uint64_t size_;
};

}  // namespace kevra

#endif
