// Round trip of a small message through the built-in session layer on
// loopback: the host (this process) sends a 16-byte block to every client
// (dplay_node processes), each answers with a 4-byte word, and the time runs
// until the host's handler has the last answer. The reference, measured in
// the same run, is the same exchange over plain blocking WinSock sockets
// (dplay_node rawecho). Prints a table; asserts nothing.
//   dplay_bench NODE_EXE [ROUNDS]
#include <winsock2.h>
#include <windows.h>
#include <dplay8.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/game/scenes/net/dplay/dplay_process.h"
#include "tests/game/scenes/net/dplay/dplay_support.h"

using namespace dptest;

namespace {

// Each round counts the clients' answers against the number expected; the handler runs on the
// session layer's threads, hence the atomics. g_done is a manual-reset event that main creates and
// Measure resets before every round.
std::atomic<int> g_answers{0};
std::atomic<int> g_expected{0};
HANDLE g_done = nullptr;

// The performance counter difference in microseconds, with the frequency queried once on the first
// call; for example, 3000 counts at 10,000,000 per second give 300 us.
double Ticks(const LARGE_INTEGER& from, const LARGE_INTEGER& to)
{
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    return static_cast<double>(to.QuadPart - from.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart);
}

// Microseconds of each round with `clients` node processes.
bool Measure(const char* node, int clients, int rounds, std::vector<double>* times)
{
    Recorder host;
    // Only the answer that brings the count exactly to the expected number sets the event, so a
    // round ends on its last answer.
    host.hook = [](DWORD type, void*) {
        if (type == DPN_MSGID_RECEIVE && ++g_answers == g_expected)
            SetEvent(g_done);
        return DPN_OK;
    };
    std::string url;
    // Up to four players: the host's own player plus at most three clients, which covers both
    // sizes main measures.
    IDirectPlay8Server* server = Host(&host, 4, &url);
    if (!server)
        return false;
    std::vector<std::unique_ptr<NodeProcess>> nodes;
    for (int i = 0; i < clients; ++i) {
        nodes.push_back(std::make_unique<NodeProcess>());
        // Nodes join one at a time; the host's own player is the first CREATE_PLAYER, so node i is
        // in once there are 2 + i. On failure the NodeProcess destructors kill the nodes already
        // started.
        if (!nodes.back()->Start(node, "client " + url + " 120") ||
            !host.WaitCount(DPN_MSGID_CREATE_PLAYER, 2 + static_cast<size_t>(i), 20000)) {
            server->Close(0);
            server->Release();
            return false;
        }
    }
    const uint8_t block[16] = {};
    bool ok = true;
    // Only rounds from 0 up are recorded, so a full run yields exactly `rounds` times; the first
    // failed round stops the loop.
    for (int round = -100; round < rounds && ok; ++round) {  // the first 100 warm up
        g_answers = 0;
        g_expected = clients;
        ResetEvent(g_done);
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        // Target 0 is the all-players group, and SendTo's default NOLOOPBACK flag keeps the host
        // from getting its own copy. A round fails if the send is not pending or the answers take
        // over 10 s.
        ok = SendTo(server, 0, block, sizeof block) == DPNSUCCESS_PENDING &&
             WaitForSingleObject(g_done, 10000) == WAIT_OBJECT_0;
        QueryPerformanceCounter(&end);
        if (round >= 0)
            times->push_back(Ticks(start, end));
    }
    // The nodes are not waited for; their destructors kill them when the vector goes out of scope.
    server->Close(0);
    server->Release();
    return ok;
}

// The same exchange without the layer: this process writes the block to each
// node's socket and reads each one's word.
bool MeasureRaw(const char* node, int clients, int rounds, std::vector<double>* times)
{
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    // Port 0 in the zeroed address lets the system choose one; getsockname reads it back into at
    // for the rawecho command line.
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof at;
    if (bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(listener, 8) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&at), &length) != 0)
        return false;
    std::vector<std::unique_ptr<NodeProcess>> nodes;
    std::vector<SOCKET> peers;
    for (int i = 0; i < clients; ++i) {
        nodes.push_back(std::make_unique<NodeProcess>());
        // Each accept blocks until the node just started has connected, so peers[i] belongs to
        // nodes[i].
        if (!nodes.back()->Start(node, "rawecho " + std::to_string(ntohs(at.sin_port)) + " 120"))
            return false;
        SOCKET s = accept(listener, nullptr, nullptr);
        if (s == INVALID_SOCKET)
            return false;
        BOOL noDelay = TRUE;
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
        peers.push_back(s);
    }
    const char block[16] = {};
    bool ok = true;
    for (int round = -100; round < rounds && ok; ++round) {
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        // Every block goes out before any answer is read, so the clients work in parallel; recv
        // loops because TCP may deliver the 4-byte word in pieces.
        for (SOCKET s : peers)
            ok = ok && send(s, block, sizeof block, 0) == sizeof block;
        for (SOCKET s : peers) {
            char word[4];
            int have = 0;
            while (ok && have < 4) {
                const int n = recv(s, word + have, 4 - have, 0);
                ok = n > 0;
                have += n > 0 ? n : 0;
            }
        }
        QueryPerformanceCounter(&end);
        if (round >= 0)
            times->push_back(Ticks(start, end));
    }
    for (SOCKET s : peers)
        closesocket(s);
    closesocket(listener);
    // Closing the sockets makes each rawecho's recv return 0, so it exits with 0 within the wait.
    for (auto& n : nodes)
        n->Wait(10000);
    WSACleanup();
    return ok;
}

// Sorts a copy and takes index p times the size, truncated and clamped to the last element: with
// 3000 values, 0.9 picks index 2700 and 1.0 picks 2999, the maximum. The vector must not be empty;
// main checks this first.
double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const size_t at = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
    return v[at];
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: dplay_bench NODE_EXE [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3000;
    UseLoopback();
    g_done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::printf("Session layer round trip on loopback (host sends 16 bytes to all, each client answers 4 bytes)\n");
    std::printf("%-34s %7s %10s %10s %10s %10s %14s\n", "nodes", "rounds", "median us", "p90 us", "p99 us",
                "max us", "median/plain");
    // Client counts; the table shows them plus the host, as 2 and 4 nodes.
    const int sizes[] = {1, 3};
    for (int clients : sizes) {
        std::vector<double> plain, layer;
        if (!MeasureRaw(argv[1], clients, rounds, &plain) || !Measure(argv[1], clients, rounds, &layer) ||
            plain.empty() || layer.empty()) {
            std::printf("%d nodes: failed\n", clients + 1);
            return 1;
        }
        const std::string nodes = std::to_string(clients + 1) + " (host + " + std::to_string(clients) + ")";
        // The last column divides each row's median by the plain WinSock median, so the plain row
        // always reads 1.00.
        const double reference = Percentile(plain, 0.5);
        const std::pair<const char*, std::vector<double>*> rows[] = {{"plain WinSock", &plain}, {"session layer", &layer}};
        for (const auto& row : rows) {
            const std::string label = nodes + " " + row.first;
            std::printf("%-34s %7zu %10.0f %10.0f %10.0f %10.0f %14.2f\n", label.c_str(), row.second->size(),
                        Percentile(*row.second, 0.5), Percentile(*row.second, 0.9), Percentile(*row.second, 0.99),
                        Percentile(*row.second, 1.0), Percentile(*row.second, 0.5) / reference);
        }
    }
    return 0;
}
