// Shared parts of the virtual-machine fuzzers and their seed generators.
//
// The execution fuzzer reads its input as: byte 0 the number of globals
// (mod 16), byte 1 the pool length P, P pool bytes (plain), then code words
// (little-endian). The image is built around them with an "end" word behind
// the code as the start word, so every input loads and the fuzzer spends its
// time in the interpreter.
#ifndef KS_TESTS_VM_FUZZ_VM_COMMON_H
#define KS_TESTS_VM_FUZZ_VM_COMMON_H

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tools/vm/image_builder.h"
#include "tools/vm/kasm.h"
#include "vm/vmformat.h"

namespace vmfuzz {

// Execution-fuzzer input for a program made by the builder or assembler.
inline std::vector<uint8_t> ExecInput(uint32_t globals, const std::string& pool, const std::vector<int32_t>& code)
{
    std::vector<uint8_t> out;
    out.push_back(static_cast<uint8_t>(globals % 16));
    size_t p = pool.size() > 255 ? 255 : pool.size();
    out.push_back(static_cast<uint8_t>(p));
    out.insert(out.end(), pool.begin(), pool.begin() + static_cast<ptrdiff_t>(p));
    for (int32_t w : code) {
        uint8_t b[4];
        kevra::VmWriteU32(b, static_cast<uint32_t>(w));
        out.insert(out.end(), b, b + 4);
    }
    return out;
}

// The image the execution fuzzer runs for an input; empty when the input is too short.
inline kvmtool::Bytes ExecImage(const uint8_t* data, size_t size)
{
    if (size < 2)
        return {};
    uint32_t globals = data[0] % 16;
    size_t p = data[1];
    if (size < 2 + p)
        return {};
    kvmtool::ImageBuilder b;
    b.SetGlobalCount(globals);
    b.AddPoolBytes(std::string(reinterpret_cast<const char*>(data + 2), p));
    size_t words = (size - 2 - p) / 4;
    if (words == 0)
        return {};
    for (size_t i = 0; i < words; ++i)
        b.Word(static_cast<int32_t>(kevra::VmReadU32(data + 2 + p + 4 * i)));
    b.SetStartValue(b.Here());
    b.End();
    b.AddMethodValue("main", 0);
    return b.Build();
}

#ifdef KS_VM_TEST_DATA
// The sample listings of tests/vm/data, assembled.
inline std::vector<std::pair<std::string, kvmtool::Bytes>> SampleImages()
{
    std::vector<std::pair<std::string, kvmtool::Bytes>> out;
    for (const char* name : {"fib", "calls", "strings", "all"}) {
        std::ifstream in(std::string(KS_VM_TEST_DATA "/") + name + ".kasm", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        out.emplace_back(name, kvmtool::Assemble(ss.str(), name));
    }
    return out;
}

// main() of a seed generator: `write` puts the seeds of one sample into the
// corpus folder and returns how many it wrote.
template <class Write>
int SeedMain(int argc, char** argv, Write write)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    int n = 0;
    try {
        for (const auto& sample : SampleImages())
            n += write(std::string(argv[1]) + "/seed_" + sample.first, sample.second);
    } catch (const kvmtool::BuildError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("%d seeds\n", n);
    return 0;
}
#endif

}  // namespace vmfuzz

#endif
