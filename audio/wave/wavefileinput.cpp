// A WaveInput over a DFile.
#include "audio/wave/wavefileinput.h"

#include <cstdint>

namespace kevra {

// The view starts closed with size_ 0, so when source is not open or the view fails to open, every
// read of one or more bytes fails.
WaveFileInput::WaveFileInput(const DFile& source)
{
    if (source.IsOpen() && file_.OpenView(source, 0, -1)) {
        const int32_t size = file_.GetSize();
        size_ = size > 0 ? uint64_t(size) : 0;
    }
}

WaveFileInput::WaveFileInput(const DFile& source, uint64_t offset, uint64_t length)
{
    // The view takes int32 positions, so an offset or length past INT32_MAX leaves the input
    // empty.
    if (offset > INT32_MAX || length > INT32_MAX)
        return;
    if (source.IsOpen() && file_.OpenView(source, int32_t(offset), int32_t(length))) {
        const int32_t size = file_.GetSize();
        size_ = size > 0 ? uint64_t(size) : 0;
    }
}

bool WaveFileInput::ReadAt(uint64_t offset, void* out, uint32_t count)
{
    // Checking offset first keeps size_ - offset from wrapping.
    if (offset > size_ || count > size_ - offset)
        return false;
    if (count == 0)
        return true;
    // size_ came from an int32, so offset and count fit one.
    if (!file_.Seek(DFILE_SEEK_SET, int32_t(offset)))
        return false;
    return file_.Read(out, int32_t(count)) == int32_t(count);
}

}  // namespace kevra
