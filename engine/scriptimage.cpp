// Locating and reading the script image at start-up (Windows).
#include "engine/scriptimage.h"

#include <windows.h>

#include <cstring>

#include "base/dfile.h"
#include "base/dmsgbox.h"
#include "base/dpath.h"
#include "base/dstr.h"
#include "engine/engine.h"
#include "framework/dapplication.h"
#include "framework/dfiledialog.h"
#include "vm/vmimage.h"

namespace kevra {

namespace {

void LoadFailed(DRefPtr<uint8_t>& buffer)
{
    buffer.Release();
    Engine().imageLength = 0;
    DMessageBox(nullptr, "実行ファイルを開けません", "Kestrune", MB_ICONERROR);
}

}  // namespace

bool EngineLoadScriptImage()
{
    CEngineGlobals& engine = Engine();
    char* path = engine.imagePath;
    std::memset(path, 0, sizeof engine.imagePath);
    // The buffer is zeroed first and its last byte forced to NUL after the call, so the path stays
    // terminated even when GetModuleFileNameA truncates a long path.
    GetModuleFileNameA(nullptr, path, sizeof engine.imagePath);
    path[sizeof engine.imagePath - 1] = 0;
    {
        DFile self;
        if (self.Open(path, DFILE_READ)) {
            // An image appended to the program itself wins; only a non-null image with a length
            // above zero counts, and anything partial is dropped before falling back to the first
            // argument or the dialog.
            engine.image = VmReadOverlayImage(self, &engine.imageLength);
            self.Close();
            if (engine.image && engine.imageLength > 0)
                return true;
        }
    }
    engine.image.Release();
    engine.imageLength = 0;

    DList<char>* arguments = g_application ? &g_application->GetArguments() : nullptr;
    if (arguments && arguments->GetCount() > 0) {
        DRefPtr<char> first = arguments->Begin().Get();
        // A name too long for the buffer is not cut: cut, it could name
        // another script.
        if (DStrLength(first.Get()) >= static_cast<uint32_t>(DPATH_MAX)) {
            LoadFailed(engine.image);
            return false;
        }
        DStrCopyN(path, first ? first.Get() : "", DPATH_MAX);
    } else {
        static const char kFilter[] = "Kestrune Script Image File(*.mei)\0*.mei\0All File(*.*)\0*.*\0";
        // Filter index 1 selects the first pair of the filter string, and OFN_FILEMUSTEXIST lets
        // the dialog return only an existing file.
        DFileDialog dialog(nullptr, kFilter, 1, "", "", "", OFN_FILEMUSTEXIST | OFN_HIDEREADONLY);
        if (!dialog.ChooseOpenFile()) {
            LoadFailed(engine.image);
            return false;
        }
        DStrCopyN(path, dialog.GetFileName().GetChars(), DPATH_MAX);
    }

    DFile file;
    if (!file.Open(path, DFILE_READ)) {
        LoadFailed(engine.image);
        return false;
    }
    int32_t size = file.GetSize();
    if (size < 0) {
        LoadFailed(engine.image);
        return false;
    }
    try {
        // The buffer is one byte longer than the file (a 100-byte file gets 101 bytes), and a
        // failed allocation is caught and handled like any other load failure.
        engine.image.Create(static_cast<size_t>(size) + 1);
    } catch (...) {
        LoadFailed(engine.image);
        return false;
    }
    // An empty file reads nothing and still succeeds with length 0; any short read leaves read
    // below size and fails the load.
    int32_t read = size > 0 ? file.Read(engine.image.Get(), size) : 0;
    file.Close();
    if (read != size) {
        LoadFailed(engine.image);
        return false;
    }
    engine.imageLength = static_cast<uint32_t>(size);
    return true;
}

}  // namespace kevra
