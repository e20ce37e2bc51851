// Fuzzer of the kit's text walks over text from peers: the input's first two
// bytes give a text log's columns and rows, the rest is the text, appended
// to the log, measured, made into a label and a button caption, and shown as
// an edit box's composition with itself as attributes.
#include <algorithm>
#include <cstdint>
#include <string>

#include "game/frame/factories.h"
#include "game/frame/ui/uibutton.h"
#include "game/frame/ui/uiedit.h"
#include "game/frame/ui/uikit.h"
#include "game/frame/ui/uilabel.h"
#include "game/frame/ui/uitextlog.h"
#include "game/testhost/fakehost.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FakeHost* host = [] {
        FakeHost* h = new FakeHost();
        g_skin.textFont = sysCreateChar("fuzz", 12, 400, 0, 1, 0x21);
        g_skin.titleFont = g_skin.textFont;
        sysInit();
        return h;
    }();
    if (size < 2)
        return 0;
    int32_t columns = data[0] % 64, rows = data[1] % 16;
    std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
    std::string bounded = text.substr(0, std::min<size_t>(text.size(), 300));
    {
        CUiWindow window;
        window.Create("", 0, 0, 200, 100, 0);
        CUiTextLog log;
        log.Create(&window, 0, 0, columns, rows);
        log.Append(text.c_str());
        int32_t w = 0, h = 0, n = 0;
        uiMeasureText(text.c_str(), &w, &h, &n);
        CUiLabel label;
        label.Create(&window, bounded.c_str(), 0, 0, columns % 3, 0);
        CUiButton button;
        button.Create(&window, bounded.c_str(), 0, 0);
        CUiEdit edit;
        edit.Create(&window, 0, 0, 16, 0, true);
        uiFocusControl(&edit);
        _uiSetComposition(text.data(), static_cast<int32_t>(text.size()), text.data(),
                          static_cast<int32_t>(text.size()) / 2, rows);
        edit.Update();
    }
    host->ClearCalls();
    return 0;
}
