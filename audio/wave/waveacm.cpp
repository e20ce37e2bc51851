// The decoder of compressed formats through the platform's converter.
#include "audio/wave/waveacm.h"

#include <cstring>

#include "base/ddebuglog.h"

namespace kevra {

std::unique_ptr<WaveDecoder> WaveAcmDecoder::Open(uint8_t container, const char* name,
                                                  std::vector<uint8_t> sourceFormat, uint32_t sourceLength,
                                                  std::unique_ptr<WaveByteReader> bytes)
{
    std::unique_ptr<WaveAcmDecoder> decoder(
        new WaveAcmDecoder(container, name, std::move(sourceFormat), sourceLength, std::move(bytes)));
    if (!decoder->Probe())
        return nullptr;
    return decoder;
}

WaveAcmDecoder::WaveAcmDecoder(uint8_t container, const char* name, std::vector<uint8_t> sourceFormat,
                               uint32_t sourceLength, std::unique_ptr<WaveByteReader> bytes)
    : container_(container),
      name_(name ? name : ""),
      sourceFormat_(std::move(sourceFormat)),
      sourceLength_(sourceLength),
      bytes_(std::move(bytes))
{
}

WaveAcmDecoder::~WaveAcmDecoder() { EndDecode(); }

void WaveAcmDecoder::LogFailure() const { g_debugLog << "[DWave] Can't init ACM to '" << name_.c_str() << "'\r\n"; }

bool WaveAcmDecoder::Probe()
{
    std::unique_ptr<WaveConverter> converter = WaveCreateConverter();
    WaveFormat output{};
    uint32_t length = 0;
    const bool ok = converter && converter->Open(sourceFormat_.data(), uint32_t(sourceFormat_.size()), &output) &&
                    converter->OutputSize(sourceLength_, &length);
    if (converter)
        converter->Close();
    // The suggested format must be one the voices can play and one that
    // sizes buffers sensibly.
    output.extraSize = 0;
    if (!ok || !WaveIsPlayablePcm(output) || length > kWaveMaxLength) {
        LogFailure();
        return false;
    }
    format_ = output;
    decodedLength_ = length;
    Rewind();
    return true;
}

void WaveAcmDecoder::Rewind()
{
    remaining_ = decodedLength_;
    sourceRemaining_ = sourceLength_;
    bytes_->Rewind();
    output_.Clear();
}

bool WaveAcmDecoder::BeginDecode()
{
    converter_ = WaveCreateConverter();
    WaveFormat output{};
    uint32_t length = 0, outputSize = 0;
    const WaveFormat source = WaveFormatFromBytes(sourceFormat_.data(), uint32_t(sourceFormat_.size()));
    // Up to 1024 blocks are converted at a time, but never more blocks than
    // the data fills (at least one): the block size is the header's claim,
    // and it must not size buffers far beyond the data that is really there.
    const uint32_t align = source.blockAlign;
    uint64_t blocks = align ? (uint64_t(sourceLength_) + align - 1) / align : 0;
    if (blocks > 1024)
        blocks = 1024;
    if (blocks == 0)
        blocks = 1;
    const uint32_t sourceSize = uint32_t(align * blocks);
    bool ok = converter_ && converter_->Open(sourceFormat_.data(), uint32_t(sourceFormat_.size()), &output) &&
              converter_->OutputSize(sourceLength_, &length) && converter_->OutputSize(sourceSize, &outputSize) &&
              sourceSize > 0 && outputSize > 0 && outputSize <= kWaveMaxLength;
    output.extraSize = 0;
    ok = ok && WaveIsPlayablePcm(output) && length <= kWaveMaxLength;
    if (ok) {
        source_.assign(sourceSize, 0);
        // What the last conversion left unread stays to be read: decoding
        // ends and begins again around a pause in the middle of a block.
        std::vector<uint8_t> block(outputSize > output_.pending ? outputSize : output_.pending, 0);
        if (output_.pending)
            std::memcpy(block.data(), output_.block.data() + output_.offset, output_.pending);
        output_.block.swap(block);
        output_.offset = 0;
        ok = converter_->Prepare(source_.data(), sourceSize, output_.block.data(), outputSize);
    }
    if (!ok) {
        LogFailure();
        EndDecode();
        return false;
    }
    format_ = output;
    decodedLength_ = length;
    return true;
}

void WaveAcmDecoder::EndDecode()
{
    if (converter_) {
        converter_->Close();
        converter_.reset();
    }
}

int32_t WaveAcmDecoder::Produce(uint8_t* buffer, uint32_t count)
{
    return output_.Read(buffer, count, [this] { return Refill(); });
}

// The PCM of the next blocks: its bytes, 0 at the end of the data (or when
// a conversion fails), -1 after a short read of coded data.
int32_t WaveAcmDecoder::Refill()
{
    if (!converter_)
        return 0;
    const uint32_t size = uint32_t(source_.size());
    const uint32_t want = sourceRemaining_ < size ? sourceRemaining_ : size;
    if (want == 0)
        return 0;
    if (bytes_->Read(source_.data(), want) != int32_t(want))
        return -1;
    sourceRemaining_ -= want;
    std::memset(source_.data() + want, 0, size - want);
    uint32_t produced = 0;
    if (!converter_->Convert(&produced))
        return 0;
    return int32_t(produced < output_.block.size() ? produced : uint32_t(output_.block.size()));
}

}  // namespace kevra
