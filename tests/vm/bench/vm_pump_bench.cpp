// The cost of the window-message pump inside task turns, on its own.
//
// One arithmetic loop (tests/vm/bench/arith.kasm) runs as a task in the two
// ways the scheduler runs tasks: a turn (a pump after every 100 instructions)
// and a run to the end (a pump after every instruction), each with three
// pumps: none (the hook empty), an empty function (the call alone), and the
// system's (DwndPumpMessages, Windows build only; a PeekMessage round trip),
// and in the Windows build also the system's behind a look at the queue's
// status (GetQueueStatus), which pumps only a queue that holds something,
// and at most once a millisecond (a clock read per call) for comparison.
// Prints the median of the repetitions per row, the time per instruction and
// per pump, and each row's ratio to the same mode without a pump. It is not a
// test and asserts no time.
//   vm_pump_bench [repetitions]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/vm/kasm.h"
#include "vm/vmhost.h"
#include "vm/vmsched.h"
#include "vm/vmtask.h"

#ifdef _WIN32
#include "framework/dwindow.h"
#endif

using namespace kevra;

namespace {

long long g_pumps = 0;

bool EmptyPump()
{
    ++g_pumps;
    return true;
}

#ifdef _WIN32
bool SystemPump()
{
    ++g_pumps;
    return DwndPumpMessages();
}

// The same pump behind a look at the queue's status bits: only a queue that
// holds something is pumped.
bool StatusFirstPump()
{
    ++g_pumps;
    if (HIWORD(GetQueueStatus(QS_ALLINPUT)) == 0)
        return true;
    return DwndPumpMessages();
}

// The system's pump at most once a millisecond (a clock read per call).
bool TimedPump()
{
    static auto last = std::chrono::steady_clock::now();
    ++g_pumps;
    auto now = std::chrono::steady_clock::now();
    if (now - last < std::chrono::milliseconds(1))
        return true;
    last = now;
    return DwndPumpMessages();
}
#endif

struct Pump {
    const char* name;
    bool (*function)();
};

kvmtool::Bytes LoadArith(int rounds)
{
    std::ifstream in(KS_VM_BENCH_DIR "/arith.kasm", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    // The same loop, fewer rounds for the runs to the end.
    size_t at = text.find("movi  l5, 200000");
    if (at != std::string::npos)
        text.replace(at, 16, "movi  l5, " + std::to_string(rounds));
    return kvmtool::Assemble(text, "arith.kasm");
}

// Seconds of one run, and the instructions it ran (counted once, with the
// counting pump of a run to the end).
double RunOnce(const kvmtool::Bytes& image, bool toEnd)
{
    VmReset();
    VmTask task = VmCreateTask("/bench/arith.mei", image.data(), image.size(), 0, "main", toEnd ? 1 : 0, false);
    if (!task) {
        std::fprintf(stderr, "vm_pump_bench: the listing does not load\n");
        std::exit(1);
    }
    auto start = std::chrono::steady_clock::now();
    if (toEnd) {
        VmRunTaskToEnd(task);
    } else {
        VmStartTask(task);
        VmRunScheduler();
    }
    auto stop = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(stop - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<Pump> pumps = {{"none", nullptr}, {"empty", EmptyPump}};
#ifdef _WIN32
    pumps.push_back({"system", SystemPump});
    pumps.push_back({"status", StatusFirstPump});
    pumps.push_back({"1 ms", TimedPump});
#endif
    struct Mode {
        const char* name;
        bool toEnd;
        int rounds;
    } modes[] = {{"turns (every 100)", false, 200000}, {"run to end (every 1)", true, 20000}};

    std::printf("%-22s %-7s %12s %10s %12s %10s %8s\n", "mode", "pump", "instructions", "ns/instr",
                "pumps", "ns/pump", "ratio");
    for (const Mode& mode : modes) {
        kvmtool::Bytes image = LoadArith(mode.rounds);
        // Instructions of one run: a run to the end pumps after every one
        // but the last.
        VmHostHooks count;
        count.pumpMessages = EmptyPump;
        VmSetHostHooks(&count);
        g_pumps = 0;
        RunOnce(image, true);
        long long instructions = g_pumps + 1;
        double base = 0;
        for (const Pump& pump : pumps) {
            VmHostHooks hooks;
            hooks.pumpMessages = pump.function;
            VmSetHostHooks(&hooks);
            RunOnce(image, mode.toEnd);  // warm-up
            std::vector<double> times;
            long long pumpsPerRun = 0;
            for (int r = 0; r < repetitions; ++r) {
                g_pumps = 0;
                times.push_back(RunOnce(image, mode.toEnd));
                pumpsPerRun = g_pumps;
            }
            std::sort(times.begin(), times.end());
            double median = times[times.size() / 2];
            if (!pump.function)
                base = median;
            double perPump = pumpsPerRun > 0 ? (median - base) * 1e9 / static_cast<double>(pumpsPerRun) : 0.0;
            std::printf("%-22s %-7s %12lld %10.2f %12lld %10.1f %8.2f\n", mode.name, pump.name, instructions,
                        median * 1e9 / static_cast<double>(instructions), pumpsPerRun, perPump,
                        base > 0 ? median / base : 1.0);
        }
    }
    VmSetHostHooks(nullptr);
    VmFinalize();
    return 0;
}
