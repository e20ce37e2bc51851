// The wave reader: container probes, raw and converting reads, seeks.
#include "audio/wave/dwave.h"

#include <cmath>
#include <cstring>

#include "audio/wave/wavefileinput.h"
#include "audio/wave/wavemp3probe.h"
#include "base/ddebuglog.h"
#include "base/dlittleendian.h"
#include "base/dpath.h"
#include "base/dstring.h"

namespace kevra {

namespace {

constexpr uint32_t kFourccList = WaveFourCC('L', 'I', 'S', 'T');

// An MPEG seek restarts the decoder this many frames before its target, so
// that the bit reservoir and the filter banks hold what a decode from the
// start would (the reservoir reaches back at most 511 bytes: a few frames).
constexpr uint32_t kMpegSeekLeadFrames = 16;
// Frames the table records at most (4 MB; hours of sound).
constexpr size_t kMpegMaxFrameTable = size_t(1) << 20;

// The list type (the first four data bytes) of a "LIST" chunk.
bool ListType(WaveInput& input, const WaveChunk& chunk, uint32_t* type)
{
    uint8_t bytes[4];
    if (chunk.size < 4 || !input.ReadAt(chunk.dataOffset, bytes, 4))
        return false;
    *type = ReadLe32(bytes);
    return true;
}

// The next "LIST" chunk of the given type in [*position, end); *position
// moves past it. One forward walk: other chunks are passed over once.
bool FindList(WaveInput& input, uint64_t* position, uint64_t end, uint32_t type, WaveChunk* list)
{
    WaveChunk chunk;
    while (WaveFindChunk(input, position, end, kFourccList, &chunk)) {
        *position = chunk.dataOffset + chunk.size + (chunk.size & 1);
        uint32_t found;
        if (ListType(input, chunk, &found) && found == type) {
            *list = chunk;
            return true;
        }
    }
    return false;
}

}  // namespace

DWave::DWave() = default;

DWave::~DWave() { Close(); }

bool DWave::Open(const DFile& file)
{
    if (opened_)
        return false;
    return OpenInput(std::make_unique<WaveFileInput>(file), file.GetName());
}

bool DWave::OpenFile(const char* name, const char* base)
{
    if (opened_ || !name)
        return false;
    DString path;
    if (!DpathResolve(name, base ? base : "", &path))
        return false;
    DFile file;
    if (!file.Open(path.GetChars(), DFILE_READ))
        return false;
    return Open(file);
}

bool DWave::OpenInput(std::unique_ptr<WaveInput> input, const char* name)
{
    if (opened_ || !input)
        return false;
    input_ = std::move(input);
    name_ = name ? name : "";
    position_ = 0;
    begun_ = false;
    uint8_t head[12];
    bool ok = false;
    if (input_->ReadAt(0, head, 12)) {
        if (std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0)
            ok = OpenRiffWave();  // a damaged RIFF WAVE is not tried as anything else
        else
            ok = OpenAvi() || OpenMpeg() || OpenOgg();
    }
    if (!ok) {
        Close();
        return false;
    }
    opened_ = true;
    return true;
}

bool DWave::OpenRiffWave()
{
    WaveRiffInfo info;
    const WaveRiffKind riff = WaveReadRiff(*input_, &info);
    if (riff != WaveRiffKind::Pcm && riff != WaveRiffKind::Compressed)
        return false;
    if (info.dataSize > kMaxLength)
        return false;
    sourceFormat_ = std::move(info.sourceFormat);
    dataOffset_ = info.dataOffset;
    sourceLength_ = info.dataSize;
    if (riff == WaveRiffKind::Pcm) {
        kind_ = kKindPcm;
        format_ = info.format;
        decodedLength_ = info.dataSize;
        Rewind();
        return true;
    }
    kind_ = kKindAcm;
    return ProbeConverter();
}

bool DWave::OpenAvi()
{
    WaveInput& input = *input_;
    const uint64_t end = input.Size();
    uint8_t head[12];
    if (!input.ReadAt(0, head, 12) || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "AVI ", 4) != 0)
        return false;
    WaveChunk hdrl;
    uint64_t position = 12;
    if (!FindList(input, &position, end, WaveFourCC('h', 'd', 'r', 'l'), &hdrl))
        return false;
    // The stream lists inside "hdrl", numbered in order: the first whose
    // header says audio is the stream played.
    const uint64_t hdrlEnd = hdrl.dataOffset + hdrl.size;
    uint64_t next = hdrl.dataOffset + 4;
    int stream = -1;
    WaveChunk strf{};
    for (int k = 0; stream < 0; ++k) {
        WaveChunk list;
        if (!FindList(input, &next, hdrlEnd, WaveFourCC('s', 't', 'r', 'l'), &list))
            return false;
        const uint64_t listEnd = list.dataOffset + list.size;
        WaveChunk strh;
        position = list.dataOffset + 4;
        if (!WaveFindChunk(input, &position, listEnd, WaveFourCC('s', 't', 'r', 'h'), &strh))
            continue;
        uint8_t fcc[4];
        if (strh.size < 56 || !input.ReadAt(strh.dataOffset, fcc, 4) || std::memcmp(fcc, "auds", 4) != 0)
            continue;
        position = list.dataOffset + 4;
        if (!WaveFindChunk(input, &position, listEnd, WaveFourCC('s', 't', 'r', 'f'), &strf))
            return false;
        stream = k;
    }
    if (stream > 99 || strf.size < 16 || strf.size > kWaveMaxFormatChunk)
        return false;
    sourceFormat_.assign(strf.size < 18 ? 18 : strf.size, 0);
    if (!input.ReadAt(strf.dataOffset, sourceFormat_.data(), strf.size))
        return false;
    WaveFormat format = WaveFormatFromBytes(sourceFormat_.data(), strf.size);
    // The extra bytes a converter reads must lie inside the copy.
    if (strf.size >= 18 && format.extraSize > strf.size - 18) {
        format.extraSize = uint16_t(strf.size - 18);
        sourceFormat_[16] = uint8_t(format.extraSize);
        sourceFormat_[17] = uint8_t(format.extraSize >> 8);
    }
    WaveChunk movi;
    position = 12;
    if (!FindList(input, &position, end, WaveFourCC('m', 'o', 'v', 'i'), &movi))
        return false;
    const char id[5] = {char('0' + stream / 10), char('0' + stream % 10), 'w', 'b', 0};
    aviChunkId_ = WaveFourCC(id[0], id[1], id[2], id[3]);
    dataOffset_ = movi.dataOffset + 4;
    // The coded length: every audio chunk from the list's contents to the end of the file.
    uint64_t total = 0;
    for (position = dataOffset_;;) {
        WaveChunk chunk;
        if (!WaveFindChunk(input, &position, end, aviChunkId_, &chunk))
            break;
        total += chunk.size;
        if (total > kMaxLength)
            return false;
        position = chunk.dataOffset + chunk.size + (chunk.size & 1);
    }
    sourceLength_ = uint32_t(total);
    if (format.formatTag == 1) {
        format.extraSize = 0;
        if (!WaveIsPlayablePcm(format))
            return false;
        kind_ = kKindAviPcm;
        format_ = format;
        decodedLength_ = sourceLength_;
        Rewind();
        return true;
    }
    if (format.channels == 0 || format.blockAlign == 0)
        return false;
    kind_ = kKindAviAcm;
    return ProbeConverter();
}

