// kestrune.exe under Wine: start-up and shut-down order, images appended to
// the engine, plug-ins loaded by scripts, close requests.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/engine_support.h"

using namespace enginetest;

namespace {

// One run of the engine in a folder of its own.
class EngineRun {
public:
    explicit EngineRun(const std::string& name)
    {
        folder_ = ProcessFolder("ks_run_" + name);
        for (const char* f : {"kestrune.log", "boxes.txt", "journal.txt", "kestrune.ini"})
            DeleteFileA((folder_ + f).c_str());
    }
    ~EngineRun()
    {
        if (process_.hProcess) {
            if (Running()) {
                TerminateProcess(process_.hProcess, 99);
                WaitForSingleObject(process_.hProcess, 5000);
            }
            CloseHandle(process_.hProcess);
            CloseHandle(process_.hThread);
        }
        // The folder goes with its files.
        RemoveProcessFolder(folder_);
    }
    void Copy(const std::string& from, const std::string& as)
    {
        ASSERT_TRUE(CopyFileA(Backslashes(from).c_str(), (folder_ + as).c_str(), FALSE)) << from;
    }
    void Engine(const char* exe = KS_ENGINE_EXE) { Copy(exe, "kestrune.exe"); }
    void Image(const char* name) { Copy(std::string(KS_TEST_IMAGES) + "/" + name, name); }
    void Plugin(const char* name)
    {
        Copy(std::string(KS_TEST_PLUGINS) + "/" + name + ".vrx", std::string(name) + ".vrx");
    }

    void Start(const std::string& arguments, const char* answers = "")
    {
        _putenv_s("KESTRUNE_TEST_UI", (folder_ + "boxes.txt").c_str());
        _putenv_s("KESTRUNE_TEST_UI_ANSWERS", *answers ? answers : ",");
        _putenv_s("KS_TEST_PLUGIN_LOG", (folder_ + "journal.txt").c_str());
        std::string command = "\"" + folder_ + "kestrune.exe\"" + (arguments.empty() ? "" : " " + arguments);
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        std::vector<char> line(command.begin(), command.end());
        line.push_back(0);
        ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder_.c_str(),
                                   &startup, &process_));
    }
    // Waits for the end; the exit code, or -1 after the time-out.
    DWORD Wait(DWORD milliseconds = 60000)
    {
        if (WaitForSingleObject(process_.hProcess, milliseconds) != WAIT_OBJECT_0)
            return static_cast<DWORD>(-1);
        DWORD code = 0;
        GetExitCodeProcess(process_.hProcess, &code);
        return code;
    }
    bool Running() { return WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT; }
    DWORD Run(const std::string& arguments, const char* answers = "")
    {
        Start(arguments, answers);
        return Wait();
    }

    // The engine's main window, once its title is the given text.
    HWND WindowTitled(const char* title, DWORD milliseconds = 30000)
    {
        DWORD start = GetTickCount();
        while (GetTickCount() - start < milliseconds && Running()) {
            HWND found = nullptr;
            for (HWND w = FindWindowExA(nullptr, nullptr, "BRIMVALE_Kestrune", nullptr); w;
                 w = FindWindowExA(nullptr, w, "BRIMVALE_Kestrune", nullptr)) {
                DWORD pid = 0;
                GetWindowThreadProcessId(w, &pid);
                if (pid == process_.dwProcessId)
                    found = w;
            }
            char text[128] = {};
            if (found && GetWindowTextA(found, text, sizeof text) && std::string(text) == title)
                return found;
            Sleep(20);
        }
        return nullptr;
    }

    std::vector<std::string> Log() { return Lines(ReadAll(folder_ + "kestrune.log")); }
    std::string LogText() { return ReadAll(folder_ + "kestrune.log"); }
    std::vector<std::string> Boxes() { return Lines(ReadAll(folder_ + "boxes.txt")); }
    std::vector<std::string> Journal() { return Lines(ReadAll(folder_ + "journal.txt")); }
    const std::string& Folder() const { return folder_; }

private:
    std::string folder_;
    PROCESS_INFORMATION process_ = {};
};

// The log lines that start with the tag, in order.
std::vector<std::string> Tagged(const std::vector<std::string>& log, const std::string& tag)
{
    std::vector<std::string> out;
    for (const std::string& line : log)
        if (line.compare(0, tag.size(), tag) == 0)
            out.push_back(line);
    return out;
}

