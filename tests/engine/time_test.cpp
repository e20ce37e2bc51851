// Frame pacing on the 16.16 grid with a fake clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/timemanager.h"

using namespace kevra;

namespace {

// A clock that moves only when the manager sleeps or pumps, or when a test
// lets time pass.
struct FakeClock {
    // Drives CTimeManager with a fake clock that it reads only through the function pointers
    // Clock() packs into a CTimeClock. Sleeping advances the time by the requested milliseconds,
    // pumping by 1 and waiting for a message by 5. Counters, the exit flag and the recorded titles
    // let tests see what the manager did. Every field is static and carries over between tests, so
    // SetUp resets them all and points manager at the fresh CTimeManager before calling Start.
    // Tests then call WaitFrame in loops and check its lateness result, the flags, the rates and
    // the elapsed fake time.
    static uint32_t now;
    static uint32_t pumps;
    static uint32_t sleeps;
    static bool exit;
    static bool resumeOnPump;  // the first pump while suspended resumes
    static CTimeManager* manager;
    static std::vector<std::string> titles;

    static uint32_t Now() { return now; }
    static void Sleep(uint32_t ms)
    {
        ++sleeps;
        now += ms;
    }
    static void Pump()
    {
        ++pumps;
        now += 1;
        // A null manager makes the pump only count and advance time; resuming from inside a pump
        // is how a test ends a suspended WaitFrame without the exit flag.
        if (resumeOnPump && manager) {
            manager->Resume();
            resumeOnPump = false;
        }
    }
    static void Wait() { now += 5; }
    static bool Exit() { return exit; }
    static void Title(const char* text) { titles.push_back(text); }

    static CTimeClock Clock()
    {
        CTimeClock c;
        c.now = &Now;
        c.sleep = &Sleep;
        c.pump = &Pump;
        c.waitMessage = &Wait;
        c.exitRequested = &Exit;
        c.setTitle = &Title;
        return c;
    }
};
uint32_t FakeClock::now = 0;
uint32_t FakeClock::pumps = 0;
uint32_t FakeClock::sleeps = 0;
bool FakeClock::exit = false;
bool FakeClock::resumeOnPump = false;
CTimeManager* FakeClock::manager = nullptr;
std::vector<std::string> FakeClock::titles;

class TimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset must come before Start, which takes the clock and reads the time from it.
        FakeClock::now = 100000;
        FakeClock::pumps = 0;
        FakeClock::sleeps = 0;
        FakeClock::exit = false;
        FakeClock::resumeOnPump = false;
        FakeClock::titles.clear();
        FakeClock::manager = &time;
        time.Start(FakeClock::Clock());
    }
    CTimeManager time;
};

}  // namespace

TEST_F(TimeTest, DefaultIntervalIsTheNearestFixedPointOf16_666666)
{
    // 16.666... ms times 65536 is 1092266.67, which rounds to 1092267, and SetFPS(60) must give
    // the same value.
    EXPECT_EQ(time.GetInterval(), 1092267u);
    EXPECT_EQ(time.GetFlags(), TIME_PAUSE_WHEN_SUSPENDED);
    time.SetFPS(60);
    EXPECT_EQ(time.GetInterval(), 1092267u);
    // GetDelayTime converts back by dividing by 65536, about 16.6667 ms.
    EXPECT_EQ(time.GetDelayTime(), 1092267.0f / 65536.0f);
}

TEST_F(TimeTest, SixtyOnTimeWaitsTakeOneSecondOnTheGrid)
{
    uint32_t start = FakeClock::now;
    std::vector<uint32_t> lengths;
    uint32_t last = start;
    for (int i = 0; i < 60; ++i) {
        EXPECT_EQ(time.WaitFrame(), 0);
        lengths.push_back(FakeClock::now - last);
        last = FakeClock::now;
    }
    // Sixty intervals total 65536020 in 16.16, or 1000.0003 ms, so the clock lands on exactly
    // 1000.
    EXPECT_EQ(FakeClock::now - start, 1000u);
    // 16.666... ms frames: 16, 17, 17 in turn.
    EXPECT_EQ(lengths[0], 16u);
    EXPECT_EQ(lengths[1], 17u);
    EXPECT_EQ(lengths[2], 17u);
    EXPECT_EQ(lengths[3], 16u);
    EXPECT_EQ(time.GetTimeCount(), 60);
}

