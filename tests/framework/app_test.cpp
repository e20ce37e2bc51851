// The application object, the program entry and the message-box seam.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/ddebuglog.h"
#include "base/dmsgbox.h"
#include "framework/dapplication.h"
#include "framework/dentry.h"
#include "framework/dwindow.h"

using namespace kevra;

namespace {

// Each process gets its own folder, named after its process id, so parallel test runs do not share
// files. The result ends in the separator that GetTempPathA leaves, so callers append a leaf
// directly.
std::string TempFolder() {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    char folder[MAX_PATH];
    std::snprintf(folder, sizeof(folder), "%sks_app_%lu\\", temp, GetCurrentProcessId());
    CreateDirectoryA(folder, nullptr);
    return folder;
}

std::string ForwardSlashes(std::string s) {
    for (char& c : s)
        if (c == '\\')
            c = '/';
    return s;
}

// Walks the application's argument list in order and copies each entry into a std::string, so the
// tests can compare the arguments with one vector.
std::vector<std::string> Arguments(DApplication& app) {
    std::vector<std::string> out;
    DList<char>& list = app.GetArguments();
    for (auto it = list.Begin(); it != list.End(); it = it.Next())
        out.push_back(it.Get().Get());
    return out;
}

TEST(FrameworkApp, InitFillsTheObjectAndRegistersTheClasses) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    DApplication app;
    EXPECT_EQ(app.GetSettingsMode(), 0);
    EXPECT_TRUE(app.GetCompanyName().IsEmpty());
    // The command line mixes a plain word, a quoted argument with a blank and a double-byte pair
    // whose second byte is a backslash. That pair must come out as one argument.
    ASSERT_TRUE(app.Init(instance, SW_SHOWMINIMIZED, "first \"second arg\" \x95\x5C"));
    EXPECT_EQ(app.GetInstance(), instance);
    EXPECT_EQ(app.GetShowCommand(), SW_SHOWMINIMIZED);
    EXPECT_EQ(Arguments(app), (std::vector<std::string>{"first", "second arg", "\x95\x5C"}));
    // The program name comes from the test executable's file name, without its extension.
    EXPECT_EQ(app.GetProgramName(), DString("framework_app_test"));
    EXPECT_EQ(app.GetCompanyName(), DString("Pellucor"));
    // Before Init the settings mode is 0; Init sets 2, the ini file in the program folder.
    EXPECT_EQ(app.GetSettingsMode(), 2);

    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = ForwardSlashes(path);
    // Keeps everything up to and including the last slash. For example, "C:\t\x.exe" becomes
    // "C:/t/x.exe" and then "C:/t/", which matches the forward-slash, slash-terminated form the
    // module folder uses.
    folder.erase(folder.rfind('/') + 1);
    EXPECT_EQ(std::string(app.GetModuleFolder().GetChars()), folder);

    EXPECT_NE(app.GetWheelMessage(), 0u);
    // The wheel message is a registered window message, so asking for the same name again gives
    // the same number.
    EXPECT_EQ(app.GetWheelMessage(), RegisterWindowMessageA("MSWHEEL_ROLLMSG"));

    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof(wc);
    ASSERT_TRUE(GetClassInfoExA(instance, "VWK Basic Window Class", &wc));
    EXPECT_EQ(wc.lpfnWndProc, &DWindow::WndProc);
    EXPECT_EQ(wc.style, static_cast<UINT>(CS_HREDRAW | CS_VREDRAW));
    EXPECT_NE(wc.hCursor, nullptr);
    EXPECT_EQ(wc.hbrBackground, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1)));
    ASSERT_TRUE(GetClassInfoExA(instance, "VWK Splitter Window Class", &wc));
    EXPECT_EQ(wc.lpfnWndProc, &DWindow::WndProc);
    EXPECT_EQ(wc.hCursor, nullptr);
    EXPECT_EQ(wc.hbrBackground, nullptr);

    // A second initialisation in the same process finds the classes there.
    DApplication again;
    // With the classes already registered, Init still succeeds, and a null command line gives an
    // empty argument list.
    EXPECT_TRUE(again.Init(instance, SW_SHOW, nullptr));
    EXPECT_TRUE(again.GetArguments().IsEmpty());
}

