// The library start-up on Windows: core's own application object (named and
// placed as core's file, so everything core finds beside itself is found
// through it) and the Susie image plug-ins.
#include "game/frame/startup.h"

#include <windows.h>

#include "base/dpath.h"
#include "base/dstr.h"
#include "framework/dapplication.h"
#include "game/frame/plugin.h"
#include "graphics/dsusie.h"

namespace {

kevra::DApplication* g_app = nullptr;
bool g_susie = false;

}  // namespace

bool _sysAppStart(char* folder, int size)
{
    _sysAppExit();
    _sysSusieExit();
    kevra::DSusieInit();
    g_susie = true;
    g_app = new kevra::DApplication();
    if (!g_app->Init(g_pluginModule, 1, GetCommandLineA()))
        return false;
    char path[261] = {};
    GetModuleFileNameA(g_pluginModule, path, sizeof path);
    path[sizeof path - 1] = 0;
    char folderPart[kevra::DPATH_BUFFER] = {};
    char name[kevra::DPATH_BUFFER] = {};
    kevra::DpathSplit(path, folderPart, name, nullptr);
    g_app->SetProgramName(name);
    g_app->SetModuleFolder(folderPart);
    kevra::g_application = g_app;
    kevra::DStrCopyN(folder, folderPart, static_cast<uint32_t>(size));
    return true;
}

void _sysAppExit()
{
    if (g_app) {
        if (kevra::g_application == g_app)
            kevra::g_application = nullptr;
        delete g_app;
        g_app = nullptr;
    }
}

void _sysSusieExit()
{
    if (g_susie) {
        kevra::DSusieExit();
        g_susie = false;
    }
}
