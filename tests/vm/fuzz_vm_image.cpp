// Fuzzer: arbitrary bytes as a script image (loader checks, then a bounded
// run of its main method) and as a file that may carry an appended image,
// read from memory and from a real file, which must agree. A second context
// sharing the globals runs the same method interleaved with the first, in
// small budgets.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/vm/vm_support.h"
#include "vm/vmimage.h"

using namespace kevra;
using namespace vmtest;

namespace {

// A file of this process for the inputs (the fuzzer runs in a folder of its
// own), removed when the process exits.
struct InputFile {
    std::string path = "fuzz_vm_image." + std::to_string(getpid()) + ".bin";
    ~InputFile() { std::remove(path.c_str()); }
};

const std::string& InputPath()
{
    static InputFile file;
    return file.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CVmMemorySource source(data, size);
    uint32_t length = 0;
    DRefPtr<uint8_t> image = VmLoadScriptImage(source, &length);
    if (image && length > size)
        __builtin_trap();  // more than the file holds

    // The same bytes through a disk file.
    if (FILE* f = std::fopen(InputPath().c_str(), "wb")) {
        bool written = std::fwrite(data, 1, size, f) == size;
        written = std::fclose(f) == 0 && written;
        if (written) {
            uint32_t fileLength = 0;
            DRefPtr<uint8_t> fromFile = VmLoadScriptFile(InputPath().c_str(), &fileLength);
            if (static_cast<bool>(fromFile) != static_cast<bool>(image) || fileLength != length ||
                (image && std::memcmp(fromFile.Get(), image.Get(), length) != 0))
                __builtin_trap();  // the file and the memory disagree
        }
    }

    Harness h;
    if (h.Load(kvmtool::Bytes(data, data + size), 16)) {
        CVmContext* other = CVmContext::Clone(h.ctx);
        bool first = h.Start("main") || h.ctx->StartMethodByExport(0);
        bool second = other->StartMethodByName("main") || other->StartMethodByExport(0);
        // Interleaved turns of up to 7 instructions until both ended or the budget is spent.
        for (int turn = 0; turn < 300 && (first || second); ++turn) {
            if (first && h.ctx->Run(7) == CVmContext::RUN_END)
                first = false;
            if (second && other->Run(7) == CVmContext::RUN_END)
                second = false;
        }
        other->Stop();
        BreakCycles(other);
        CVmContext::Destroy(other);
        char name[16];
        int32_t line;
        h.ctx->GetSourcePos(name, sizeof name, &line);
        h.ctx->GetSourceFileName(static_cast<int32_t>(size % 7) - 1);
    }
    return 0;
}
