// libmpg123 as the reference decoder of the MPEG audio tests and benchmark
// (native build only): whole streams from memory to 16-bit PCM, from the
// first frame on, without gapless trimming.
#ifndef KS_TESTS_AUDIO_MPEG_MPA_REFERENCE_H
#define KS_TESTS_AUDIO_MPEG_MPA_REFERENCE_H

#include <cstdint>
#include <string>
#include <vector>

#include "tests/audio/mpeg/mpa_support.h"

namespace mpatest {

// Decodes with the named libmpg123 decoder (null: its default, the fastest
// the processor runs). False when libmpg123 refuses the stream or decoder.
bool DecodeWithMpg123(const Bytes& stream, Pcm* pcm, const char* decoder = nullptr);
// The names libmpg123 offers on this processor.
std::vector<std::string> Mpg123Decoders();

}  // namespace mpatest

#endif
