// Frame pacing on the 16.16 grid (portable; the clock comes from outside).
#include "engine/timemanager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kevra {

DSeam<CTimePauseListener> g_timePauseListener;

CTimeManager& TheTimeManager()
{
    static CTimeManager manager;
    return manager;
}

void CTimeManager::Start(const CTimeClock& clock)
{
    clock_ = clock;
    skips_ = 0;
    forceLimit_ = 0;
    lastProcessed_ = 0;
    lastDrawn_ = 0;
    flags_ = TIME_PAUSE_WHEN_SUSPENDED;
    interval_ = 0;
    SetInterval(kDefaultMilliseconds);
}

void CTimeManager::Restart()
{
    uint32_t now = clock_.now ? clock_.now() : 0;
    frameStart_ = now;
    secondMark_ = now;
    flags_ &= ~(TIME_LATE | TIME_RESTART);
    skips_ = 0;
    accumulator_ = 0;
    drawn_ = 0;
    processed_ = 0;
}

void CTimeManager::SetInterval(float milliseconds)
{
    // The product in single precision, to the nearest integer (halves to
    // even). Values that do not give a 32-bit unsigned interval are refused.
    float product = milliseconds * 65536.0f;
    if (!std::isfinite(product) || product < 0.0f || product > 4294967295.0f)
        return;
    double rounded = std::nearbyint(static_cast<double>(product));
    if (rounded > 4294967295.0)
        return;
    interval_ = static_cast<uint32_t>(rounded);
    Restart();
}

void CTimeManager::SetFPS(int32_t fps)
{
    // A rate of 0 would divide by zero and a negative one taken as unsigned
    // gives an interval of 0 (every wait late, no sleep): both are ignored.
    if (fps <= 0)
        return;
    SetInterval(1000.0f / static_cast<float>(static_cast<uint32_t>(fps)));
}

void CTimeManager::ShowRate()
{
    if (!clock_.setTitle)
        return;
    char text[64];
    std::snprintf(text, sizeof text, "%d / %d FPS", lastDrawn_, lastProcessed_);
    clock_.setTitle(text);
}

void CTimeManager::SetShowTime(bool on)
{
    if (!on) {
        flags_ &= ~TIME_SHOW;
        return;
    }
    flags_ |= TIME_SHOW;
    ShowRate();
}

void CTimeManager::SetForceFrame(uint32_t limit)
{
    forceLimit_ = limit;
    skips_ = 0;
}

void CTimeManager::SetTimePause(bool on)
{
    if (on)
        flags_ |= TIME_PAUSE_WHEN_SUSPENDED;
    else
        flags_ &= ~TIME_PAUSE_WHEN_SUSPENDED;
    if (g_timePauseListener.Get().setPause)
        g_timePauseListener.Get().setPause(on);
}

void CTimeManager::SleepPumping(uint32_t milliseconds)
{
    // The sleep comes in slices of at most kSleepSlice ms with a pump after
    // each, so a long wait (an interval of seconds) keeps the window
    // answering and ends early on an exit request; a wait up to a slice
    // long is one sleep of all but its last 3 ms.
    uint32_t start = clock_.now();
    if (milliseconds > 3 && clock_.sleep) {
        for (;;) {
            uint32_t passed = clock_.now() - start;
            if (passed + 3 >= milliseconds)
                break;
            clock_.sleep(std::min(milliseconds - 3 - passed, kSleepSlice));
            if (clock_.now() - start + 3 >= milliseconds)
                break;
            if (clock_.pump)
                clock_.pump();
            if (clock_.exitRequested && clock_.exitRequested())
                return;
        }
    }
    do {
        if (clock_.pump)
            clock_.pump();
    } while (clock_.now() - start < milliseconds);
}

int32_t CTimeManager::WaitFrame()
{
    // 1. Pause while suspended.
    if ((flags_ & TIME_PAUSE_WHEN_SUSPENDED) && (flags_ & TIME_SUSPENDED)) {
        if ((flags_ & TIME_SHOW) && clock_.setTitle)
            clock_.setTitle("-- Pause --");
        while (flags_ & TIME_SUSPENDED) {
            if (clock_.waitMessage)
                clock_.waitMessage();
            if (clock_.pump)
                clock_.pump();
            if (clock_.exitRequested && clock_.exitRequested())
                break;
        }
    }
    // 2. Restart after a resume.
    if (flags_ & TIME_RESTART)
        Restart();
    // 3. Once a second: the counters of the last second.
    if (clock_.now() - secondMark_ >= 1000) {
        secondMark_ += 1000;
        lastProcessed_ = processed_;
        lastDrawn_ = drawn_;
        processed_ = 0;
        drawn_ = 0;
        if (flags_ & TIME_SHOW)
            ShowRate();
    }
    // 4. This frame's whole milliseconds; the fraction carries over.
    accumulator_ += interval_;
    uint32_t whole = accumulator_ >> 16;
    accumulator_ &= 0xFFFF;
    // 5. On time: sleep to the boundary. Late: report it (or force a frame).
    // An interval of 0 is no wait at all: every frame is on time and the
    // grid follows the clock (it would otherwise stand still and make every
    // later frame late).
    uint32_t elapsed = clock_.now() - frameStart_;
    if (interval_ == 0) {
        frameStart_ += elapsed;
        elapsed = 0;
    }
    if (elapsed < whole || interval_ == 0) {
        flags_ &= ~TIME_LATE;
        ++drawn_;
        skips_ = 0;
        SleepPumping(whole - elapsed);
    } else {
        bool forced = false;
        if (forceLimit_ != 0) {
            ++skips_;
            if (skips_ >= forceLimit_) {
                forced = true;
                skips_ = 0;
            }
        }
        if (forced) {
            flags_ &= ~TIME_LATE;
            ++drawn_;
        } else {
            flags_ |= TIME_LATE;
        }
        if (clock_.pump)
            clock_.pump();
    }
    // 6. The grid moves on by exactly this frame.
    frameStart_ += whole;
    ++processed_;
    return (flags_ & TIME_LATE) ? 1 : 0;
}

}  // namespace kevra
