// nettest: one machine of a net game in a process of its own, over the real
// net module (net.h, DirectPlay through the built-in layer on loopback), the
// fake host and a pad driven by scripted keyboard input.
//
//   nettest host DIR [--need=3,3,2] [--frames=N] [--tail=N] [--tail-ms=N]
//           [--tail-after-loss=N]
//   nettest client DIR NAME [--answers=D,A,A+d] [--strip-token] [--frames=N]
//           [--tail=N] [--tail-ms=N]
//   either with --match=STAGE --data=FOLDER [--match-frames=N]
//           [--pad=right]: a match first
//   either with --resync-after or --leave-on=FILE (after the fast frames)

// The host writes its URL to DIR/url.txt; clients wait for it. Start
// negotiation: the host asks in round k once need[k] named players are there
// and makes the empty file DIR/round.k after request k (the protocol
// carries no round number, and a client may miss a whole round that another
// withdraws at once, so a client does not count the requests it sees); a
// client answers round k by its k-th answer (A where there is none): A accept,
// D decline, L leave (close and exit), A+NAME accept once the name table
// holds NAME (a table sent after the request: the flag and the table may
// still be the last round's when the mark is seen), - no answer. Answers carry no round either, so an answer still
// on its way when a round ends counts in the next one: in a round that is to
// end, only the player who ends it answers. After the start:
// the resync, then N frames as fast as they go, then the tail: frames spaced
// by tail-ms until the session goes down or the tail ends (DIR/NAME.tail
// marks its start); with --tail-after-loss=N the host's tail ends N frames
// after a player turned absent (or after --tail frames). Every frame writes
// "frame w0 w1 w2 w3 draw" (hex) to DIR/NAME.words; events go to
// DIR/NAME.log; the host writes the cycle times of the fast frames to
// DIR/stats.txt ("us" per line). The debug log goes to DIR/NAME.debug.
// With --match, right after the resync the machine plays a match of four net
// players on the stage (ta, sc, hg, bt) of the generated data set in FOLDER
// through the match test bed, its pad scripted by a sequence of its own; the
// bed's trace goes to DIR/NAME.trace and "match ok frames F hash H over"
// (the match ended; "cap" when the frame cap stopped it) or "match failed:
// ..." to the log. With --pad=right the match's pad holds right and jumps
// every 40 updates instead.
// After the fast frames, --resync-after marks DIR/NAME.resync, runs a resync
// (completing the cycle in progress) and logs "resync back after N ms";
// --leave-on=FILE waits until DIR/FILE exists, then leaves (closes) and logs
// "left" (exit code 0, no tail).
// Exit codes: 0 done (the session ended or the tail ran out), 3 hosting or
// joining failed, 4 no start, 5 refused or broken before the start.
#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/ddebuglog.h"
#include "base/dfile.h"
#include "game/frame/gamerand.h"
#include "game/scenes/net/dplay/dplayer.h"
#include "game/scenes/net/session/net.h"
#include "game/match/inputword.h"
#include "game/scenes/net/session/netgame.h"
#include "game/testhost/fakehost.h"
#include "tools/match_run/matchbed.h"

namespace {

struct Options {
    bool host = false;
    std::string dir;
    std::string name = "host";
    std::vector<int> need = {3};
    std::vector<std::string> answers = {"A"};
    bool stripToken = false;
    int frames = 3000;
    int tail = 0;
    int tailMs = 10;
    int tailAfterLoss = -1;
    std::string match;
    std::string data;
    int matchFrames = 600;
    bool padRight = false;
    bool resyncAfter = false;
    std::string leaveOn;
};

// A pad that holds a random word (from a sequence of its own) for a few
// updates at a time, or that walks right (jumping every 40 updates); it needs
// no host.
class CScriptedPad : public CController {
public:
    int32_t GetType() const override { return ControllerPad; }
    void Update() override
    {
        if (right) {
            word_ = 1u << 6 | (updates_++ % 40 == 0 ? 3u << 14 : 0);
        } else if (left_-- <= 0) {
            word_ = (static_cast<uint32_t>(rng.Next()) | static_cast<uint32_t>(rng.Next()) << 15) & kInputBitsUsed;
            left_ = 2 + rng.Next() % 6;
        }
        inputWordApply(word_, true, *this);
    }
    CRandLcg rng;
    bool right = false;

private:
    uint32_t word_ = 0;
    int left_ = 0;
    uint32_t updates_ = 0;
};

// The game side of a match node: the host table's, with the scripted pad.
class CScriptedGame : public CNetGameHost {
public:
    explicit CScriptedGame(uint32_t seed) : seed_(seed) {}
    CControllerRef MakeLocalPad() override
    {
        kevra::DRefPtr<CScriptedPad> pad;
        pad.Create(1);
        pad->rng.Seed(seed_);
        pad->right = right;
        return pad;
    }
    bool right = false;

private:
    uint32_t seed_;
};

std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        out.push_back(item);
    return out;
}

