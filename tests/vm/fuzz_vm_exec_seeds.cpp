// Seeds of fuzz_vm_exec: the code, pool and methods of the sample listings
// (the scheduler's golden programs among them) in the fuzzer's input format
// (see fuzz_vm_common.h).
//   fuzz_vm_exec_seeds CORPUS_FOLDER
#include "tests/vm/fuzz_vm_common.h"
#include "vm/vmimage.h"

int main(int argc, char** argv)
{
    return vmfuzz::SeedMain(argc, argv, [](const std::string& base, const kvmtool::Bytes& image) {
        kevra::CScriptImage program;
        // The fuzzer starts at word 0: only listings whose main is there.
        int32_t entry = -1;
        if (!program.Load(image.data(), image.size(), nullptr) || !program.FindMethod("main", &entry) || entry != 0)
            return 0;
        std::string pool(program.pool.begin(), program.pool.end() - 1);
        std::vector<std::pair<std::string, int32_t>> methods;
        for (const kevra::CScriptMethod& method : program.methods)
            if (method.entry != 0)
                methods.emplace_back(method.name, method.entry);
        std::vector<int32_t> code(program.code.begin(), program.code.begin() + program.codeLength);
        kvmtool::WriteFileBytes(base + ".bin", vmfuzz::ExecInput(program.globalCount, pool, methods, code));
        return 1;
    });
}