bool DWave::OpenMpeg()
{
    WaveMp3Location location;
    if (!WaveProbeMp3(*input_, &location) || location.length > kMaxLength)
        return false;
    uint8_t head[DWaveMp3::kHeaderBytes];
    if (location.length < sizeof(head) || !input_->ReadAt(location.offset, head, sizeof(head)))
        return false;
    if (head[0] != 0xFF || head[1] < 0xE0)
        return false;
    if (!mp3_.Open() || !mp3_.ReadHeader(head, int32_t(sizeof(head)), location.length)) {
        mp3_.Close();
        return false;
    }
    kind_ = kKindMpeg;
    sourceLength_ = uint32_t(location.length);
    dataOffset_ = location.offset;
    format_ = mp3_.GetFormat();
    decodedLength_ = mp3_.GetEstimatedLength();
    const int32_t maxInput = mp3_.GetMaxInput();
    sourceBuffer_.assign(maxInput > 8192 ? size_t(maxInput) : 8192u, 0);
    outputBuffer_.assign(size_t(mp3_.GetOutputBytesPerFrame()), 0);
    Rewind();
    return true;
}

bool DWave::OpenOgg()
{
    if (!ogg_.Open(input_.get()))
        return false;
    kind_ = kKindOgg;
    format_ = ogg_.GetFormat();
    decodedLength_ = ogg_.GetTotalBytes();
    return true;
}