bool Parse(int argc, char** argv, Options* o)
{
    if (argc < 3)
        return false;
    o->host = std::strcmp(argv[1], "host") == 0;
    o->dir = argv[2];
    int next = 3;
    if (!o->host) {
        if (argc < 4 || std::strcmp(argv[1], "client") != 0)
            return false;
        o->name = argv[3];
        next = 4;
    }
    for (int i = next; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](const char* key) { return a.compare(0, std::strlen(key), key) == 0 ? a.substr(std::strlen(key)) : std::string("\x01"); };
        if (value("--need=") != "\x01") {
            o->need.clear();
            for (const auto& n : Split(value("--need=")))
                o->need.push_back(std::atoi(n.c_str()));
        } else if (value("--answers=") != "\x01") {
            o->answers = Split(value("--answers="));
        } else if (value("--frames=") != "\x01") {
            o->frames = std::atoi(value("--frames=").c_str());
        } else if (value("--tail=") != "\x01") {
            o->tail = std::atoi(value("--tail=").c_str());
        } else if (value("--tail-ms=") != "\x01") {
            o->tailMs = std::atoi(value("--tail-ms=").c_str());
        } else if (value("--tail-after-loss=") != "\x01") {
            o->tailAfterLoss = std::atoi(value("--tail-after-loss=").c_str());
        } else if (value("--match=") != "\x01") {
            o->match = value("--match=");
        } else if (value("--data=") != "\x01") {
            o->data = value("--data=");
        } else if (value("--match-frames=") != "\x01") {
            o->matchFrames = std::atoi(value("--match-frames=").c_str());
        } else if (value("--leave-on=") != "\x01") {
            o->leaveOn = value("--leave-on=");
        } else if (a == "--pad=right") {
            o->padRight = true;
        } else if (a == "--resync-after") {
            o->resyncAfter = true;
        } else if (a == "--strip-token") {
            o->stripToken = true;
        } else {
            return false;
        }
    }
    return true;
}

class Node {
public:
    explicit Node(const Options& o)
        : o_(o), game_(static_cast<uint32_t>(std::hash<std::string>()(o.name))), log_(o.dir + "/" + o.name + ".log")
    {
        game_.right = o.padRight;
        if (!o.match.empty())
            netSetGame(&game_);
        kevra::DFile file;
        const std::string debug = o.dir + "/" + o.name + ".debug";
        if (file.Open(debug.c_str(), kevra::DFILE_READ | kevra::DFILE_WRITE | kevra::DFILE_CREATE | kevra::DFILE_NEW))
            kevra::g_debugLog.SetFile(file);
        // Keyboard states 0-7 (directions, Front, Back, Jump, Special) from
        // a sequence of the node's own.
        CRandLcg rng(static_cast<uint32_t>(std::hash<std::string>()(o.name)));
        for (int32_t f = 0; f < 200000; f += 1 + rng.Next() % 4)
            host_.ScriptInput(0, f, static_cast<uint64_t>(rng.Next() & 0xFF));
        kevra::DpLayerOptions options;
        options.transport = kevra::DP_TRANSPORT_BUILTIN;
        options.listenHost = "127.0.0.1";
        options.advertiseHost = "127.0.0.1";
        options.firstPort = 24020;
        options.lastPort = 24400;
        options.silenceTimeoutMs = 10000;
        kevra::DpSetLayerOptions(options);
    }
    ~Node()
    {
        netSetGame(nullptr);
        kevra::g_debugLog.Close();
    }

