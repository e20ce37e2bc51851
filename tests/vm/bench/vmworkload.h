// One workload of the script machine (a benchmark's or the run loop's
// training): a .kasm listing, assembled and loaded once, then run to its end
// as often as asked.
#pragma once

#include <string>
#include <vector>

#include "tools/vm/kasm.h"

namespace kevra {

class CVmContext;

// The whole text of a file; throws std::runtime_error when it cannot be read.
std::string ReadBenchText(const std::string& path);

// Checksums as the benchmarks print them: "%.10g" each, one space between.
std::string ChecksumText(const std::vector<double>& sums);

class VmWorkload {
public:
    // Assembles the listing and loads it; throws std::runtime_error with the
    // reason when that fails. A scheduled workload runs as the main task of
    // a program under the scheduler, with the task built-ins.
    VmWorkload(const std::string& path, bool scheduled);
    ~VmWorkload();
    VmWorkload(const VmWorkload&) = delete;
    VmWorkload& operator=(const VmWorkload&) = delete;

    // Runs `main` to its end: in the one context, or, for a scheduled
    // workload, as the main task of a new program.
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
