// Standard MIDI File loading and the song clock.
#include "audio/midi/dmidisong.h"

#include <cmath>
#include <cstring>

#include "base/dlittleendian.h"

namespace kevra {

namespace {

// Song ticks are kept far below the int64 limit, so sums of two never wrap.
constexpr int64_t kMaxTick = int64_t(1) << 62;

// Reads exactly `count` bytes.
bool ReadExact(DFile& file, void* buffer, int32_t count) {
    // A zero count succeeds without calling Read; otherwise a short read is a failure.
    return count == 0 || file.Read(buffer, count) == count;
}

}  // namespace

DMidiSong::~DMidiSong() { Clear(); }

bool DMidiSong::Load(DFile& file, int32_t repeat, int32_t loopStartMs, int32_t flag) {
    if (loaded_)
        return false;
    DFile view;
    if (!view.OpenView(file, -1, -1))
        return false;
    // Set before parsing because Rewind, called at the end, refuses an unloaded song; fail clears
    // it again.
    loaded_ = true;
    // Bytes left in the view from its current position.
    auto remaining = [&view]() -> int64_t {
        const int64_t size = view.GetSize();
        const int64_t at = view.Tell();
        // A negative size or position, or a position past the end, counts as nothing left, so any
        // nonzero length then fails its check.
        return size >= 0 && at >= 0 && at <= size ? size - at : 0;
    };
    auto fail = [this]() {
        tracks_.clear();
        repeat_ = repeatReset_ = 0;
        loaded_ = false;
        return false;
    };

    // 14 bytes: the tag, the 32-bit header length, then the format, track count and division at 16
    // bits each, all big-endian.
    uint8_t header[14];
    if (!ReadExact(view, header, 14) || std::memcmp(header, "MThd", 4) != 0)
        return fail();
    const uint32_t headerLength = ReadBe32(header + 4);
    const uint16_t trackCount = ReadBe16(header + 10);
    const uint16_t division = ReadBe16(header + 12);
    if (headerLength < 6 || headerLength - 6 > remaining())
        return fail();
    // Header bytes past the 6 that are used are skipped unread.
    if (headerLength > 6 && !view.Seek(DFILE_SEEK_CUR, int32_t(headerLength - 6)))
        return fail();
    if (trackCount == 0)
        return fail();
    // Division 0 would never advance; so would SMPTE time with no ticks per
    // frame.
    if (division == 0 || ((division & 0x8000) && (division & 0xFF) == 0))
        return fail();
    division_ = division;

    for (uint32_t t = 0; t < trackCount; ++t) {
        for (;;) {
            uint8_t chunk[8];
            if (!ReadExact(view, chunk, 8))
                return fail();
            const uint32_t length = ReadBe32(chunk + 4);
            // Checked before the tag, so an oversized chunk of any kind is refused before it is
            // skipped or allocated.
            if (length > remaining())
                return fail();
            // Chunks with other tags are skipped and do not count toward the track count.
            if (std::memcmp(chunk, "MTrk", 4) != 0) {
                if (length > 0 && !view.Seek(DFILE_SEEK_CUR, int32_t(length)))
                    return fail();
                continue;
            }
            DMidiTrack track;
            track.data.Create(length);
            track.size = length;
            if (!ReadExact(view, track.data.Get(), int32_t(length)))
                return fail();
            tracks_.push_back(std::move(track));
            break;
        }
    }

    repeat_ = repeatReset_ = repeat;
    loopStartMs_ = loopStartMs > 0 ? loopStartMs : 0;
    flag_ = flag;
    if (!Rewind())
        return fail();
    return true;
}

bool DMidiSong::Rewind() {
    if (!loaded_)
        return false;
    repeat_ = repeatReset_;
    RewindTracks();
    return true;
}

void DMidiSong::RewindTracks() {
    tempo_ = kDefaultTempo;
    ticksPerMs_ = RateFor(kDefaultTempo);
    elapsedMs = 0;
    tickBase_ = 0;
    for (DMidiTrack& track : tracks_) {
        track.cursor = 0;
        track.active = true;
        track.runningStatus = 0;
        uint32_t delta = 0;
        // An empty track, or one whose first delta runs out of bytes, starts inactive, so Tick
        // never parses it, and the load still succeeds.
        if (!ReadVarLen(track.data.Get(), track.size, track.cursor, delta))
            track.active = false;
        track.nextTime = delta;
    }
    for (DMidiChannelVolume& v : channelVolume_)
        v = DMidiChannelVolume();
}

bool DMidiSong::Clear() {
    if (!loaded_)
        return false;
    tracks_.clear();
    repeat_ = repeatReset_ = 0;
    loaded_ = false;
    return true;
}

bool DMidiSong::ReadVarLen(const uint8_t* data, uint32_t size, uint32_t& cursor, uint32_t& value) {
    value = 0;
    for (;;) {
        if (cursor >= size) {
            cursor = size;
            return false;
        }
        const uint8_t b = data[cursor++];
        // Seven bits per byte, high bits first: bytes 81 00 give 128. Bits shifted past 32 are
        // lost.
        value = value << 7 | (b & 0x7F);
        if (!(b & 0x80))
            return true;
    }
}

float DMidiSong::RateFor(uint32_t tempo) const {
    if (division_ & 0x8000) {
        // Example: division 0xE728 has high byte 0xE7 = 231, giving 25 frames per second, and low
        // byte 0x28 = 40 ticks per frame, giving 1.0 tick per ms.
        const int32_t fps = 256 - (division_ >> 8);
        const double framesPerSecond = fps == 29 ? 29.97 : fps;
        return static_cast<float>(framesPerSecond * (division_ & 0xFF) / 1000.0);
    }
    // Example: division 480 at tempo 500000 gives 0.96 ticks per ms.
    return static_cast<float>(division_ * 1000.0 / tempo);
}

int64_t DMidiSong::TickNow() const {
    // Computed in float: at 0.96 ticks per ms, 1000 ms add 960 ticks to the base. Both the added
    // ticks and the sum stop at kMaxTick.
    const float ticks = std::nearbyint(ticksPerMs_ * static_cast<float>(elapsedMs));
    const int64_t add = ticks < float(kMaxTick) ? static_cast<int64_t>(ticks) : kMaxTick;
    const int64_t now = tickBase_ + add;
    return now < kMaxTick ? now : kMaxTick;
}

void DMidiSong::ApplyTempo(uint32_t tempo) {
    if (tempo == 0 || IsSmpte())
        return;
    // The ticks reached at the old rate become the base before the rate changes, so the song
    // position does not jump at a tempo event.
    tickBase_ = TickNow();
    elapsedMs = 0;
    tempo_ = tempo;
    ticksPerMs_ = RateFor(tempo);
}

}  // namespace kevra
