// Whole runs of launcher.exe under Wine in a folder of its own, with a
// stand-in engine (which "downloads" by copying fixtures beside itself), the
// signed test update programs and a stand-in game; and the launcher's own
// run step against a file swapped between its check and its run.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/launchersystem.h"
#include "tests/support/windows_path.h"

namespace {

namespace fs = std::filesystem;

using kstest::WindowsPath;

// The fixture path as WindowsPath gives it, for use with the Win32 calls.
std::string Fixture(const std::string& name)
{
    return WindowsPath(KS_UPD_FIXTURES "/" + name);
}

// A file that cannot be opened yields an empty string.
std::string ReadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Four bytes, least significant first; 120 is written as 78 00 00 00 in hex, the same layout the
// test update programs write.
void WriteVersion(const std::string& folder, uint32_t version)
{
    const char bytes[4] = {static_cast<char>(version), static_cast<char>(version >> 8),
                           static_cast<char>(version >> 16), static_cast<char>(version >> 24)};
    std::ofstream(folder + "ver", std::ios::binary).write(bytes, 4);
}

// A file shorter than four bytes, or a missing one, reads as 0. The top byte is widened to
// uint32_t before the shift by 24 so it cannot land in an int's sign bit.
uint32_t ReadVersion(const std::string& folder)
{
    const std::string bytes = ReadText(folder + "ver");
    if (bytes.size() < 4)
        return 0;
    return static_cast<uint8_t>(bytes[0]) | static_cast<uint8_t>(bytes[1]) << 8 |
           static_cast<uint8_t>(bytes[2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(bytes[3])) << 24;
}

// Splits at '\n' only; a '\r' before it stays part of the line.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The texts of the recorded message boxes ("MessageBox\ttype\tcaption\ttext\tanswer").
std::vector<std::string> BoxTexts(const std::string& folder)
{
    std::vector<std::string> texts;
    for (const std::string& line : Lines(ReadText(folder + "boxes.txt"))) {
        std::vector<std::string> fields;
        std::istringstream in(line);
        for (std::string field; std::getline(in, field, '\t');)
            fields.push_back(field);
        // A record with fewer than four fields is kept whole, so a malformed record still shows up
        // in the comparison.
        texts.push_back(fields.size() >= 4 ? fields[3] : line);
    }
    return texts;
}

// Only names whose extension compares equal to ".upd" are listed.
std::vector<std::string> UpdateFiles(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".upd")
            names.push_back(entry.path().filename().string());
    }
    return names;
}

class LauncherRun : public ::testing::Test {
protected:
    // A fresh install folder: launcher, engine, game, ver = 120, the signer pinned.
    void SetUp() override
    {
        // One folder per test, named after the test; the trailing backslash lets file names be
        // appended directly.
        folder_ = WindowsPath(KS_TEST_WORK "/") +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + "\\";
        std::error_code ignored;
        // Clears what an earlier run left behind; the error is ignored so that a missing folder is
        // not a failure.
        fs::remove_all(folder_, ignored);
        fs::create_directories(folder_);
        ASSERT_TRUE(CopyFileA(WindowsPath(KS_LAUNCHER_EXE).c_str(), (folder_ + "launcher.exe").c_str(), FALSE));
        ASSERT_TRUE(CopyFileA(WindowsPath(KS_STANDIN_ENGINE).c_str(), (folder_ + "dravine.prs").c_str(), FALSE));
        ASSERT_TRUE(CopyFileA(WindowsPath(KS_STANDIN_GAME).c_str(), (folder_ + "dravine.exe").c_str(), FALSE));
        WriteVersion(folder_, 120);
        Pin("signer");
        // Child processes inherit this variable; BoxTexts later reads the message records from
        // this file.
        SetEnvironmentVariableA("KESTRUNE_TEST_UI", (folder_ + "boxes.txt").c_str());
    }
    // Cleared so that later tests do not inherit it.
    void TearDown() override { SetEnvironmentVariableA("KESTRUNE_TEST_UI", nullptr); }