bool Contains(const std::vector<std::string>& lines, const std::string& text)
{
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

}  // namespace

TEST(EngineRun, HelloRuns120FramesAndLogsStartUpAndShutDownInOrder)
{
    EngineRun run("hello");
    run.Engine();
    run.Image("hello.mei");
    DWORD start = GetTickCount();
    EXPECT_EQ(run.Run("hello.mei"), 0u);
    DWORD elapsed = GetTickCount() - start;
    std::vector<std::string> log = run.Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].compare(0, 19, "Kestrune Debug Log("), 0);
    EXPECT_TRUE(Contains(log, "Startup Config: \"nomenu\""));
    EXPECT_TRUE(Contains(log, " using no-menu."));
    std::vector<std::string> expected = {
        "[Kestrune] initialized Window unit.",
        "[Kestrune] initialized Draw unit.",
        "[Kestrune] initialized Midi unit.",  // without a MIDI output too
        "[Kestrune] initialized Time unit.",
        "[Kestrune] initialized Input unit.",
        "[Kestrune] initialized Text unit.",
        "[Kestrune] initialized Sound unit.",  // also when no sound device is there
        "[Kestrune] initialized Movie unit.",
        "[Kestrune] initialized File unit.",
        "[Kestrune] initialized Net unit.",
        "[Kestrune] initialized Event unit.",
        "[Kestrune] initialized Plugin unit.",
        "[Kestrune] initialized VM unit.",
        "[Kestrune] running main",
        "[Kestrune] finalized VM unit.",
        "[Kestrune] finalized Plugin unit.",
        "[Kestrune] finalized Event unit.",
        "[Kestrune] finalized Net unit.",
        "[Kestrune] finalized File unit.",
        "[Kestrune] finalized Movie unit.",
        "[Kestrune] finalized Sound unit.",
        "[Kestrune] finalized Text unit.",
        "[Kestrune] finalized Input unit.",
        "[Kestrune] finalized Time unit.",
        "[Kestrune] finalized Midi unit.",
        "[Kestrune] finalized Draw unit.",
        "[Kestrune] finalized Window unit.",
        "[Kestrune] shut down.",
    };
    std::vector<std::string> lines = Tagged(log, "[Kestrune]");
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(lines[i].compare(0, expected[i].size(), expected[i]), 0) << lines[i];
    EXPECT_TRUE(run.Boxes().empty());
    // The window's placement is kept in the settings beside the program.
    EXPECT_NE(ReadAll(run.Folder() + "kestrune.ini").find("[MainWindow]"), std::string::npos);
    // 120 paced frames take two seconds; a run that skipped the pacing
    // would end far sooner.
    EXPECT_GE(elapsed, 1900u);
    std::printf("hello.mei: %lu ms from CreateProcess to exit\n", static_cast<unsigned long>(elapsed));
}

TEST(EngineRun, AnImageAppendedToTheStrippedEngineRunsWithNoArgument)
{
    EngineRun run("appended");
    run.Engine(KS_TEST_IMAGES "/kestrune-quick.exe");
    EXPECT_EQ(run.Run(""), 0u);
    EXPECT_TRUE(Contains(run.Log(), "[Kestrune] finalized VM unit."));
    EXPECT_TRUE(Contains(run.Log(), "Startup Config: \"\""));
    EXPECT_TRUE(run.Boxes().empty());
}

TEST(EngineRun, AFileWithoutAnImageOrAMissingFileCannotStart)
{
    EngineRun run("noimage");
    run.Engine();
    {
        std::ofstream text(run.Folder() + "notes.txt");
        text << "no script here\n";
    }
    EXPECT_EQ(run.Run("notes.txt"), 0u);
    std::vector<std::string> boxes = run.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "MessageBox\t0x00000010\tKestrune\t起動できませんでした。\t1");

    EngineRun missing("missing");
    missing.Engine();
    EXPECT_EQ(missing.Run("nothere.mei"), 0u);
    boxes = missing.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "MessageBox\t0x00000010\tKestrune\t実行ファイルを開けません\t1");
    EXPECT_EQ(boxes[1], "MessageBox\t0x00000010\tKestrune\t起動できませんでした。\t1");
    // Nothing started, so nothing is finalized but what was tried.
    EXPECT_FALSE(Contains(missing.Log(), "initialized"));
}

