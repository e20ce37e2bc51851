// Ogg Vorbis files made in memory through libvorbisenc and libogg (native
// builds only), so that the pages carry right checksums: seeds for the wave
// reader's fuzzers, which mutation alone would never build.
#ifndef KS_TESTS_AUDIO_WAVE_OGG_VORBIS_WRITER_H
#define KS_TESTS_AUDIO_WAVE_OGG_VORBIS_WRITER_H

#include <cstdint>
#include <vector>

namespace wavetest {

// A stream of `frames` sample frames of a tone at the given quality (-0.1 … 1),
// with a comment header holding `comments` tags; empty when the encoder
// refuses the format. Streams of distinct serials may be chained by
// concatenation.
std::vector<uint8_t> OggVorbis(int channels, long rate, int frames, float quality, int serial, int comments = 1);

}  // namespace wavetest

#endif
