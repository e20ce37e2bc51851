// The process entry of the engine program.
#include <windows.h>

#include "framework/dentry.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int cmdShow) {
    return kevra::DappRun(instance, commandLine, cmdShow, &EngineMain);
}