    void Pin(const std::string& signer)
    {
        // The first line of the signer's .pin fixture becomes Signer= in the [Update] section,
        // with CRLF line ends.
        WriteText(folder_ + "update.ini", "[Update]\r\nSigner=" + Lines(ReadText(Fixture(signer + ".pin")))[0] + "\r\n");
    }
    // What the game will have downloaded when it ends: fixture -> name.
    void Drop(const std::vector<std::pair<std::string, std::string>>& files)
    {
        // One "SOURCE|NAME" line per file, the format the engine program splits at the '|' after
        // stripping "\r\n".
        std::string list;
        for (const auto& file : files)
            list += Fixture(file.first) + "|" + file.second + "\r\n";
        WriteText(folder_ + "engine-drop.txt", list);
    }
    // Starts launcher.exe; waits for its end when asked and gives its exit code.
    DWORD RunLauncher(bool wait = true, HANDLE* processOut = nullptr)
    {
        // Quoted so that a folder with spaces stays one argument.
        std::string line = "\"" + folder_ + "launcher.exe\"";
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        // CreateProcessA needs a writable command line, hence line.data(); the launcher runs with
        // its own folder as the working directory.
        if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder_.c_str(), &startup,
                            &process)) {
            ADD_FAILURE() << "launcher.exe did not start";
            // Returns 0 after recording the failure, so the test continues and reports its own
            // mismatches.
            return 0;
        }
        CloseHandle(process.hThread);
        if (!wait) {
            *processOut = process.hProcess;
            return 0;
        }
        // Waits at most 60 s; a timeout fails the expectation, and the exit code is still read.
        EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hProcess);
        return code;
    }
    // The run log once it holds `last` as its last line (the game starts
    // without being waited for), or as it is after 20 s.
    std::vector<std::string> RunLog(const std::string& last)
    {
        std::vector<std::string> lines;
        // 2000 polls of 10 ms each make the 20 s limit.
        for (int i = 0; i < 2000; ++i) {
            lines = Lines(ReadText(folder_ + "run.log"));
            if (!lines.empty() && lines.back() == last)
                break;
            Sleep(10);
        }
        return lines;
    }

    std::string folder_;
};

const std::string kEngineLine = "engine __BRIMVALE_DraVine_Launch_Core__";

TEST_F(LauncherRun, TwoSignedUpdatesAreAppliedInOrderAndTheGameStarts)
{
    Drop({{"122.upd", "122.upd"}, {"121.upd", "121.upd"}});
    // static_cast<DWORD>(-1) is 0xFFFFFFFF, the code the launcher exits with after starting the
    // game.
    EXPECT_EQ(RunLauncher(), static_cast<DWORD>(-1));
    // 121 runs before 122 although the drop list names 122 first.
    EXPECT_EQ(RunLog("game"), (std::vector<std::string>{kEngineLine, "update 121", "update 122", "game"}));
    EXPECT_EQ(ReadVersion(folder_), 122u);
    EXPECT_EQ(BoxTexts(folder_), (std::vector<std::string>{"1.20から1.21へバージョンアップします",
                                                           "1.21から1.22へバージョンアップします",
                                                           "バージョンアップ作業が終了しました"}));
    EXPECT_TRUE(UpdateFiles(folder_).empty());
}

