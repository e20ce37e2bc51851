// Runs the run loop's training listings a few times, so that a build of the
// run loop with profile instrumentation records which of its routes and
// branches the machine takes; the build then compiles the run loop on those
// counts. The listings are scripts of their own, apart from the benchmarks'
// workloads, so that the benchmarks measure a run loop trained on other
// work. Every LISTING_DIR/*.kasm runs in one context, every
// LISTING_DIR/tasks/*.kasm as the main task under the scheduler. Prints each
// listing's checksums.
//   vm_train LISTING_DIR [runs]
// Exit status 0 when every listing ran without a run-time error, 1 when not
// (or when there was none).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tests/vm/bench/vmworkload.h"
#include "vm/vmsched.h"

using namespace kevra;

namespace {

// The .kasm files of a folder, by name (none when it does not exist).
std::vector<std::string> Listings(const std::filesystem::path& dir)
{
    std::vector<std::string> paths;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error))
        if (entry.is_regular_file() && entry.path().extension() == ".kasm")
            paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: vm_train LISTING_DIR [runs]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;
    std::vector<std::pair<std::string, bool>> listings;
    for (const std::string& path : Listings(argv[1]))
        listings.emplace_back(path, false);
    for (const std::string& path : Listings(std::filesystem::path(argv[1]) / "tasks"))
        listings.emplace_back(path, true);
    if (listings.empty()) {
        std::fprintf(stderr, "vm_train: no listings in %s\n", argv[1]);
        return 1;
    }
    int failed = 0;
    for (const auto& [path, scheduled] : listings) {
        const std::string name = std::filesystem::path(path).stem().string();
        try {
            VmWorkload workload(path, scheduled);
            for (int i = 0; i < runs; ++i)
                workload.Run();
            if (workload.TakeErrors()) {
                std::fprintf(stderr, "vm_train: %s: the script machine raised errors\n", name.c_str());
                ++failed;
            }
            std::printf("%-10s %s\n", name.c_str(), ChecksumText(workload.Results()).c_str());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "vm_train: %s: %s\n", name.c_str(), e.what());
            ++failed;
        }
    }
    VmFinalize();
    return failed ? 1 : 0;
}
