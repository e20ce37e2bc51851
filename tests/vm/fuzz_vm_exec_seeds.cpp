// Seeds of fuzz_vm_exec: the code and pool of the sample listings in the
// fuzzer's input format (see fuzz_vm_common.h).
//   fuzz_vm_exec_seeds CORPUS_FOLDER
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/vm/fuzz_vm_common.h"
#include "tools/vm/kasm.h"
#include "vm/vmimage.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1];
    int n = 0;
    try {
        for (const char* name : {"fib", "calls", "strings", "all"}) {
            std::ifstream in(std::string(KS_VM_TEST_DATA "/") + name + ".kasm", std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            kvmtool::Bytes image = kvmtool::Assemble(ss.str(), name);
            kevra::CScriptImage program;
            if (!program.Load(image.data(), image.size(), nullptr))
                continue;
            // The fuzzer starts at word 0: only listings whose main is there.
            int32_t entry = -1;
            if (!program.FindMethod("main", &entry) || entry != 0)
                continue;
            std::string pool(program.pool.begin(), program.pool.end() - 1);
            kvmtool::WriteFileBytes(out + "/seed_" + name + ".bin",
                                    vmfuzz::ExecInput(program.globalCount, pool, program.code));
            ++n;
        }
    } catch (const kvmtool::BuildError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("%d seeds\n", n);
    return 0;
}
