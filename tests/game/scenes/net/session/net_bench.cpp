// The lock-step exchange of four processes on loopback (one host, three
// clients, the built-in DirectPlay layer): the time of one block exchange
// (a five-frame cycle run as fast as the exchange lets it, median and p99)
// and the frame rate the exchange alone holds. Prints a table; not a test.
//   net_bench [FRAMES]
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "tests/game/scenes/net/session/nettest_run.h"

using namespace nettest;

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::atoi(argv[1]) : 3000;
    const std::string dir = FreshFolder("netbench");
    const std::string fast = "--frames=" + std::to_string(frames);
    dptest::NodeProcess host, clients[3];
    if (!StartNode(host, "host", dir, "--need=3 " + fast))
        return 1;
    const char* names[3] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i) {
        if (!StartNode(clients[i], "client", dir, std::string(names[i]) + " " + fast))
            return 1;
    }
    if (host.Wait(300000) != 0) {
        std::printf("the host did not finish:\n%s\n", FileText(dir + "/host.log").c_str());
        return 1;
    }
    for (auto& c : clients)
        c.Wait(30000);
    const auto lines = FileLines(dir + "/stats.txt");
    if (lines.size() < 3) {
        std::printf("no statistics\n");
        return 1;
    }
    double seconds = 0;
    int done = 0;
    std::sscanf(lines[0].c_str(), "frames %d seconds %lf", &done, &seconds);
    std::vector<long> cycles;
    for (size_t i = 2; i < lines.size(); ++i)  // the first cycle waits for the barrier's tail
        cycles.push_back(std::atol(lines[i].c_str()));
    std::sort(cycles.begin(), cycles.end());
    const long median = cycles[cycles.size() / 2];
    const long p99 = cycles[std::min(cycles.size() - 1, cycles.size() * 99 / 100)];
    std::printf("lock-step exchange, 4 processes on 127.0.0.1 (built-in DirectPlay layer)\n");
    std::printf("%-34s %10s\n", "measure", "value");
    std::printf("%-34s %10zu\n", "block exchanges (5-frame cycles)", cycles.size());
    std::printf("%-34s %10.3f\n", "block exchange median (ms)", median / 1000.0);
    std::printf("%-34s %10.3f\n", "block exchange p99 (ms)", p99 / 1000.0);
    std::printf("%-34s %10.3f\n", "block exchange max (ms)", cycles.back() / 1000.0);
    std::printf("%-34s %10.0f\n", "frames per second held", done / seconds);
    std::printf("%-34s %10.1f\n", "ratio to 60 frames per second", done / seconds / 60.0);
    return 0;
}
