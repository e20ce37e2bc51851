// Fuzzer: arbitrary bytes as a script image (loader checks, then a bounded
// run of its main method) and as a file that may carry an appended image.
#include <cstddef>
#include <cstdint>

#include "tests/vm/vm_support.h"
#include "vm/vmimage.h"

using namespace kevra;
using namespace vmtest;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CVmMemorySource source(data, size);
    uint32_t length = 0;
    DRefPtr<uint8_t> image = VmLoadScriptImage(source, &length);
    if (image && length > size)
        __builtin_trap();  // more than the file holds

    Harness h;
    if (h.Load(kvmtool::Bytes(data, data + size), 16)) {
        if (h.Start("main") || h.ctx->StartMethodByExport(0))
            h.Run(2000);
        char name[16];
        int32_t line;
        h.ctx->GetSourcePos(name, sizeof name, &line);
        h.ctx->GetSourceFileName(static_cast<int32_t>(size % 7) - 1);
    }
    return 0;
}