bool DWave::ProbeConverter()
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
    if (!ok || !WaveIsPlayablePcm(output) || length > kMaxLength) {
        LogConverterFailure();
        return false;
    }
    format_ = output;
    decodedLength_ = length;
    Rewind();
    return true;
}

void DWave::LogConverterFailure() { g_debugLog << "[DWave] Can't init ACM to '" << name_.c_str() << "'\r\n"; }

void DWave::LogNotBegun() { g_debugLog << "[DWave] Run BeginDecode before Read '" << name_.c_str() << "'\r\n"; }

bool DWave::Close()
{
    const bool wasOpen = opened_;
    if (begun_)
        EndDecode();
    converter_.reset();
    sourceFormat_.clear();
    sourceBuffer_.clear();
    outputBuffer_.clear();
    mp3_.Close();
    mp3Frames_.clear();
    mp3Frames_.shrink_to_fit();
    mp3Frame_ = 0;
    ogg_.Close();
    input_.reset();
    opened_ = false;
    begun_ = false;
    kind_ = kKindPcm;
    format_ = WaveFormat{};
    decodedLength_ = remaining_ = sourceLength_ = sourceRemaining_ = 0;
    dataOffset_ = position_ = 0;
    ResetBuffers();
    aviChunkId_ = aviLeft_ = 0;
    aviNext_ = 0;
    return wasOpen;
}

void DWave::ResetBuffers() { pending_ = pendingOffset_ = mp3Available_ = mp3Offset_ = 0; }

bool DWave::FindAviChunk(uint64_t from, WaveChunk* chunk)
{
    uint64_t position = from;
    return WaveFindChunk(*input_, &position, input_->Size(), aviChunkId_, chunk);
}

void DWave::Rewind()
{
    if (!input_)
        return;
    if (kind_ == kKindOgg) {
        ogg_.Rewind();
        return;
    }
    remaining_ = decodedLength_;
    position_ = dataOffset_;
    sourceRemaining_ = sourceLength_;
    ResetBuffers();
    if (kind_ == kKindMpeg) {
        mp3_.Restart();
        mp3Frame_ = 0;
    }
    if (kind_ & 2) {
        WaveChunk chunk;
        if (FindAviChunk(dataOffset_, &chunk)) {
            aviLeft_ = chunk.size;
            aviNext_ = chunk.dataOffset + chunk.size + (chunk.size & 1);
            position_ = chunk.dataOffset;
        } else {
            aviLeft_ = 0;
            aviNext_ = dataOffset_;
        }
    }
}

bool DWave::BeginDecode()
{
    if (!opened_ || begun_)
        return false;
    if (!(kind_ & 1)) {
        begun_ = true;
        return true;
    }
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
              sourceSize > 0 && outputSize > 0 && outputSize <= kMaxLength;
    output.extraSize = 0;
    ok = ok && WaveIsPlayablePcm(output) && length <= kMaxLength;
    if (ok) {
        sourceBuffer_.assign(sourceSize, 0);
        outputBuffer_.assign(outputSize, 0);
        ok = converter_->Prepare(sourceBuffer_.data(), sourceSize, outputBuffer_.data(), outputSize);
    }
    if (!ok) {
        LogConverterFailure();
        if (converter_)
            converter_->Close();
        converter_.reset();
        return false;
    }
    format_ = output;
    decodedLength_ = length;
    begun_ = true;
    return true;
}