TEST(FrameworkApp, SettingsGoToTheStoreTheModeSelects) {
    DApplication app;
    ASSERT_TRUE(app.Init(GetModuleHandleA(nullptr), SW_SHOW, ""));
    std::string folder = TempFolder();
    // The ini path of mode 2 is built from this folder, so pointing it at the temporary folder
    // keeps the test's files out of the build folder.
    app.SetModuleFolder(ForwardSlashes(folder).c_str());
    app.SetProgramName("ks_settings_probe");

    // Mode 2: "<program>.ini" in the program folder.
    std::string ini = folder + "ks_settings_probe.ini";
    DeleteFileA(ini.c_str());
    EXPECT_TRUE(app.WriteInt("Sec", "Number", -42));
    EXPECT_TRUE(app.WriteString("Sec", "Text", "\x82\xA0\x82\xA2"));
    EXPECT_EQ(GetPrivateProfileIntA("Sec", "Number", 0, ini.c_str()), -42);
    EXPECT_EQ(app.ReadInt("Sec", "Number", 0), -42);
    EXPECT_EQ(app.ReadString("Sec", "Text", "d"), DString("\x82\xA0\x82\xA2"));
    EXPECT_EQ(app.ReadString("Sec", "Missing", "fallback"), DString("fallback"));
    // An empty section name is refused before anything is written.
    EXPECT_FALSE(app.WriteString("", "Text", "x"));  // no section, no write
    DeleteFileA(ini.c_str());

    // Any mode other than 1, 2 and 3: HKEY_CURRENT_USER\Software\Pellucor\<program>\<section>.
    app.SetSettingsMode(7);
    EXPECT_TRUE(app.WriteInt("Sec", "Number", 5));
    EXPECT_TRUE(app.WriteString("Sec", "Text", "reg"));
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Pellucor\\ks_settings_probe\\Sec", 0,
                            KEY_READ, &key),
              ERROR_SUCCESS);
    DWORD type = 0, value = 0, size = sizeof(value);
    EXPECT_EQ(RegQueryValueExA(key, "Number", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(value, 5u);
    RegCloseKey(key);
    EXPECT_EQ(app.ReadInt("Sec", "Number", 0), 5);
    EXPECT_EQ(app.ReadString("Sec", "Text", ""), DString("reg"));
    EXPECT_EQ(app.ReadString("Sec", "Nothing", "dflt"), DString("dflt"));
    // Removes the whole program key, so later runs start with no stored values.
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Pellucor\\ks_settings_probe");
    // A key that cannot be made (a name part over 255 characters): reads give
    // the default, writes fail.
    std::string badSection(300, 's');
    // The registry limits a key name part to 255 characters, and 300 exceed it, so opening or
    // creating the key fails.
    EXPECT_EQ(app.ReadString(badSection.c_str(), "Text", "dflt"), DString("dflt"));
    EXPECT_EQ(app.ReadInt(badSection.c_str(), "Number", 11), 11);
    EXPECT_FALSE(app.WriteString(badSection.c_str(), "Text", "x"));

    // Mode 1: the same key under HKEY_LOCAL_MACHINE.
    app.SetSettingsMode(1);
    // The block runs only when the machine-wide write succeeds, so the test still passes where
    // HKEY_LOCAL_MACHINE cannot be written.
    if (app.WriteInt("Sec", "Number", 6)) {
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Pellucor\\ks_settings_probe\\Sec", 0,
                                KEY_READ, &key),
                  ERROR_SUCCESS);
        RegCloseKey(key);
        EXPECT_EQ(app.ReadInt("Sec", "Number", 0), 6);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Pellucor\\ks_settings_probe");
    }

    // Mode 3: the ini file in the Windows folder.
    app.SetSettingsMode(3);
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, MAX_PATH);
    std::string winIni = std::string(windows) + "\\ks_settings_probe.ini";
    EXPECT_TRUE(app.WriteInt("Sec", "Number", 3));
    EXPECT_EQ(GetPrivateProfileIntA("Sec", "Number", 0, winIni.c_str()), 3);
    DeleteFileA(winIni.c_str());
}

