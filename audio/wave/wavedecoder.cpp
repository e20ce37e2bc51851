// What the decoders share: reads and seeks counted in bytes.
#include "audio/wave/wavedecoder.h"

#include <cmath>

namespace kevra {

int32_t WaveCountedDecoder::Read(uint8_t* buffer, uint32_t count)
{
    const uint32_t n = count < remaining_ ? count : remaining_;
    if (n == 0)
        return 0;
    const int32_t got = Produce(buffer, n);
    if (got > 0)
        remaining_ -= uint32_t(got);
    return got;
}

void WaveCountedDecoder::Seek(float seconds)
{
    // Whole sample frames, and never past the end.
    double wanted = std::nearbyint(double(seconds) * format_.avgBytesPerSec);
    if (wanted > double(remaining_) + format_.blockAlign)
        wanted = double(remaining_) + format_.blockAlign;
    uint32_t bytes = uint32_t(wanted);
    if (format_.blockAlign)
        bytes -= bytes % format_.blockAlign;
    if (bytes > remaining_)
        bytes = remaining_;
    if (bytes == 0 || SkipQuickly(bytes))
        return;
    const int32_t skipped = Produce(nullptr, bytes);
    if (skipped > 0)
        remaining_ -= uint32_t(skipped);
}

}  // namespace kevra
