// The test-only course run: its settings, the course with every frame
// hashed, the result file; and the game with its courses' events recorded.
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

// Every file name is relative to the current folder.
const char kSettingsFile[] = "coursetest.txt";
const char kResultFile[] = "coursetest-result.txt";
const char kRecordFile[] = "course-record.txt";

// Reads one integer and checks it against the inclusive range low..high; a failed read or a value
// outside the range gives false, so "seed -1" is refused.
bool Number(std::istringstream& in, long long low, long long high, long long& out)
{
    return static_cast<bool>(in >> out) && out >= low && out <= high;
}

// The run in progress: the settings, the clock, the result text.
struct Run {
    const CCourseTestSettings* settings = nullptr;
    std::string text;
    int32_t events = 0;
};
// Set only while courseTestPlay runs; FixedClock and Event read through it, so they may be called
// only inside that call.
Run* g_run = nullptr;

// Every call returns the same configured value, so the CPU opponents are seeded alike on every
// run.
uint32_t FixedClock() { return g_run->settings->clock; }

// Four values, comma-separated: {1,2,3,4} becomes "1,2,3,4".
std::string List(const int32_t v[4])
{
    char text[80];
    std::snprintf(text, sizeof text, "%d,%d,%d,%d", v[0], v[1], v[2], v[3]);
    return text;
}

// An event's trace as its watch keeps it: the hash over the frames' rows,
// the frames run, and whether the last picture is held at the end.
struct Trace {
    uint64_t hash = kMatchTraceHashStart;
    int32_t frames = 0;
    bool hold = false;
};

void TraceFrame(const CMatch& match, int32_t frame, void* context)
{
    Trace& t = *static_cast<Trace*>(context);
    t.hash = matchTraceHash(t.hash, matchTraceRow(frame, match));
    // Frames are counted from 0, so a last frame of 599 gives 600.
    t.frames = frame + 1;
    gameMarkMatchFrame(match, frame);
}

void TraceEnd(const CMatch&, bool, void* context)
{
    // Only the course test holds the last picture; the record run marks "match-end" directly.
    if (static_cast<const Trace*>(context)->hold)
        gameHoldMatchEnd();
    else
        gameTimesMark("match-end");
}

// Plays the event with every frame hashed and marked; its lines of the
// result, numbered n.
std::string EventLines(CourseEvent& e, int32_t n, int32_t cap, bool hold)
{
    Trace trace;
    trace.hold = hold;
    CCourseWatch watch;
    watch.frame = TraceFrame;
    watch.end = TraceEnd;
    watch.context = &trace;
    watch.frameCap = cap;
    const bool over = courseRunEventWatched(e, watch);
    char text[256];
    std::snprintf(text, sizeof text, "event %d stage %d\nranks %s\nscores %s\nframes %d\nover %d\nhash %016llx\n", n,
                  e.stageType, List(e.rank).c_str(), List(e.score).c_str(), trace.frames, over ? 1 : 0,
                  static_cast<unsigned long long>(trace.hash));
    return text;
}

void Event(CourseEvent& e)
{
    Run& r = *g_run;
    r.text += EventLines(e, ++r.events, r.settings->cap, true);
}

// The record of startrecord: the events so far.
int32_t g_recorded = 0;

void RecordEvent(CourseEvent& e)
{
    // Opens, appends and closes the file for each event, so the lines of finished events stay on
    // disk if the game ends mid-course; when the file cannot be opened, the event's lines are
    // dropped.
    const std::string lines = EventLines(e, ++g_recorded, 0, false);
    if (std::FILE* f = std::fopen(kRecordFile, "ab")) {
        std::fwrite(lines.data(), 1, lines.size(), f);
        std::fclose(f);
    }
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
        // The size is checked before each append, so at most 65536 + 4095 bytes are read; a
        // missing file leaves the text empty, and the defaults apply.
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && text.size() < 65536)
            text.append(buffer, n);
        std::fclose(f);
    }
    CCourseTestSettings settings;
    std::string error;
    // On a parse error only the error line is written, and the game is never started.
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
    // Resetting first means a failed parse never leaves settings from an earlier call.
    out = CCourseTestSettings();
    std::istringstream lines(text);
    std::string line;
    int32_t number = 0;
    while (std::getline(lines, line)) {
        ++number;
        // Everything from "#" on is cut; lines left blank are skipped but still counted for the
        // error message.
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
            // All four characters are needed; after the first failure ok stays false and no more
            // values are read.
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
        // A trailing token is an error too, so "seed 5 6" is refused.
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
    // The destructor uninstalls the local random context and clock and clears g_run, even when the
    // course leaves by an exception, before those locals go away.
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
    // Event runs once per event and appends its numbered lines to run.text.
    coursePlay(course, false, CCourseScreens(), Event);
    gameTimesMark("course-end");
    run.text += "points " + List(course.points) + "\ndone\n";
    return run.text;
}

int32_t courseTestStart(int32_t) noexcept { return coreStartWith(Body, gameShutdown); }

int32_t courseRecordStart(int32_t) noexcept
{
    // The numbering restarts and the record file is truncated, so each startrecord begins an empty
    // record that RecordEvent then appends to.
    g_recorded = 0;
    if (std::FILE* f = std::fopen(kRecordFile, "wb"))
        std::fclose(f);
    return gameStartWith(RecordEvent);
}