TEST(EngineRun, AScriptNameTooLongForAPathIsNotCutToAnotherScript)
{
    EngineRun run("longname");
    run.Engine();
    run.Image("hello.mei");
    // Its first 259 bytes name hello.mei; the whole names nothing.
    std::string steps;
    for (int i = 0; i < 125; ++i)
        steps += "./";
    const std::string name = steps + "hello.mei" + "-and-more";
    ASSERT_EQ(name.size(), 259u + 9u);
    EXPECT_EQ(run.Run("\"" + name + "\""), 0u);
    std::vector<std::string> boxes = run.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "MessageBox\t0x00000010\tKestrune\t実行ファイルを開けません\t1");
    EXPECT_EQ(boxes[1], "MessageBox\t0x00000010\tKestrune\t起動できませんでした。\t1");
}

TEST(EngineRun, StartupConfigRefusesBuiltInsAndAnImageWithoutMainCannotRun)
{
    EngineRun run("refused");
    run.Engine();
    run.Image("startup_refused.mei");
    EXPECT_EQ(run.Run("startup_refused.mei"), 0u);
    std::vector<std::string> boxes = run.Boxes();
    ASSERT_EQ(boxes.size(), 4u);
    const std::string refusal = "MessageBox\t0x00000010\tKestrune\t起動設定(startupconfig)時はメソッドは使用できません。\t1";
    EXPECT_EQ(boxes[0], refusal);
    EXPECT_EQ(boxes[1], refusal);
    // The method went on: its options apply.
    EXPECT_TRUE(Contains(run.Log(), " using no-menu."));
    // No "main": the method error, then the engine's own message.
    EXPECT_NE(boxes[2].find("\"main\"メソッドが見つかりません。"), std::string::npos);
    EXPECT_EQ(boxes[3], "MessageBox\t0x00000000\t\t実行ファイルを開けません\t1");
    EXPECT_TRUE(Contains(run.Log(), "[Kestrune] finalized Window unit."));
}

TEST(EngineRun, AScriptLoadsAPluginAndCallsItsFunctionThenUnloadCallsComeInOrder)
{
    EngineRun run("plugin");
    run.Engine();
    run.Image("plugin_tp_ok.mei");
    run.Plugin("tp_ok");
    EXPECT_EQ(run.Run("plugin_tp_ok.mei"), 0u);
    std::vector<std::string> journal = run.Journal();
    std::vector<std::string> expected = {"ok: ksGetVersion", "ok: ksLoadSystem", "ok: ksLoadInit", "ok: hello 0",
                                         "ok: ksUnloadExit", "ok: ksUnloadSystem", "ok: detach"};
    ASSERT_EQ(journal.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(journal[i].compare(0, expected[i].size(), expected[i]), 0) << journal[i];
    // The plug-in gets the engine's full path.
    EXPECT_NE(journal[1].find("kestrune.exe"), std::string::npos);
    EXPECT_TRUE(run.Boxes().empty());
}

TEST(EngineRun, APluginBindsEveryExportedHostFunctionByName)
{
    EngineRun run("bindall");
    run.Engine();
    run.Image("plugin_tp_bindall.mei");
    run.Plugin("tp_bindall");
    run.Image("sub.mei");
    run.Copy(std::string(KS_TEST_IMAGES) + "/sub.mei", ".mei");
    EXPECT_EQ(run.Run("plugin_tp_bindall.mei"), 0u);
    std::vector<std::string> journal = run.Journal();
    EXPECT_TRUE(Contains(journal, "bindall: bound 279"));
    EXPECT_FALSE(Contains(journal, "missing"));
    EXPECT_FALSE(Contains(journal, "unexpected"));
    EXPECT_TRUE(Contains(journal, "bindall: hello 0"));
    EXPECT_TRUE(Contains(journal, "bindall: delay 20000"));
    EXPECT_TRUE(Contains(journal, "bindall: random ok"));
    EXPECT_TRUE(Contains(journal, "bindall: window ok"));
    EXPECT_TRUE(Contains(journal, "bindall: inputs 1 keyboard"));
    EXPECT_TRUE(Contains(journal, "bindall: execute 1 sub ran"));
    EXPECT_TRUE(Contains(journal, "bindall: execute absent 0"));
    EXPECT_TRUE(Contains(journal, "bindall: execute empty 0"));
    EXPECT_TRUE(Contains(run.Log(), "[HostAPI] ksWaitInputEvent: not a live handle."));
    EXPECT_TRUE(run.Boxes().empty());
}

TEST(EngineRun, APluginOfVersion257IsRefused)
{
    EngineRun run("v257");
    run.Engine();
    run.Image("plugin_tp_v257.mei");
    run.Plugin("tp_v257");
    EXPECT_EQ(run.Run("plugin_tp_v257.mei"), 0u);
    EXPECT_TRUE(Contains(run.Log(), "tp_v257.vrxrequired a upper version Kestrune."));
    std::vector<std::string> boxes = run.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("実行エラー\tプラグインを読み込めません。"), std::string::npos);
    // Refused before ksLoadSystem: never initialised, never unloaded.
    std::vector<std::string> journal = run.Journal();
    EXPECT_FALSE(Contains(journal, "ksLoadSystem"));
    EXPECT_FALSE(Contains(journal, "ksUnloadSystem"));
}