bool DWave::EndDecode()
{
    if (!begun_)
        return false;
    begun_ = false;
    if (converter_) {
        converter_->Close();
        converter_.reset();
    }
    return true;
}

int32_t DWave::Read(void* buffer, int32_t count)
{
    if (!opened_)
        return -1;
    if (!begun_) {
        LogNotBegun();
        return -1;
    }
    if (count <= 0)
        return 0;
    if (kind_ == kKindOgg)
        return ogg_.Read(buffer, count);
    const uint32_t n = uint32_t(count) < remaining_ ? uint32_t(count) : remaining_;
    if (n == 0)
        return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    const int32_t got = (kind_ & 1) || kind_ == kKindMpeg ? ConvertingRead(out, n) : RawRead(out, n);
    if (got > 0)
        remaining_ -= uint32_t(got);
    return got;
}

void DWave::Seek(float seconds)
{
    if (!opened_)
        return;
    if (!begun_) {
        LogNotBegun();
        return;
    }
    if (!(seconds > 0.0f) || !std::isfinite(seconds))
        return;
    if (kind_ == kKindOgg) {
        const double samples = std::nearbyint(double(seconds) * format_.samplesPerSec);
        ogg_.Skip(samples > 1e15 ? int64_t(1e15) : int64_t(samples));
        return;
    }
    double wanted = std::nearbyint(double(seconds) * format_.avgBytesPerSec);
    if (wanted > double(remaining_) + format_.blockAlign)
        wanted = double(remaining_) + format_.blockAlign;
    uint32_t bytes = uint32_t(wanted);
    if (format_.blockAlign)
        bytes -= bytes % format_.blockAlign;
    if (bytes > remaining_)
        bytes = remaining_;
    if (bytes == 0)
        return;
    if (kind_ == kKindMpeg && SeekMpeg(bytes))
        return;
    const int32_t skipped = (kind_ & 1) || kind_ == kKindMpeg ? ConvertingRead(nullptr, bytes) : RawRead(nullptr, bytes);
    if (skipped > 0)
        remaining_ -= uint32_t(skipped);
}

int32_t DWave::RawRead(uint8_t* buffer, uint32_t count)
{
    WaveInput& input = *input_;
    const uint64_t size = input.Size();
    if (!(kind_ & 2)) {
        if (position_ > size)
            return -1;
        const uint32_t take = uint32_t(count < size - position_ ? count : size - position_);
        if (buffer && !input.ReadAt(position_, buffer, take))
            return -1;
        position_ += take;
        return int32_t(take);
    }
    uint32_t got = 0;
    while (got < count) {
        if (aviLeft_ > 0) {
            const uint32_t take = count - got < aviLeft_ ? count - got : aviLeft_;
            if (buffer && !input.ReadAt(position_, buffer + got, take))
                return int32_t(got);
            position_ += take;
            aviLeft_ -= take;
            got += take;
            continue;
        }
        // Chunks of other streams between audio chunks are passed over.
        WaveChunk chunk;
        if (!FindAviChunk(aviNext_, &chunk))
            return int32_t(got);
        aviNext_ = chunk.dataOffset + chunk.size + (chunk.size & 1);
        aviLeft_ = chunk.size;
        position_ = chunk.dataOffset;
    }
    return int32_t(got);
}

int32_t DWave::ConvertingRead(uint8_t* buffer, uint32_t count)
{
    uint32_t got = 0;
    for (;;) {
        const uint32_t take = count - got < pending_ ? count - got : pending_;
        if (take) {
            if (buffer)
                std::memcpy(buffer + got, outputBuffer_.data() + pendingOffset_, take);
            pendingOffset_ += take;
            pending_ -= take;
            got += take;
        }
        if (got == count)
            return int32_t(got);
        const int refilled = kind_ == kKindMpeg ? RefillMpeg() : RefillConverted();
        if (refilled <= 0)
            return refilled < 0 ? -1 : int32_t(got);
        pendingOffset_ = 0;
        if (pending_ == 0)
            return int32_t(got);
    }
}

