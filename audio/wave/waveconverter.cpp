// The converter factory: the platform's converter unless a test installed its own.
#include "audio/wave/waveconverter.h"

#include <atomic>

namespace kevra {

namespace {
std::atomic<WaveConverterFactory> g_factory{nullptr};
}

std::unique_ptr<WaveConverter> WaveCreateConverter()
{
    const WaveConverterFactory factory = g_factory.load();
    return factory ? factory() : WaveCreatePlatformConverter();
}

void WaveSetConverterFactory(WaveConverterFactory factory) { g_factory.store(factory); }

}  // namespace kevra
