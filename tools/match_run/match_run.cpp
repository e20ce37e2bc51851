// match_run: runs one match of the test bed (matchbed.h) on a generated data
// set and prints a per-frame CSV trace and the final hash.
//   match_run --data FOLDER [--stage ta|sc|hg|bt] [--area N]
//             [--players K,K,K,K] [--charas C,C,C,C] [--items I,I,I,I] [--input FILE]
//             [--seed N] [--clock N] [--cap N] [--trace FILE|-] [--events FILE|-]
//             [--times 0|1]
// K is pad, net, cpu or word (default word,cpu,cpu,cpu); C a character id
// 1-8 (default 1,2,3,4); I the item kind 0-7 each character starts holding,
// 8 for none (the default). --events writes the event lines of matchbed.h
// (sounds, item slots, layer order); --times 1 prints the frames' mean and
// slowest wall-clock time (a measurement, not a result). It prints the end ("result over|cap area
// N": whether the match ended or the cap stopped it), the players' places, scores and states, and
// last "frames N" and "hash <16 hex digits>". Exit code 0 when the match ran, 1 when the game
// stopped with a fatal error (its message printed), 2 for a usage error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "tools/match_run/matchbed.h"

namespace {

int Usage(const char* why)
{
    std::fprintf(stderr,
                 "match_run: %s\n"
                 "usage: match_run --data FOLDER [--stage ta|sc|hg|bt] [--area N] [--players "
                 "K,K,K,K] [--charas C,C,C,C]\n"
                 "                 [--items I,I,I,I] [--input FILE] [--seed N] [--clock N] [--cap "
                 "N] [--trace FILE|-]\n"
                 "                 [--events FILE|-] [--times 0|1]\n",
                 why);
    return 2;
}

bool Number(const char* text, long long low, long long high, long long& out)
{
    char* end = nullptr;
    out = std::strtoll(text, &end, 0);
    return *text && !*end && out >= low && out <= high;
}

// Four comma-separated numbers in [low, high] into out.
bool FourNumbers(const std::string& text, long long low, long long high, int32_t* out)
{
    std::stringstream list(text);
    std::string item;
    int count = 0;
    while (std::getline(list, item, ',') && count < 4) {
        long long n = 0;
        if (!Number(item.c_str(), low, high, n))
            return false;
        out[count++] = static_cast<int32_t>(n);
    }
    return count == 4 && !std::getline(list, item, ',');
}

}  // namespace

int main(int argc, char** argv)
{
    CMatchBedOptions o;
    std::string tracePath, eventsPath;
    bool times = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc)
            return Usage(("missing value of " + a).c_str());
        const char* v = argv[++i];
        long long n = 0;
        if (a == "--data") {
            o.dataFolder = v;
        } else if (a == "--stage") {
            o.stageType = matchBedStageType(v);
            if (!o.stageType)
                return Usage("unknown stage");
        } else if (a == "--area" && Number(v, 0, 1000, n)) {
            o.firstArea = static_cast<int32_t>(n);
        } else if (a == "--players") {
            std::stringstream list(v);
            std::string kind;
            int count = 0;
            while (std::getline(list, kind, ',') && count < 4)
                o.players[count++] = kind;
            if (count != 4 || std::getline(list, kind, ','))
                return Usage("--players takes four kinds");
        } else if (a == "--charas") {
            if (!FourNumbers(v, 1, 8, o.charas))
                return Usage("--charas takes four character ids 1-8");
        } else if (a == "--items") {
            if (!FourNumbers(v, 0, 8, o.items))
                return Usage("--items takes four item kinds 0-8");
        } else if (a == "--input") {
            std::string error;
            if (!o.input.Load(v, &error))
                return Usage(error.c_str());
        } else if (a == "--seed" && Number(v, 0, 0xFFFFFFFFll, n)) {
            o.seed = static_cast<uint32_t>(n);
        } else if (a == "--clock" && Number(v, 0, 0xFFFFFFFFll, n)) {
            o.clock = static_cast<uint32_t>(n);
        } else if (a == "--cap" && Number(v, 1, 10000000, n)) {
            o.frames = static_cast<int32_t>(n);
        } else if (a == "--trace") {
            tracePath = v;
        } else if (a == "--events") {
            eventsPath = v;
        } else if (a == "--times" && Number(v, 0, 1, n)) {
            times = n == 1;
        } else {
            return Usage(("bad argument " + a).c_str());
        }
    }
    if (o.dataFolder.empty())
        return Usage("--data is required");

    std::ofstream file;
    std::ostream* trace = nullptr;
    if (tracePath == "-") {
        trace = &std::cout;
    } else if (!tracePath.empty()) {
        file.open(tracePath, std::ios::binary);
        if (!file)
            return Usage("cannot write the trace file");
        trace = &file;
    }
    std::ofstream eventsFile;
    std::ostream* events = nullptr;
    if (eventsPath == "-") {
        events = &std::cout;
    } else if (!eventsPath.empty()) {
        eventsFile.open(eventsPath, std::ios::binary);
        if (!eventsFile)
            return Usage("cannot write the events file");
        events = &eventsFile;
    }
    const CMatchBedResult r = matchBedRun(o, trace, events);
    std::cout.flush();
    if (!r.ok) {
        std::printf("match_run: %s\n", r.error.c_str());
        return 1;
    }
    std::printf("result %s area %d\n", r.over ? "over" : "cap", r.area);
    std::printf("ranks %d,%d,%d,%d\nscores %d,%d,%d,%d\nstates %d,%d,%d,%d\n", r.rank[0], r.rank[1], r.rank[2],
                r.rank[3], r.score[0], r.score[1], r.score[2], r.score[3], r.state[0], r.state[1], r.state[2],
                r.state[3]);
    if (times)
        std::printf("frame time mean %.3f ms, slowest %.3f ms (frame %d)\n", r.meanFrameMs,
                    r.slowestFrameMs, r.slowestFrame);
    std::printf("frames %d\nhash %016llx\n", r.frames, static_cast<unsigned long long>(r.hash));
    return 0;
}