// Both refills set pending_ to the PCM bytes of the next block and give 1; 0
// at the end of the data; -1 after a short read of coded data.
int DWave::RefillConverted()
{
    if (!converter_)
        return 0;
    const uint32_t size = uint32_t(sourceBuffer_.size());
    const uint32_t want = sourceRemaining_ < size ? sourceRemaining_ : size;
    if (want == 0)
        return 0;
    if (RawRead(sourceBuffer_.data(), want) != int32_t(want))
        return -1;
    sourceRemaining_ -= want;
    std::memset(sourceBuffer_.data() + want, 0, size - want);
    uint32_t produced = 0;
    if (!converter_->Convert(&produced))
        return 0;
    pending_ = produced < outputBuffer_.size() ? produced : uint32_t(outputBuffer_.size());
    return 1;
}

int DWave::RefillMpeg()
{
    // The frame's place in the coded data (a refill below moves the bytes, not the place).
    const uint32_t at = sourceLength_ - sourceRemaining_ - mp3Available_;
    int32_t used = mp3_.Decode(outputBuffer_.data(), sourceBuffer_.data() + mp3Offset_, int32_t(mp3Available_));
    if (used == 0) {
        // The next frame is not all there: move what waits to the front and read more.
        if (mp3Available_ && mp3Offset_)
            std::memmove(sourceBuffer_.data(), sourceBuffer_.data() + mp3Offset_, mp3Available_);
        mp3Offset_ = 0;
        const uint32_t space = uint32_t(sourceBuffer_.size()) - mp3Available_;
        const uint32_t want = sourceRemaining_ < space ? sourceRemaining_ : space;
        if (want == 0)
            return 0;
        if (RawRead(sourceBuffer_.data() + mp3Available_, want) != int32_t(want))
            return -1;
        sourceRemaining_ -= want;
        mp3Available_ += want;
        used = mp3_.Decode(outputBuffer_.data(), sourceBuffer_.data(), int32_t(mp3Available_));
        if (used == 0)
            return 0;
    }
    if (mp3Frame_ == mp3Frames_.size() && mp3Frames_.size() < kMpegMaxFrameTable)
        mp3Frames_.push_back(at);
    ++mp3Frame_;
    mp3Offset_ += uint32_t(used);
    mp3Available_ -= uint32_t(used);
    pending_ = uint32_t(outputBuffer_.size());
    return 1;
}

// Skips bytes of PCM from a frame of the table near the target when that is
// ahead of the decoder by more than the lead; false when the plain skip is
// the way (the target is near, or the table does not reach past the lead).
bool DWave::SeekMpeg(uint32_t bytes)
{
    const uint64_t perFrame = outputBuffer_.size();
    if (perFrame == 0)
        return false;
    // Every decoded frame gives perFrame bytes: what was delivered so far
    // and the target follow from the frame count.
    const uint64_t delivered = uint64_t(mp3Frame_) * perFrame - pending_;
    const uint64_t target = delivered + bytes;
    const uint64_t targetFrame = target / perFrame;
    if (targetFrame < kMpegSeekLeadFrames || mp3Frames_.empty())
        return false;
    uint64_t start = targetFrame - kMpegSeekLeadFrames;
    if (start >= mp3Frames_.size())
        start = mp3Frames_.size() - 1;
    if (start <= mp3Frame_)
        return false;
    const uint32_t at = mp3Frames_[size_t(start)];
    position_ = dataOffset_ + at;
    sourceRemaining_ = sourceLength_ - at;
    ResetBuffers();
    mp3_.Restart();
    mp3Frame_ = uint32_t(start);
    const uint64_t lead = target - start * perFrame;
    const int32_t skipped = ConvertingRead(nullptr, uint32_t(lead));
    const uint64_t now = start * perFrame + uint64_t(skipped > 0 ? skipped : 0);
    remaining_ = now < decodedLength_ ? decodedLength_ - uint32_t(now) : 0;
    return true;
}

}  // namespace kevra
