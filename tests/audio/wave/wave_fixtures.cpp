// Small RIFF WAVE and MPEG audio files built in memory.
#include "tests/audio/wave/wave_fixtures.h"

#include <cstdio>
#include <cstring>

namespace wavetest {

// Keeps only the low 16 bits of v, low byte first: 0x1234 becomes 34 12.
void PutLe16(Bytes& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void PutLe32(Bytes& out, uint32_t v)
{
    // Low half first, so 0x11223344 is written as 44 33 22 11.
    PutLe16(out, v & 0xFFFF);
    PutLe16(out, v >> 16);
}

// claimedSize goes into the header as given, so a test can make a header that disagrees with its
// body; the pad byte follows the body's real length, not the claimed one.
void PutChunk(Bytes& out, const char* id, const Bytes& body, uint32_t claimedSize, bool leaveOutPad)
{
    out.insert(out.end(), id, id + 4);
    PutLe32(out, claimedSize);
    out.insert(out.end(), body.begin(), body.end());
    if ((body.size() & 1) && !leaveOutPad)
        out.push_back(0);
}

void PutChunk(Bytes& out, const char* id, const Bytes& body)
{
    PutChunk(out, id, body, uint32_t(body.size()));
}

// Writes exactly 16 bytes in this field order, with no extra-size field after the bits.
Bytes FormatBody(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t bytesPerSecond, uint16_t blockAlign,
                 uint16_t bits)
{
    Bytes out;
    PutLe16(out, tag);
    PutLe16(out, channels);
    PutLe32(out, rate);
    PutLe32(out, bytesPerSecond);
    PutLe16(out, blockAlign);
    PutLe16(out, bits);
    return out;
}

Bytes PcmFormat(uint16_t channels, uint32_t rate, uint16_t bits)
{
    // E.g. stereo 16-bit gives a block align of 4, and at 22050 Hz 88200 bytes per second.
    const uint16_t align = uint16_t(channels * bits / 8);
    return FormatBody(1, channels, rate, rate * align, align, bits);
}

Bytes Riff(const Bytes& chunks, const char* type)
{
    Bytes out = {'R', 'I', 'F', 'F'};
    // The size counts the 4-byte form type plus the chunks, not the 8 bytes of "RIFF" and the size
    // itself.
    PutLe32(out, uint32_t(chunks.size() + 4));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), chunks.begin(), chunks.end());
    return out;
}

Bytes PcmWave(uint16_t channels, uint32_t rate, uint16_t bits, uint32_t frames)
{
    Bytes chunks, data;
    PutChunk(chunks, "fmt ", PcmFormat(channels, rate, bits));
    // Each byte is the low 8 bits of i*7, so neighbouring bytes differ; 8-bit mono with an odd
    // frame count leaves an odd data chunk, which PutChunk pads.
    for (uint32_t i = 0; i < frames * channels * (bits / 8u); ++i)
        data.push_back(uint8_t(i * 7));
    PutChunk(chunks, "data", data);
    return Riff(chunks);
}

Bytes Mp3Frames(int count)
{
    Bytes out;
    for (int i = 0; i < count; ++i) {
        const uint8_t header[4] = {0xFF, 0xFB, 0x90, 0x00};
        out.insert(out.end(), header, header + 4);
        // Zero-fills each frame after its 4-byte header to 417 bytes.
        out.resize(out.size() + 417 - 4, 0);
    }
    return out;
}

Bytes Id3v2(uint8_t version, const Bytes& body, bool footer)
{
    const uint32_t size = uint32_t(body.size());
    // The size is split into four 7-bit groups, high group first: 300 becomes 0 0 2 44; flag 0x10
    // marks the footer.
    Bytes out = {'I', 'D', '3', version, 0, uint8_t(footer ? 0x10 : 0),
                 uint8_t((size >> 21) & 0x7F), uint8_t((size >> 14) & 0x7F), uint8_t((size >> 7) & 0x7F),
                 uint8_t(size & 0x7F)};
    out.insert(out.end(), body.begin(), body.end());
    if (footer) {
        // The footer is a copy of the 10-byte header with "ID3" turned into "3DI".
        out.insert(out.end(), out.begin(), out.begin() + 10);
        std::memcpy(out.data() + out.size() - 10, "3DI", 3);
    }
    return out;
}

Bytes Avi(const Bytes& audioFormat, const std::vector<Bytes>& audioChunks, bool videoFirst)
{
    Bytes strlVideo, strlAudio;
    Bytes vstrh(56, 0);
    std::memcpy(vstrh.data(), "vids", 4);
    PutChunk(strlVideo, "strh", vstrh);
    PutChunk(strlVideo, "strf", Bytes(40, 0));
    Bytes astrh(56, 0);
    std::memcpy(astrh.data(), "auds", 4);
    PutChunk(strlAudio, "strh", astrh);
    PutChunk(strlAudio, "strf", audioFormat);
    // A list body is its 4-byte type followed by its contents; PutChunk then wraps it as "LIST".
    auto list = [](const char* type, const Bytes& body) {
        Bytes b(type, type + 4);
        b.insert(b.end(), body.begin(), body.end());
        return b;
    };
    Bytes hdrl;
    PutChunk(hdrl, "avih", Bytes(56, 0));
    if (videoFirst)
        PutChunk(hdrl, "LIST", list("strl", strlVideo));
    PutChunk(hdrl, "LIST", list("strl", strlAudio));
    Bytes movi;
    const char* id = videoFirst ? "01wb" : "00wb";
    for (size_t i = 0; i < audioChunks.size(); ++i) {
        // Each audio chunk, empty ones included, follows a 31-byte video chunk, and odd-indexed
        // ones also follow a "JUNK" chunk.
        PutChunk(movi, videoFirst ? "00dc" : "01dc", Bytes(31, 7));
        if (i % 2)
            PutChunk(movi, "JUNK", Bytes(3, 9));
        PutChunk(movi, id, audioChunks[i]);
    }
    Bytes body;
    PutChunk(body, "LIST", list("hdrl", hdrl));
    // An "INFO" list before "movi" and "idx1" after it must be stepped over.
    PutChunk(body, "LIST", list("INFO", Bytes(5, 0)));
    PutChunk(body, "LIST", list("movi", movi));
    PutChunk(body, "idx1", Bytes(16, 0));
    return Riff(body, "AVI ");
}

void WriteFile(const std::string& path, const Bytes& bytes)
{
    // When the file cannot be opened, nothing is written and the caller is not told.
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

}  // namespace wavetest
