// The engine main: start-up, the run of "main", and shut-down (Windows).
#include "engine/engine.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/ddebuglog.h"
#include "base/dfile.h"
#include "base/dmsgbox.h"
#include "base/dpath.h"
#include "base/dstr.h"
#include "engine/engineunit.h"
#include "engine/enginevm.h"
#include "engine/mainwindow.h"
#include "engine/startupconfig.h"
#include "framework/dapplication.h"
#include "framework/dentry.h"
#include "framework/dfiledialog.h"
#include "vm/vmimage.h"

namespace kevra {

namespace {

const char* const kCaption = "Kestrune";
LARGE_INTEGER g_startCounter = {};
uint32_t g_startupMilliseconds = 0;

void RefuseBuiltin()
{
    DMessageBox(nullptr, "起動設定(startupconfig)時はメソッドは使用できません。", kCaption, MB_ICONERROR);
}

void StartupError(const char* text) { EngineMessageBox(text, "実行エラー", MB_ICONERROR); }

bool StartupConfig()
{
    CEngineGlobals& engine = Engine();
    CStartupConfigHooks hooks;
    hooks.refused = &RefuseBuiltin;
    hooks.error = &StartupError;
    uint32_t options = 0;
    std::string text;
    engine.options = 0;
    bool ok = StartupConfigRun(engine.image.Get(), engine.imageLength, hooks, &options, &text);
    if (!ok)
        return false;
    engine.options = options;
    g_debugLog << "Startup Config: \"" << text.c_str() << "\"\n";
    g_debugLog << StartupConfigOptionLines(options).c_str();
    return true;
}

void LoadFailed(DRefPtr<uint8_t>& buffer)
{
    buffer.Release();
    Engine().imageLength = 0;
    DMessageBox(nullptr, "実行ファイルを開けません", kCaption, MB_ICONERROR);
}

}  // namespace

CEngineGlobals& Engine()
{
    static CEngineGlobals globals;
    return globals;
}

uint32_t EngineStartupMilliseconds() { return g_startupMilliseconds; }

bool EngineOpenDebugLog()
{
    if (g_application)
        DDebugLogOpen(g_application->GetModuleFolder().GetChars(),
                      g_application->GetProgramName().GetChars());
    return true;
}

bool EngineLoadScriptImage()
{
    CEngineGlobals& engine = Engine();
    char* path = engine.imagePath;
    std::memset(path, 0, sizeof engine.imagePath);
    GetModuleFileNameA(nullptr, path, sizeof engine.imagePath);
    path[sizeof engine.imagePath - 1] = 0;
    {
        DFile self;
        if (self.Open(path, DFILE_READ)) {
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
        DFileDialog dialog(nullptr, kFilter, 1, "", "", "", OFN_FILEMUSTEXIST | OFN_HIDEREADONLY);
        if (!dialog.GetOpenFileName()) {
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
        engine.image.Create(static_cast<size_t>(size) + 1);
    } catch (...) {
        LoadFailed(engine.image);
        return false;
    }
    int32_t read = size > 0 ? file.Read(engine.image.Get(), size) : 0;
    file.Close();
    if (read != size) {
        LoadFailed(engine.image);
        return false;
    }
    engine.imageLength = static_cast<uint32_t>(size);
    return true;
}

bool EngineInitialize()
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    EngineOpenDebugLog();
    if (!EngineLoadScriptImage())
        return false;
    if (!StartupConfig())
        return false;
    return EngineStartUnits(Engine().options);
}

void EngineRunMain()
{
    CEngineGlobals& engine = Engine();
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    double ms = static_cast<double>(now.QuadPart - g_startCounter.QuadPart) * 1000.0 /
                static_cast<double>(frequency.QuadPart);
    g_startupMilliseconds = ms < 1.0 ? 1 : static_cast<uint32_t>(ms);
    g_debugLog << "[Kestrune] running main (" << static_cast<float>(ms) << " ms after start).\n";
    DRefPtr<uint8_t> image = engine.image;
    uint32_t length = engine.imageLength;
    engine.image.Release();
    if (!EngineVmRunMain(image.Get(), length, engine.imagePath))
        EngineMessageBox("実行ファイルを開けません", nullptr, MB_OK);
}

bool EngineFinalize()
{
    CEngineGlobals& engine = Engine();
    EngineStopUnits();
    engine.archive.Release();
    engine.image.Release();
    engine.imageLength = 0;
    g_debugLog << "[Kestrune] shut down.\n";
    return true;
}

bool EngineCheckSystemName(const char* name)
{
    CEngineGlobals& engine = Engine();
    EngineReleaseSystemName();
    DString caption = TheMainWindow().GetHandle() ? TheMainWindow().GetText() : DString("");
    if (!name || !*name) {
        EngineMessageBox("名前が指定されていません。\nプログラム作成者に報告してください。",
                         caption.GetChars(), MB_ICONWARNING);
        return false;
    }
    DString full("BRIMVALE_Kestrune_");
    full += name;
    HANDLE mutex = CreateMutexA(nullptr, FALSE, full.GetChars());
    if (!mutex) {
        EngineMessageBox("メモリが足りません", caption.GetChars(), MB_ICONWARNING);
        return false;
    }
    engine.mutex = mutex;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        EngineMessageBox("プログラムはすでに起動されています", caption.GetChars(), MB_ICONWARNING);
        return false;
    }
    return true;
}

void EngineReleaseSystemName()
{
    CEngineGlobals& engine = Engine();
    if (engine.mutex)
        CloseHandle(static_cast<HANDLE>(engine.mutex));
    engine.mutex = nullptr;
}

void EngineScriptFolder(char* out, uint32_t size)
{
    if (!out || size == 0)
        return;
    if (EngineVmTaskFolder(out, size))
        return;
    char folder[DPATH_BUFFER] = {};
    DpathSplit(Engine().imagePath, folder, nullptr, nullptr);
    DStrCopyN(out, folder, size - 1);
}

// Removes the current folder from the DLL search order before anything else
// is loaded: plug-ins load by full path, their dependencies beside them.
void EngineHardenDllSearch()
{
    SetDllDirectoryA("");
    using SetDefaultDirs = BOOL(WINAPI*)(DWORD);
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    auto setDefault = kernel ? reinterpret_cast<SetDefaultDirs>(reinterpret_cast<void*>(
                                   GetProcAddress(kernel, "SetDefaultDllDirectories")))
                             : nullptr;
    if (setDefault)
        setDefault(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
}

}  // namespace kevra

int EngineMain()
{
    using namespace kevra;
    QueryPerformanceCounter(&g_startCounter);
    EngineHardenDllSearch();
    if (!EngineInitialize()) {
        DMessageBox(nullptr, "起動できませんでした。", "Kestrune", MB_ICONERROR);
        EngineFinalize();
        return 0;
    }
    DwndPumpMessages();
    EngineRunMain();
    EngineFinalize();
    return 0;
}
