// What the native benches share: a fatal message, a whole file, the thread's
// CPU clock, and the usual arguments (the bench folder, made on first use,
// and the count of rounds).
#ifndef KS_TESTS_SUPPORT_BENCH_SUPPORT_H
#define KS_TESTS_SUPPORT_BENCH_SUPPORT_H

#include <errno.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kstest {

// The message on stderr after the bench's name, and exit status 1.
[[noreturn]] inline void BenchDie(const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, message.c_str());
    std::exit(1);
}

// The file's bytes; none when it cannot be read.
inline std::vector<uint8_t> BenchReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline double ThreadSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// bench [folder [rounds]]: the folder (made when missing) and the rounds
// (at least 1, five by default).
struct BenchArgs {
    std::string folder;
    int rounds;
};
inline BenchArgs ParseBenchArgs(int argc, char** argv, const char* defaultFolder)
{
    BenchArgs a{argc > 1 ? argv[1] : defaultFolder, argc > 2 ? std::max(1, std::atoi(argv[2])) : 5};
    if (std::system(("mkdir -p " + a.folder).c_str()) != 0)
        BenchDie("cannot make " + a.folder);
    return a;
}

}  // namespace kstest

#endif
