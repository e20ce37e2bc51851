// The Audio Compression Manager as the wave reader's converter.
#include <windows.h>
// mmreg.h before msacm.h: the latter uses its format types.
#include <mmreg.h>
#include <msacm.h>

#include <cstring>

#include "audio/wave/waveconverter.h"

namespace kevra {

namespace {

class AcmConverter final : public WaveConverter {
public:
    ~AcmConverter() override { Close(); }

    bool Open(const uint8_t* source, uint32_t sourceSize, WaveFormat* output) override
    {
        // Reopening first releases any stream and prepared header left from the previous
        // conversion.
        Close();
        // The copy must hold at least a whole WAVEFORMATEX, cbSize included, before it is cast and
        // read as one.
        if (sourceSize < sizeof(WAVEFORMATEX))
            return false;
        // A WAVEFORMATEX with its extra bytes, aligned as the API expects it.
        source_.reset(new uint8_t[sourceSize]);
        std::memcpy(source_.get(), source, sourceSize);
        auto* from = reinterpret_cast<WAVEFORMATEX*>(source_.get());
        std::memset(&output_, 0, sizeof(output_));
        output_.wFormatTag = WAVE_FORMAT_PCM;
        // The flag holds the suggestion to the format tag set just above, so the suggested output
        // is always PCM.
        if (acmFormatSuggest(nullptr, from, &output_, sizeof(output_), ACM_FORMATSUGGESTF_WFORMATTAG) != 0)
            return false;
        if (acmStreamOpen(&stream_, nullptr, from, &output_, nullptr, 0, 0, 0) != 0) {
            // Reset so that Close never hands a handle from a failed open to acmStreamClose.
            stream_ = nullptr;
            return false;
        }
        *output = WaveFormat{output_.wFormatTag,     output_.nChannels,  uint32_t(output_.nSamplesPerSec),
                             uint32_t(output_.nAvgBytesPerSec), output_.nBlockAlign, output_.wBitsPerSample, 0};
        return true;
    }

    bool OutputSize(uint32_t sourceBytes, uint32_t* outputBytes) override
    {
        DWORD size = 0;
        // With the SOURCE flag the manager returns the destination bytes that sourceBytes coded
        // bytes give.
        if (!stream_ || acmStreamSize(stream_, sourceBytes, &size, ACM_STREAMSIZEF_SOURCE) != 0)
            return false;
        *outputBytes = uint32_t(size);
        return true;
    }

    bool Prepare(uint8_t* source, uint32_t sourceSize, uint8_t* output, uint32_t outputSize) override
    {
        // Only one header is prepared per open stream; a second Prepare fails until Close.
        if (!stream_ || prepared_)
            return false;
        std::memset(&header_, 0, sizeof(header_));
        header_.cbStruct = sizeof(header_);
        header_.pbSrc = source;
        header_.cbSrcLength = sourceSize;
        header_.pbDst = output;
        header_.cbDstLength = outputSize;
        if (acmStreamPrepareHeader(stream_, &header_, 0) != 0)
            return false;
        prepared_ = true;
        return true;
    }

    bool Convert(uint32_t* produced) override
    {
        *produced = 0;
        // The header's source length is fixed at Prepare, so every Convert reads the whole source
        // buffer; a caller with a shorter last piece zero-fills the rest.
        if (!prepared_ || acmStreamConvert(stream_, &header_, 0) != 0)
            return false;
        *produced = uint32_t(header_.cbDstLengthUsed);
        return true;
    }

    void Close() override
    {
        // The header is unprepared before its stream is closed; both flags are cleared, so a
        // second Close does nothing.
        if (prepared_)
            acmStreamUnprepareHeader(stream_, &header_, 0);
        prepared_ = false;
        if (stream_)
            acmStreamClose(stream_, 0);
        stream_ = nullptr;
    }

private:
    HACMSTREAM stream_ = nullptr;
    ACMSTREAMHEADER header_{};
    bool prepared_ = false;
    WAVEFORMATEX output_{};
    std::unique_ptr<uint8_t[]> source_;
};

}  // namespace

// Each call gives a new converter that has no stream until Open.
std::unique_ptr<WaveConverter> WaveCreatePlatformConverter() { return std::make_unique<AcmConverter>(); }

}  // namespace kevra