TEST(EngineRun, WindowHooksOfAPluginGoWithItsLibrary)
{
    // A plug-in refused after its start-up added a window hook is freed; the
    // next message to the window must not reach the freed hook. A plug-in
    // that keeps its hook is freed at shut-down, before the window goes.
    EngineRun run("hooks");
    run.Engine();
    run.Image("plugin_hook.mei");
    run.Plugin("tp_hook");
    run.Plugin("tp_hookfail");
    run.Start("plugin_hook.mei");
    HWND window = run.WindowTitled("ready");
    ASSERT_NE(window, nullptr);
    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.Wait(), 0u);
    std::vector<std::string> journal = run.Journal();
    EXPECT_TRUE(Contains(journal, "hook: hook added"));
    EXPECT_TRUE(Contains(journal, "hookfail: hook added"));
    EXPECT_TRUE(Contains(journal, "hook: ksUnloadSystem"));
    std::vector<std::string> boxes = run.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("実行エラー\tプラグインを読み込めません。"), std::string::npos);
    std::vector<std::string> log = run.Log();
    EXPECT_TRUE(Contains(log, "tp_hookfail.vrx: removed 1 window hook."));
    EXPECT_TRUE(Contains(log, "tp_hook.vrx: removed 1 window hook."));
    EXPECT_TRUE(Contains(log, "[Kestrune] shut down."));
}

TEST(EngineRun, CloseRequestsReachTheScriptsHandlerWhichMayRefuse)
{
    EngineRun run("handled");
    run.Engine();
    run.Image("close_handler.mei");
    run.Start("close_handler.mei");
    HWND window = run.WindowTitled("ready");
    ASSERT_NE(window, nullptr);
    PostMessageA(window, WM_CLOSE, 0, 0);
    ASSERT_NE(run.WindowTitled("close refused"), nullptr);
    EXPECT_TRUE(run.Running());
    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.Wait(), 0u);
    EXPECT_TRUE(run.Boxes().empty());
}

TEST(EngineRun, WithoutAHandlerTheQuestionBoxIsAskedAndItsAnswerObeyed)
{
    EngineRun run("ask");
    run.Engine();
    run.Image("close_ask.mei");
    run.Start("close_ask.mei", "no,yes");
    HWND window = run.WindowTitled("ready");
    ASSERT_NE(window, nullptr);
    PostMessageA(window, WM_CLOSE, 0, 0);
    DWORD start = GetTickCount();
    while (run.Boxes().size() < 1 && GetTickCount() - start < 20000)
        Sleep(20);
    ASSERT_EQ(run.Boxes().size(), 1u);
    Sleep(200);
    EXPECT_TRUE(run.Running());  // "No" keeps it running
    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.Wait(), 0u);
    std::vector<std::string> boxes = run.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "MessageBox\t0x00000004\tKestrune\t終了しますか？\t7");
    EXPECT_EQ(boxes[1], "MessageBox\t0x00000004\tKestrune\t終了しますか？\t6");
}

namespace {

// One key through the system's input queue, as a scan code.
void SendScanCode(WORD scan, bool down)
{
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wScan = scan;
    input.ki.dwFlags = KEYEVENTF_SCANCODE | (down ? 0 : KEYEVENTF_KEYUP);
    SendInput(1, &input, sizeof input);
}

}  // namespace

