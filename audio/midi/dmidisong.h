// A Standard MIDI File held in memory for playback, and its song clock.
//
// Load reads the header chunk and the track chunks; events are parsed by the
// sequencer during playback (dmidiseq.h). Format 0 and 1 files load alike (the
// format field is not used). Refusals: another tag than "MThd" first, a header
// shorter than 6 bytes, division 0 (the song would never advance), a track
// count of 0, fewer "MTrk" chunks than the count, and any chunk whose length
// runs past the end of the file; every length is checked against the bytes
// that remain before anything is allocated, copied or skipped.
//
// Song time: the clock counts milliseconds since the last tempo change
// (elapsedMs) on top of the ticks reached then (tickBase), at ticksPerMs =
// division x 1000 / tempo. Rewind starts at tempo 600000 microseconds per
// quarter note. A division with bit 15 set is SMPTE time: its high byte is
// minus the frames per second (-29 stands for 29.97), its low byte the ticks
// per frame; such a song runs at a fixed rate and ignores tempo events.
#ifndef KS_AUDIO_MIDI_DMIDISONG_H
#define KS_AUDIO_MIDI_DMIDISONG_H

#include <cstdint>
#include <vector>

#include "base/dfile.h"
#include "base/dobject.h"
#include "base/drefptr.h"

namespace kevra {

// One track chunk's bytes and their read state.
struct DMidiTrack {
    DRefPtr<uint8_t> data;
    uint32_t size = 0;
    uint32_t cursor = 0;
    bool active = false;
    int64_t nextTime = 0;     // absolute tick of the next event
    uint8_t runningStatus = 0;
};

// The last controller 7 value the song sent on a channel, and the value
// actually sent after fade scaling.
struct DMidiChannelVolume {
    uint8_t stored = 0;
    uint8_t sent = 0;
};

class DMidiSong : public DObject {
public:
    static constexpr uint32_t kDefaultTempo = 600000;

    DMidiSong() = default;
    DMidiSong(const DMidiSong&) = delete;
    DMidiSong& operator=(const DMidiSong&) = delete;
    ~DMidiSong() override;

    // Reads a file from its current position to its end. flag bit 0: start
    // at loopStartMs when a play list reaches the song. A negative loop start
    // counts as 0. False when already loaded or when the file does not parse.
    bool Load(DFile& file, int32_t repeat, int32_t loopStartMs, int32_t flag);
    // Every track back to its first event, the clock to 0 at tempo 600000,
    // the repeat counter restored, channel volumes zeroed. False when not
    // loaded.
    bool Rewind();
    // Drops the tracks. False when not loaded.
    bool Clear();

    // Reads one variable-length quantity at `cursor` (any number of bytes;
    // the value keeps its low 32 bits). False, with the cursor at the end,
    // when the bytes run out first.
    static bool ReadVarLen(const uint8_t* data, uint32_t size, uint32_t& cursor, uint32_t& value);

    // The song tick reached after elapsedMs on the current tempo.
    int64_t TickNow() const;
    // A tempo event (microseconds per quarter note): the ticks reached so far
    // become the base and the rate changes. Ignored for 0 and in SMPTE time.
    void ApplyTempo(uint32_t tempo);

    bool IsLoaded() const { return loaded_; }
    bool IsSmpte() const { return (division_ & 0x8000) != 0; }
    int32_t GetDivision() const { return division_; }
    uint32_t GetTempo() const { return tempo_; }
    float GetTicksPerMs() const { return ticksPerMs_; }
    int32_t GetFlag() const { return flag_; }
    int32_t GetLoopStartMs() const { return loopStartMs_; }
    int32_t GetRepeat() const { return repeat_; }
    void SetRepeat(int32_t repeat) { repeat_ = repeat; }
    int32_t GetRepeatReset() const { return repeatReset_; }

    std::vector<DMidiTrack>& Tracks() { return tracks_; }
    DMidiChannelVolume* ChannelVolumes() { return channelVolume_; }

    // Song milliseconds since the last tempo change.
    uint32_t elapsedMs = 0;

private:
    // Rewind, leaving the repeat counter as it is.
    void RewindTracks();
    float RateFor(uint32_t tempo) const;

    bool loaded_ = false;
    int32_t flag_ = 0;
    std::vector<DMidiTrack> tracks_;
    DMidiChannelVolume channelVolume_[16];
    int32_t division_ = 0;
    uint32_t tempo_ = kDefaultTempo;
    int64_t tickBase_ = 0;
    float ticksPerMs_ = 0;
    int32_t repeatReset_ = 0;
    int32_t repeat_ = 0;
    int32_t loopStartMs_ = 0;

    friend class DMidiPlayList;
};

}  // namespace kevra

#endif
