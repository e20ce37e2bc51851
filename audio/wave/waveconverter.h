// The converter of compressed wave formats (ADPCM, G.711, GSM, MPEG audio in a
// WAVE or AVI) to PCM: the Audio Compression Manager in the Windows build.
// Where no converter exists, compressed waves do not open.
#ifndef KS_AUDIO_WAVE_WAVECONVERTER_H
#define KS_AUDIO_WAVE_WAVECONVERTER_H

#include <cstdint>
#include <memory>

#include "audio/wave/wavechunk.h"

namespace kevra {

class WaveConverter {
public:
    virtual ~WaveConverter() = default;
    // Opens a conversion from source (a WAVEFORMATEX with its extra bytes,
    // sourceSize bytes in all) to the PCM format the converter suggests,
    // which it writes to *output.
    virtual bool Open(const uint8_t* source, uint32_t sourceSize, WaveFormat* output) = 0;
    // PCM bytes that sourceBytes coded bytes give.
    virtual bool OutputSize(uint32_t sourceBytes, uint32_t* outputBytes) = 0;
    // Fixes the buffers the conversions use; they stay in place until Close.
    virtual bool Prepare(uint8_t* source, uint32_t sourceSize, uint8_t* output, uint32_t outputSize) = 0;
    // Converts the whole source buffer; *produced PCM bytes in the output buffer.
    virtual bool Convert(uint32_t* produced) = 0;
    // Undoes Prepare and Open; safe to call at any time.
    virtual void Close() = 0;
};

// A new converter, or null where the platform has none.
using WaveConverterFactory = std::unique_ptr<WaveConverter> (*)();
std::unique_ptr<WaveConverter> WaveCreateConverter();
// Tests replace the factory; null restores the platform's.
void WaveSetConverterFactory(WaveConverterFactory factory);
// The platform's converter (the compression manager on Windows, none
// elsewhere): defined by waveconverter_acm.cpp or waveconverter_none.cpp.
std::unique_ptr<WaveConverter> WaveCreatePlatformConverter();

}  // namespace kevra

#endif
