// Fuzzer of the start-up configuration run: the input is a program in the
// execution fuzzer's format (tests/vm/fuzz_vm_common.h) whose word 0 is the
// method "startupconfig". It runs with every built-in refused, within a small
// step limit; a run that succeeds gives exactly the options of its text.
#include <cstddef>
#include <cstdint>

#include "engine/startupconfig.h"
#include "tests/vm/fuzz_vm_common.h"

namespace {

void Refused() {}
void Error(const char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const kvmtool::Bytes image = vmfuzz::ExecImage(data, size, "startupconfig");
    if (image.empty())
        return 0;
    kevra::CStartupConfigHooks hooks;
    hooks.refused = Refused;
    hooks.error = Error;
    uint32_t options = 0;
    std::string text;
    if (!kevra::StartupConfigRun(image.data(), image.size(), hooks, &options, &text, 20000)) {
        if (options != 0 || !text.empty())
            __builtin_trap();  // a failed run reports nothing
        return 0;
    }
    if (options != kevra::StartupConfigParse(text.c_str()))
        __builtin_trap();
    return 0;
}
