// MPEG audio whose frames change kind part-way, as a damaged or spliced file
// may, for the tests of loops over such frames.
#ifndef KS_TESTS_AUDIO_WAVE_WAVE_MIXED_MPEG_H
#define KS_TESTS_AUDIO_WAVE_WAVE_MIXED_MPEG_H

#include "tests/audio/wave/wave_fixtures.h"

namespace wavetest {

// `frames` Layer I frames of a tone at 44.1 kHz (416 bytes, 384 samples
// each), mono when monoFirst, else stereo; then `frames` frames of the other
// channel count: silent stereo Layer III frames (417 bytes, 1152 samples)
// after mono ones, Layer I mono frames of a tone after stereo ones.
Bytes MpegOfMixedKinds(bool monoFirst, int frames);

}  // namespace wavetest

#endif
