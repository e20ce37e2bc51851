// The updater under Wine: the update dialog runs the whole update against the
// loopback update server through the real engine's net functions, for a good
// chain and for every fault the server can make; each failure shows its
// message and leaves no update program behind.
#include "tests/game/scenes/update/update_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/scenes/update/updatedialog.h"
#include "base/dupdate.h"
#include "game/testhost/fakehost.h"

namespace {

namespace fs = std::filesystem;
using updatetest::Fixture;

// The server's loopback address, one of this process's own (tests of other
// checkouts may run at the same time), and one where nothing listens.
std::string g_address;
std::string g_nobody;

std::string ReadBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

std::string Pin(const std::string& signer)
{
    std::string hex = ReadBytes(Fixture(signer + ".pin"));
    return hex.substr(0, hex.find('\n'));
}

// When the dialog presses its own "終了" button.
enum class Stop { kNever, kAtDownload, kAtConnect };

// The dialog, stopping itself through its "終了" button when asked: as a
// download begins, or as the first connect begins.
class TestDialog : public CUpdateDialog {
public:
    using CUpdateDialog::CUpdateDialog;
    void BeginProgress(int64_t total) override
    {
        CUpdateDialog::BeginProgress(total);
        ++downloads;
        if (stop == Stop::kAtDownload)
            PressStop();
    }
    void ShowStatus(const char* text) override
    {
        CUpdateDialog::ShowStatus(text);
        if (stop == Stop::kAtConnect && std::string(text).find("に接続中") != std::string::npos)
            PressStop();
    }
    void PressStop() { ::PostMessageA(GetHandle(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); }
    Stop stop = Stop::kNever;
    int downloads = 0;
};

class Updater : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(updatetest::StartEngineNet());
        server_ = new updatetest::UpdateServer;
        ASSERT_TRUE(server_->StartOnOwnAddress(&g_address));
        g_nobody = g_address.substr(0, g_address.rfind('.') + 1) + "254";
    }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
        updatetest::StopEngineNet();
    }

    // A new fake host with the engine's net functions (the old one goes first:
    // its end empties the host table).
    void FreshHost()
    {
        host_.reset();
        host_ = std::make_unique<FakeHost>();
        updatetest::UseEngineNet();
    }

    void SetUp() override
    {
        FreshHost();
        folder_ = updatetest::WindowsPath(KS_TEST_WORK "/") +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        for (char& c : folder_)
            if (c == '\\')
                c = '/';
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
        fs::create_directories(folder_);
        Settings(g_address, "signer");
    }
    void TearDown() override { host_.reset(); }

    // update.ini with the host and the pin of the signer (none when empty).
    void Settings(const std::string& host, const std::string& signer)
    {
        std::ofstream ini(folder_ + "update.ini", std::ios::binary);
        ini << "[Update]\r\nHost=" << host << "\r\nTimeout=2\r\n";
        if (!signer.empty())
            ini << "Signer=" << Pin(signer) << "\r\n";
    }
    std::vector<std::string> UpdateFiles()
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            if (entry.path().extension() == ".upd" || entry.path().extension() == ".UPD")
                names.push_back(entry.path().filename().string());
        }
        return names;
    }
    std::vector<std::string> MessageTexts()
    {
        std::vector<std::string> texts;
        for (const FakeHost::Message& message : host_->Messages())
            texts.push_back(message.text);
        return texts;
    }
    // Runs the update from version 120 against the server in the mode.
    bool RunUpdate(const std::string& mode, Stop stop = Stop::kNever)
    {
        EXPECT_TRUE(server_->SetMode(mode));
        TestDialog dialog(120, folder_.c_str());
        dialog.stop = stop;
        const bool result = dialog.Run();
        downloads_ = dialog.downloads;
        position_ = dialog.Position();
        DestroyWindow(dialog.GetHandle());
        return result;
    }

    static updatetest::UpdateServer* server_;
    std::unique_ptr<FakeHost> host_;
    std::string folder_;
    int downloads_ = 0;
    int32_t position_ = 0;
};

updatetest::UpdateServer* Updater::server_ = nullptr;

