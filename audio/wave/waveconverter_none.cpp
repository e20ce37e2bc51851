// Builds without the Audio Compression Manager have no converter.
#include "audio/wave/waveconverter.h"

namespace kevra {

std::unique_ptr<WaveConverter> WaveCreatePlatformConverter() { return nullptr; }

}  // namespace kevra
