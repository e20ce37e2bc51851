// The MIDI unit.
#include "audio/midi/cmidiunit.h"

#include <cmath>
#include <cstdint>

namespace kevra {

CMidiUnit::~CMidiUnit() { Exit(); }

bool CMidiUnit::Init() {
    // A second Init fails without touching the player. When Open fails, opened_ stays false and
    // every player call below is skipped.
    if (opened_ || !player_.Open(kMidiMapper, kDefaultPeriod))
        return false;
    opened_ = true;
    pending_ = nullptr;
    period_ = speed_ = kDefaultPeriod;
    return true;
}

void CMidiUnit::Exit() {
    if (!opened_)
        return;
    opened_ = false;
    current_ = nullptr;
    pending_ = nullptr;
    player_.Close();
}

bool CMidiUnit::AddList(DFile& file, int32_t repeat, int32_t loopStartMs, int32_t flag) {
    DRefPtr<DMidiSong> song;
    song.Create(1);
    if (!song->Load(file, repeat, loopStartMs, flag & 1))
        return false;
    // The list is made only once a song has loaded, so a failed Load never leaves an empty pending
    // list behind.
    if (!pending_)
        pending_.Create(1);
    return pending_->Add(song);
}

void CMidiUnit::ClearList() { pending_ = nullptr; }

bool CMidiUnit::Play() {
    if (!opened_ || !pending_)
        return true;
    // Stop comes first because PlayList refuses while a timer runs.
    player_.Stop();
    player_.SetTickTime(speed_);
    player_.SetTimerPeriod(period_);
    current_ = pending_;
    player_.PlayList(current_);
    // The pending list and speed are consumed, so a second Play without a new AddList does
    // nothing.
    pending_ = nullptr;
    period_ = speed_ = kDefaultPeriod;
    return true;
}

void CMidiUnit::Resume() {
    if (opened_ && current_)
        player_.Resume(current_);
}

void CMidiUnit::Stop() {
    if (opened_)
        player_.Stop();
}

void CMidiUnit::FadeOut(int32_t ms, bool stop) {
    if (opened_)
        player_.FadeOut(ms, stop);
}

void CMidiUnit::FadeIn(int32_t ms, bool stop) {
    if (opened_)
        player_.FadeIn(ms, stop);
}

void CMidiUnit::SetSpeed(uint32_t period, uint32_t speed) {
    if (!opened_)
        return;
    period_ = period;
    speed_ = speed;
    player_.SetTickTime(speed);
    player_.SetTimerPeriod(period);
}

void CMidiUnit::SetSuspendPause(bool on) {
    if (opened_)
        player_.SetSuspendPause(on);
}

void CMidiUnit::SetActive(bool active) {
    if (opened_)
        player_.SetActive(active);
}

void CMidiUnit::ResetPending() {
    pending_ = nullptr;
    period_ = speed_ = kDefaultPeriod;
}

bool CMidiUnit::SetSpeedFactor(float factor) {
    // Rounds to tenths: a factor of 1.5 gives 15 song ms per tick, and 0.04 gives 0, which is
    // refused.
    const float v = std::nearbyint(factor * 10.0f);
    // Written as !(v >= 1) so that NaN, for which every comparison is false, is refused too.
    if (!(v >= 1.0f) || !opened_)
        return false;
    SetSpeed(kDefaultPeriod, v < float(kMaxSpeed) ? uint32_t(v) : kMaxSpeed);
    return true;
}

int32_t CMidiUnit::LoopStartMs(float seconds) {
    const float ms = std::nearbyint(seconds * 1000.0f);
    if (!(ms >= 0.0f))
        return 0;
    // 2147483648 is 2^31, the float that INT32_MAX rounds to, so anything at or above it is
    // clamped before the cast. For example, 1.5 seconds gives 1500.
    if (ms >= 2147483648.0f)
        return INT32_MAX;
    return int32_t(ms);
}

}  // namespace kevra
