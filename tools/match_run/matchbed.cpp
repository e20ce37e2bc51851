// The match test bed: set-up on the fake host, the scripted input paths, the
// frame loop and its trace.
#include "tools/match_run/matchbed.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "game/frame/config.h"
#include "game/frame/factories.h"
#include "game/frame/gamerand.h"
#include "game/frame/sysfatal.h"
#include "game/match/bgm.h"
#include "game/match/chara.h"
#include "game/match/charadata.h"
#include "game/match/cpucontroller.h"
#include "game/match/inputword.h"
#include "game/match/match.h"
#include "game/match/matchtrace.h"
#include "game/match/matchclock.h"
#include "game/match/netcontroller.h"
#include "game/match/netseam.h"
#include "game/match/padcontroller.h"
#include "game/testhost/fakehost.h"
#include "tools/match_run/scriptedexchange.h"

namespace {

// What the seams of one run read: the script, the frame, the exchange.
struct Bed {
    const CMatchBedOptions* options = nullptr;
    int32_t frame = -1;  // -1 while the controllers are made
    CScriptedExchange exchange;
    uint32_t clock = 0;
};

// The seam callbacks are plain functions with no context argument, so they reach the current run
// through this pointer; matchBedRun sets it and SeamGuard clears it.
Bed* g_bed = nullptr;

// Returns 0 while frame is -1, so controllers made during Setup see no scripted input before the
// first frame.
uint32_t Word(int32_t player) { return g_bed->frame < 0 ? 0 : g_bed->options->input.Word(g_bed->frame, player); }

// The exchange builds each frame's words from the script through Word; the remaining seam
// functions only report its state, and the session is never reported down.
int32_t NetUpdate() { return g_bed->exchange.Update(Word); }
uint32_t NetWord(int32_t player) { return g_bed->exchange.Word(player); }
int32_t NetPhase() { return g_bed->exchange.phase; }
bool NetDown() { return false; }
bool NetPresent(int32_t player) { return g_bed->exchange.Present(player); }

uint32_t BedClock() { return g_bed->clock; }

// Takes its flags straight from the script's word every frame.
class CWordController : public CController {
public:
    // Reports itself as a pad, so the match handles it like a local pad, while Update takes this
    // frame's word straight from the script and never reads a device.
    int32_t GetType() const override { return ControllerPad; }
    void Update() override { inputWordApply(Word(player), true, *this); }
};

// matchBedRun rejects unknown kinds before Setup, so the CPU fallback is reached only by "cpu".
CControllerRef MakeController(CMatch* match, int32_t i, int32_t type, void* context)
{
    const std::string& kind = static_cast<Bed*>(context)->options->players[i];
    if (kind == "word") {
        kevra::DRefPtr<CWordController> c;
        c.Create(1);
        c->match = match;
        c->player = i;
        return c;
    }
    if (kind == "pad")
        return CPadController::Create(match, i);
    if (kind == "net")
        return CNetController::Create(match, i);
    return CCpuController::Create(match, i, true);
}

int32_t TypeOf(const std::string& kind)
{
    // "word" and "pad" both map to ControllerPad; only the factory tells them apart.
    return kind == "net" ? ControllerNet : kind == "cpu" ? ControllerCpu : ControllerPad;
}

// The pad path: the held bits of each frame's word become device states
// (directions 0-3; buttons 4-7 on the keyboard, the configured numbers on a pad).
void ScriptDevices(FakeHost& host, const CMatchBedOptions& o)
{
    for (int i = 0; i < 4; ++i) {
        if (o.players[i] != "pad")
            continue;
        // Player 0 reads device 0 with buttons on states 4-7; other players use their configured
        // pad device and button numbers.
        const int device = i == 0 ? 0 : g_config.padDevice[i];
        // last starts at all bits set, a state the loop cannot build, so frame 0 is always
        // scripted and after that only frames whose state changes.
        uint64_t last = ~uint64_t(0);
        for (int32_t f = 0; f < o.frames; ++f) {
            const uint32_t w = o.input.Word(f, i);
            uint64_t states = 0;
            for (int k = 0; k < 4; ++k) {
                // Direction k is held bit 2k and becomes state bit k; button k is held bit 10 +
                // 2k. For player 0, a word with bit 14 (J held) sets state bit 4 + 2 = 6.
                states |= (w >> (2 * k)) & 1 ? uint64_t(1) << k : 0;
                const int button = i == 0 ? 4 + k : g_config.padButton[i][k];
                // The mask keeps the shift below 64 whatever button number is configured.
                states |= (w >> (10 + 2 * k)) & 1 ? uint64_t(1) << (button & 63) : 0;
            }
            if (states != last)
                host.ScriptInput(device, f, states);
            last = states;
        }
    }
}

// The event lines of one run (matchbed.h): what it saw last, to write only
// what changed.
class CEventWriter {
public:
    explicit CEventWriter(std::ostream& out) : out_(out) {}

