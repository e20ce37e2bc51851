// The launcher's steps against a stand-in system that records every step:
// the single instance, the engine run, the update loop in version order and
// each way it stops, the restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "base/dmsgbox.h"
#include "launcher/launcher.h"

namespace {

using launcher::CLauncherSystem;

// A folder of update programs and a version; an update program raises the
// version to the value listed for it (its own number unless told otherwise).
class FakeSystem : public CLauncherSystem {
public:
    // The folder as ListUpdateFiles reports it; RemoveFile takes names out of it.
    std::vector<std::string> files;          // names in the folder
    // Added to `files` only by a waited program run that starts, the way the engine run brings in
    // downloads.
    std::vector<std::string> droppedByGame;  // names the engine run leaves
    // An entry overrides the version taken from the name, so an update can leave the version
    // unchanged (120) or unreadable (0).
    std::map<std::string, uint32_t> writes;  // version an update writes
    // A result other than RUN_DONE is returned as is, and the version is left untouched.
    std::map<std::string, RunResult> runs;   // result of running a name (default RUN_DONE)
    uint32_t version = 120;
    bool signer = true;
    MutexResult mutex = MUTEX_TAKEN;
    bool engineStarts = true;
    std::vector<std::string> steps;          // what happened, in order

    void ClearBusyCursor() override { steps.push_back("cursor"); }
    MutexResult TakeMutex() override
    {
        steps.push_back("mutex");
        return mutex;
    }
    void ReleaseMutex() override { steps.push_back("release"); }
    std::string FolderPath(const char* name) override { return std::string("C:\\game\\") + name; }
    bool RunProgram(const std::string& line, bool wait) override
    {
        steps.push_back(std::string(wait ? "run-wait " : "run ") + line);
        // Only a waited run adds the dropped files; the game is started without waiting (kGame is
        // a "run " step), so it adds nothing.
        if (wait && engineStarts)
            files.insert(files.end(), droppedByGame.begin(), droppedByGame.end());
        return engineStarts;
    }
    std::vector<std::string> ListUpdateFiles() override { return files; }
    void RemoveFile(const std::string& name) override
    {
        files.erase(std::remove(files.begin(), files.end(), name), files.end());
        steps.push_back("delete " + name);
    }
    uint32_t ReadVersion() override { return version; }
    bool SignerConfigured() override { return signer; }
    RunResult RunUpdate(const std::string& name) override
    {
        steps.push_back("update " + name);
        const auto result = runs.find(name);
        if (result != runs.end() && result->second != RUN_DONE)
            return result->second;
        const auto written = writes.find(name);
        // Without an entry in `writes`, the version is parsed from the name; std::stoul("121.upd")
        // stops at the '.' and gives 121.
        version = written != writes.end() ? written->second : static_cast<uint32_t>(std::stoul(name));
        return RUN_DONE;
    }
    void Message(const char* text, uint32_t type) override
    {
        // The type is recorded as a number, so the expectations read "box 0 …", "box 16 …" and
        // "box 48 …".
        steps.push_back("box " + std::to_string(type) + " " + text);
    }
};

// The engine run: a waited start of the quoted engine path under FolderPath, with one argument.
const std::string kEngine = "run-wait \"C:\\game\\dravine.prs\" __BRIMVALE_DraVine_Launch_Core__";
const std::string kGame = "run \"C:\\game\\dravine.exe\"";
const std::string kDone = "box 0 バージョンアップ作業が終了しました";
const std::string kFailed = "box 16 更新が失敗しました";
const std::string kNoVersion = "box 16 バージョン情報が取得できません";

// Every run that gets past the mutex begins with these three steps; the steps after the engine run
// are appended.
std::vector<std::string> Start(std::vector<std::string> rest)
{
    std::vector<std::string> steps = {"cursor", "mutex", kEngine};
    steps.insert(steps.end(), rest.begin(), rest.end());
    return steps;
}

TEST(LauncherSteps, NoUpdatesAfterTheEngineEndsWithZeroAndStartsNothing)
{
    FakeSystem system;
    // No update files after the engine run: the result is 0, the mutex is released, and no game
    // start and no message follow.
    EXPECT_EQ(launcher::launcherMain(system), 0);
    EXPECT_EQ(system.steps, Start({"release"}));
}

TEST(LauncherSteps, LeftoversOfAnEarlierRunAreDeletedOnceTheMutexIsTaken)
{
    FakeSystem system;
    system.files = {"121.upd"};
    EXPECT_EQ(launcher::launcherMain(system), 0);
    // Files already in the folder are deleted after the mutex is taken and before the engine runs,
    // so they are never run.
    EXPECT_EQ(system.steps, (std::vector<std::string>{"cursor", "mutex", "delete 121.upd", kEngine, "release"}));
}

TEST(LauncherSteps, TwoUpdatesRunInVersionOrderThenTheGameStarts)
{
    FakeSystem system;
    // The files are listed as 122 before 121, yet 121 runs first: the loop goes by version number,
    // not by listing order. Each update is announced, run and deleted before the next one.
    system.droppedByGame = {"122.upd", "121.upd"};
    EXPECT_EQ(launcher::launcherMain(system), -1);
    EXPECT_EQ(system.steps, Start({"box 0 1.20から1.21へバージョンアップします", "update 121.upd", "delete 121.upd",
                                   "box 0 1.21から1.22へバージョンアップします", "update 122.upd", "delete 122.upd",
                                   kDone, "release", kGame}));
    // 122 comes from parsing the name of the last update that ran.
    EXPECT_EQ(system.version, 122u);
}

TEST(LauncherSteps, OnlyCanonicalNamesAboveTheInstalledVersionAreRun)
{
    // 0120 and 121.UPD are not canonical names; 120 is the installed version,
    // 119 lies below it: none is run, all are deleted.
    FakeSystem system;
    // A leading '+' and 4294967296 (2^32, one above the largest uint32_t) are refused as well.
    system.droppedByGame = {"0121.upd", "121.UPD", "120.upd", "119.upd", "+121.upd", "4294967296.upd"};
    EXPECT_EQ(launcher::launcherMain(system), -1);
    // Nothing runs, yet the end-of-update message still appears before the deletes, which follow
    // the listing order.
    std::vector<std::string> expected = Start({kDone});
    for (const std::string& name : system.droppedByGame)
        expected.push_back("delete " + name);
    expected.push_back("release");
    expected.push_back(kGame);
    EXPECT_EQ(system.steps, expected);
    EXPECT_TRUE(system.files.empty());
}

TEST(LauncherSteps, EveryStopOfTheLoopDeletesTheRestAndStillStartsTheGame)
{
    struct Case {
        const char* name;
        uint32_t version;                 // installed before the loop
        std::map<std::string, uint32_t> writes;
        std::map<std::string, CLauncherSystem::RunResult> runs;
        std::vector<std::string> loop;    // steps between the engine and the deletes
    };
    // One case for each way the loop can stop: no readable version at the start, a version that
    // did not change, a version unreadable after a run, an update refused by the trust check, and
    // an update that did not start.
    const Case cases[] = {
        {"unreadable ver", 0, {}, {}, {kNoVersion}},
        {"ver unchanged", 120, {{"121.upd", 120}}, {},
         {"box 0 1.20から1.21へバージョンアップします", "update 121.upd", "delete 121.upd", kFailed}},
        {"ver unreadable afterwards", 120, {{"121.upd", 0}}, {},
         {"box 0 1.20から1.21へバージョンアップします", "update 121.upd", "delete 121.upd", kNoVersion}},
        {"refused by the trust check", 120, {}, {{"121.upd", CLauncherSystem::RUN_REFUSED}},
         {"box 0 1.20から1.21へバージョンアップします", "update 121.upd", kFailed}},
        {"cannot start", 120, {}, {{"121.upd", CLauncherSystem::RUN_NOT_STARTED}},
         {"box 0 1.20から1.21へバージョンアップします", "update 121.upd", kFailed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSystem system;
        system.version = c.version;
        system.writes = c.writes;
        system.runs = c.runs;
        system.droppedByGame = {"121.upd", "122.upd"};
        EXPECT_EQ(launcher::launcherMain(system), -1);
        std::vector<std::string> expected = Start(c.loop);
        for (const std::string& name : system.droppedByGame) {
            // A file already deleted inside the loop is not deleted again; the rest follow in
            // listing order. For example, in "ver unchanged" 121.upd is deleted in the loop and
            // only 122.upd after it.
            if (std::find(c.loop.begin(), c.loop.end(), "delete " + name) == c.loop.end())
                expected.push_back("delete " + name);
        }
        expected.push_back("release");
        expected.push_back(kGame);
        EXPECT_EQ(system.steps, expected);
        EXPECT_TRUE(system.files.empty());
    }
}

TEST(LauncherSteps, WithoutASignerNoUpdateRunsAtAll)
{
    FakeSystem system;
    // Without a signer, a message is shown and no "update" step appears at all; the dropped file
    // is still deleted.
    system.signer = false;
    system.droppedByGame = {"121.upd"};
    EXPECT_EQ(launcher::launcherMain(system), -1);
    EXPECT_EQ(system.steps, Start({"box 16 更新プログラムの署名者が設定されていないため、更新できません。\n"
                                   "update.ini の [Update] に Signer を設定してください。",
                                   "delete 121.upd", "release", kGame}));
}

TEST(LauncherSteps, ASecondInstanceAndAFailedStartEndWithMinusOne)
{
    FakeSystem second;
    // With the mutex held elsewhere, the launcher stops after the message: no release, no engine
    // run, and no delete, so the first instance's file stays in place.
    second.mutex = CLauncherSystem::MUTEX_EXISTS;
    second.files = {"121.upd"};  // the first instance's download stays
    EXPECT_EQ(launcher::launcherMain(second), -1);
    EXPECT_EQ(second.steps, (std::vector<std::string>{"cursor", "mutex", "box 48 プログラムはすでに起動されています"}));

    FakeSystem noMutex;
    noMutex.mutex = CLauncherSystem::MUTEX_FAILED;
    EXPECT_EQ(launcher::launcherMain(noMutex), -1);
    EXPECT_EQ(noMutex.steps, (std::vector<std::string>{"cursor", "mutex", "box 16 メモリが足りません"}));

    FakeSystem noEngine;
    // If the engine does not start, the message is followed by the release and nothing else: no
    // update and no game.
    noEngine.engineStarts = false;
    EXPECT_EQ(launcher::launcherMain(noEngine), -1);
    EXPECT_EQ(noEngine.steps, Start({"box 16 ゲームが起動できませんでした", "release"}));
}

}  // namespace