TEST(EngineRun, AKeySentToTheWindowReachesAWaitingScriptAsItsLogicalButton)
{
    EngineRun run("inputkey");
    run.Engine();
    run.Image("input_key.mei");
    run.Start("input_key.mei");
    HWND window = run.WindowTitled("ready");
    ASSERT_NE(window, nullptr);
    // Keys go to the focused window: wait until this one has the focus (a
    // window another program opens on the shared display may have taken it).
    DWORD start = GetTickCount();
    while (GetForegroundWindow() != window && GetTickCount() - start < 10000) {
        SetForegroundWindow(window);
        Sleep(50);
    }
    ASSERT_EQ(GetForegroundWindow(), window);
    // The pointer is put where the click below ends, well before it, so that
    // a move the system reports for the pointer itself (when it is put there,
    // or when a window appears or goes under it) is at a posted place.
    POINT at = {12, 22};
    ClientToScreen(window, &at);
    SetCursorPos(at.x, at.y);
    // Z is logical button 4 by default: pressed, held until the script has
    // seen it, released. The engine's keyboard device takes keys only from
    // when it is first polled after the window became ready (under Wine its
    // hook is installed then), so a press sent earlier is lost: the press is
    // sent again until the script says it arrived.
    HWND pressed = nullptr;
    for (int i = 0; i < 60 && !pressed && run.Running(); ++i) {
        SendScanCode(0x2C, true);
        pressed = run.WindowTitled("pressed", 500);
    }
    ASSERT_EQ(pressed, window);
    SendScanCode(0x2C, false);
    // Then a click: the window's mouse messages reach the script's queue.
    ASSERT_NE(run.WindowTitled("mouse"), nullptr);
    PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 20));
    PostMessageA(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(11, 21));
    PostMessageA(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(12, 22));
    PostMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(12, 22));
    EXPECT_EQ(run.Wait(30000), 0u);
    std::vector<std::string> keys = Lines(ReadAll(run.Folder() + "keys.txt"));
    // The keys, then the click: moves within one frame are kept as one (the
    // last place), so the two posted moves are one move or two when a frame
    // ended between them; the system's own moves of the pointer are at the
    // pointer's place. A move before the press is the pointer's own.
    auto end = std::find(keys.begin(), keys.end(), "end");
    while (end != keys.end() && end + 1 != keys.end() && end[1].compare(0, 8, "mouse 3 ") == 0)
        keys.erase(end + 1);
    std::vector<std::string> expected = {"count 1", "4 1", "4 2", "end", "mouse 0 10 20"};
    ASSERT_GE(keys.size(), expected.size() + 2) << ::testing::PrintToString(keys);
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + expected.size()), expected);
    std::vector<std::string> moves(keys.begin() + expected.size(), keys.end() - 1);
    for (const std::string& move : moves)
        EXPECT_TRUE(move == "mouse 3 11 21" || move == "mouse 3 12 22") << move;
    EXPECT_FALSE(moves.empty());
    if (!moves.empty()) {
        EXPECT_EQ(moves.back(), "mouse 3 12 22");
    }
    EXPECT_EQ(keys.back(), "mouse 4 12 22");
    EXPECT_TRUE(run.Boxes().empty());
    EXPECT_TRUE(Contains(run.Log(), "[Kestrune] initialized Input unit."));
}

TEST(EngineRun, AScriptThatNeverWaitsStillSeesAClickAndACloseRequest)
{
    // The pumps inside the script's slices are spaced in time, not skipped:
    // a click and a close request reach a script that computes without a wait.
    EngineRun run("busy");
    run.Engine();
    run.Image("busy.mei");
    run.Start("busy.mei");
    HWND window = run.WindowTitled("busy");
    ASSERT_NE(window, nullptr);
    PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 20));
    PostMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(10, 20));
    ASSERT_NE(run.WindowTitled("click seen"), nullptr);
    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.Wait(30000), 0u);
    EXPECT_EQ(Lines(ReadAll(run.Folder() + "busy.txt")), std::vector<std::string>{"closed"});
    EXPECT_TRUE(run.Boxes().empty());
}

TEST(EngineRun, AMissingInputDeviceIsARunTimeErrorNamingItsNumber)
{
    EngineRun run("inputmissing");
    run.Engine();
    run.Image("input_missing.mei");
    EXPECT_EQ(run.Run("input_missing.mei"), 0u);
    std::string boxes = ReadAll(run.Folder() + "boxes.txt");
    EXPECT_NE(boxes.find("デバイスを取得できません。"), std::string::npos) << boxes;
    EXPECT_NE(boxes.find("1 番目のデバイスは存在しません。"), std::string::npos) << boxes;
}

