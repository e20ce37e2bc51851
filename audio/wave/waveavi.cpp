// The audio of a RIFF AVI: the first stream whose header says audio, its
// format from "strf", its data the stream's chunks ("NNwb") inside "movi",
// read in order past the chunks of other streams; PCM read as it stands, any
// other format converted by the compression manager.
#include <cstring>
#include <memory>

#include "audio/wave/waveacm.h"
#include "audio/wave/wavedecoder.h"
#include "audio/wave/wavepcm.h"

namespace kevra {

namespace {

// The data of one stream's chunks, one after another.
class AviChunkReader final : public WaveByteReader {
public:
    AviChunkReader(WaveInput& input, uint64_t begin, uint32_t id)
        : input_(&input), begin_(begin), id_(id), walker_(input, begin, input.Size())
    {
    }

    void Rewind() override
    {
        walker_ = WaveChunkWalker(*input_, begin_, input_->Size());
        left_ = 0;
        NextChunk();
    }

    int32_t Read(uint8_t* buffer, uint32_t count) override
    {
        uint32_t got = 0;
        while (got < count) {
            if (left_ == 0) {
                if (!NextChunk())
                    break;
                continue;
            }
            const uint32_t take = count - got < left_ ? count - got : left_;
            if (buffer && !input_->ReadAt(position_, buffer + got, take))
                break;
            position_ += take;
            left_ -= take;
            got += take;
        }
        return int32_t(got);
    }

private:
    bool NextChunk()
    {
        WaveChunk chunk;
        if (!walker_.Next(id_, &chunk))
            return false;
        left_ = chunk.size;
        position_ = chunk.dataOffset;
        return true;
    }

    WaveInput* input_;
    uint64_t begin_;
    uint32_t id_;
    WaveChunkWalker walker_;
    uint64_t position_ = 0;
    uint32_t left_ = 0;  // bytes of the current chunk not read yet
};

// The first audio stream of "hdrl": its number and its "strf" chunk.
bool FindAudioStream(WaveInput& input, const WaveChunk& hdrl, int* stream, WaveChunk* strf)
{
    // The stream lists inside "hdrl", numbered in order.
    WaveChunkWalker lists(input, hdrl.dataOffset + 4, hdrl.dataOffset + hdrl.size);
    WaveChunk list;
    for (int k = 0; lists.NextList(WaveFourCC('s', 't', 'r', 'l'), &list); ++k) {
        const uint64_t begin = list.dataOffset + 4, end = list.dataOffset + list.size;
        WaveChunk strh;
        uint8_t type[4];
        if (!WaveChunkWalker(input, begin, end).Next(WaveFourCC('s', 't', 'r', 'h'), &strh) || strh.size < 56 ||
            !input.ReadAt(strh.dataOffset, type, 4) || std::memcmp(type, "auds", 4) != 0)
            continue;
        *stream = k;
        return WaveChunkWalker(input, begin, end).Next(WaveFourCC('s', 't', 'r', 'f'), strf);
    }
    return false;
}

}  // namespace

std::unique_ptr<WaveDecoder> WaveOpenAvi(WaveInput& input, const char* name)
{
    const uint64_t end = input.Size();
    uint8_t head[12];
    if (!input.ReadAt(0, head, 12) || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "AVI ", 4) != 0)
        return nullptr;
    WaveChunk hdrl, strf, movi;
    int stream = -1;
    if (!WaveChunkWalker(input, 12, end).NextList(WaveFourCC('h', 'd', 'r', 'l'), &hdrl) ||
        !FindAudioStream(input, hdrl, &stream, &strf) || stream > 99)
        return nullptr;
    std::vector<uint8_t> sourceFormat;
    WaveFormat format;
    if (!WaveReadFormatChunk(input, strf, &sourceFormat, &format))
        return nullptr;
    if (!WaveChunkWalker(input, 12, end).NextList(WaveFourCC('m', 'o', 'v', 'i'), &movi))
        return nullptr;
    const uint32_t id = WaveFourCC(char('0' + stream / 10), char('0' + stream % 10), 'w', 'b');
    const uint64_t begin = movi.dataOffset + 4;
    // The coded length: every audio chunk from the list's contents to the end of the file.
    uint64_t total = 0;
    WaveChunkWalker chunks(input, begin, end);
    for (WaveChunk chunk; chunks.Next(id, &chunk);) {
        total += chunk.size;
        if (total > kWaveMaxLength)
            return nullptr;
    }
    auto bytes = std::make_unique<AviChunkReader>(input, begin, id);
    switch (WaveSortFormat(&format)) {
    case WaveRiffKind::Pcm:
        return std::make_unique<WavePcmDecoder>(kWaveKindAvi, format, uint32_t(total), std::move(bytes));
    case WaveRiffKind::Compressed:
        return WaveAcmDecoder::Open(kWaveKindAvi, name, std::move(sourceFormat), uint32_t(total), std::move(bytes));
    default:
        return nullptr;
    }
}

}  // namespace kevra
