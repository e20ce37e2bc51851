// The MIDI player: output, timer, stop, fades that stop, suspension.
#include "audio/midi/dmidiplayer.h"

#include <algorithm>
#include <thread>

namespace kevra {

DMidiPlayer::DMidiPlayer() {
    target_.proc = &DMidiPlayer::TimerProc;
    target_.user = this;
}

DMidiPlayer::~DMidiPlayer() { Close(); }

bool DMidiPlayer::Open(uint32_t deviceId, uint32_t ms) {
    {
        DLock hold(lock_);
        // opened_ is claimed under the lock before the slow steps, so a second Open fails even
        // while the first is still under way.
        if (opened_)
            return false;
        opened_ = true;
    }
    clock_ = &DMidiGetClockApi();
    const DMidiClockApi& clock = *clock_;
    uint32_t periodMax = 0;
    if (!clock.getDevCaps(&periodMin_, &periodMax)) {
        // Close undoes only what was done: it ends the period only if begun, and the output holds
        // no handle yet.
        Close();
        return false;
    }
    // The finest resolution reported is held for as long as the player is open, and Close ends it.
    clock.beginPeriod(periodMin_);
    periodBegun_ = true;
    DMidiHandle handle = nullptr;
    if (DMidiGetOutApi().open(&handle, deviceId) != 0 || !handle) {
        Close();
        return false;
    }
    out_.Attach(handle);
    stopped_.Set();
    DLock hold(lock_);
    tickTime_ = period_ = std::max<uint32_t>(ms, 1);
    timerFlags_ = 0;
    playFlags_ = kPauseWhileSuspended;
    state_ = kStateNormal;
    Attach(&out_);
    return true;
}

void DMidiPlayer::Close() {
    if (!opened_)
        return;
    // The timer is stopped before the output closes, since the timer procedure sends through it.
    Stop();
    Detach();
    out_.Close();
    if (periodBegun_) {
        clock_->endPeriod(periodMin_);
        periodBegun_ = false;
    }
    {
        DLock hold(lock_);
        playFlags_ = 0;
        opened_ = false;
    }
    // A call of a timer killed from this thread (a period change) may still
    // be on its way in; the player must outlive it.
    while (inTimer_.load() > 0)
        std::this_thread::yield();
}

void DMidiPlayer::TimerProc(void* user) {
    DMidiPlayer* player = static_cast<DMidiPlayer*>(user);
    // The counter is raised before the procedure runs and lowered after it returns; Close waits
    // for it to reach zero.
    player->inTimer_.fetch_add(1);
    player->OnTimer();
    player->inTimer_.fetch_sub(1);
}

void DMidiPlayer::OnTimer() {
    DLock hold(lock_);
    if (!timerId_)
        return;  // a late call of a timer that was already killed
    // Stop and the fade-end callbacks only set the state. The timer is killed here, in its own
    // procedure, under the lock.
    if (state_ == kStateStopRequested) {
        KillTimer();
        state_ = kStateNormal;
        if (fadeStopPending_) {
            // A fade ended the playback: silence what it left sounding.
            fadeStopPending_ = false;
            out_.AllSoundOff();
        }
        stopped_.Set();
        return;
    }
    // False from Tick means the list has ended: the timer is killed, the state records the end,
    // and the signal is set.
    if (!Tick(tickTime_)) {
        KillTimer();
        state_ = kStateListEnded;
        stopped_.Set();
    }
}

void DMidiPlayer::StartTimer() {
    DLock hold(lock_);
    const uint32_t id = clock_->setEvent(period_, periodMin_, &target_);
    if (id) {
        timerId_ = id;
        // Bit 0 of timerFlags_ marks a started timer; Stop requests a stop only when it is set, so
        // a failed setEvent requests nothing.
        timerFlags_ = 1;
    }
}

void DMidiPlayer::KillTimer() {
    if (timerId_)
        clock_->killEvent(timerId_);
    timerId_ = 0;
    timerFlags_ = 0;
    // Killing the timer always clears kPlaying; RaiseHold sets it back when it stops for a hold.
    playFlags_ &= ~kPlaying;
}

bool DMidiPlayer::Stop() {
    if (!opened_)
        return false;
    bool requested = false;
    {
        DLock hold(lock_);
        if (timerId_ && (timerFlags_ & 1)) {
            // The signal is cleared under the lock before the request, so the wait below cannot
            // see an earlier set.
            stopped_.Reset();
            state_ = kStateStopRequested;
            requested = true;
        }
    }
    if (!requested)
        return false;
    // The wait is made without the lock, which the timer procedure needs in order to act on the
    // request.
    clock_->waitStopped(stopped_);
    // The procedure signals under the lock: taking it once makes sure it has
    // left it before the caller goes on (and perhaps closes the player).
    DLock hold(lock_);
    fadeStopPending_ = false;
    out_.AllSoundOff();
    return true;
}

bool DMidiPlayer::PlayList(const DRefPtr<DMidiPlayList>& list) {
    DLock hold(lock_);
    if (!opened_ || timerId_ || !list || list->IsEmpty())
        return false;
    list->RewindAll();
    SetPlayList(list);
    const DRefPtr<DMidiSong>& first = list->GetCurrent();
    // Bit 0 of the first song's flag starts playback at its loop start, passed to Skip in
    // milliseconds.
    if (first && (first->GetFlag() & 1))
        Skip(uint32_t(first->GetLoopStartMs()));
    BeginPlaying();
    return true;
}

void DMidiPlayer::BeginPlaying() {
    playFlags_ |= kPlaying;
    state_ = kStateNormal;
    fadeStopPending_ = false;
    // Example: playFlags_ holding kSuspended and kPauseWhileSuspended (6) starts no timer; with
    // only one of them (2 or 4) it starts.
    if ((playFlags_ & (kSuspended | kPauseWhileSuspended)) != (kSuspended | kPauseWhileSuspended))
        StartTimer();
}

bool DMidiPlayer::Resume(const DRefPtr<DMidiPlayList>& list) {
    DLock hold(lock_);
    if (!opened_ || timerId_ || !list)
        return false;
    SetPlayList(list);
    SendScaledVolumes();
    BeginPlaying();
    return true;
}

void DMidiPlayer::FadeOut(int32_t ms, bool stopAtEnd) {
    DLock hold(lock_);
    stopAtFadeEnd_ = stopAtEnd;
    BeginFadeOut(ms);
}

void DMidiPlayer::FadeIn(int32_t ms, bool stopAtEnd) {
    DLock hold(lock_);
    stopAtFadeEnd_ = stopAtEnd;
    BeginFadeIn(ms);
}

void DMidiPlayer::OnFadeOutEnd(uint32_t) {
    // This only flags a stop. The next timer call kills the timer and, because fadeStopPending_ is
    // set, sends all-sound-off.
    if (stopAtFadeEnd_) {
        state_ = kStateStopRequested;
        fadeStopPending_ = true;
    }
}

void DMidiPlayer::OnFadeInEnd(uint32_t) {
    if (stopAtFadeEnd_) {
        state_ = kStateStopRequested;
        fadeStopPending_ = true;
    }
}

uint32_t DMidiPlayer::SetTickTime(uint32_t ms) {
    DLock hold(lock_);
    const uint32_t old = tickTime_;
    tickTime_ = std::max<uint32_t>(ms, 1);
    return old;
}

uint32_t DMidiPlayer::SetTimerPeriod(uint32_t ms) {
    DLock hold(lock_);
    const uint32_t old = period_;
    if (!opened_ || ms == period_)
        return old;
    period_ = std::max<uint32_t>(ms, 1);
    // The timer is replaced directly rather than through KillTimer, so kPlaying is not cleared,
    // and playFlags_ is put back after StartTimer.
    if (timerId_) {
        const uint32_t flags = playFlags_;
        clock_->killEvent(timerId_);
        timerId_ = 0;
        timerFlags_ = 0;
        StartTimer();
        playFlags_ = flags;
    }
    return old;
}

void DMidiPlayer::RaiseHold(uint32_t flag, uint32_t other) {
    bool stop;
    {
        DLock hold(lock_);
        playFlags_ |= flag;
        stop = (playFlags_ & other) && (playFlags_ & kPlaying);
    }
    if (stop) {
        // Stop runs outside the lock since it waits for the timer procedure. kPlaying, cleared by
        // KillTimer, is restored so that dropping a hold restarts playback.
        Stop();
        DLock hold(lock_);
        playFlags_ |= kPlaying;
    }
}

void DMidiPlayer::DropHold(uint32_t flag, uint32_t other) {
    DLock hold(lock_);
    playFlags_ &= ~flag;
    // This restarts only a song the two holds had stopped: the other hold still raised, kPlaying
    // still set and no timer.
    if ((playFlags_ & other) && (playFlags_ & kPlaying) && !timerId_)
        StartTimer();
}

void DMidiPlayer::SetSuspendPause(bool on) {
    if (on)
        RaiseHold(kPauseWhileSuspended, kSuspended);
    else
        DropHold(kPauseWhileSuspended, kSuspended);
}

void DMidiPlayer::SetActive(bool active) {
    if (active)
        DropHold(kSuspended, kPauseWhileSuspended);
    else
        RaiseHold(kSuspended, kPauseWhileSuspended);
}

bool DMidiPlayer::IsTimerRunning() { return Locked(timerId_) != 0; }
uint32_t DMidiPlayer::GetPlayFlags() { return Locked(playFlags_); }
int32_t DMidiPlayer::GetState() { return Locked(state_); }
uint32_t DMidiPlayer::GetTickTime() { return Locked(tickTime_); }
uint32_t DMidiPlayer::GetTimerPeriod() { return Locked(period_); }

}  // namespace kevra