    void Log(const std::string& line)
    {
        log_ << line << std::endl;
    }

    int Run() { return o_.host ? RunHost() : RunClient(); }

private:
    static void Pause(int ms) { Sleep(static_cast<DWORD>(ms)); }

    int NamedPlayers()
    {
        int named = 0;
        for (int32_t i = 1; i < 4; ++i) {
            char name[17];
            netGetPlayerName(i, sizeof name, name);
            named += name[0] != 0;
        }
        return named;
    }

    std::string Names()
    {
        std::string out;
        for (int32_t i = 0; i < 4; ++i) {
            char name[17];
            netGetPlayerName(i, sizeof name, name);
            out += (i ? "," : "") + std::string(name);
        }
        return out;
    }

    std::string RoundMark(int round) { return o_.dir + "/round." + std::to_string(round); }

    // The host's last requested round from `from` on (its marks are never
    // replaced: a reader could hold one open).
    int HostRound(int from)
    {
        while (GetFileAttributesA(RoundMark(from + 1).c_str()) != INVALID_FILE_ATTRIBUTES)
            ++from;
        return from;
    }

    int RunHost()
    {
        if (!netCreateServer()) {
            Log("host failed");
            return 3;
        }
        const std::string url = netGetServerAddress();
        {
            std::ofstream out(o_.dir + "/url.tmp");
            out << url;
        }
        MoveFileA((o_.dir + "/url.tmp").c_str(), (o_.dir + "/url.txt").c_str());
        Log("hosting");
        for (size_t round = 0; round < o_.need.size(); ++round) {
            while (NamedPlayers() < o_.need[round])
                Pause(2);
            netRequestStart();
            std::ofstream(RoundMark(static_cast<int>(round) + 1)).close();
            Log("round " + std::to_string(round + 1) + " requested");
            while (netIsStartPending())
                Pause(1);
            if (netIsGameStarted()) {
                Log("started " + Names());
                return Play();
            }
            Log("round " + std::to_string(round + 1) + " withdrawn");
        }
        return 4;
    }

    int RunClient()
    {
        std::string url;
        for (int waited = 0; url.empty() && waited < 20000; waited += 10) {
            std::ifstream in(o_.dir + "/url.txt");
            std::getline(in, url);
            if (url.empty())
                Pause(10);
        }
        if (o_.stripToken) {
            const size_t at = url.find(";sessiontoken=");
            if (at != std::string::npos)
                url.erase(at, url.find(';', at + 1) == std::string::npos ? std::string::npos
                                                                        : url.find(';', at + 1) - at);
        }
        if (!netConnectServer(o_.name.c_str(), url.c_str())) {
            Log("join failed");
            return 3;
        }
        int answered = 0;  // the host's round last answered
        std::string waitFor;  // the name an A+NAME answer waits for
        for (;;) {
            netSendHello();
            if (netIsSessionDown()) {
                Log(netIsConnected() ? "broken" : "refused");
                netClose();
                return 5;
            }
            if (netIsGameStarted())
                break;
            const bool requested = netIsStartRequested();
            // The round mark is made after the request: a higher number
            // means that request went out (the flag may still be the last
            // round's if this client missed the withdrawal).
            const int hostRound = requested ? HostRound(answered) : 0;
            if (hostRound > answered) {
                answered = hostRound;
                const size_t round = static_cast<size_t>(hostRound - 1);
                const std::string answer = round < o_.answers.size() ? o_.answers[round] : "A";
                Log("round " + std::to_string(hostRound) + " asked: " + answer);
                if (answer == "L") {
                    netClose();
                    Log("left");
                    return 0;
                }
                waitFor = answer.compare(0, 2, "A+") == 0 ? answer.substr(2) : std::string();
                if (answer == "A" || answer == "D")
                    netAnswerStart(answer == "A");
            }
            if (requested && !waitFor.empty() && ("," + Names() + ",").find("," + waitFor + ",") != std::string::npos) {
                netAnswerStart(true);
                waitFor.clear();
            }
            Pause(2);
        }
        Log("started " + Names());
        return Play();
    }

