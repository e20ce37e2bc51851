// One benchmark workload of the script machine: a .kasm listing beside the
// benchmarks, assembled and loaded once, then run to its end as often as asked.
#pragma once

#include <string>
#include <vector>

#include "tools/vm/kasm.h"

namespace kevra {

class CVmContext;

// The workloads, in the order the benchmarks report them.
extern const char* const kVmWorkloads[6];

// The whole text of a file; throws std::runtime_error when it cannot be read.
std::string ReadBenchText(const std::string& path);

// Checksums as the benchmarks print them: "%.10g" each, one space between.
std::string ChecksumText(const std::vector<double>& sums);

class VmWorkload {
public:
    // Assembles dir/name.kasm and loads it; throws std::runtime_error with the
    // reason when that fails.
    VmWorkload(const std::string& dir, const std::string& name);
    ~VmWorkload();
    VmWorkload(const VmWorkload&) = delete;
    VmWorkload& operator=(const VmWorkload&) = delete;

    // Runs `main` to its end: in the one context, or, for the workload that
    // runs under the scheduler ("tasks"), as the main task of a new program
    // with the task built-ins.
    void Run();

    // The run-time errors raised by the context since the last call (the
    // scheduled workload's errors show in its result instead).
    int TakeErrors();

    // The checksums of the last run: the global slots, or the main task's
    // result for the scheduled workload.
    std::vector<double> Results() const;

private:
    void RunScheduled();

    CVmContext* context_ = nullptr;
    kvmtool::Bytes image_;  // scheduled workloads only
    double result_;
};

}  // namespace kevra
