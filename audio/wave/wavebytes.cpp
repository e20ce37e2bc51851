// Coded bytes in one piece.
#include "audio/wave/wavebytes.h"

namespace kevra {

// Clamps to the bytes left before the input's end: with size 100 and position 90, a count of 32
// takes 10, and at the end it takes 0.
int32_t WaveRangeReader::Read(uint8_t* buffer, uint32_t count)
{
    const uint64_t size = input_->Size();
    if (position_ > size)
        return -1;
    const uint32_t take = uint32_t(count < size - position_ ? count : size - position_);
    if (buffer && !input_->ReadAt(position_, buffer, take))
        return -1;
    position_ += take;
    return int32_t(take);
}

}  // namespace kevra
