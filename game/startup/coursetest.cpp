// The test-only course run: its settings, the course with every frame
// hashed, the result file.
#include "game/startup/coursetest.h"

#include <cstdio>
#include <sstream>

#include "game/frame/config.h"
#include "game/frame/gamerand.h"
#include "game/frame/gametimes.h"
#include "game/frame/hostapi.h"
#include "game/frame/skin.h"
#include "game/frame/start.h"
#include "game/frame/startup.h"
#include "game/frame/sysfatal.h"
#include "game/frame/ui/uikit.h"
#include "game/match/bgm.h"
#include "game/match/charadata.h"
#include "game/match/matchclock.h"
#include "game/match/matchtrace.h"
#include "game/scenes/course/course.h"
#include "game/startup/gamestart.h"

namespace {

const char kSettingsFile[] = "coursetest.txt";
const char kResultFile[] = "coursetest-result.txt";

bool Number(std::istringstream& in, long long low, long long high, long long& out)
{
    return static_cast<bool>(in >> out) && out >= low && out <= high;
}

// The run in progress: the settings, the clock, the result text.
struct Run {
    const CCourseTestSettings* settings = nullptr;
    std::string text;
    int32_t events = 0;
    uint64_t hash = 0;
    int32_t frames = 0;
};
Run* g_run = nullptr;

uint32_t FixedClock() { return g_run->settings->clock; }

void Frame(const CMatch& match, int32_t frame, void*)
{
    g_run->hash = matchTraceHash(g_run->hash, matchTraceRow(frame, match));
    g_run->frames = frame + 1;
    gameMarkMatchFrame(match, frame);
}

void End(const CMatch&, bool, void*) { gameHoldMatchEnd(); }

std::string List(const int32_t v[4])
{
    char text[80];
    std::snprintf(text, sizeof text, "%d,%d,%d,%d", v[0], v[1], v[2], v[3]);
    return text;
}

void Event(CourseEvent& e)
{
    Run& r = *g_run;
    r.hash = kMatchTraceHashStart;
    r.frames = 0;
    CCourseWatch watch;
    watch.frame = Frame;
    watch.end = End;
    watch.frameCap = r.settings->cap;
    const bool over = courseRunEventWatched(e, watch);
    char text[256];
    std::snprintf(text, sizeof text, "event %d stage %d\nranks %s\nscores %s\nframes %d\nover %d\nhash %016llx\n",
                  ++r.events, e.stageType, List(e.rank).c_str(), List(e.score).c_str(), r.frames, over ? 1 : 0,
                  static_cast<unsigned long long>(r.hash));
    r.text += text;
}

// The game's start-up as `start` runs it, without the launch dialog.
void StartUp()
{
    sysMountDataFile();
    sysStartup("data/sys/prop.txt");
    configRead();
    g_host.ksSetFPS(60);
    g_host.ksSetForceFrame(12);
    g_host.kstsSetLinearMode(1);
    sysReinit();
    bgmInit();
    charaLoadTable();
}

void WriteResult(const std::string& text)
{
    if (std::FILE* f = std::fopen(kResultFile, "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

void Body()
{
    std::string text;
    if (std::FILE* f = std::fopen(kSettingsFile, "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && text.size() < 65536)
            text.append(buffer, n);
        std::fclose(f);
    }
    CCourseTestSettings settings;
    std::string error;
    if (!courseTestParse(text, settings, error)) {
        WriteResult("error " + error + "\n");
        return;
    }
    StartUp();
    WriteResult(courseTestPlay(settings));
}

}  // namespace

bool courseTestParse(const std::string& text, CCourseTestSettings& out, std::string& error)
{
    out = CCourseTestSettings();
    std::istringstream lines(text);
    std::string line;
    int32_t number = 0;
    while (std::getline(lines, line)) {
        ++number;
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        std::istringstream in(line);
        std::string key;
        if (!(in >> key))
            continue;
        long long v = 0;
        bool ok = true;
        if (key == "seed" && Number(in, 0, 0xFFFFFFFFll, v)) {
            out.seed = static_cast<uint32_t>(v);
        } else if (key == "clock" && Number(in, 0, 0xFFFFFFFFll, v)) {
            out.clock = static_cast<uint32_t>(v);
        } else if (key == "cap" && Number(in, 0, 10000000, v)) {
            out.cap = static_cast<int32_t>(v);
        } else if (key == "charas") {
            for (int32_t& id : out.charas) {
                ok = ok && Number(in, 1, kCharaCount, v);
                id = static_cast<int32_t>(v);
            }
        } else if (key == "event" && out.entries < 4 && Number(in, 1, 4, v)) {
            out.program[out.entries++] = {static_cast<int32_t>(v), 1};
        } else {
            ok = false;
        }
        std::string rest;
        if (!ok || in >> rest) {
            error = "line " + std::to_string(number) + ": \"" + line + "\"";
            return false;
        }
    }
    if (out.entries == 0)
        out.program[out.entries++] = {1, 1};
    return true;
}

std::string courseTestPlay(const CCourseTestSettings& settings)
{
    Run run;
    run.settings = &settings;
    g_run = &run;
    CRandLcg random(settings.seed);
    gameRandInstall(&random);
    CMatchClock clock;
    clock.now = FixedClock;
    g_matchClock.Set(&clock);
    struct Restore {
        ~Restore()
        {
            g_matchClock.Set(nullptr);
            gameRandInstall(nullptr);
            g_run = nullptr;
        }
    } restore;

    courseNetMode = false;
    CourseInfo course;
    courseSetCpu(course, settings.charas, settings.program, settings.entries);
    gameTimesMark("course-start");
    coursePlay(course, false, CCourseScreens(), Event);
    gameTimesMark("course-end");
    run.text += "points " + List(course.points) + "\ndone\n";
    return run.text;
}

int32_t courseTestStart(int32_t) noexcept { return coreStartWith(Body, gameShutdown); }