TEST_F(TimeTest, ForceFrameLimitReportsEveryNthLateFrameOnTime)
{
    // With a limit of 12, the late frames at indices 11, 23 and 35 return 0 for on time and all
    // the others return 1.
    time.SetForceFrame(12);
    std::vector<int> late;
    for (int i = 0; i < 36; ++i) {
        FakeClock::now += 100;  // always late
        late.push_back(time.WaitFrame());
    }
    for (int i = 0; i < 36; ++i)
        EXPECT_EQ(late[static_cast<size_t>(i)], (i % 12 == 11) ? 0 : 1) << i;
}

TEST_F(TimeTest, WithoutForceFrameALateCallerIsNeverOnTime)
{
    for (int i = 0; i < 30; ++i) {
        FakeClock::now += 100;
        // Without the limit every late call returns 1, and IsDelayTime agrees.
        EXPECT_EQ(time.WaitFrame(), 1);
        EXPECT_EQ(time.IsDelayTime(), 1);
    }
}

TEST_F(TimeTest, RatesOfZeroOrBelowAndBadIntervalsChangeNothing)
{
    time.SetFPS(30);
    uint32_t interval = time.GetInterval();
    // Zero and negative rates, including the int32 minimum, leave the 30 FPS interval as it was.
    for (int32_t fps : {0, -1, -60, std::numeric_limits<int32_t>::min()}) {
        time.SetFPS(fps);
        EXPECT_EQ(time.GetInterval(), interval) << fps;
    }
    // Negative, NaN, infinite and oversized intervals are refused; 1e9 ms times 65536 is about
    // 6.6e13, far beyond 32 bits.
    for (float ms : {-1.0f, std::nanf(""), std::numeric_limits<float>::infinity(),
                     -std::numeric_limits<float>::infinity(), 1e9f}) {
        time.SetInterval(ms);
        EXPECT_EQ(time.GetInterval(), interval) << ms;
    }
    time.SetInterval(0.0f);
    EXPECT_EQ(time.GetInterval(), 0u);
    time.SetInterval(20.0f);
    // 20 ms is 1310720 in 16.16, which converts back to exactly 20.
    EXPECT_EQ(time.GetDelayTime(), 20.0f);
}

TEST_F(TimeTest, ShowTimeWritesTheRateAndPauseTitles)
{
    time.SetShowTime(true);
    ASSERT_EQ(FakeClock::titles.size(), 1u);
    // Turning the display on writes a title at once, before any frame has been counted.
    EXPECT_EQ(FakeClock::titles[0], "0 / 0 FPS");
    for (int i = 0; i < 61; ++i)
        time.WaitFrame();
    ASSERT_GE(FakeClock::titles.size(), 2u);
    // After 61 waits a full second has passed on the grid, so both rates read 60.
    EXPECT_EQ(FakeClock::titles.back(), "60 / 60 FPS");
    EXPECT_EQ(time.GetCurrentFPS(), 60);
    EXPECT_EQ(time.GetCurrentFPS2(), 60);
    time.Suspend();
    // The first pump inside the suspended WaitFrame resumes the manager, so the wait returns after
    // it has shown the pause title.
    FakeClock::resumeOnPump = true;
    time.WaitFrame();
    EXPECT_NE(std::find(FakeClock::titles.begin(), FakeClock::titles.end(), "-- Pause --"),
              FakeClock::titles.end());
}

