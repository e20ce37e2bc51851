// The program entry: library start-up and clean-up around the engine main.
#include "framework/dentry.h"

#include <clocale>
#include <new>

#include "base/ddebuglog.h"
#include "base/dmath.h"
#include "base/dnew.h"
#include "base/dseam.h"
#include "framework/dapplication.h"

namespace kevra {

namespace {
// The hooks the image family sets; until they are set, both steps are null and skipped.
DSeam<DappStartupHooks> g_startupHooks;
}

void DappSetStartupHooks(const DappStartupHooks* hooks) { g_startupHooks.Set(hooks); }

bool DLibraryInit() {
    // The empty name takes the locale from the user's environment instead of the default "C"
    // locale.
    std::setlocale(LC_ALL, "");
    std::set_new_handler(DNewHandler);
    DmathInit();
    if (g_startupHooks.Get().susieInit)
        g_startupHooks.Get().susieInit();
    return true;
}

bool DLibraryExit() {
    g_debugLog.Close();
    g_debugLog.EnableFile(false);
    if (g_startupHooks.Get().susieExit)
        g_startupHooks.Get().susieExit();
    return true;
}

int DappRun(HINSTANCE instance, const char* commandLine, int cmdShow, int (*engineMain)()) {
    DLibraryInit();
    int exitCode = 0;
    {
        DApplication application;
        // Declared after the application, so it is destroyed first: g_application is already null
        // when the application's destructor runs.
        struct ClearGlobal {
            ~ClearGlobal() { g_application = nullptr; }
        } clearGlobal;
        if (application.Init(instance, cmdShow, commandLine)) {
            g_application = &application;
            if (engineMain)
                exitCode = engineMain();
        }
    }
    // Runs only after the application, and with it the COM release, is gone.
    DLibraryExit();
    return exitCode;
}

}  // namespace kevra
