// The decoder of MPEG audio.
#include "audio/wave/wavemp3.h"

#include <cstring>

#include "audio/wave/wavemp3probe.h"

namespace kevra {

namespace {

// A seek restarts the decoder at least this many frames before its target,
// so that the bit reservoir and the filter banks hold what a decode from the
// start would. The reservoir reaches back at most 511 bytes (255 at the low
// sampling frequencies): a few frames at most bit rates, but dozens of the
// smallest frames, which carry a few bytes of main data each.
constexpr uint32_t kSeekLeadFrames = 16;
// Frames before the target that must decode as from the start: the one
// whose overlap the target adds and the one before it, whose overlap makes
// the synthesis history the target's first samples take up.
constexpr uint32_t kSeekExactFrames = 2;
// Frames the table records at most (4 MB; hours of sound).
constexpr size_t kMaxFrameTable = size_t(1) << 20;

}  // namespace

std::unique_ptr<WaveDecoder> WaveOpenMp3(WaveInput& input, const char*) { return WaveMp3Decoder::Open(input); }

std::unique_ptr<WaveDecoder> WaveMp3Decoder::Open(WaveInput& input)
{
    WaveMp3Location location;
    if (!WaveProbeMp3(input, &location) || location.length > kWaveMaxLength)
        return nullptr;
    uint8_t head[kHeaderBytes];
    if (location.length < sizeof(head) || !input.ReadAt(location.offset, head, sizeof(head)))
        return nullptr;
    if (head[0] != 0xFF || head[1] < 0xE0)
        return nullptr;
    std::unique_ptr<WaveMp3Decoder> decoder(new WaveMp3Decoder(input, location.offset, uint32_t(location.length)));
    if (!decoder->ReadHeader(head, int32_t(sizeof(head))))
        return nullptr;
    decoder->Rewind();
    return decoder;
}

WaveMp3Decoder::WaveMp3Decoder(WaveInput& input, uint64_t offset, uint32_t length)
    : context_(new MpaContext), bytes_(input, offset), sourceLength_(length)
{
    MpaCreate(context_.get());
}

// The stream's format, size estimate and buffers from its first frame (and
// its Xing or VBRI tag).
bool WaveMp3Decoder::ReadHeader(const uint8_t* bytes, int32_t length)
{
    MpaStreamInfo info;
    std::memset(&info, 0, sizeof(info));
    if (!MpaDecodeInfo(context_.get(), &info, bytes, length, 0))
        return false;
    if (info.channels < 1 || info.channels > 2 || info.samplingRate <= 0 || info.outputBytesPerFrame <= 0 ||
        info.maxFrameSize <= 0 || info.minFrameSize <= 0)
        return false;
    format_ = WavePcm16Format(uint16_t(info.channels), uint32_t(info.samplingRate));
    // Without a VBR tag the length follows from the smallest frame; with one,
    // from its frame count, when the tag says it holds one (with only the
    // bytes flag, that field is a byte count). The count is never more than
    // frames of the smallest size the data could hold: a damaged tag must not
    // size a buffer of minutes of silence. Capped where a byte count stops
    // fitting an int32.
    const int32_t tagFrames = info.bitRate != 0 ? 0 : MpaTagFrames(&info);
    const uint64_t fit = uint64_t(sourceLength_) / uint64_t(info.minFrameSize);
    const uint64_t frames = tagFrames > 0 && uint64_t(tagFrames) < fit ? uint64_t(tagFrames) : fit;
    const uint64_t estimate = frames * uint64_t(info.outputBytesPerFrame);
    decodedLength_ = estimate > INT32_MAX ? uint32_t(INT32_MAX) : uint32_t(estimate);
    MpaOptions options{0, 0, info.samplingRate};
    MpaSetOptions(context_.get(), &options);
    if (info.layer == 3) {
        reservoirReach_ = info.version != 1 ? 255 : 511;
        frameOverhead_ = 4 + 2 + uint32_t(MpaSideInfoSize(info.version, info.mode));
    }
    coded_.assign(info.maxFrameSize > 8192 ? size_t(info.maxFrameSize) : 8192u, 0);
    output_.block.assign(size_t(info.outputBytesPerFrame), 0);
    return true;
}

void WaveMp3Decoder::Rewind()
{
    remaining_ = decodedLength_;
    RestartAt(0, 0);
}

// The next decode starts the stream afresh with the frame at `at` of the
// coded data, the table's frame number frame.
void WaveMp3Decoder::RestartAt(uint32_t at, uint32_t frame)
{
    bytes_.MoveTo(at);
    sourceRemaining_ = sourceLength_ - at;
    output_.Clear();
    codedOffset_ = codedAvailable_ = 0;
    MpaDecodeRestart(context_.get());
    frame_ = frame;
}

int32_t WaveMp3Decoder::Produce(uint8_t* buffer, uint32_t count)
{
    return output_.Read(buffer, count, [this] { return Refill(); });
}

// Decodes the frame at input into the output block: the input bytes the
// frame used, 0 when it does not decode. Frames are taken back to back:
// bytes before a frame's sync (a trailing tag) end the stream instead of
// being skipped.
int32_t WaveMp3Decoder::DecodeFrame(const uint8_t* input, int32_t available)
{
    if (!MpaIsSync(input, available))
        return 0;
    MpaFrameInfo info;
    if (MpaDecode(context_.get(), input, available, output_.block.data(), &info) <= 0 || info.frameBytes > available)
        return 0;
    return info.frameBytes;
}

// The next frame's PCM: its bytes, 0 at the end of the data, -1 after a
// short read of coded data.
int32_t WaveMp3Decoder::Refill()
{
    // The frame's place in the coded data (a refill below moves the bytes, not the place).
    const uint32_t at = sourceLength_ - sourceRemaining_ - codedAvailable_;
    int32_t used = DecodeFrame(coded_.data() + codedOffset_, int32_t(codedAvailable_));
    if (used == 0) {
        // The next frame is not all there: move what waits to the front and read more.
        if (codedAvailable_ && codedOffset_)
            std::memmove(coded_.data(), coded_.data() + codedOffset_, codedAvailable_);
        codedOffset_ = 0;
        const uint32_t space = uint32_t(coded_.size()) - codedAvailable_;
        const uint32_t want = sourceRemaining_ < space ? sourceRemaining_ : space;
        if (want == 0)
            return 0;
        if (bytes_.Read(coded_.data() + codedAvailable_, want) != int32_t(want))
            return -1;
        sourceRemaining_ -= want;
        codedAvailable_ += want;
        used = DecodeFrame(coded_.data(), int32_t(codedAvailable_));
        if (used == 0)
            return 0;
    }
    if (frame_ == frames_.size() && frames_.size() < kMaxFrameTable)
        frames_.push_back(at);
    ++frame_;
    codedOffset_ += uint32_t(used);
    codedAvailable_ -= uint32_t(used);
    return int32_t(output_.block.size());
}

// The main data a frame of the table carries (Layer III), from the distance
// to the next frame; 0 where that is not known.
uint32_t WaveMp3Decoder::MainDataBytes(uint64_t frame) const
{
    if (frame + 1 >= frames_.size())
        return 0;
    const uint32_t size = frames_[size_t(frame) + 1] - frames_[size_t(frame)];
    return size > frameOverhead_ ? size - frameOverhead_ : 0;
}

// The frame of the table a seek to frame target restarts on: the lead
// before it, and further back while the frames up to the exact ones carry
// less main data than the reservoir can reach back.
uint64_t WaveMp3Decoder::RestartFrame(uint64_t target) const
{
    uint64_t start = target - kSeekLeadFrames;
    if (start >= frames_.size())
        start = frames_.size() - 1;
    if (reservoirReach_ == 0)
        return start;
    uint64_t carried = 0;
    for (uint64_t i = start; i + kSeekExactFrames < target && i + 1 < frames_.size(); ++i)
        carried += MainDataBytes(i);
    while (carried < reservoirReach_ && start > 0) {
        --start;
        carried += MainDataBytes(start);
    }
    return start;
}

// Skips bytes of PCM from a frame of the table near the target when that is
// ahead of the decoder by more than the lead; false when the plain skip is
// the way (the target is near, or the table does not reach past the lead).
bool WaveMp3Decoder::SkipQuickly(uint32_t bytes)
{
    const uint64_t perFrame = output_.block.size();
    if (perFrame == 0)
        return false;
    // Every decoded frame gives perFrame bytes: what was delivered so far
    // and the target follow from the frame count.
    const uint64_t delivered = uint64_t(frame_) * perFrame - output_.pending;
    const uint64_t target = delivered + bytes;
    const uint64_t targetFrame = target / perFrame;
    if (targetFrame < kSeekLeadFrames || frames_.empty())
        return false;
    const uint64_t start = RestartFrame(targetFrame);
    if (start <= frame_)
        return false;
    RestartAt(frames_[size_t(start)], uint32_t(start));
    const uint64_t lead = target - start * perFrame;
    const int32_t skipped = Produce(nullptr, uint32_t(lead));
    const uint64_t now = start * perFrame + uint64_t(skipped > 0 ? skipped : 0);
    remaining_ = now < decodedLength_ ? decodedLength_ - uint32_t(now) : 0;
    return true;
}

}  // namespace kevra
