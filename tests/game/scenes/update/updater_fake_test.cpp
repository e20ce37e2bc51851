// The update run against the fake host (natively under the sanitizers too):
// the paths that need no server. Without a signer nothing is asked of the
// network; a server that cannot be reached ends the run with its message;
// update programs of an earlier run (and only they) are deleted first.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/dupdate.h"
#include "game/scenes/update/updater.h"
#include "game/testhost/fakehost.h"

namespace {

namespace fs = std::filesystem;

class RecordingView : public CUpdateView {
public:
    void ShowStatus(const char* text) override { statuses.push_back(text); }
    void BeginProgress(int64_t) override {}
    void StepProgress(int64_t) override {}
    bool Cancelled() override { return false; }
    std::vector<std::string> statuses;
};

class UpdaterFake : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = (fs::temp_directory_path() / ("ks_updater_fake_" + std::to_string(std::rand()))).string() + "/";
        fs::create_directories(folder_ + "folder.upd");
        std::ofstream(folder_ + "130.upd") << "stale";
        std::ofstream(folder_ + "notes.txt") << "kept";
        setup_.installedVersion = 120;
        setup_.folder = folder_;
        setup_.host = "127.0.0.1";
        setup_.signerConfigured = true;
        setup_.verify = [](const std::string&, std::string*) { return true; };
    }
    void TearDown() override { fs::remove_all(folder_); }
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> texts;
        for (const FakeHost::Message& message : host_.Messages())
            texts.push_back(message.text);
        return texts;
    }

    FakeHost host_;
    std::string folder_;
    UpdateSetup setup_;
    RecordingView view_;
};

TEST_F(UpdaterFake, WithoutASignerNothingIsAskedOfTheNetwork)
{
    setup_.signerConfigured = false;
    EXPECT_FALSE(updateRun(setup_, view_));
    EXPECT_EQ(Messages(), std::vector<std::string>{kevra::DUPD_NO_SIGNER_TEXT});
    EXPECT_EQ(host_.Count("ksConnectNet"), 0);
    EXPECT_TRUE(view_.statuses.empty());
}

TEST_F(UpdaterFake, AServerThatCannotBeReachedEndsTheRunWithItsMessage)
{
    // The fake host's connections never open.
    EXPECT_FALSE(updateRun(setup_, view_));
    EXPECT_EQ(Messages(), std::vector<std::string>{kUpdateNoServer});
    EXPECT_EQ(view_.statuses, std::vector<std::string>{"127.0.0.1に接続中"});
    EXPECT_TRUE(host_.Errors().empty());
}

TEST_F(UpdaterFake, EarlierDownloadsAreDeletedButFoldersAndOtherFilesStay)
{
    updateDeleteFiles(folder_);
    EXPECT_FALSE(fs::exists(folder_ + "130.upd"));
    EXPECT_TRUE(fs::is_directory(folder_ + "folder.upd"));
    EXPECT_TRUE(fs::exists(folder_ + "notes.txt"));
}

}  // namespace
