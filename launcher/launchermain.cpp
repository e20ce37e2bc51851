// The launcher program's entry point.
#include <windows.h>

#include "launcher/launchersystem.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    // Every path is built from this executable's own folder, and launcherMain's result becomes the
    // process exit code.
    launcher::CWinLauncherSystem system(launcher::CWinLauncherSystem::ModuleFolder());
    return launcher::launcherMain(system);
}
