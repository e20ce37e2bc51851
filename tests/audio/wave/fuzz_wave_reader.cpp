// Fuzzer of the whole wave reader: opens the bytes as any container (RIFF
// WAVE, AVI audio, MPEG audio, Ogg Vorbis), then reads, seeks and rewinds
// (fuzz_wave_support.h: a stand-in converter for compressed formats).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "tests/audio/wave/fuzz_wave_support.h"

using namespace wavefuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WaveSetConverterFactory(MakeWidener);
    DWave wave;
    if (!wave.OpenInput(std::make_unique<CopyInput>(data, size), "fuzz"))
        return 0;
    // Bounded work per input: at most 2 MB of PCM.
    WalkWave(wave, 256);
    return 0;
}
