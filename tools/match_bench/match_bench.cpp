// match_bench: the CPU time of the match's frame on the fake host (full draw
// preparation: the draw order, sprite placement and every host call, but no
// rendering). Scenes: a 4-CPU race on the generated race stage (replayed from
// the start when it ends), a 4-CPU battle (likewise), and the stress scene
// (256 effect instances, 256 particles, 64 items, 16 special slots, four
// characters in the air over ledges; tools/match_stress). Each runs 300
// warm-up frames, then the measured ones, and prints the mean, median, 99th
// percentile and maximum of a frame (the frames that load the race's next
// area apart, on their own line), of its update (everything before the draw: controllers, characters, items,
// slots, hits, rules, camera) and of its draw preparation (draw order,
// layers, sprite placement, items and effects), and the host calls a frame
// makes by family.
//   match_bench [--data FOLDER] [--frames N] [--reps N] [--scene race|battle|stress]
// The best of --reps runs (3) is reported. Targets: the 4-player matches
// mean <= 0.1 ms and p99 <= 0.5 ms a frame, the stress scene <= 1 ms.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "game/frame/gamerand.h"
#include "game/frame/sysfatal.h"
#include "game/match/bgm.h"
#include "game/match/charadata.h"
#include "game/match/match.h"
#include "game/match/matchclock.h"
#include "game/testhost/fakehost.h"
#include "tools/match_stress/stressscene.h"

namespace {

using Clock = std::chrono::steady_clock;

// Host function name -> family, from the one table of host functions.
const std::map<std::string, std::string>& Families()
{
    static const std::map<std::string, std::string> table = {
#define KS_HOST_FN(family, result, name, parameters) {#name, #family},
#include "hostapi/ks_hostapi_rows.h"
#undef KS_HOST_FN
    };
    return table;
}

// The marks inside a frame: the draw decision and the render call.
Clock::time_point g_drawStart, g_drawEnd;
bool g_drew = false;
int32_t (*g_realDelay)() = nullptr;
int32_t (*g_realRender)() = nullptr;
int32_t MarkDelay()
{
    g_drawStart = Clock::now();
    return g_realDelay();
}
int32_t MarkRender()
{
    g_drawEnd = Clock::now();
    g_drew = true;
    return g_realRender();
}
uint32_t FixedClock() { return 1000000; }

struct Stats {
    double mean = 0, median = 0, p99 = 0, max = 0;
};

Stats StatsOf(std::vector<double> v)
{
    Stats s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    double sum = 0;
    for (double x : v)
        sum += x;
    s.mean = sum / v.size();
    s.median = v[v.size() / 2];
    s.p99 = v[std::min(v.size() - 1, v.size() * 99 / 100)];
    s.max = v.back();
    return s;
}

struct Result {
    Stats frame, update, draw;  // frames without an area load
    int32_t loads = 0;          // frames that loaded the next area
    Stats loadFrame;
    std::map<std::string, double> callsPerFrame;  // by family, area loads included
};

enum class Scene { Race, Battle, Stress };

void SetUp(CMatch& m, Scene scene)
{
    m.Reset();
    m.SetStage(scene == Scene::Race ? 1 : 4, 0);
    for (int32_t i = 0; i < 4; ++i) {
        m.SetPlayerType(i, ControllerCpu);
        m.SetPlayer(i, i + 1, charaMaxHp(i + 1), 8);
    }
    m.Setup();
    m.RunBegin(false);
}

// Puts the frame marks in place of the current fake host's two functions.
void InstallMarks()
{
    g_realDelay = g_host.ksIsDelayTime;
    g_realRender = g_host.kstsRender;
    g_host.ksIsDelayTime = MarkDelay;
    g_host.kstsRender = MarkRender;
}

// The calls of the host by family since the counts `before`, per frame.
std::map<std::string, double> CallsPerFrame(const FakeHost& host, const std::map<std::string, int64_t>& before,
                                             int32_t frames)
{
    std::map<std::string, double> out;
    for (const auto& c : host.CallCounts()) {
        const auto family = Families().find(c.first);
        const int64_t n = c.second - (before.count(c.first) ? before.at(c.first) : 0);
        if (n > 0)
            out[family == Families().end() ? "other" : family->second] += double(n) / frames;
    }
    return out;
}

// The times of one frame into the lists: the frame, its update (up to the
// draw decision) and its draw preparation (up to the render call).
struct Times {
    std::vector<double> total, update, draw, loads;
    void Add(Clock::time_point t0, Clock::time_point t1, bool load)
    {
        auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
        if (load) {
            loads.push_back(ms(t1 - t0));
            return;
        }
        total.push_back(ms(t1 - t0));
        update.push_back(g_drew ? ms(g_drawStart - t0) : ms(t1 - t0));
        draw.push_back(g_drew ? ms(g_drawEnd - g_drawStart) : 0.0);
    }
    void Into(Result& r) const
    {
        r.frame = StatsOf(total);
        r.update = StatsOf(update);
        r.draw = StatsOf(draw);
        r.loads = static_cast<int32_t>(loads.size());
        r.loadFrame = StatsOf(loads);
    }
};

constexpr int32_t kWarmup = 300;

Result RunScene(FakeHost& host, Scene scene, int32_t frames)
{
    Times times;
    std::map<std::string, int64_t> setupCalls;  // the calls of the replays' set-ups, left out
    std::map<std::string, int64_t> before;
    CRandLcg random(12345);
    gameRandInstall(&random);
    kevra::DRefPtr<CMatch> match;
    match.Create(1);
    SetUp(*match, scene);
    host.SetRecording(false);
    for (int32_t f = 0; f < kWarmup + frames; ++f) {
        if (f == kWarmup)
            before = host.CallCounts();
        g_drew = false;
        const uint32_t areaChanges = match->areaChanges;
        const Clock::time_point t0 = Clock::now();
        const bool going = match->RunFrame();
        const Clock::time_point t1 = Clock::now();
        if (!going) {
            // A finished race starts again (the set-up is not measured).
            match->RunEnd();
            match = nullptr;
            const std::map<std::string, int64_t> start = host.CallCounts();
            match.Create(1);
            SetUp(*match, scene);
            for (const auto& c : host.CallCounts())
                setupCalls[c.first] += c.second - (start.count(c.first) ? start.at(c.first) : 0);
            --f;
            continue;
        }
        if (f >= kWarmup)
            times.Add(t0, t1, match->areaChanges != areaChanges);
    }
    for (const auto& c : setupCalls)
        before[c.first] += c.second;
    Result r;
    r.callsPerFrame = CallsPerFrame(host, before, frames);
    host.SetRecording(true);
    host.ClearCalls();
    match->RunEnd();
    match = nullptr;
    gameRandInstall(nullptr);
    times.Into(r);
    return r;
}

// The stress scene of tools/match_stress: its pools topped up before every
// frame (not timed, its host calls left out), then one frame of the match's
// loop.
Result RunStress(int32_t frames)
{
    Times times;
    CStressScene scene;
    InstallMarks();
    scene.Host().SetRecording(false);
    std::map<std::string, int64_t> frameCalls;
    for (int32_t f = 0; f < kWarmup + frames; ++f) {
        scene.TopUp();
        const std::map<std::string, int64_t> before =
            f >= kWarmup ? scene.Host().CallCounts() : std::map<std::string, int64_t>();
        g_drew = false;
        const Clock::time_point t0 = Clock::now();
        if (!scene.Frame())
            break;
        const Clock::time_point t1 = Clock::now();
        if (f < kWarmup)
            continue;
        times.Add(t0, t1, false);
        for (const auto& c : scene.Host().CallCounts())
            frameCalls[c.first] += c.second - (before.count(c.first) ? before.at(c.first) : 0);
    }
    Result r;
    times.Into(r);
    for (const auto& c : frameCalls) {
        const auto family = Families().find(c.first);
        if (c.second > 0)
            r.callsPerFrame[family == Families().end() ? "other" : family->second] += double(c.second) / frames;
    }
    return r;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string data = "gamedata";
    int32_t frames = 10000, reps = 3;
    std::string only;  // one scene by its first word, or every scene
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--data"))
            data = argv[i + 1];
        else if (!std::strcmp(argv[i], "--frames"))
            frames = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--reps"))
            reps = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--scene"))
            only = argv[i + 1];
    }
    CMatchClock clock;
    clock.now = FixedClock;
    g_matchClock.Set(&clock);

