// The MIDI sequencer: advances the current song of a play list by a given
// number of song milliseconds, sends the events that have become due, scales
// channel volumes for fades and moves through the play list.
//
// Event syntax read from a track: an optional status byte (else the running
// status: the status of the event before, whatever its kind), then
//   0x80-0xBF, 0xE0-0xEF  two data bytes;   0xC0-0xDF  one data byte;
//   0xF0 n <n bytes>      sent as one long message F0 <n bytes>;
//   0xF7 n <n bytes>      the escape form: the n bytes sent as they are;
//   0xFF type n <n bytes> meta: 0x2F ends the track, 0x51 sets the tempo
//                         (1 to 4 bytes, big-endian; other lengths and 0 are
//                         ignored), others are skipped;
// followed by the next event's delta time. A track also ends where its bytes
// run out, where a length claims more bytes than remain, at a data byte with
// no running status, and at a system byte 0xF1-0xFE other than 0xF7 and 0xFF
// (nothing after it can be parsed safely). A data byte after a meta event
// therefore starts another meta event, and one after a system exclusive
// event another system exclusive event.
//
// Every operation takes the sequencer's re-entrant lock: the timer thread
// ticks while the main thread starts, stops and fades.
#ifndef KS_AUDIO_MIDI_DMIDISEQ_H
#define KS_AUDIO_MIDI_DMIDISEQ_H

#include <cstdint>
#include <vector>

#include "audio/midi/dmidilist.h"
#include "audio/midi/dmidiout.h"
#include "base/dobject.h"
#include "base/drefptr.h"
#include "base/dsync.h"

namespace kevra {

class DMidiSequencer : public DObject {
public:
    // Fade states.
    enum : int32_t { kFadeNone = 0, kFadeOut = 1, kFadeIn = 2, kFadeSilentSkip = 3 };
    // Nested loop-start skips (an empty song reached during a skip starts the
    // next one) stop here; deeper songs start from their beginning.
    static constexpr int32_t kMaxSkipDepth = 64;

    DMidiSequencer() = default;
    DMidiSequencer(const DMidiSequencer&) = delete;
    DMidiSequencer& operator=(const DMidiSequencer&) = delete;
    ~DMidiSequencer() override;

    // Called from Tick under the lock when a fade has run its length.
    virtual void OnFadeOutEnd(uint32_t tickMs) = 0;
    virtual void OnFadeInEnd(uint32_t tickMs) = 0;

    // The output all events go to (kept by the caller). False when attached.
    bool Attach(DMidiOut* output);
    // Drops the output, the play list and the sysex buffer. False when not
    // attached.
    bool Detach();
    // The list to play (its place is kept), at full volume with no fade.
    bool SetPlayList(const DRefPtr<DMidiPlayList>& list);
    // Plays one loaded song as a one-song list from its beginning.
    bool PlaySong(const DRefPtr<DMidiSong>& song);

    void BeginFadeOut(int32_t ms);
    void BeginFadeIn(int32_t ms);
    // Advances the current song by ms song milliseconds. False when the play
    // list has run out (or there is none).
    bool Tick(uint32_t ms);
    // Advances by ms in one step with notes muted and without repeating the
    // song: controllers, programs, tempo and sysex still reach the output.
    bool Skip(uint32_t ms);

    DMidiOut* GetOutput() const { return output_; }
    DRefPtr<DMidiPlayList> GetPlayList();
    float GetFadeFactor() const { return fadeFactor_; }
    int32_t GetFadeState() const { return fadeState_; }

protected:
    // Sends controller 7 on every channel whose sent volume differs from the
    // song's own value scaled by the fade factor.
    void SendScaledVolumes();

    DCriticalSection lock_;

private:
    void BeginFade(int32_t state, int32_t ms, float factor);
    void FadeStep(uint32_t ms);
    void DoEvent(DMidiSong& song, DMidiTrack& track);

    bool attached_ = false;
    DMidiOut* output_ = nullptr;
    DRefPtr<DMidiPlayList> playList_;
    std::vector<uint8_t> sysex_;
    float fadeFactor_ = 1.0f;
    int32_t fadeState_ = kFadeNone;
    int32_t fadeLength_ = 0;
    int64_t fadeElapsed_ = 0;
    int32_t skipDepth_ = 0;
};

}  // namespace kevra

#endif
