// MPEG audio whose frames change kind part-way: Layer I frames from the
// tests' own encoder, then frames of another kind.
#include "tests/audio/wave/wave_mixed_mpeg.h"

#include "tests/audio/mpeg/mpa_support.h"

namespace wavetest {

Bytes MpegOfMixedKinds(bool monoFirst, int frames)
{
    const double seconds = (frames * 384 + 1) / 44100.0;
    auto layer1 = [&](int channels) {
        const Bytes raw = mpatest::MakeSignal(44100, channels, seconds, 15000);
        Bytes stream = mpatest::EncodeLayer1(raw, 44100, channels, channels == 1 ? 3 : 0, 0, 12, false);
        stream.resize(size_t(frames) * 416);
        return stream;
    };
    Bytes out = layer1(monoFirst ? 1 : 2);
    if (monoFirst) {
        const Bytes more = Mp3Frames(frames);
        out.insert(out.end(), more.begin(), more.end());
    } else {
        const Bytes more = layer1(1);
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

}  // namespace wavetest
