/*
 * Keeps the per-process facts the framework reads through g_application, and registers two window
 * classes whose messages all go to DWindow::WndProc. Init must run before the settings calls: it
 * sets the program name, folder and mode that each read or write hands to the settings store,
 * through a location record built afresh.
 */
#include "framework/dapplication.h"

#include <commctrl.h>
#include <objbase.h>

#include "base/dgdi.h"
#include "base/dpath.h"
#include "framework/dwindow.h"

namespace kevra {

const char* const kDBasicWindowClass = "VWK Basic Window Class";
const char* const kDSplitterWindowClass = "VWK Splitter Window Class";
const char* const kDWheelMessageName = "MSWHEEL_ROLLMSG";

DApplication* g_application = nullptr;

HINSTANCE ApplicationInstance() {
    return g_application ? g_application->GetInstance() : DGetResourceInstance();
}

namespace {

// A class that already exists counts as registered, so a second Init in the process still
// succeeds.
bool Register(const WNDCLASSEXA& wc) {
    if (RegisterClassExA(&wc))
        return true;
    return GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

DApplication::~DApplication() {
    if (comInitialised_)
        CoUninitialize();
    arguments_.Destroy();
}

bool DApplication::Init(HINSTANCE instance, int32_t cmdShow, const char* commandLine) {
    instance_ = instance;
    cmdShow_ = cmdShow;
    DSetResourceInstance(instance);
    if (commandLine)
        DappSplitCommandLine(commandLine, arguments_);

    char path[MAX_PATH + 1] = {};
    GetModuleFileNameA(nullptr, path, DPATH_BUFFER);
    // Terminated at DPATH_MAX so that the split gets a terminated string even when the path filled
    // the buffer.
    path[DPATH_MAX] = 0;
    DString drive, folder, name;
    // The extension is dropped; the folder kept is the drive and folder joined.
    DpathSplitDrive(path, &drive, &folder, &name, nullptr);
    programName_ = name;
    moduleFolder_ = drive + folder;

    companyName_ = "Pellucor";
    settingsMode_ = DSETTINGS_INI_PROGRAM_FOLDER;

    WNDCLASSEXA basic = {};
    basic.cbSize = sizeof(basic);
    basic.style = CS_HREDRAW | CS_VREDRAW;
    basic.lpfnWndProc = &DWindow::WndProc;
    basic.hInstance = instance;
    basic.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    basic.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    basic.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    basic.lpszClassName = kDBasicWindowClass;
    basic.hIconSm = LoadIconA(nullptr, IDI_APPLICATION);
    if (!Register(basic))
        return false;

    // With no cursor and no background brush, the system neither sets a cursor nor erases the
    // background for splitter windows.
    WNDCLASSEXA splitter = {};
    splitter.cbSize = sizeof(splitter);
    splitter.style = CS_HREDRAW | CS_VREDRAW;
    splitter.lpfnWndProc = &DWindow::WndProc;
    splitter.hInstance = instance;
    splitter.lpszClassName = kDSplitterWindowClass;
    if (!Register(splitter))
        return false;

    wheelMessage_ = RegisterWindowMessageA(kDWheelMessageName);
    InitCommonControls();
    // Only a successful CoInitialize is balanced by CoUninitialize.
    HRESULT hr = CoInitialize(nullptr);
    // S_FALSE, meaning COM was already initialised on this thread, counts as success and is
    // balanced too; a COM failure never fails Init.
    comInitialised_ = SUCCEEDED(hr);
    return true;
}

DSettingsLocation DApplication::Location() const {
    // The record borrows the strings' characters, which stay valid only while these fields are
    // unchanged.
    DSettingsLocation where;
    where.mode = settingsMode_;
    where.companyName = companyName_.GetChars();
    where.programName = programName_.GetChars();
    where.moduleFolder = moduleFolder_.GetChars();
    return where;
}

int32_t DApplication::ReadInt(const char* section, const char* key, int32_t defaultValue) const {
    return DSettingsReadInt(Location(), section, key, defaultValue);
}

bool DApplication::WriteInt(const char* section, const char* key, int32_t value) const {
    return DSettingsWriteInt(Location(), section, key, value);
}

DString DApplication::ReadString(const char* section, const char* key,
                                 const char* defaultValue) const {
    return DSettingsReadString(Location(), section, key, defaultValue);
}

bool DApplication::WriteString(const char* section, const char* key, const char* value) const {
    return DSettingsWriteString(Location(), section, key, value);
}

}  // namespace kevra