TEST(EngineRun, AScriptReadsAndWritesFilesAndAProfileThroughTheEngine)
{
    EngineRun run("filescript");
    run.Engine();
    run.Image("file_script.mei");
    {
        std::ofstream given(run.Folder() + "given.txt", std::ios::binary);
        given << "first line\r\nsecond\nlast without end";
    }
    EXPECT_EQ(run.Run("file_script.mei"), 0u);
    std::vector<std::string> result = Lines(ReadAll(run.Folder() + "result.txt"));
    std::vector<std::string> expected = {"given: first line", "given: second", "given: last without end",
                                         "read: line 1234567 2.5 13", "profile: hello there none",
                                         "long profile: default"};
    EXPECT_EQ(result, expected);
    EXPECT_NE(ReadAll(run.Folder() + "settings.ini").find("greeting="), std::string::npos);
    EXPECT_TRUE(run.Boxes().empty());
}

// A 3 x 2 24-bit BMP: pixel (x, y) is B 40x + 20, G 100 + 60y, R 250 - 50x.
static std::string SmallBmp()
{
    std::string b = "BM";
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b += char(v >> (8 * i));
    };
    auto put16 = [&](uint32_t v) { b += char(v), b += char(v >> 8); };
    put32(54 + 2 * 12), put32(0), put32(54);
    put32(40), put32(3), put32(2), put16(1), put16(24), put32(0);
    for (int i = 0; i < 5; ++i)
        put32(0);
    for (int y = 1; y >= 0; --y) {
        for (int x = 0; x < 3; ++x)
            b += char(40 * x + 20), b += char(100 + 60 * y), b += char(250 - 50 * x);
        b += std::string(3, '\0');
    }
    return b;
}

TEST(EngineRun, AScriptLoadsCopiesDrawsAndWritesImagesThroughTheEngine)
{
    EngineRun run("imagescript");
    run.Engine();
    run.Image("image_script.mei");
    const std::string given = SmallBmp();
    {
        std::ofstream out(run.Folder() + "given.bmp", std::ios::binary);
        out << given;
    }
    EXPECT_EQ(run.Run("image_script.mei"), 0u);
    EXPECT_TRUE(run.Boxes().empty());
    // The screen image: the black 640 x 480 back buffer.
    const std::string screen = ReadAll(run.Folder() + "screen.bmp");
    ASSERT_EQ(screen.size(), 54u + 640u * 3u * 480u);
    EXPECT_EQ(screen.find_first_not_of('\0', 54), std::string::npos);
    // The loaded picture, through the screen's 16-bit pixels.
    const std::string loaded = ReadAll(run.Folder() + "loaded.bmp");
    ASSERT_EQ(loaded.size(), given.size());
    for (size_t k = 54; k < given.size(); ++k)
        EXPECT_LE(std::abs(int(uint8_t(loaded[k])) - int(uint8_t(given[k]))), 8) << k;
    const std::string png = ReadAll(run.Folder() + "copy.png");
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // The copy drawn into: its middle column red, the rest as loaded.
    const std::string drawn = ReadAll(run.Folder() + "drawn.bmp");
    ASSERT_EQ(drawn.size(), given.size());
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            const size_t at = 54 + size_t(y) * 12 + size_t(x) * 3;
            for (int k = 0; k < 3; ++k) {
                const int want = x == 1 ? (k == 2 ? 255 : 0) : uint8_t(given[at + k]);
                EXPECT_LE(std::abs(int(uint8_t(drawn[at + k])) - want), 8) << x << "," << y << "," << k;
            }
        }
    }
}

// A duplicate of the screen image keeps the screen's surface when the window
// changes size: its alpha plane follows the new size of the pixels, so the
// fills and the conversion after the change stay inside the plane.
TEST(EngineRun, ADuplicateOfTheScreenImageFollowsAChangeOfTheWindowSize)
{
    EngineRun run("resize");
    run.Engine();
    run.Image("screen_resize.mei");
    EXPECT_EQ(run.Run("screen_resize.mei"), 0u);
    EXPECT_TRUE(run.Boxes().empty());
    // The duplicate shows the 2048 x 2048 back buffer.
    const std::string dup = ReadAll(run.Folder() + "dup.bmp");
    EXPECT_EQ(dup.size(), 54u + 2048u * 3u * 2048u);
}