TEST_F(Updater, AChainOfTwoSignedUpdatesIsDownloadedWithProgress)
{
    EXPECT_TRUE(RunUpdate("chain"));
    EXPECT_TRUE(MessageTexts().empty());
    EXPECT_EQ(UpdateFiles(), (std::vector<std::string>{"121.upd", "122.upd"}));
    EXPECT_TRUE(ReadBytes(folder_ + "121.upd") == ReadBytes(Fixture("121.upd")));
    EXPECT_TRUE(ReadBytes(folder_ + "122.upd") == ReadBytes(Fixture("122.upd")));
    EXPECT_EQ(downloads_, 2);
    EXPECT_EQ(position_, 30000);
    EXPECT_EQ(server_->Requests(),
              (std::vector<std::string>{"GET /~halvren/dravine/ver/120.txt", "GET /~halvren/dravine/ver/121.txt",
                                        "GET /~halvren/dravine/ver/122.txt", "GET /upd/121.upd", "GET /upd/122.upd"}));
}

TEST_F(Updater, RepliesThatBendTheProtocolButStayWithinItAreAccepted)
{
    for (const char* mode : {"length-lower", "body-longer"}) {
        SCOPED_TRACE(mode);
        EXPECT_TRUE(RunUpdate(mode));
        EXPECT_TRUE(MessageTexts().empty());
        EXPECT_TRUE(ReadBytes(folder_ + "122.upd") == ReadBytes(Fixture("122.upd")));
    }
}

TEST_F(Updater, EveryFaultEndsWithItsMessageAndNoFileLeft)
{
    const struct {
        const char* mode;
        const char* message;
    } cases[] = {
        {"latest", kUpdateNewest},
        {"status-nospace", kUpdateCut},
        {"status-302", kUpdateBusy},
        {"status-500", kUpdateBusy},
        {"download-404", kUpdateNoFile},
        {"download-500", kUpdateBusy},
        {"no-length", kUpdateCut},
        {"length-nospace", kUpdateCut},
        {"length-negative", kUpdateCut},
        {"length-huge", kUpdateCut},
        {"body-short", kUpdateCut},
        {"stall", kUpdateCut},
        {"endless-header", kUpdateCut},
        {"long-record", kUpdateCut},
        {"version-equal", kUpdateCut},
        {"version-lower", kUpdateCut},
        {"name-dotdot", kUpdateCut},
        {"name-absolute", kUpdateCut},
        {"name-ver", kUpdateCut},
        {"name-engine", kUpdateCut},
        {"name-zero", kUpdateCut},
        {"other-host", kUpdateCut},
        {"endless-chain", kUpdateCut},
        // A download that is not a program of the pinned signer.
        {"body-empty", kUpdateNotTrusted},
        {"body-one", kUpdateNotTrusted},
        {"sign-unsigned", kUpdateNotTrusted},
        {"sign-tampered-image", kUpdateNotTrusted},
        {"sign-tampered-sig", kUpdateNotTrusted},
        {"sign-foreign", kUpdateNotTrusted},
        {"sign-selfsigned", kUpdateNotTrusted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        FreshHost();
        EXPECT_FALSE(RunUpdate(c.mode));
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{c.message});
        EXPECT_TRUE(UpdateFiles().empty());
        if (std::string(c.mode) == "endless-chain") {
            EXPECT_EQ(server_->Requests().size(), 65u);  // the cap of 64 records, then the refusal
        }
        for (const char* outside : {"ver", "dravine.prs"})
            EXPECT_FALSE(fs::exists(folder_ + outside));
    }
}

TEST_F(Updater, ASignerThatIsPinnedButExpiredOrNotForCodeSigningIsRefused)
{
    for (const char* signer : {"expired", "nousage"}) {
        SCOPED_TRACE(signer);
        FreshHost();
        Settings(g_address, signer);
        EXPECT_FALSE(RunUpdate(std::string("sign-") + signer));
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{kUpdateNotTrusted});
        EXPECT_TRUE(UpdateFiles().empty());
    }
}

TEST_F(Updater, WithoutASignerTheServerIsNeverAsked)
{
    Settings(g_address, "");
    EXPECT_FALSE(RunUpdate("chain"));
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{kevra::DUPD_NO_SIGNER_TEXT});
    EXPECT_TRUE(server_->Requests().empty());
    EXPECT_TRUE(UpdateFiles().empty());
}

TEST_F(Updater, NoServerAtTheAddress)
{
    Settings(g_nobody, "signer");
    EXPECT_FALSE(RunUpdate("chain"));
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{kUpdateNoServer});
    EXPECT_TRUE(server_->Requests().empty());
}

TEST_F(Updater, TheStopButtonEndsADownloadWithoutAMessageAndDeletesThePartialFile)
{
    EXPECT_FALSE(RunUpdate("drip", Stop::kAtDownload));
    EXPECT_TRUE(MessageTexts().empty());
    EXPECT_EQ(downloads_, 1);
    EXPECT_TRUE(UpdateFiles().empty());
}

