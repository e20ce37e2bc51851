// Runs every benchmark workload of the script machine a few times, so that a
// build of the run loop with profile instrumentation records which of its
// routes and branches the machine takes; the build then compiles the run
// loop on those counts. Prints each workload's checksums.
//   vm_train LISTING_DIR [runs]
// Exit status 0 when every workload ran without a run-time error, 1 when not.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "tests/vm/bench/vmworkload.h"
#include "vm/vmsched.h"

using namespace kevra;

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: vm_train LISTING_DIR [runs]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;
    int failed = 0;
    for (const char* name : kVmWorkloads) {
        try {
            VmWorkload workload(argv[1], name);
            for (int i = 0; i < runs; ++i)
                workload.Run();
            if (workload.TakeErrors()) {
                std::fprintf(stderr, "vm_train: %s: the script machine raised errors\n", name);
                ++failed;
            }
            std::printf("%-8s %s\n", name, ChecksumText(workload.Results()).c_str());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "vm_train: %s: %s\n", name, e.what());
            ++failed;
        }
    }
    VmFinalize();
    return failed ? 1 : 0;
}
