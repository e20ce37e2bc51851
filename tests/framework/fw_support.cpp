#include "tests/framework/fw_support.h"

#include <cstdio>

namespace fwtest {

namespace {
std::string g_folder;
}

kevra::DApplication& App() {
    static kevra::DApplication* app = [] {
        auto* a = new kevra::DApplication;
        a->Init(GetModuleHandleA(nullptr), SW_SHOWNORMAL, "");
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        char folder[MAX_PATH];
        std::snprintf(folder, sizeof(folder), "%sks_fw_%lu", temp, GetCurrentProcessId());
        CreateDirectoryA(folder, nullptr);
        g_folder = folder;
        for (char& c : g_folder)
            if (c == '\\')
                c = '/';
        g_folder += "/";
        a->SetModuleFolder(g_folder.c_str());
        kevra::g_application = a;
        return a;
    }();
    return *app;
}

const std::string& SettingsFolder() {
    App();
    return g_folder;
}

std::string SettingsIniPath() {
    std::string path = SettingsFolder() + App().GetProgramName().GetChars() + ".ini";
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

std::string ReadIni(const char* section, const char* key) {
    char buffer[1024] = {};
    GetPrivateProfileStringA(section, key, "", buffer, sizeof(buffer), SettingsIniPath().c_str());
    return buffer;
}

void WriteIni(const char* section, const char* key, const char* value) {
    WritePrivateProfileStringA(section, key, value, SettingsIniPath().c_str());
}

void Drain() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT)
            break;
        DispatchMessageA(&msg);
    }
}

}  // namespace fwtest
