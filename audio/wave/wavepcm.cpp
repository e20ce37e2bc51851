// The decoder of PCM read as it stands.
#include "audio/wave/wavepcm.h"

namespace kevra {

WavePcmDecoder::WavePcmDecoder(uint8_t container, const WaveFormat& format, uint32_t length,
                               std::unique_ptr<WaveByteReader> bytes)
    : container_(container), bytes_(std::move(bytes))
{
    format_ = format;
    decodedLength_ = length;
    Rewind();
}

void WavePcmDecoder::Rewind()
{
    remaining_ = decodedLength_;
    bytes_->Rewind();
}

}  // namespace kevra
