// The wave reader's MPEG audio back-end.
#include "audio/wave/wavemp3.h"

#include <cstring>

namespace kevra {

bool DWaveMp3::Open()
{
    if (context_)
        return false;
    context_.reset(new MpaContext);
    MpaCreate(context_.get());
    return true;
}

bool DWaveMp3::ReadHeader(const uint8_t* bytes, int32_t length, uint64_t dataLength)
{
    if (!context_)
        return false;
    MpaStreamInfo info;
    std::memset(&info, 0, sizeof(info));
    if (!MpaDecodeInfo(context_.get(), &info, bytes, length, 0))
        return false;
    if (info.channels < 1 || info.channels > 2 || info.samplingRate <= 0 || info.outputBytesPerFrame <= 0 ||
        info.maxFrameSize <= 0 || info.minFrameSize <= 0)
        return false;
    format_ = WaveFormat{};
    format_.formatTag = 1;
    format_.channels = uint16_t(info.channels);
    format_.samplesPerSec = uint32_t(info.samplingRate);
    format_.bitsPerSample = 16;
    format_.blockAlign = uint16_t(format_.channels * 2);
    format_.avgBytesPerSec = format_.samplesPerSec * format_.blockAlign;
    maxInput_ = info.maxFrameSize;
    outputPerFrame_ = info.outputBytesPerFrame;
    // Without a VBR tag the length follows from the smallest frame; with one,
    // from its frame count, when the tag says it holds one (with only the
    // bytes flag, that field is a byte count). The count is never more than
    // frames of the smallest size the data could hold: a damaged tag must not
    // size a buffer of minutes of silence. Capped where a byte count stops
    // fitting an int32.
    const int32_t tagFrames = info.bitRate != 0 ? 0 : MpaTagFrames(&info);
    const uint64_t fit = dataLength / uint64_t(info.minFrameSize);
    const uint64_t frames = tagFrames > 0 && uint64_t(tagFrames) < fit ? uint64_t(tagFrames) : fit;
    const uint64_t estimate = frames * uint64_t(outputPerFrame_);
    estimate_ = estimate > INT32_MAX ? uint32_t(INT32_MAX) : uint32_t(estimate);
    MpaOptions options{0, 0, info.samplingRate};
    MpaSetOptions(context_.get(), &options);
    return true;
}

void DWaveMp3::Close()
{
    context_.reset();
    format_ = WaveFormat{};
    estimate_ = 0;
    maxInput_ = outputPerFrame_ = 0;
}

void DWaveMp3::Restart()
{
    if (context_)
        MpaDecodeRestart(context_.get());
}

int32_t DWaveMp3::Decode(void* output, const uint8_t* input, int32_t available)
{
    if (!context_ || !MpaIsSync(input, available))
        return 0;
    MpaFrameInfo info;
    if (MpaDecode(context_.get(), input, available, output, &info) <= 0 || info.frameBytes > available)
        return 0;
    return info.frameBytes;
}

}  // namespace kevra