TEST_F(LauncherRun, UpdatesThatFailTheTrustCheckAreNeitherRunNorKept)
{
    const struct {
        const char* fixture;
        const char* pin;
    } cases[] = {
        {"unsigned.upd", "signer"},        {"tampered-image.upd", "signer"}, {"tampered-sig.upd", "signer"},
        {"foreign.upd", "signer"},         {"selfsigned.upd", "signer"},     {"expired.upd", "expired"},
        {"nousage.upd", "nousage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        // All cases share one folder, so the logs of the previous case are removed first; Drop and
        // Pin overwrite their files.
        DeleteFileA((folder_ + "run.log").c_str());
        DeleteFileA((folder_ + "boxes.txt").c_str());
        Pin(c.pin);
        // The untrusted file is the first one in version order, so the loop stops there: 122.upd,
        // though signed, is never run but is deleted.
        Drop({{c.fixture, "121.upd"}, {"122.upd", "122.upd"}});
        EXPECT_EQ(RunLauncher(), static_cast<DWORD>(-1));
        EXPECT_EQ(RunLog("game"), (std::vector<std::string>{kEngineLine, "game"}));
        EXPECT_EQ(ReadVersion(folder_), 120u);
        EXPECT_EQ(BoxTexts(folder_), (std::vector<std::string>{"1.20から1.21へバージョンアップします",
                                                               "更新が失敗しました"}));
        EXPECT_TRUE(UpdateFiles(folder_).empty());
    }
}

TEST_F(LauncherRun, WithoutAConfiguredSignerNoUpdateRuns)
{
    // Without update.ini, no signer is configured.
    DeleteFileA((folder_ + "update.ini").c_str());
    Drop({{"121.upd", "121.upd"}});
    EXPECT_EQ(RunLauncher(), static_cast<DWORD>(-1));
    EXPECT_EQ(RunLog("game"), (std::vector<std::string>{kEngineLine, "game"}));
    EXPECT_EQ(ReadVersion(folder_), 120u);
    // The record holds the line break as a backslash followed by 'n', which keeps each message on
    // one line of boxes.txt.
    EXPECT_EQ(BoxTexts(folder_),
              (std::vector<std::string>{"更新プログラムの署名者が設定されていないため、更新できません。\\n"
                                        "update.ini の [Update] に Signer を設定してください。"}));
    EXPECT_TRUE(UpdateFiles(folder_).empty());
}

TEST_F(LauncherRun, NonCanonicalNamesAreNeverRun)
{
    // A signed program under a name with a leading zero or another case.
    Drop({{"121.upd", "0121.upd"}, {"122.upd", "122.UPD"}});
    EXPECT_EQ(RunLauncher(), static_cast<DWORD>(-1));
    EXPECT_EQ(RunLog("game"), (std::vector<std::string>{kEngineLine, "game"}));
    // Only the end-of-update message appears; no update is announced.
    EXPECT_EQ(BoxTexts(folder_), (std::vector<std::string>{"バージョンアップ作業が終了しました"}));
    EXPECT_TRUE(UpdateFiles(folder_).empty());
}

TEST_F(LauncherRun, ASecondLauncherIsRefusedWhileTheFirstRuns)
{
    // While engine-hold exists, the engine program waits (up to 30 s) for engine-release, so the
    // first launcher stays inside its engine run.
    WriteText(folder_ + "engine-hold", "");
    HANDLE first = nullptr;
    RunLauncher(false, &first);
    // The engine line in the log means the first launcher has taken the mutex and started the
    // engine.
    ASSERT_EQ(RunLog(kEngineLine).size(), 1u);
    EXPECT_EQ(RunLauncher(), static_cast<DWORD>(-1));
    EXPECT_EQ(BoxTexts(folder_), (std::vector<std::string>{"プログラムはすでに起動されています"}));
    WriteText(folder_ + "engine-release", "");
    ASSERT_EQ(WaitForSingleObject(first, 60000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(first, &code);
    CloseHandle(first);
    // With no updates dropped, the first launcher ends with 0 and starts no game.
    EXPECT_EQ(code, 0u);
    // The refused second launcher never ran the engine, so the log holds a single engine line.
    EXPECT_EQ(Lines(ReadText(folder_ + "run.log")), (std::vector<std::string>{kEngineLine}));
}

TEST_F(LauncherRun, AFileSwappedBetweenTheCheckAndTheRunCannotBeRun)
{
    ASSERT_TRUE(CopyFileA(Fixture("121.upd").c_str(), (folder_ + "121.upd").c_str(), FALSE));
    // evil.bin holds the unsigned program that each swap attempt tries to put in place.
    ASSERT_TRUE(CopyFileA(Fixture("unsigned.upd").c_str(), (folder_ + "evil.bin").c_str(), FALSE));
    // Drives the Windows system object directly in this folder, without launcher.exe, so the hook
    // can run between the check and the run.
    launcher::CWinLauncherSystem system(folder_);
    int refused = 0;
    // Runs after the check and before the run, with the checked path. Each of the five attempts
    // (open for writing, move over, copy over, delete, rename) adds 1 when it is refused.
    system.afterCheckForTest = [&](const std::string& path) {
        const DWORD anyShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
        HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, anyShare, nullptr, OPEN_EXISTING, 0, nullptr);
        refused += writer == INVALID_HANDLE_VALUE;
        if (writer != INVALID_HANDLE_VALUE)
            CloseHandle(writer);
        refused += !MoveFileExA((folder_ + "evil.bin").c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
        refused += !CopyFileA((folder_ + "evil.bin").c_str(), path.c_str(), FALSE);
        refused += !DeleteFileA(path.c_str());
        refused += !MoveFileA(path.c_str(), (path + ".old").c_str());
    };
    EXPECT_EQ(system.RunUpdate("121.upd"), launcher::CLauncherSystem::RUN_DONE);
    // All five attempts were refused and the checked program still ran, as its "update 121" line
    // shows.
    EXPECT_EQ(refused, 5);
    EXPECT_EQ(Lines(ReadText(folder_ + "run.log")), (std::vector<std::string>{"update 121"}));

    // Swapped before the check: the swap is what gets checked, and refused.
    ASSERT_TRUE(CopyFileA((folder_ + "evil.bin").c_str(), (folder_ + "122.upd").c_str(), FALSE));
    system.afterCheckForTest = nullptr;
    // The check sees the unsigned content and refuses it, so the log gains no line.
    EXPECT_EQ(system.RunUpdate("122.upd"), launcher::CLauncherSystem::RUN_REFUSED);
    EXPECT_EQ(Lines(ReadText(folder_ + "run.log")), (std::vector<std::string>{"update 121"}));
}

}  // namespace
