// Seeds of fuzz_vm_exec: the code and pool of the sample listings in the
// fuzzer's input format (see fuzz_vm_common.h).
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
        kvmtool::WriteFileBytes(base + ".bin", vmfuzz::ExecInput(program.globalCount, pool, program.code));
        return 1;
    });
}
