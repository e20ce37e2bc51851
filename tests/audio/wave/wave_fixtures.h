// Small RIFF WAVE and MPEG audio files built in memory for the wave tests,
// the fuzzer's seeds and its checks.
#ifndef KS_TESTS_AUDIO_WAVE_WAVE_FIXTURES_H
#define KS_TESTS_AUDIO_WAVE_WAVE_FIXTURES_H

#include <cstdint>
#include <string>
#include <vector>

namespace wavetest {

using Bytes = std::vector<uint8_t>;

void PutLe16(Bytes& out, uint32_t v);
void PutLe32(Bytes& out, uint32_t v);

// One chunk: id, the size written in its header (normally body.size()), its
// body and, for odd sizes, a pad byte unless leaveOutPad.
void PutChunk(Bytes& out, const char* id, const Bytes& body, uint32_t claimedSize, bool leaveOutPad = false);
void PutChunk(Bytes& out, const char* id, const Bytes& body);

// The 16 (or 18 with extra) bytes of a WAVEFORMATEX.
Bytes FormatBody(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t bytesPerSecond, uint16_t blockAlign,
                 uint16_t bits);
Bytes PcmFormat(uint16_t channels, uint32_t rate, uint16_t bits);

// "RIFF" size "WAVE" around the given chunks (the size is the chunks' length + 4).
Bytes Riff(const Bytes& chunks, const char* type = "WAVE");

// A PCM WAVE file: "fmt " then "data" of frames sample frames.
Bytes PcmWave(uint16_t channels, uint32_t rate, uint16_t bits, uint32_t frames);

// MPEG-1 Layer III frames at 128 kbit/s, 44.1 kHz, no padding (417 bytes
// each): a valid header then zero bytes.
Bytes Mp3Frames(int count);
// An ID3v2 tag of the given version holding body bytes (syncsafe size), with
// a footer when asked (version 4).
Bytes Id3v2(uint8_t version, const Bytes& body, bool footer = false);

// A RIFF AVI whose audio stream has the given "strf" body and data chunks:
// with videoFirst a video stream comes first, so the audio chunks are "01wb"
// between "00dc" frames and "JUNK"; otherwise the audio is stream "00wb".
Bytes Avi(const Bytes& audioFormat, const std::vector<Bytes>& audioChunks, bool videoFirst = true);

void WriteFile(const std::string& path, const Bytes& bytes);

}  // namespace wavetest

#endif