    struct Row {
        const char* name;
        Scene scene;
        double targetMean, targetP99;
    } rows[] = {
        {"race 4 CPU", Scene::Race, 0.1, 0.5},
        {"battle 4 CPU", Scene::Battle, 0.1, 0.5},
        {"stress", Scene::Stress, 1.0, 1.0},
    };
    try {
        std::printf("match_bench: %d frames after 300 warm-up, best of %d; milliseconds per frame\n", frames, reps);
        std::printf("%-13s %8s %8s %8s %8s | %8s %8s | %8s %8s | %s\n", "scene", "mean", "median", "p99", "max",
                    "upd mean", "upd p99", "drw mean", "drw p99", "target (mean / p99)");
        std::vector<std::map<std::string, double>> calls;
        std::vector<const Row*> shown;
        for (const Row& row : rows) {
            if (!only.empty() && std::string(row.name).compare(0, only.size(), only) != 0)
                continue;
            shown.push_back(&row);
            Result best;
            for (int32_t rep = 0; rep < reps; ++rep) {
                Result r;
                if (row.scene == Scene::Stress) {
                    r = RunStress(frames);  // with a fake host of its own
                } else {
                    FakeHost host;
                    if (!host.AddFolder(data)) {
                        std::fprintf(stderr, "match_bench: cannot read %s\n", data.c_str());
                        return 2;
                    }
                    host.SetExitFrame(0x7FFFFFFF);
                    InstallMarks();
                    bgmInit();
                    charaLoadTable();
                    r = RunScene(host, row.scene, frames);
                    bgmExit();
                }
                if (rep == 0 || r.frame.mean < best.frame.mean)
                    best = r;
            }
            const bool met = best.frame.mean <= row.targetMean && best.frame.p99 <= row.targetP99;
            std::printf("%-13s %8.4f %8.4f %8.4f %8.4f | %8.4f %8.4f | %8.4f %8.4f | %.1f / %.1f %s\n", row.name,
                        best.frame.mean, best.frame.median, best.frame.p99, best.frame.max, best.update.mean,
                        best.update.p99, best.draw.mean, best.draw.p99, row.targetMean, row.targetP99,
                        met ? "met" : "MISSED");
            calls.push_back(best.callsPerFrame);
            if (best.loads > 0)
                std::printf("%-13s %d frames loaded the next area (not in the row above): mean %.3f, max %.3f\n", "",
                            best.loads, best.loadFrame.mean, best.loadFrame.max);
        }
        std::printf("\nhost calls per frame by family\n");
        for (size_t n = 0; n < calls.size(); ++n) {
            std::printf("%-13s", shown[n]->name);
            double sum = 0;
            for (const auto& c : calls[n]) {
                std::printf(" %s %.1f", c.first.c_str(), c.second);
                sum += c.second;
            }
            std::printf(" (all %.1f)\n", sum);
        }
    } catch (const CExceptGame&) {
        std::fprintf(stderr, "match_bench: the game stopped with a fatal error\n");
        return 1;
    }
    g_matchClock.Set(nullptr);
    return 0;
}
