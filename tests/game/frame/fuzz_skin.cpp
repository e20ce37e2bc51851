// Fuzzer of the skin loader: the input is the skin file, read through the
// fake host (which serves two small images under any of the names
// "a", "b" and "data/sys/c"); fatal reports are expected, crashes are not.
#include <cstdint>
#include <string>

#include "game/frame/skin.h"
#include "game/frame/sysfatal.h"
#include "game/testhost/fakehost.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FakeHost* host = [] {
        FakeHost* h = new FakeHost();
        h->AddImageFile("a.png", 4, 4);
        h->AddImageFile("b.bmp", 2, 3);
        h->AddImageFile("data/sys/c.png", 1, 1);
        h->SetMissingFont("none");
        return h;
    }();
    host->AddFile("data/sys/prop.txt", std::string(reinterpret_cast<const char*>(data), size));
    try {
        sysLoadProp("data/sys/prop.txt");
        (void)sysGetVersionText();
    } catch (const CExceptGame&) {
    }
    sysReleaseSkin();
    g_skin = CUiSkin();
    host->ClearCalls();
    host->ClearMessages();
    return 0;
}