    void Frame(int32_t f, const CMatch& m, FakeHost& host) {
        Sounds(f, m, host);
        Items(f, m);
        Layers(f, m, host);
    }

private:
    // The game group's sounds whose voices the frame started.
    void Sounds(int32_t f, const CMatch& m, FakeHost& host) {
        // Maps each voice's handle number to its effect, then scans the host's call log for
        // ksPlaySound calls on those handles; the log is cleared after the scan, so the next frame
        // sees only its own calls.
        std::map<int, int32_t> effectOf;  // voice's handle number -> effect
        for (int32_t n = 0; n < m.seGame.effectCount; ++n)
            for (int32_t v = 0; v < m.seGame.effects[n].voiceCount; ++v)
                effectOf[FakeHost::Id(hostHandle(m.seGame.effects[n].voices[v].sound))] = n;
        for (const std::string& call : host.Calls()) {
            int id = 0;
            if (std::sscanf(call.c_str(), "ksPlaySound #%d", &id) == 1 && effectOf.count(id))
                out_ << f << " se " << effectOf[id] << "\n";
        }
        host.ClearCalls();
    }

    void Items(int32_t f, const CMatch& m) {
        std::map<int32_t, std::string> now;
        for (int32_t k = 0; k < m.items.activeCount; ++k) {
            const int32_t slot = m.items.order[k];
            const ItemSlot& s = m.items.slots[slot];
            now[slot] = std::to_string(s.kind) + " " + std::to_string(s.state) + " " +
                        std::to_string(s.x) + " " + std::to_string(s.y) + " " +
                        std::to_string(s.z) + " " + std::to_string(s.frame);
        }
        // Slots that were active last frame but are not now are reported gone first; then new
        // slots and slots with any changed field are written in full.
        for (const auto& e : items_)
            if (!now.count(e.first))
                out_ << f << " item " << e.first << " gone\n";
        for (const auto& e : now) {
            const auto was = items_.find(e.first);
            if (was == items_.end() || was->second != e.second)
                out_ << f << " item " << e.first << " " << e.second << "\n";
        }
        items_ = now;
    }

    // Lists the current area's layer sprites in the host's draw order as layer indices, for
    // example "0,2,1"; other drawn sprites are ignored, and a line is written only when the order
    // differs from the previous frame's.
    void Layers(int32_t f, const CMatch& m, const FakeHost& host) {
        const CStageArea* area = m.stage.Current();
        std::map<ksHandle, uint32_t> layerOf;
        for (uint32_t j = 0; area && j < area->layerCount; ++j)
            if (area->layers[j].sprite)
                layerOf[hostHandle(area->layers[j].sprite)] = j;
        std::string order;
        for (ksHandle h : host.DrawOrder())
            if (layerOf.count(h))
                order += (order.empty() ? "" : ",") + std::to_string(layerOf[h]);
        if (order != layers_)
            out_ << f << " layers " << order << "\n";
        layers_ = order;
    }

    std::ostream& out_;
    std::map<int32_t, std::string> items_;
    std::string layers_;
};

// Puts every seam back whatever way the run ends.
struct SeamGuard {
    bool liveNet = false;  // the session's exchange stays in place
    // Runs after the match in matchBedRun's try block is destroyed, because the guard is declared
    // before that block; a live session's exchange and random generator are left in place, but the
    // clock and g_bed are always reset.
    ~SeamGuard()
    {
        if (!liveNet)
            g_netSeam.Set(nullptr);
        g_matchClock.Set(nullptr);
        gameRandInstall(nullptr);
        g_bed = nullptr;
    }
};

}  // namespace

// Accepts a code or its number: "bt" and "4" both give 4; anything else gives 0, which main
// reports as an unknown stage.
int32_t matchBedStageType(const std::string& name)
{
    const char* const codes[] = {"ta", "sc", "hg", "bt"};
    for (int32_t t = 1; t <= 4; ++t)
        if (name == codes[t - 1] || name == std::to_string(t))
            return t;
    return 0;
}

