// Round trip of a small message through the built-in session layer on
// loopback: the host (this process) sends a 16-byte block to every client
// (dplay_node processes), each answers with a 4-byte word, and the time runs
// until the host's handler has the last answer. Prints a table; asserts
// nothing.
//   dplay_bench NODE_EXE [ROUNDS]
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

std::atomic<int> g_answers{0};
std::atomic<int> g_expected{0};
HANDLE g_done = nullptr;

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
    host.hook = [](DWORD type, void*) {
        if (type == DPN_MSGID_RECEIVE && ++g_answers == g_expected)
            SetEvent(g_done);
        return DPN_OK;
    };
    std::string url;
    IDirectPlay8Server* server = Host(&host, 4, &url);
    if (!server)
        return false;
    std::vector<std::unique_ptr<NodeProcess>> nodes;
    for (int i = 0; i < clients; ++i) {
        nodes.push_back(std::make_unique<NodeProcess>());
        if (!nodes.back()->Start(node, "client " + url + " 120") ||
            !host.WaitCount(DPN_MSGID_CREATE_PLAYER, 2 + static_cast<size_t>(i), 20000)) {
            server->Close(0);
            server->Release();
            return false;
        }
    }
    const uint8_t block[16] = {};
    bool ok = true;
    for (int round = -100; round < rounds && ok; ++round) {  // the first 100 warm up
        g_answers = 0;
        g_expected = clients;
        ResetEvent(g_done);
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        ok = SendTo(server, 0, block, sizeof block) == DPNSUCCESS_PENDING &&
             WaitForSingleObject(g_done, 10000) == WAIT_OBJECT_0;
        QueryPerformanceCounter(&end);
        if (round >= 0)
            times->push_back(Ticks(start, end));
    }
    server->Close(0);
    server->Release();
    return ok;
}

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
    std::printf("%-30s %8s %10s %10s %10s %10s\n", "nodes", "rounds", "median us", "p90 us", "p99 us", "max us");
    const int sizes[] = {1, 3};
    for (int clients : sizes) {
        std::vector<double> times;
        if (!Measure(argv[1], clients, rounds, &times) || times.empty()) {
            std::printf("%d nodes: failed\n", clients + 1);
            return 1;
        }
        const std::string label = std::to_string(clients + 1) + " (host + " + std::to_string(clients) + " clients)";
        std::printf("%-30s %8zu %10.0f %10.0f %10.0f %10.0f\n", label.c_str(), times.size(), Percentile(times, 0.5),
                    Percentile(times, 0.9), Percentile(times, 0.99), Percentile(times, 1.0));
    }
    return 0;
}
