// Fuzzer: runs a bounded number of instructions of arbitrary code, with
// built-ins that read and write their arguments and make engine objects.
#include <cstddef>
#include <cstdint>

#include "tests/vm/fuzz_vm_common.h"
#include "tests/vm/vm_support.h"

using namespace kevra;
using namespace vmtest;

static void FuzzBuiltin(CVmContext* c, int32_t index)
{
    switch (index % 8) {
    case 0: c->GetArg(1)->SetInt(c->GetArg(2)->ToInt()); break;
    case 1: SetNewObject(*c->GetArg(0), VALUE_IMAGE + index % 13); break;
    case 2: c->GetArgCell(1, c->GetArg(2)->ToInt())->SetInt(index); break;
    case 3: {
        std::string key = c->ValueToText(*c->GetArg(2));
        c->GetArgItem(1, key.c_str())->Assign(*c->GetArg(3));
        break;
    }
    case 4: c->GetArg(0)->Assign(*c->GetArg(1)); break;
    case 5: c->SetArgInt(3, 1); break;
    case 6: c->SetArgElementInt(1, index, 2); break;
    default: {
        std::string text = c->ValueToText(*c->GetArg(1));
        c->GetArg(0)->SetString(text.c_str());
        break;
    }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kvmtool::Bytes image = vmfuzz::ExecImage(data, size);
    if (image.empty())
        return 0;
    Harness h;
    h.rec.onBuiltin = FuzzBuiltin;
    if (!h.Load(image, 16) || !h.Start())
        __builtin_trap();  // every built image must load
    h.Run(20000);
    return 0;
}
