// The engine main: the start-up sequence, the run of "main", and the
// shut-down sequence (Windows).
#include "engine/engine.h"

#include <windows.h>

#include <cstdlib>
#include <ctime>

#include "base/ddebuglog.h"
#include "base/dmsgbox.h"
#include "engine/dllsearch.h"
#include "engine/engineunit.h"
#include "engine/enginevm.h"
#include "engine/mainwindow.h"
#include "engine/scriptimage.h"
#include "engine/startupconfig.h"
#include "framework/dapplication.h"
#include "framework/dentry.h"

namespace kevra {

namespace {

const char* const kCaption = "Kestrune";
// Set first thing in EngineMain, so the startup time counts from before DLL hardening and
// initialization.
LARGE_INTEGER g_startCounter = {};
uint32_t g_startupMilliseconds = 0;

// The hook StartupConfigRun is given for a refused method; the box has no owner window.
void RefuseBuiltin()
{
    DMessageBox(nullptr, "起動設定(startupconfig)時はメソッドは使用できません。", kCaption, MB_ICONERROR);
}

void StartupError(const char* text) { EngineMessageBox(text, "実行エラー", MB_ICONERROR); }

// Needs the loaded image, and must finish before the units start, since they read the option word.
bool StartupConfig()
{
    CEngineGlobals& engine = Engine();
    CStartupConfigHooks hooks;
    hooks.refused = &RefuseBuiltin;
    hooks.error = &StartupError;
    uint32_t options = 0;
    std::string text;
    // Cleared first, so a failed configuration leaves the options at 0.
    engine.options = 0;
    bool ok = StartupConfigRun(engine.image.Get(), engine.imageLength, hooks, &options, &text);
    if (!ok)
        return false;
    engine.options = options;
    g_debugLog << "Startup Config: \"" << text.c_str() << "\"\n";
    g_debugLog << StartupConfigOptionLines(options).c_str();
    return true;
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

bool EngineInitialize()
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    // Each step needs the one before: the log is open for the image load, the configuration reads
    // the image, and the units read its options.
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
    // Ticks over frequency, in milliseconds: 30,000 ticks at 10,000,000 a second gives 3 ms.
    double ms = static_cast<double>(now.QuadPart - g_startCounter.QuadPart) * 1000.0 /
                static_cast<double>(frequency.QuadPart);
    // Raised to at least 1, so 0 still means main has not been reached.
    g_startupMilliseconds = ms < 1.0 ? 1 : static_cast<uint32_t>(ms);
    g_debugLog << "[Kestrune] running main (" << static_cast<float>(ms) << " ms after start).\n";
    DRefPtr<uint8_t> image = engine.image;
    uint32_t length = engine.imageLength;
    // The globals let go of the image before the run; the local reference is what the VM gets.
    engine.image.Release();
    if (!EngineVmRunMain(image.Get(), length, engine.imagePath))
        EngineMessageBox("実行ファイルを開けません", nullptr, MB_OK);
}

bool EngineFinalize()
{
    CEngineGlobals& engine = Engine();
    EngineStopUnits();
    // Units are stopped first, in reverse order, then the archive and any image left by a failed
    // start are released.
    engine.archive.Release();
    engine.image.Release();
    engine.imageLength = 0;
    g_debugLog << "[Kestrune] shut down.\n";
    return true;
}

}  // namespace kevra

int EngineMain()
{
    using namespace kevra;
    QueryPerformanceCounter(&g_startCounter);
    EngineHardenDllSearch();
    if (!EngineInitialize()) {
        DMessageBox(nullptr, "起動できませんでした。", "Kestrune", MB_ICONERROR);
        // Units tried before the failure are stopped here, as on a normal exit.
        EngineFinalize();
        return 0;
    }
    // Pending window messages are handled before main runs.
    DwndPumpMessages();
    EngineRunMain();
    EngineFinalize();
    return 0;
}
