// Locates MPEG audio frame data in a file: leaves out a leading ID3v2 tag and
// a trailing 128-byte "TAG" block, then takes the first frame header that a
// second header (or the end of the data) confirms.
#ifndef KS_AUDIO_WAVE_WAVEMP3PROBE_H
#define KS_AUDIO_WAVE_WAVEMP3PROBE_H

#include <cstdint>

#include "audio/wave/waveinput.h"

namespace kevra {

// Bytes an ID3v2 tag takes at the start of bytes (header, syncsafe size and
// footer when flagged), or 0 when no valid ID3v2 header is there.
uint64_t WaveId3v2Size(const uint8_t* bytes, uint32_t length);

struct WaveMp3Location {
    uint64_t offset;  // first byte of the first frame
    uint64_t length;  // bytes from there to the end of the data (the "TAG" block left out)
};

// False when no confirmed frame header is found, or when an ID3v2 tag claims
// more bytes than the file holds.
bool WaveProbeMp3(WaveInput& input, WaveMp3Location* location);

}  // namespace kevra

#endif