// A connect that never completes (the server's queue is full) ends at once
// when "終了" is pressed: no message, no file.
TEST_F(Updater, TheStopButtonEndsAConnectThatNeverCompletes)
{
    const std::string hole = g_address.substr(0, g_address.rfind('.') + 1) + "253";
    ASSERT_TRUE(server_->MakeHole(hole));
    // The hole holds: a connect there is still under way after half a second.
    SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    u_long on = 1;
    ioctlsocket(probe, FIONBIO, &on);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(80);
    to.sin_addr.s_addr = inet_addr(hole.c_str());
    connect(probe, reinterpret_cast<sockaddr*>(&to), sizeof to);
    fd_set done, failed;
    FD_ZERO(&done);
    FD_ZERO(&failed);
    FD_SET(probe, &done);
    FD_SET(probe, &failed);
    timeval half = {0, 500000};
    EXPECT_EQ(select(0, nullptr, &done, &failed, &half), 0);
    closesocket(probe);
    Settings(hole, "signer");
    std::ofstream(folder_ + "130.upd") << "stale";
    EXPECT_FALSE(RunUpdate("chain", Stop::kAtConnect));
    EXPECT_TRUE(MessageTexts().empty());
    EXPECT_TRUE(UpdateFiles().empty());
    EXPECT_TRUE(server_->Requests().empty());
}

TEST_F(Updater, DownloadsOfAnEarlierRunAreDeletedFirst)
{
    std::ofstream(folder_ + "130.upd") << "stale";
    EXPECT_FALSE(RunUpdate("latest"));
    EXPECT_TRUE(UpdateFiles().empty());
}

// Also when the dialog cannot be made (here: it exists already), the update
// programs of an earlier run go.
TEST_F(Updater, DownloadsOfAnEarlierRunAreDeletedEvenWhenTheDialogCannotBeMade)
{
    ASSERT_TRUE(server_->SetMode("latest"));
    TestDialog dialog(120, folder_.c_str());
    EXPECT_FALSE(dialog.Run());
    std::ofstream(folder_ + "130.upd") << "stale";
    EXPECT_FALSE(dialog.Run());
    EXPECT_TRUE(UpdateFiles().empty());
    DestroyWindow(dialog.GetHandle());
}

}  // namespace

namespace {

// The whole pipeline under Wine: launcher.exe runs the stand-in engine, whose
// real updater downloads the chain of two signed updates from the server;
// the launcher then checks and runs them in order and starts the game.
TEST_F(Updater, TheLauncherAppliesWhatTheUpdaterDownloaded)
{
    ASSERT_TRUE(server_->SetMode("chain"));
    const std::string windowsFolder = [this] {
        std::string path = folder_;
        for (char& c : path)
            if (c == '/')
                c = '\\';
        return path;
    }();
    ASSERT_TRUE(CopyFileA(updatetest::WindowsPath(KS_LAUNCHER_EXE).c_str(), (windowsFolder + "launcher.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(updatetest::WindowsPath(KS_UPDATE_ENGINE).c_str(), (windowsFolder + "dravine.prs").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(updatetest::WindowsPath(KS_STANDIN_GAME).c_str(), (windowsFolder + "dravine.exe").c_str(), FALSE));
    std::ofstream(folder_ + "ver", std::ios::binary).write("\x78\0\0\0", 4);  // 120

    SetEnvironmentVariableA("KESTRUNE_TEST_UI", (windowsFolder + "boxes.txt").c_str());
    std::string line = "\"" + windowsFolder + "launcher.exe\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, windowsFolder.c_str(),
                               &startup, &process));
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 120000), WAIT_OBJECT_0);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    SetEnvironmentVariableA("KESTRUNE_TEST_UI", nullptr);

    // The game is started without being waited for.
    std::string log;
    for (int i = 0; i < 2000 && log.find("game\n") == std::string::npos; ++i) {
        Sleep(10);
        log = ReadBytes(folder_ + "run.log");
    }
    EXPECT_EQ(log, "engine updated\nupdate 121\nupdate 122\ngame\n")
        << "the launcher's message boxes:\n" << ReadBytes(folder_ + "boxes.txt");
    EXPECT_EQ(ReadBytes(folder_ + "ver"), std::string("\x7A\0\0\0", 4));  // 122
    EXPECT_TRUE(UpdateFiles().empty());
    EXPECT_EQ(server_->Requests().size(), 5u);
}

}  // namespace
