/*
 * Shared helpers for the framework tests, built around one process-wide DApplication that App()
 * creates on first use. App() points that object's module folder at a per-process temporary folder
 * and installs it as g_application, so the settings helpers can find the ini file it writes: that
 * folder plus the program name plus ".ini". The pump helpers dispatch what is queued on the
 * calling thread, and PumpUntil repeats that until a condition holds or about five seconds pass.
 * Suite windows are made and freed on the heap in pairs.
 */
#include "tests/framework/fw_support.h"

#include <cstdio>

namespace fwtest {

namespace {
std::string g_folder;
}

kevra::DApplication& App() {
    // The lambda runs only on the first call. C++ runs a local static's initialiser once, so every
    // later call returns the same object, which is never deleted.
    static kevra::DApplication* app = [] {
        auto* a = new kevra::DApplication;
        a->Init(GetModuleHandleA(nullptr), SW_SHOWNORMAL, "");
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        char folder[MAX_PATH];
        std::snprintf(folder, sizeof(folder), "%sks_fw_%lu", temp, GetCurrentProcessId());
        CreateDirectoryA(folder, nullptr);
        g_folder = folder;
        // The module folder is kept with forward slashes and a trailing slash, the same form
        // DApplication reports for it.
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
    // Called first so that g_folder is filled even when no test has called App yet.
    App();
    return g_folder;
}

std::string SettingsIniPath() {
    std::string path = SettingsFolder() + App().GetProgramName().GetChars() + ".ini";
    // The slashes are turned back into backslashes for the Win32 profile calls.
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

std::string ReadIni(const char* section, const char* key) {
    char buffer[1024] = {};
    // A missing key or file gives "", and values longer than the buffer come back cut.
    GetPrivateProfileStringA(section, key, "", buffer, sizeof(buffer), SettingsIniPath().c_str());
    return buffer;
}

void WriteIni(const char* section, const char* key, const char* value) {
    WritePrivateProfileStringA(section, key, value, SettingsIniPath().c_str());
}

void Drain() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // Stops at WM_QUIT so the quit does not reach a window. Any messages still queued behind
        // it stay in the queue.
        if (msg.message == WM_QUIT)
            break;
        DispatchMessageA(&msg);
    }
}

namespace {
void PumpSeen(const std::function<void(const MSG&)>& seen) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (seen)
            seen(msg);
        // Unlike Drain, this translates key messages, so WM_CHAR reaches the windows.
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}
}  // namespace

void Pump() { PumpSeen(nullptr); }

bool PumpUntil(const std::function<bool()>& done, const std::function<void(const MSG&)>& seen) {
    // At most 500 rounds of 10 ms, about five seconds. The condition is checked after each pump,
    // so queued messages are handled even when it already holds; on time-out the result is false.
    for (int i = 0; i < 500; ++i) {
        PumpSeen(seen);
        if (done())
            return true;
        Sleep(10);
    }
    return false;
}

kevra::DWindow* CreateSuiteWindow(const char* title, DWORD style, DWORD exStyle, int width,
                                  int height) {
    App();
    auto* window = new kevra::DWindow;
    // On failure the wrapper is destroyed and freed here, and the caller gets nullptr.
    if (!window->Create("", title, style, exStyle, 0, 0, width, height)) {
        window->Destroy();
        delete window;
        return nullptr;
    }
    return window;
}

// Takes the pointer by reference so the caller's copy is set to null; a null pointer is accepted
// and does nothing.
void DestroySuiteWindow(kevra::DWindow*& window) {
    if (!window)
        return;
    window->Destroy();
    delete window;
    window = nullptr;
}

std::string TempPath(const std::string& leaf) {
    char temp[MAX_PATH];
    const DWORD n = GetTempPathA(MAX_PATH, temp);
    // Uses the length GetTempPathA returns, which ends in a backslash. With process id 1234 and
    // leaf "a.txt", the result is "<temp>\ks_1234_a.txt".
    return std::string(temp, n) + "ks_" + std::to_string(GetCurrentProcessId()) + "_" + leaf;
}

}  // namespace fwtest
