// Speed of the script machine next to Lua 5.4 on the same workloads: each one
// is a .kasm listing and a Lua chunk of the same algorithm, beside this file.
// Listings are assembled and chunks compiled before anything is timed; both
// run once and must leave the same checksums, or the program stops. Only
// execution is timed (a method start up to its end, a call of the chunk's
// function). The machine runs without a message pump; "builtins" calls the
// built-in table and "tasks" (100 tasks yielding 1000 times each, against
// Lua coroutines) runs under the scheduler with the task built-ins.
//
// The run loop is trained on listings of its own (train/), never on these.
//
// After Google Benchmark's table comes a summary: per workload the median
// processor time of ours and of Lua over the repetitions (5 unless
// --benchmark_repetitions says otherwise, run in a shuffled order), their
// ratio, and the spread (slowest / fastest repetition).
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "tests/vm/bench/vmworkload.h"

using namespace kevra;

namespace {

// The workloads, in the order the summary reports them.
const char* const kWorkloads[] = {"fib",    "arith", "strings", "assoc", "tasks", "builtins",
                                  "arrays", "sieve", "nested",  "texts", "matrix"};

// The workload that runs as the main task under the scheduler.
bool IsScheduled(const std::string& name) { return name == "tasks"; }

[[noreturn]] void Die(const std::string& message)
{
    std::fprintf(stderr, "vm_bench: %s\n", message.c_str());
    std::exit(1);
}

// One chunk in its own state; the chunk returns the function that is timed.
class LuaWorkload {
public:
    explicit LuaWorkload(const std::string& name, size_t results) : results_(static_cast<int>(results))
    {
        const std::string path = std::string(KS_VM_BENCH_DIR) + "/" + name + ".lua";
        std::string source;
        try {
            source = ReadBenchText(path);
        } catch (const std::exception& e) {
            Die(e.what());
        }
        state_ = luaL_newstate();
        luaL_openlibs(state_);
        if (luaL_loadbuffer(state_, source.data(), source.size(), name.c_str()) != LUA_OK ||
            lua_pcall(state_, 0, 1, 0) != LUA_OK || !lua_isfunction(state_, -1))
            Die(path + ": " + (lua_isstring(state_, -1) ? lua_tostring(state_, -1) : "no function"));
        function_ = luaL_ref(state_, LUA_REGISTRYINDEX);
    }
    ~LuaWorkload() { lua_close(state_); }

    // Calls the function, keeping its results for Results().
    void Run()
    {
        lua_rawgeti(state_, LUA_REGISTRYINDEX, function_);
        if (lua_pcall(state_, 0, results_, 0) != LUA_OK)
            Die(std::string("Lua: ") + lua_tostring(state_, -1));
        last_.clear();
        for (int i = -results_; i < 0; ++i)
            last_.push_back(lua_tonumber(state_, i));
        lua_pop(state_, results_);
    }

    const std::vector<double>& Results() const { return last_; }

private:
    lua_State* state_ = nullptr;
    int function_ = LUA_NOREF;
    int results_;
    std::vector<double> last_;
};

struct Workload {
    std::string name;
    VmWorkload* vm;
    LuaWorkload* lua;
    std::vector<double> checksums;
};

// Runs both once and stops unless their checksums agree. Floats of the
// machine are 32-bit and Lua's 64-bit, hence the relative tolerance.
void Check(Workload& w)
{
    w.vm->TakeErrors();
    w.vm->Run();
    if (w.vm->TakeErrors())
        Die(w.name + ": the script machine raised errors");
    w.checksums = w.vm->Results();
    w.lua->Run();
    const std::vector<double>& lua = w.lua->Results();
    bool same = lua.size() == w.checksums.size();
    for (size_t i = 0; same && i < lua.size(); ++i)
        same = std::fabs(lua[i] - w.checksums[i]) <= 1e-6 * std::max(1.0, std::fabs(lua[i]));
    if (!same) {
        std::string text = w.name + ": results differ (ours";
        for (double x : w.checksums)
            text += " " + std::to_string(x);
        text += ", Lua";
        for (double x : lua)
            text += " " + std::to_string(x);
        Die(text + ")");
    }
}

// The console table, and each repetition's time kept for the summary.
class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& reports) override
    {
        for (const Run& run : reports) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times_[run.run_name.function_name].push_back(run.GetAdjustedCPUTime());
        }
        ConsoleReporter::ReportRuns(reports);
    }

    // Median and slowest / fastest; false when nothing was measured.
    bool Get(const std::string& name, double* median, double* spread) const
    {
        auto it = times_.find(name);
        if (it == times_.end() || it->second.empty())
            return false;
        std::vector<double> t = it->second;
        std::sort(t.begin(), t.end());
        size_t n = t.size();
        *median = n % 2 ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2;
        *spread = t.front() > 0 ? t.back() / t.front() : 0;
        return true;
    }

private:
    std::map<std::string, std::vector<double>> times_;
};

}  // namespace

int main(int argc, char** argv)
{
    // KS_VM_BENCH_ONLY=name keeps one workload (for profiling: nothing else runs).
    const char* only = std::getenv("KS_VM_BENCH_ONLY");
    std::vector<Workload> workloads;
    for (const char* name : kWorkloads) {
        if (only && *only && std::strcmp(only, name) != 0)
            continue;
        Workload w{name, nullptr, nullptr, {}};
        try {
            w.vm = new VmWorkload(std::string(KS_VM_BENCH_DIR) + "/" + name + ".kasm", IsScheduled(name));
        } catch (const std::exception& e) {
            Die(e.what());
        }
        w.lua = new LuaWorkload(name, w.vm->Results().size());
        Check(w);
        workloads.push_back(w);
    }

    for (Workload& w : workloads) {
        VmWorkload* vm = w.vm;
        LuaWorkload* lua = w.lua;
        benchmark::RegisterBenchmark((w.name + "/kvm").c_str(), [vm](benchmark::State& state) {
            for (auto _ : state)
                vm->Run();
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((w.name + "/lua").c_str(), [lua](benchmark::State& state) {
            for (auto _ : state)
                lua->Run();
        })->Unit(benchmark::kMillisecond);
    }

    // Five repetitions unless the command line says otherwise (a later flag
    // wins), interleaved between the workloads and the two machines so that a
    // change in the machine's load falls on both sides of a ratio alike.
    std::vector<char*> args(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=5";
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, repetitions);
    args.insert(args.begin() + 2, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n%-8s %12s %12s %9s %8s %8s  %s\n", "workload", "ours ms", "Lua ms", "ours/Lua",
                "spread", "(Lua)", "checksums");
    for (const Workload& w : workloads) {
        double ours, theirs, oursSpread, theirSpread;
        if (!reporter.Get(w.name + "/kvm", &ours, &oursSpread) ||
            !reporter.Get(w.name + "/lua", &theirs, &theirSpread))
            continue;
        std::printf("%-8s %12.3f %12.3f %9.2f %8.3f %8.3f  %s\n", w.name.c_str(), ours, theirs,
                    theirs > 0 ? ours / theirs : 0.0, oursSpread, theirSpread, ChecksumText(w.checksums).c_str());
    }
    for (Workload& w : workloads) {
        delete w.vm;
        delete w.lua;
    }
    return 0;
}
