// Timing marks of the game, written to the file KS_GAME_TIMES names.
#include "game/frame/gametimes.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// The file is opened once, on the first call, and then kept. An unset or empty KS_GAME_TIMES
// leaves it null, so every later call returns without writing. Append mode keeps the lines of
// earlier runs.
FILE* File()
{
    static FILE* file = [] {
        const char* path = std::getenv("KS_GAME_TIMES");
        return path && *path ? std::fopen(path, "a") : nullptr;
    }();
    return file;
}

// The process's start in the steady clock's milliseconds.
double StartMs()
{
#ifdef _WIN32
    // The process's creation time is moved onto the steady clock's scale. FILETIME counts 100 ns
    // ticks, so a creation 2 s ago gives 20,000,000 ticks, which is 2000 ms, and start becomes the
    // current steady reading minus 2000. The value is computed once.
    static const double start = [] {
        FILETIME created, exited, kernel, user, now;
        GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
        GetSystemTimeAsFileTime(&now);
        auto ticks = [](const FILETIME& t) {
            return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
        };
        double age = static_cast<double>(ticks(now) - ticks(created)) / 10000.0;
        double steady =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
        return steady - age;
    }();
    return start;
#else
    // Here the start is 0, so gameTimesNow is the steady clock's raw reading.
    return 0;
#endif
}

}  // namespace

bool gameTimesOn() { return File() != nullptr; }

double gameTimesNow()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count() -
           StartMs();
}

void gameTimesMark(const char* name)
{
    if (FILE* f = File()) {
        std::fprintf(f, "mark %s %.1f\n", name, gameTimesNow());
        // Each line is flushed at once, so it is in the file even when the process ends without
        // closing it.
        std::fflush(f);
    }
}

void gameTimesFrame(double game, double render, double present, double wait)
{
    if (FILE* f = File()) {
        std::fprintf(f, "frame %.3f %.3f %.3f %.3f\n", game, render, present, wait);
        std::fflush(f);
    }
}