    int Play()
    {
        std::ofstream words(o_.dir + "/" + o_.name + ".words");
        std::vector<int64_t> cycles;
        netResync();
        if (!o_.match.empty())
            PlayMatch();
        auto cycleStart = std::chrono::steady_clock::now();
        const auto start = cycleStart;
        int frame = 0;
        auto step = [&] {
            const int32_t phase = netUpdateInput();
            // A frame in which the session went down keeps the last block's
            // words (a block still on its way is not waited for): no frame of
            // the game, it goes to no file.
            if (netIsSessionDown())
                return phase;
            char line[96];
            std::snprintf(line, sizeof line, "%d %08x %08x %08x %08x %04x\n", frame, netCurrentWord(0),
                          netCurrentWord(1), netCurrentWord(2), netCurrentWord(3), gameRand());
            words << line;
            g_host.ksWaitTime();
            ++frame;
            return phase;
        };
        for (int f = 0; f < o_.frames && !netIsSessionDown(); ++f) {
            if (step() == 0) {
                const auto now = std::chrono::steady_clock::now();
                cycles.push_back(std::chrono::duration_cast<std::chrono::microseconds>(now - cycleStart).count());
                cycleStart = now;
            }
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (o_.host) {
            std::ofstream stats(o_.dir + "/stats.txt");
            stats << "frames " << frame << " seconds " << seconds << "\n";
            for (int64_t us : cycles)
                stats << us << "\n";
        }
        words.flush();  // a node killed in the tail keeps its fast frames
        Log("fast frames " + std::to_string(frame));
        if (o_.resyncAfter) {
            std::ofstream(o_.dir + "/" + o_.name + ".resync").close();
            const auto begin = std::chrono::steady_clock::now();
            netResync();
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count();
            Log("resync back after " + std::to_string(ms) + " ms");
        }
        if (!o_.leaveOn.empty()) {
            const std::string mark = o_.dir + "/" + o_.leaveOn;
            for (int waited = 0; GetFileAttributesA(mark.c_str()) == INVALID_FILE_ATTRIBUTES && waited < 60000;
                 waited += 2)
                Pause(2);
            netClose();
            Log("left");
            return 0;
        }
        {
            std::ofstream mark(o_.dir + "/" + o_.name + ".tail");
            mark << frame;
        }
        int lossLeft = o_.tailAfterLoss;
        bool lost = false;
        for (int f = 0; f < o_.tail && !netIsSessionDown() && (!lost || lossLeft-- > 0); ++f) {
            step();
            for (int32_t i = 0; i < 4 && o_.tailAfterLoss >= 0; ++i)
                lost = lost || (netCurrentWord(i) & kInputAbsent) != 0;
            Pause(o_.tailMs);
        }
        words.flush();
        Log(netIsSessionDown() ? "session down at " + std::to_string(frame) : "tail done at " + std::to_string(frame));
        netClose();
        Log("closed");
        return 0;
    }

    // A match of four net players over the session's exchange.
    void PlayMatch()
    {
        CMatchBedOptions options;
        options.dataFolder = o_.data;
        options.stageType = matchBedStageType(o_.match);
        for (auto& p : options.players)
            p = "net";
        options.frames = o_.matchFrames;
        options.liveNet = true;
        std::ofstream trace(o_.dir + "/" + o_.name + ".trace");
        const CMatchBedResult r = matchBedRun(options, &trace);
        char hash[32];
        std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(r.hash));
        Log(r.ok ? "match ok frames " + std::to_string(r.frames) + " hash " + hash + (r.over ? " over" : " cap")
                 : "match failed: " + r.error);
    }

    Options o_;
    CScriptedGame game_;
    FakeHost host_;
    std::ofstream log_;
};

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!Parse(argc, argv, &o)) {
        std::fprintf(stderr, "usage: nettest host DIR [options] | nettest client DIR NAME [options]\n");
        return 2;
    }
    Node node(o);
    const int code = node.Run();
    return code;
}