CMatchBedResult matchBedRun(const CMatchBedOptions& o, std::ostream* trace, std::ostream* events) {
    CMatchBedResult r;
    Bed bed;
    bed.options = &o;
    bed.clock = o.clock;
    for (int i = 0; i < 4; ++i) {
        const std::string& kind = o.players[i];
        if (kind != "pad" && kind != "net" && kind != "cpu" && kind != "word") {
            r.error = "unknown player kind \"" + kind + "\" (pad, net, cpu, word)";
            return r;
        }
        // Kinds are checked before any seam or host is set up, so an early return leaves nothing
        // to undo.
        bed.exchange.net[i] = kind == "net";
    }
    // Only player 0's controller steps the exchange, so net players without a net player 0 would
    // never get words.
    if ((bed.exchange.net[1] || bed.exchange.net[2] || bed.exchange.net[3]) && !bed.exchange.net[0]) {
        r.error = "net players need player 0 to be net (its controller steps the exchange)";
        return r;
    }

    FakeHost host;
    if (!host.AddFolder(o.dataFolder)) {
        r.error = "cannot read the data folder " + o.dataFolder;
        return r;
    }
    // Four pads are added so the pad devices from the configuration can be given scripted states.
    for (int i = 1; i <= 4; ++i)
        host.AddPad("pad " + std::to_string(i));
    host.SetExitFrame(o.frames + 2);
    ScriptDevices(host, o);

    // Declared after the last early return and before the first global is set, so every later
    // exit, including a thrown game error, restores the seams.
    SeamGuard guard;
    guard.liveNet = o.liveNet;
    g_bed = &bed;
    CRandLcg random(o.seed);
    if (!o.liveNet)
        gameRandInstall(&random);
    CMatchClock clock;
    clock.now = BedClock;
    g_matchClock.Set(&clock);
    if (bed.exchange.net[0] && !o.liveNet) {
        CNetSeam net;
        net.updateInput = NetUpdate;
        net.currentWord = NetWord;
        net.phase = NetPhase;
        net.sessionDown = NetDown;
        net.playerPresent = NetPresent;
        g_netSeam.Set(&net);
    }

    // The hash starts from a fixed value, so a run that ends on its first frame still yields a
    // defined hash.
    uint64_t hash = kMatchTraceHashStart;
    try {
        bgmInit();
        charaLoadTable();
        CMatch match;
        match.Reset();
        match.SetStage(o.stageType, o.firstArea);
        for (int i = 0; i < 4; ++i) {
            match.SetPlayerType(i, TypeOf(o.players[i]));
            match.SetPlayer(i, o.charas[i], charaMaxHp(o.charas[i]), o.items[i]);
        }
        match.controllerFactory = MakeController;
        match.controllerFactoryContext = &bed;
        match.Setup();
        match.RunBegin(bed.exchange.net[0]);

        const std::string header = matchTraceHeader();
        if (trace)
            *trace << header;
        std::unique_ptr<CEventWriter> eventWriter;
        if (events) {
            eventWriter.reset(new CEventWriter(*events));
            // Drops the calls made during set-up, so frame 0's sound events list only that frame's
            // calls.
            host.ClearCalls();
        }
        double totalMs = 0;
        for (int32_t f = 0; f < o.frames; ++f) {
            // Set before RunFrame so every seam read during the frame uses this frame's script
            // words.
            bed.frame = f;
            const auto start = std::chrono::steady_clock::now();
            const bool running = match.RunFrame();
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            totalMs += ms;
            if (ms > r.slowestFrameMs) {
                r.slowestFrameMs = ms;
                r.slowestFrame = f;
            }
            r.meanFrameMs = totalMs / (f + 1);
            // The frame that ends the match is timed but not traced, hashed or counted: a match
            // ending on frame 500 gives frames 500.
            if (!running) {
                r.over = true;
                break;
            }
            const std::string row = matchTraceRow(f, match);
            hash = matchTraceHash(hash, row);
            if (trace)
                *trace << row;
            if (eventWriter)
                eventWriter->Frame(f, match, host);
            r.frames = f + 1;
        }
        match.RunEnd();
        for (int i = 0; i < 4; ++i) {
            r.rank[i] = match.rank[i];
            r.score[i] = match.score[i];
            r.state[i] = match.state[i];
        }
        r.area = match.stage.currentArea;
        match.ReleaseResources();
        bgmExit();
        r.ok = true;
    } catch (const CExceptGame&) {
        // The host's last message becomes the error, and the hash keeps the frames traced before
        // the failure.
        bgmExit();
        r.error = host.Messages().empty() ? "the game aborted" : host.Messages().back().text;
    }
    r.hash = hash;
    // A run that finished is still failed when the fake host logged a bad handle; only the first
    // such error is reported.
    if (r.ok && !host.Errors().empty()) {
        r.ok = false;
        r.error = "the fake host saw a bad handle: " + host.Errors().front();
    }
    // Names follow FakeHost::Kind's order; the first kind with live handles fails the run and ends
    // the loop through r.ok.
    const char* const kinds[] = {"image", "sprite", "char", "file", "stream", "sound", "wipe", "net", "input"};
    for (int k = 0; r.ok && k < static_cast<int>(FakeHost::Kind::Count); ++k)
        if (host.Live(static_cast<FakeHost::Kind>(k)) != 0) {
            r.ok = false;
            r.error = std::string("a host ") + kinds[k] + " outlived the match";
        }
    return r;
}