TEST_F(TimeTest, ASuspendedWaitEndsOnExitRequestAndTimeRestartsAfterResume)
{
    time.Suspend();
    FakeClock::exit = true;
    time.WaitFrame();  // returns although still suspended
    // The exit request ended the wait without clearing TIME_SUSPENDED.
    EXPECT_NE(time.GetFlags() & TIME_SUSPENDED, 0u);
    FakeClock::exit = false;
    time.Resume();
    // Resume sets TIME_RESTART, and the next wait clears it and reports on time even after a 5000
    // ms gap.
    EXPECT_NE(time.GetFlags() & TIME_RESTART, 0u);
    FakeClock::now += 5000;  // time spent suspended is not made up
    EXPECT_EQ(time.WaitFrame(), 0);
    EXPECT_EQ(time.GetFlags() & TIME_RESTART, 0u);
}

TEST_F(TimeTest, WithoutPauseWaitsGoOnWhileSuspended)
{
    time.SetTimePause(false);
    time.Suspend();
    uint32_t start = FakeClock::now;
    EXPECT_EQ(time.WaitFrame(), 0);
    // With pausing off, a suspended manager still waits the usual first frame of 16 ms.
    EXPECT_EQ(FakeClock::now - start, 16u);
}

TEST_F(TimeTest, AfterAStallTheSecondMarkMovesOnByOneSecondPerWait)
{
    for (int i = 0; i < 10; ++i)
        time.WaitFrame();
    FakeClock::now += 5000;
    time.WaitFrame();
    time.WaitFrame();
    // Two waits after a 5000 ms stall are enough for the first rate to read 1, with the second at
    // most 1.
    EXPECT_EQ(time.GetCurrentFPS(), 1);
    EXPECT_LE(time.GetCurrentFPS2(), 1);
}

TEST_F(TimeTest, SleepPumpingSleepsShortAndPumpsToTheEnd)
{
    uint32_t start = FakeClock::now;
    time.SleepPumping(10);
    // A 10 ms wait is a single sleep, pumped until at least 10 ms have passed.
    EXPECT_EQ(FakeClock::sleeps, 1u);
    EXPECT_GE(FakeClock::now - start, 10u);
    FakeClock::sleeps = 0;
    FakeClock::pumps = 0;
    time.SleepPumping(0);
    EXPECT_EQ(FakeClock::sleeps, 0u);
    // A zero wait never sleeps and pumps once.
    EXPECT_EQ(FakeClock::pumps, 1u);
}

// An interval of 0 is no frame wait with every frame on time, however long
// the frames take, so the renderers draw each one.
TEST_F(TimeTest, ZeroIntervalFramesAreAllOnTime)
{
    for (float ms : {0.0f, 1e-6f}) {
        // 1e-6 ms times 65536 is about 0.066, which rounds to an interval of 0, the same as 0.0.
        time.SetInterval(ms);
        ASSERT_EQ(time.GetInterval(), 0u);
        FakeClock::sleeps = 0;
        for (int frame = 0; frame < 50; ++frame) {
            FakeClock::now += 7;  // the frame's own work
            EXPECT_EQ(time.WaitFrame(), 0) << ms << " frame " << frame;
        }
        EXPECT_EQ(FakeClock::sleeps, 0u);
        EXPECT_EQ(time.IsDelayTime(), 0);
    }
}

// A wait of seconds sleeps in slices and pumps between them, and an exit
// request ends it early.
TEST_F(TimeTest, LongWaitsPumpBetweenSlicesAndEndOnExit)
{
    uint32_t start = FakeClock::now;
    time.SleepPumping(2500);
    EXPECT_GE(FakeClock::now - start, 2500u);
    // Sleeps come in kSleepSlice pieces, so 2500 ms takes at least 2500 / kSleepSlice of them,
    // with a pump between each pair.
    EXPECT_GE(FakeClock::sleeps, 2500u / CTimeManager::kSleepSlice);
    EXPECT_GE(FakeClock::pumps, FakeClock::sleeps - 1);

    time.SetInterval(3000.0f);
    FakeClock::exit = true;
    start = FakeClock::now;
    time.WaitFrame();
    // With a 3000 ms interval and exit requested, the wait stops within one slice plus the 1 ms a
    // pump adds.
    EXPECT_LE(FakeClock::now - start, CTimeManager::kSleepSlice + 1);
}
