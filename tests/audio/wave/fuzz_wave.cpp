// Fuzzer of the wave reader's container parsing: the RIFF WAVE header (chunk
// walk, format checks) and the MPEG audio probe over the same bytes. Whatever
// they accept must lie inside the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "audio/wave/wavechunk.h"
#include "audio/wave/wavemp3probe.h"

using namespace kevra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WaveMemoryInput input(data, size);
    WaveRiffInfo info;
    const WaveRiffKind kind = WaveReadRiff(input, &info);
    if (kind == WaveRiffKind::Pcm || kind == WaveRiffKind::Compressed) {
        if (info.dataOffset > size || info.dataSize > size - info.dataOffset || info.sourceFormat.size() < 18 ||
            info.format.blockAlign == 0 || size_t(info.format.extraSize) + 18 > info.sourceFormat.size())
            std::abort();
        if (kind == WaveRiffKind::Pcm && !WaveIsPlayablePcm(info.format))
            std::abort();
    }
    WaveMp3Location location;
    if (WaveProbeMp3(input, &location)) {
        if (location.offset > size || location.length > size - location.offset || location.length < 4 ||
            data[location.offset] != 0xFF || data[location.offset + 1] < 0xE0)
            std::abort();
    }
    return 0;
}
