// The Time unit: frame pacing on a 16.16 fixed-point grid, frame counters and
// the pause while the engine is suspended.
//
// The manager itself needs no Windows API: the clock, the sleep, the message
// pump, the exit test and the window title come through CTimeClock, so the
// grid can be tested natively with a fake clock. TimeUnitStart installs the
// real clock (timeGetTime with the minimum timer period, Sleep, the
// framework's pump, the VM's exit request, the main window's title).
#ifndef KS_ENGINE_TIMEMANAGER_H
#define KS_ENGINE_TIMEMANAGER_H

#include <cstdint>

#include "base/dseam.h"

namespace kevra {

struct CTimeClock {
    uint32_t (*now)() = nullptr;              // milliseconds, wrapping
    void (*sleep)(uint32_t milliseconds) = nullptr;
    void (*pump)() = nullptr;                 // one message-pump pass
    void (*waitMessage)() = nullptr;          // blocks until a message arrives
    bool (*exitRequested)() = nullptr;
    void (*setTitle)(const char* text) = nullptr;
};

enum : uint32_t {
    TIME_LATE = 1,
    TIME_SHOW = 2,
    TIME_RESTART = 4,
    TIME_PAUSE_WHEN_SUSPENDED = 8,
    TIME_SUSPENDED = 16,
};

class CTimeManager {
public:
    // The default interval: 16.666666 ms (60 frames per second).
    static constexpr float kDefaultMilliseconds = 16.666666f;

    // Starts with the given clock: flags 8, the default interval, counters 0.
    void Start(const CTimeClock& clock);

    // Ends the frame: sleeps to the frame boundary when on time; returns the
    // late flag.
    int32_t WaitFrame();

    // interval = ms x 65536 in single precision, to the nearest integer;
    // restarts timing. Negative, non-finite or too large values are ignored.
    void SetInterval(float milliseconds);
    // SetInterval(1000 / fps); a rate of 0 or below changes nothing.
    void SetFPS(int32_t fps);
    void SetShowTime(bool on);
    void SetForceFrame(uint32_t limit);
    void ClearTime() { Restart(); }
    void SetTimePause(bool on);
    void Suspend() { flags_ |= TIME_SUSPENDED; }
    void Resume() { flags_ = (flags_ & ~TIME_SUSPENDED) | TIME_RESTART; }

    int32_t GetCurrentFPS() const { return lastProcessed_; }
    int32_t GetCurrentFPS2() const { return lastDrawn_; }
    int32_t GetTimeCount() const { return processed_; }
    int32_t IsDelayTime() const { return (flags_ & TIME_LATE) ? 1 : 0; }
    float GetDelayTime() const { return static_cast<float>(interval_) / 65536.0f; }
    uint32_t GetInterval() const { return interval_; }
    uint32_t GetFlags() const { return flags_; }

    // Sleeps n ms: Sleep(n - 3) when n > 3 (in slices of at most
    // kSleepSlice ms with a pump between, leaving early on an exit request),
    // then pump passes until n ms have passed (at least one pass).
    void SleepPumping(uint32_t milliseconds);
    static constexpr uint32_t kSleepSlice = 100;

private:
    void Restart();
    void ShowRate();

    CTimeClock clock_;
    uint32_t frameStart_ = 0;
    uint32_t interval_ = 0;
    uint32_t accumulator_ = 0;
    int32_t lastProcessed_ = 0;
    int32_t lastDrawn_ = 0;
    int32_t processed_ = 0;
    int32_t drawn_ = 0;
    uint32_t secondMark_ = 0;
    uint32_t flags_ = 0;
    uint32_t forceLimit_ = 0;
    uint32_t skips_ = 0;
};

// The engine's Time unit.
CTimeManager& TheTimeManager();

// Unit functions (Windows build): the timer period, the real clock.
bool TimeUnitStart();
void TimeUnitStop();
void TimeUnitSuspend();
void TimeUnitResume();
// Where ksSetTimePause's setting goes on to the other units that pause with
// the engine: a seam (base/dseam.h) that the Time unit sets to the unit
// table's walk when it starts and clears when it stops.
struct CTimePauseListener {
    void (*setPause)(bool on) = nullptr;
};
extern DSeam<CTimePauseListener> g_timePauseListener;

}  // namespace kevra

#endif
