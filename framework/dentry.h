// The program entry: start-up and clean-up of the library around the engine.
//
// WinMain (dwinmain.cpp, linked into the engine program through the object
// library kframework_entry) calls DappRun with EngineMain. In order:
//   DLibraryInit: C locale from the user's settings, the allocation-failure
//     handler, the sine and square-root tables and the scan of the Susie
//     image plug-ins;
//   the application object on DappRun's stack, Init, and, only when Init
//     succeeded, g_application and the engine main, whose result is the exit
//     code (0 when Init failed);
//   the application object is destroyed (g_application is cleared with it);
//   DLibraryExit: the debug log's file is closed and its to-file flag
//     cleared, and the Susie plug-ins are released.
// An exception that escapes the engine main is not caught here.
#ifndef KS_FRAMEWORK_DENTRY_H
#define KS_FRAMEWORK_DENTRY_H

#include <windows.h>

namespace kevra {

// Start-up steps that libraries built later provide: loading and releasing
// the Susie image plug-ins beside the program. A seam (base/dseam.h) that the
// image family sets from a static object of its own source, before the entry
// runs; a step left null does nothing. Null clears it.
struct DappStartupHooks {
    void (*susieInit)() = nullptr;
    void (*susieExit)() = nullptr;
};
void DappSetStartupHooks(const DappStartupHooks* hooks);

// Start-up steps 1 to 5 and clean-up steps 2 to 4 of the entry. Both true.
bool DLibraryInit();
bool DLibraryExit();

// The whole entry sequence around engineMain; returns the exit code.
int DappRun(HINSTANCE instance, const char* commandLine, int cmdShow, int (*engineMain)());

}  // namespace kevra

// The engine's main (engine start-up, main loop and shut-down); returns the
// exit code.
int EngineMain();

#endif
