// Standard MIDI File bytes put together in place, for the MIDI tests, the
// fuzzer's seed generator and the demo.
#ifndef KS_TESTS_AUDIO_MIDI_MIDI_SMF_H
#define KS_TESTS_AUDIO_MIDI_MIDI_SMF_H

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "base/dfile.h"

namespace miditest {

using Bytes = std::vector<uint8_t>;

inline Bytes VarLen(uint32_t n) {
    Bytes out{uint8_t(n & 0x7F)};
    while (n >>= 7)
        out.insert(out.begin(), uint8_t(0x80 | (n & 0x7F)));
    return out;
}

inline void Append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }

inline Bytes BigEndian(uint32_t v, int n) {
    Bytes out;
    for (int i = n - 1; i >= 0; --i)
        out.push_back(uint8_t(v >> (8 * i)));
    return out;
}

// A chunk with its length field as given (the real body length by default).
inline Bytes Chunk(const char* tag, const Bytes& body, int64_t length = -1) {
    Bytes out(tag, tag + 4);
    Append(out, BigEndian(length < 0 ? uint32_t(body.size()) : uint32_t(length), 4));
    Append(out, body);
    return out;
}

inline Bytes Header(uint16_t format, uint16_t tracks, uint16_t division) {
    Bytes body = BigEndian(format, 2);
    Append(body, BigEndian(tracks, 2));
    Append(body, BigEndian(division, 2));
    return Chunk("MThd", body);
}

// Track event bytes: each event is a delta and the raw bytes after it.
class Events {
public:
    Events& Ev(uint32_t delta, std::initializer_list<uint8_t> raw) {
        Append(bytes, VarLen(delta));
        bytes.insert(bytes.end(), raw.begin(), raw.end());
        return *this;
    }
    Events& Raw(const Bytes& raw) {
        Append(bytes, raw);
        return *this;
    }
    Events& Tempo(uint32_t delta, uint32_t usec) {
        return Ev(delta, {0xFF, 0x51, 0x03, uint8_t(usec >> 16), uint8_t(usec >> 8), uint8_t(usec)});
    }
    Bytes End(uint32_t delta = 0) {
        Ev(delta, {0xFF, 0x2F, 0x00});
        return bytes;
    }
    Bytes bytes;
};

inline Bytes Smf(uint16_t format, uint16_t division, const std::vector<Bytes>& tracks) {
    Bytes out = Header(format, uint16_t(tracks.size()), division);
    for (const Bytes& t : tracks)
        Append(out, Chunk("MTrk", t));
    return out;
}

inline bool OpenBytes(kevra::DFile& file, const Bytes& bytes) {
    if (!file.OpenMemory(int32_t(bytes.size()), kevra::DFILE_READ | kevra::DFILE_WRITE))
        return false;
    return file.Write(bytes.data(), int32_t(bytes.size())) == int32_t(bytes.size()) &&
           file.Seek(kevra::DFILE_SEEK_SET, 0);
}

}  // namespace miditest

#endif
