// Frame pacing natively: the Time unit's grid with the host's monotonic clock
// in milliseconds and a plain sleep (no message pump). 600 frames at 60
// frames per second; prints the lateness after each frame boundary. Asserts
// nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "engine/timemanager.h"

using namespace kevra;

namespace {

using Clock = std::chrono::steady_clock;
const Clock::time_point g_origin = Clock::now();

double Milliseconds() { return std::chrono::duration<double, std::milli>(Clock::now() - g_origin).count(); }
uint32_t Now() { return static_cast<uint32_t>(Milliseconds()); }
void SleepFor(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
void Pump() {}

}  // namespace

int main()
{
    CTimeClock clock;
    clock.now = &Now;
    clock.sleep = &SleepFor;
    clock.pump = &Pump;
    CTimeManager time;
    time.Start(clock);
    time.SetFPS(60);
    const int frames = 600;
    time.WaitFrame();
    double start = Milliseconds();
    double interval = static_cast<double>(time.GetInterval()) / 65536.0;
    double boundary = start, sum = 0, worst = 0;
    int late = 0;
    for (int k = 1; k <= frames; ++k) {
        late += time.WaitFrame();
        boundary += interval;
        double lateness = std::max(0.0, Milliseconds() - boundary);
        sum += lateness;
        worst = std::max(worst, lateness);
    }
    std::printf("frame pacing (native clock), %d frames at 60 frames per second\n", frames);
    std::printf("  elapsed %.1f ms (grid %.1f ms), frames reported late %d\n", Milliseconds() - start,
                frames * interval, late);
    std::printf("  lateness after the frame boundary: mean %.3f ms, worst %.3f ms\n", sum / frames, worst);
    return 0;
}
