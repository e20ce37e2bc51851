// The match test bed: one match on a data set held by the fake host, with
// chosen players, seeds, clock and frame cap, driven from an input script,
// writing one CSV trace row per frame and a final hash of the trace.
//
// Players: "pad" (the scripted words become keyboard states for player 0 and
// pad states for the others, so the real pad controller finds the edges and
// dashes), "net" (the words go through a scripted lock-step exchange: ORed
// over each five-frame cycle, made current on its last frame; player 0 must
// then be net, as its controller steps the exchange), "cpu" (the CPU
// controller, seeded from the clock) and "word" (a controller that takes its
// flags straight from the word every frame).
//
// The match is the game's own (set-up, frame loop, rules, CPU players) on
// the fake host; each frame the bed runs one frame of the match's loop and
// writes a trace row (the match's trace, game/match/matchtrace.h, with its
// FNV-1a hash). The run stops when the match is over or at the frame cap. A
// run fails when a host handle outlives the match or a bad handle was used.
//
// Events (optional, beside the trace and outside its hash): what a frame did
// that the trace does not show, one line each, the frame number first:
//   "<f> se <n>"          the game group's sound effect n started
//   "<f> item <slot> <kind> <state> <x> <y> <z> <frame>"  an item slot that
//                         is new or changed (state, place or picture)
//   "<f> item <slot> gone" an item slot that was freed
//   "<f> layers <j>,<j>,..." the area's layer sprites in draw order, when
//                         that order or the set of them changed
#ifndef KS_TOOLS_MATCH_RUN_MATCHBED_H
#define KS_TOOLS_MATCH_RUN_MATCHBED_H

#include <cstdint>
#include <ostream>
#include <string>

#include "tools/match_run/inputscript.h"

struct CMatchBedOptions {
    std::string dataFolder;           // the generated data set (its "data/" below it)
    int32_t stageType = 2;            // 1 ta, 2 sc, 3 hg, 4 bt
    int32_t firstArea = 0;
    std::string players[4] = {"word", "cpu", "cpu", "cpu"};
    int32_t charas[4] = {1, 2, 3, 4};  // character ids 1-8
    int32_t items[4] = {8, 8, 8, 8};   // item kind each starts holding (8 none)
    uint32_t seed = 1;                // the match's random context
    uint32_t clock = 1000000;         // seconds, for the CPU seeds
    int32_t frames = 600;             // the frame cap
    CInputScript input;
    // A live net game: the net players read the exchange already in the net
    // seam (a session's) instead of the scripted one, and the match draws
    // from the game's shared generator (the session's start barrier seeds it).
    bool liveNet = false;
};

struct CMatchBedResult {
    bool ok = false;
    std::string error;  // the fatal message or the set-up error when not ok
    int32_t frames = 0;   // frames run
    bool over = false;    // the match ended (else the cap stopped it)
    int32_t area = 0;     // the area it ended in
    int32_t rank[4] = {-1, -1, -1, -1};
    int32_t score[4] = {};
    int32_t state[4] = {};
    uint64_t hash = 0;
    // Wall-clock time of the frames (the match's loop only, no trace):
    // their mean, the slowest and the frame it was.
    double meanFrameMs = 0, slowestFrameMs = 0;
    int32_t slowestFrame = -1;
};

// Runs the match; trace rows go to trace and event lines to events when
// they are not null.
CMatchBedResult matchBedRun(const CMatchBedOptions& options, std::ostream* trace,
                            std::ostream* events = nullptr);

// The stage type of a name ("ta", "sc", "hg", "bt" or "1"-"4"); 0 for none.
int32_t matchBedStageType(const std::string& name);

#endif
