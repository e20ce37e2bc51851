// Helpers of the MPEG audio decoder tests: fixtures made at test time with
// Debian's encoders, decoding a whole stream with the decoder, and comparing
// PCM. The libmpg123 reference is in mpa_reference.h (native build only).
#ifndef KS_TESTS_AUDIO_MPEG_MPA_SUPPORT_H
#define KS_TESTS_AUDIO_MPEG_MPA_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "audio/mpeg/mpadec.h"
#include "audio/mpeg/mpaint.h"

namespace mpatest {

using Bytes = std::vector<uint8_t>;

struct Pcm {
    std::vector<int16_t> samples;  // interleaved
    int channels = 0;
    int rate = 0;
};

// A folder for this test program's fixtures (created on first use).
std::string FixtureDir();
// Runs a shell command; true when it exits with 0.
bool Run(const std::string& command);
bool HaveTool(const char* name);
Bytes ReadFile(const std::string& path);
void WriteFile(const std::string& path, const Bytes& bytes);

// A test signal of `seconds` at `rate` Hz: two channels of tones and sweeps
// below `maxHz`, as 16-bit little-endian PCM (raw).
Bytes MakeSignal(int rate, int channels, double seconds, double maxHz, double level = 0.3, double noise = 0.05);
// Writes the signal to a raw file and runs `encoder` with {in} and {out}
// replaced; returns the encoded bytes (empty on failure).
Bytes Encode(const std::string& name, const Bytes& raw, const std::string& encoder);

// Decodes a whole stream from its first sync. Frames that fail are skipped
// by searching for the next sync. `frames` counts decoded frames.
bool DecodeStream(const Bytes& stream, const kevra::MpaOptions& options, Pcm* pcm, const kevra::MpaDsp* dsp = nullptr,
                  int* frames = nullptr, const int32_t* equalizer = nullptr);

struct Difference {
    int maxAbs = 0;
    double rms = 0.0;
    size_t compared = 0;
};
// Compares the common length of two sample arrays.
Difference Compare(const std::vector<int16_t>& a, const std::vector<int16_t>& b);

// Encodes a Layer I stream from a signal with a small encoder of the tests
// (analysis filter bank, fixed bit allocation): `channels` 1 or 2, `mode` as
// in the header, `bitrateIndex` of the Layer I table, optional CRC.
Bytes EncodeLayer1(const Bytes& raw, int rate, int channels, int mode, int modeExtension, int bitrateIndex, bool crc);

// Writes values bit by bit, most significant first, into whole bytes.
class BitWriter {
public:
    void Put(uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            if (used_ == 0)
                bytes_.push_back(0);
            if ((value >> i) & 1)
                bytes_.back() |= uint8_t(0x80 >> used_);
            used_ = (used_ + 1) & 7;
        }
    }
    // The number of bits put so far.
    size_t bits() const { return bytes_.size() * 8 - (used_ ? 8 - used_ : 0); }
    Bytes bytes_;  // the last byte filled from its high bit

private:
    int used_ = 0;
};

}  // namespace mpatest

#endif
