// The RIFF WAVE container: its "fmt " and "data" chunks (wavechunk), PCM read
// as it stands, any other format tag converted by the compression manager.
#include <memory>

#include "audio/wave/waveacm.h"
#include "audio/wave/wavedecoder.h"
#include "audio/wave/wavepcm.h"

namespace kevra {

std::unique_ptr<WaveDecoder> WaveOpenRiffWave(WaveInput& input, const char* name)
{
    WaveRiffInfo info;
    const WaveRiffKind riff = WaveReadRiff(input, &info);
    if ((riff != WaveRiffKind::Pcm && riff != WaveRiffKind::Compressed) || info.dataSize > kWaveMaxLength)
        return nullptr;
    auto bytes = std::make_unique<WaveRangeReader>(input, info.dataOffset);
    if (riff == WaveRiffKind::Pcm)
        return std::make_unique<WavePcmDecoder>(kWaveKindPcm, info.format, info.dataSize, std::move(bytes));
    return WaveAcmDecoder::Open(kWaveKindPcm, name, std::move(info.sourceFormat), info.dataSize, std::move(bytes));
}

}  // namespace kevra
