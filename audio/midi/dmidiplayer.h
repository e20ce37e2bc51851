// The MIDI player: a sequencer with its own output device and a periodic
// timer. Each timer tick advances the song by tickTime song milliseconds
// (independent of timer jitter), so tickTime = period plays at the song's
// tempo and a larger tickTime plays faster.
//
// Stopping: the main thread asks the timer procedure to stop (state 100) and
// waits, without the lock, until the procedure has killed its timer; then it
// sends all-sound-off. The procedure also kills the timer when the play list
// runs out, and when a fade that was asked to stop ends, in which case it
// sends all-sound-off itself so that no note is left hanging. The play list
// keeps its place: Resume continues, PlayList starts over.
//
// The system calls go through dmidisys.h, so tests drive the timer by hand.
// The player keeps the clock table that was installed when it opened, and its
// device the output table, until they close.
#ifndef KS_AUDIO_MIDI_DMIDIPLAYER_H
#define KS_AUDIO_MIDI_DMIDIPLAYER_H

#include <atomic>
#include <cstdint>

#include "audio/midi/dmidiout.h"
#include "audio/midi/dmidiseq.h"
#include "audio/midi/dmidisignal.h"
#include "audio/midi/dmidisys.h"

namespace kevra {

class DMidiPlayer : public DMidiSequencer {
public:
    // States of the timer procedure.
    enum : int32_t { kStateNormal = 0, kStateListEnded = 1, kStateStopRequested = 100 };
    // playFlags bits.
    enum : uint32_t { kPlaying = 1, kSuspended = 2, kPauseWhileSuspended = 4 };

    DMidiPlayer();
    ~DMidiPlayer() override;

    // Opens the output deviceId with a timer period (and song ms per tick) of
    // max(ms, 1). Fails when opened; undoes its steps on failure.
    bool Open(uint32_t deviceId, uint32_t ms);
    void Close();

    // Plays a list from its start. Fails when not opened, while the timer
    // runs, or for a missing or empty list.
    bool PlayList(const DRefPtr<DMidiPlayList>& list);
    // Continues a list where it stopped; channel volumes lowered by a fade
    // are raised back to the song's own values.
    bool Resume(const DRefPtr<DMidiPlayList>& list);
    // Stops the timer and sends all-sound-off. False when not opened or when
    // no timer ran.
    bool Stop();

    void FadeOut(int32_t ms, bool stopAtEnd);
    void FadeIn(int32_t ms, bool stopAtEnd);

    // Both return the old value and take max(ms, 1).
    uint32_t SetTickTime(uint32_t ms);
    uint32_t SetTimerPeriod(uint32_t ms);

    void SetSuspendPause(bool on);
    void SetActive(bool active);

    bool IsOpen() const { return opened_; }
    bool IsTimerRunning();
    uint32_t GetPlayFlags();
    int32_t GetState();
    uint32_t GetTickTime();
    uint32_t GetTimerPeriod();

    void OnFadeOutEnd(uint32_t tickMs) override;
    void OnFadeInEnd(uint32_t tickMs) override;

private:
    static void TimerProc(void* user);
    void OnTimer();
    void StartTimer();
    void KillTimer();
    // Marks the list playing from a normal state and starts the timer, unless
    // both holds keep it stopped (under the lock).
    void BeginPlaying();
    // The two holds on play (the engine suspended, pause while suspended):
    // with both raised a playing song is stopped but stays marked playing,
    // and dropping either starts it again.
    void RaiseHold(uint32_t flag, uint32_t other);
    void DropHold(uint32_t flag, uint32_t other);
    // A field's value read under the lock (the timer thread writes them).
    template <class T>
    T Locked(const T& field) {
        DLock hold(lock_);
        return field;
    }

    bool opened_ = false;
    DMidiOut out_;
    uint32_t periodMin_ = 0;
    bool periodBegun_ = false;
    uint32_t timerId_ = 0;
    uint32_t tickTime_ = 10;
    uint32_t period_ = 10;
    int32_t state_ = kStateNormal;
    DMidiSignal stopped_{true};
    bool stopAtFadeEnd_ = false;
    bool fadeStopPending_ = false;
    uint32_t timerFlags_ = 0;
    uint32_t playFlags_ = 0;
    DMidiTimerTarget target_;
    const DMidiClockApi* clock_ = nullptr;  // the clock table in use at Open
    std::atomic<int32_t> inTimer_{0};         // timer calls under way
};

}  // namespace kevra

#endif