// ---- the entry ----

std::vector<std::string> g_steps;
std::string g_logFolder;

void StepSusieInit() { g_steps.push_back("susie-init"); }
void StepSusieExit() { g_steps.push_back("susie-exit"); }

int EngineProbe() {
    g_steps.push_back("engine");
    EXPECT_NE(g_application, nullptr);
    if (!g_application)
        return -1;
    EXPECT_EQ(g_application->GetCompanyName(), DString("Pellucor"));
    std::vector<std::string> args = Arguments(*g_application);
    EXPECT_EQ(args, (std::vector<std::string>{"script.mei", "__marker__"}));
    // The run-time library takes the user's locale.
    const char* locale = std::setlocale(LC_ALL, nullptr);
    // The entry sets the run-time library's locale from the user's settings before it calls the
    // engine, so the locale is no longer "C".
    EXPECT_NE(std::string(locale ? locale : "C"), "C");
    // The engine opens the debug log; the entry closes it afterwards.
    EXPECT_TRUE(DDebugLogOpen(ForwardSlashes(g_logFolder).c_str(), "entry_probe"));
    // The log is written with "\n" and is read back below as "\r\n", because the log turns line
    // ends into CR LF.
    g_debugLog << "[Probe] running\n";
    return 42;
}

TEST(FrameworkApp, EntryRunsTheEngineBetweenStartUpAndCleanUp) {
    g_logFolder = TempFolder();
    static const DappStartupHooks kHooks = {&StepSusieInit, &StepSusieExit};
    // The hooks run around the engine: the first before it and the second after it, which the step
    // list checks.
    DappSetStartupHooks(&kHooks);
    g_steps.clear();

    DApplication* before = g_application;
    int code = DappRun(GetModuleHandleA(nullptr), "script.mei __marker__", SW_SHOW, &EngineProbe);
    EXPECT_EQ(code, 42);
    EXPECT_EQ(g_steps, (std::vector<std::string>{"susie-init", "engine", "susie-exit"}));
    // The run clears g_application when it ends; the saved pointer is restored below so later
    // tests that rely on the shared application still find it.
    EXPECT_EQ(g_application, nullptr);
    EXPECT_FALSE(g_debugLog.IsFileEnabled());
    // The log file was closed: it can be removed, and holds what was written.
    std::string log = g_logFolder + "entry_probe.log";
    std::ifstream in(log, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    in.close();
    EXPECT_NE(content.str().find("[Probe] running\r\n"), std::string::npos);
    EXPECT_TRUE(DeleteFileA(log.c_str()));
    g_application = before;
    // Clears the hooks so later runs of DappRun call none.
    DappSetStartupHooks(nullptr);
}

// ---- message boxes ----

class FrameworkMessageBox : public ::testing::Test {
protected:
    void SetUp() override {
        record_ = TempFolder() + "boxes.txt";
        DeleteFileA(record_.c_str());
        // With this variable set, DMessageBox shows nothing; it appends one line per box to the
        // named file and returns an answer.
        _putenv_s("KESTRUNE_TEST_UI", record_.c_str());
    }
    void TearDown() override {
        // An empty value removes the variable from the process environment in the Microsoft C
        // runtime, so later tests show or record nothing.
        _putenv_s("KESTRUNE_TEST_UI", "");
        _putenv_s("KESTRUNE_TEST_UI_ANSWERS", "");
        DeleteFileA(record_.c_str());
    }
    std::string Recorded() {
        std::ifstream in(record_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string record_;
};

TEST_F(FrameworkMessageBox, RecordsEveryBoxAndGivesScriptedAnswers) {
    // Blanks around the items are ignored, and a number is returned as it stands, even for a box
    // type whose buttons do not include it.
    _putenv_s("KESTRUNE_TEST_UI_ANSWERS", "no, 7 ,cancel");
    // "終了しますか？" with a line break and a trail byte 0x5C ("表").
    EXPECT_EQ(DMessageBox(nullptr, "終了しますか？\n表\\", "Kestrune", MB_YESNO | MB_ICONQUESTION),
              IDNO);
    EXPECT_EQ(DMessageBox(nullptr, "t\tx", nullptr, MB_OK), 7);
    EXPECT_EQ(DMessageBox(nullptr, "c", "c", MB_OKCANCEL), IDCANCEL);
    // Answers used up: the default button of the type.
    EXPECT_EQ(DMessageBox(nullptr, "d", "d", MB_YESNOCANCEL | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(DMessageBox(nullptr, "e", "e", MB_OK), IDOK);

    DWindow none;
    // A DWindow without a window still shows its box, through the same recording path.
    EXPECT_EQ(none.ShowMessageBox("起動できませんでした。", "Kestrune", MB_ICONERROR), IDOK);

    // Each record holds the tab-separated type in hex, caption, text and answer. MB_YESNO (0x4) |
    // MB_ICONQUESTION (0x20) gives 0x24. The newline is written as \n and the backslash is
    // doubled, so each box takes exactly one line.
    std::string expected = "MessageBox\t0x00000024\tKestrune\t終了しますか？\\n表\\\\\t" + std::to_string(IDNO) + "\n";
    // A null caption is recorded as an empty field, and the tab in the text is written as \t.
    expected += "MessageBox\t0x00000000\t\tt\\tx\t7\n";
    expected += "MessageBox\t0x00000001\tc\tc\t2\n";
    // The type field is 0x3 for MB_YESNOCANCEL plus 0x100 for MB_DEFBUTTON2, which gives 0x103;
    // the answer is 7, the default No.
    expected += "MessageBox\t0x00000103\td\td\t7\n";
    expected += "MessageBox\t0x00000000\te\te\t1\n";
    expected += "MessageBox\t0x00000010\tKestrune\t起動できませんでした。\t1\n";
    EXPECT_EQ(Recorded(), expected);
}

// Each new answer list starts at its first answer, whatever the earlier
// lists used; the same list set again after the variable was seen unset
// starts over too.
TEST_F(FrameworkMessageBox, EachAnswerListStartsAtItsFirstAnswer) {
    _putenv_s("KESTRUNE_TEST_UI_ANSWERS", "yes");
    EXPECT_EQ(DMessageBox(nullptr, "a", "a", MB_YESNO), IDYES);
    _putenv_s("KESTRUNE_TEST_UI_ANSWERS", "no,yes");
    EXPECT_EQ(DMessageBox(nullptr, "b", "b", MB_YESNO), IDNO);
    EXPECT_EQ(DMessageBox(nullptr, "c", "c", MB_YESNO), IDYES);
    _putenv_s("KESTRUNE_TEST_UI_ANSWERS", "retry,cancel");
    EXPECT_EQ(DMessageBox(nullptr, "d", "d", MB_RETRYCANCEL), IDRETRY);
    // Reading the variable while it is empty resets the position, so the same list set again on
    // the next line starts at "retry".
    _putenv_s("KESTRUNE_TEST_UI_ANSWERS", "");
    EXPECT_EQ(DMessageBox(nullptr, "e", "e", MB_RETRYCANCEL | MB_DEFBUTTON2), IDCANCEL);
    _putenv_s("KESTRUNE_TEST_UI_ANSWERS", "retry,cancel");
    EXPECT_EQ(DMessageBox(nullptr, "f", "f", MB_RETRYCANCEL), IDRETRY);
    EXPECT_EQ(DMessageBox(nullptr, "g", "g", MB_RETRYCANCEL), IDCANCEL);
}

}  // namespace
