// match_stress: times the stress scene (stressscene.h) natively or under
// Wine: per frame the pools are topped up to their limits, then one frame of
// the match's loop is timed (update, hits, draw order, drawing preparation);
// prints a table of microseconds per frame (mean, median, 99th percentile,
// maximum) and the host calls
// a frame makes (the fake host counts the calls without keeping them; its
// sprite model's cost is in the figures). Fails when the game stops or a bad host handle was used.
// Usage: match_stress [FRAMES] (default 2000, after 100 warm-up frames).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "game/frame/sysfatal.h"
#include "tools/match_stress/stressscene.h"

namespace {

struct Stats {
    double mean, median, p99, max;
};

Stats Summarise(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    double sum = 0;
    for (double x : v)
        sum += x;
    const size_t n = v.size();
    return {sum / n, v[n / 2], v[std::min(n - 1, n * 99 / 100)], v.back()};
}

double Micro(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double, std::micro>(b - a).count();
}

}  // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    try {
        CStressScene scene;
        CMatch& m = scene.Match();
        std::vector<double> frame, calls;
        size_t fullFrames = 0;
        scene.Host().SetRecording(false);
        for (int f = -100; f < frames; ++f) {
            scene.TopUp();
            fullFrames += m.effects.ActiveInstances() == kEffectPool && m.items.activeCount == kItemSlots;
            const uint64_t before = scene.Host().CallCount();
            const auto t0 = std::chrono::steady_clock::now();
            if (!scene.Frame()) {
                std::fprintf(stderr, "match_stress: the match ended\n");
                return 1;
            }
            const auto t1 = std::chrono::steady_clock::now();
            if (f >= 0) {
                frame.push_back(Micro(t0, t1));
                calls.push_back(static_cast<double>(scene.Host().CallCount() - before));
            }
        }
        const Stats u = Summarise(frame), c = Summarise(calls);
        std::printf("stress scene: 4 characters in the air over ledge cells, %d items, %d special slots,\n"
                    "%d effect instances, %d particles; %d frames\n",
                    m.items.activeCount, kSpecialSlots, m.effects.ActiveInstances(), m.effects.ActiveParticles(),
                    frames);
        std::printf("%-22s %10s %10s %10s %10s\n", "per frame", "mean", "median", "p99", "max");
        std::printf("%-22s %10.1f %10.1f %10.1f %10.1f\n", "frame (us)", u.mean, u.median, u.p99, u.max);
        std::printf("%-22s %10.0f %10.0f %10.0f %10.0f\n", "host calls", c.mean, c.median, c.p99, c.max);
        std::printf("frames with full instance and item pools: %zu of %d\n", fullFrames, frames + 100);
        if (!scene.Host().Errors().empty()) {
            std::fprintf(stderr, "match_stress: bad host handle: %s\n", scene.Host().Errors().front().c_str());
            return 1;
        }
    } catch (const CExceptGame&) {
        std::fprintf(stderr, "match_stress: the game stopped with a fatal error\n");
        return 1;
    }
    return 0;
}
