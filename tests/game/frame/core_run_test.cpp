// core under the real engine (Wine): kestrune.exe runs a script that loads the
// plug-in, binds, initialises, takes the function table and calls "start".
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/engine/engine_support.h"
#include "base/darchivewriter.h"

using namespace enginetest;

namespace {

// One engine run in a folder of its own: the engine, a script image, a
// plug-in and whatever else the case puts there.
class CoreRun {
public:
    explicit CoreRun(const std::string& name) : folder_(ProcessFolder("ks_core_" + name)) {}
    ~CoreRun() { RemoveProcessFolder(folder_); }

    void Copy(const std::string& from, const std::string& as)
    {
        ASSERT_TRUE(CopyFileA(Backslashes(from).c_str(), (folder_ + as).c_str(), FALSE)) << from;
    }
    // Runs kestrune.exe with the image; the exit code, or -1 after a minute.
    DWORD Run(const std::string& image)
    {
        _putenv_s("KS_TEST_PLUGIN_LOG", (folder_ + "journal.txt").c_str());
        return RunEngineIn(folder_, image);
    }
    std::vector<std::string> Journal() { return Lines(ReadAll(folder_ + "journal.txt")); }
    std::string Log() { return ReadAll(folder_ + "kestrune.log"); }
    std::string Boxes() { return ReadAll(folder_ + "boxes.txt"); }
    const std::string& Folder() const { return folder_; }

private:
    std::string folder_;
};

}  // namespace

TEST(CoreRun, TheEngineLoadsCoreBindsAll279AndCallsStart)
{
    CoreRun run("probe");
    run.Copy(KS_ENGINE_EXE, "kestrune.exe");
    run.Copy(KS_GAME_IMAGES "/plugin_core_probe.mei", "plugin_core_probe.mei");
    run.Copy(KS_CORE_PROBE, "core_probe.vrx");
    // A data archive beside the engine: start mounts it.
    ASSERT_TRUE(kspkv::WriteWholeFile(run.Folder() + "data.pkv", kspkv::Build({{"probe.txt", {'x'}}})));
    EXPECT_EQ(run.Run("plugin_core_probe.mei"), 0u);
    std::vector<std::string> journal = run.Journal();
    const std::vector<std::string> expected = {
        "core: ksGetVersion",
        "core: ksLoadSystem",  // followed by the engine's own path and " -> 1"
        "core: bound 279",
        "core: ksLoadInit",
        "core: ksGetFunction 0 -> 5",  // the engine asks the length first
        "core: ksGetFunction 0 -> 5 start",
        "core: ksGetFunction 1 -> 0",
        "core: start 0 -> 1",
        "core: probe.txt 1",
        "core: ksUnloadExit",
        "core: ksUnloadSystem",
    };
    std::string all;
    for (const std::string& line : journal)
        all += line + "\n";
    // The engine's log says where a run that never ended stopped.
    ASSERT_EQ(journal.size(), expected.size()) << all << "engine log:\n" << run.Log();
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(journal[i].compare(0, expected[i].size(), expected[i]), 0) << journal[i];
    EXPECT_NE(journal[1].find("kestrune.exe -> 1"), std::string::npos) << journal[1];
    EXPECT_EQ(run.Boxes(), "");
}

TEST(CoreRun, TheRealCoreWithoutDataReportsTheMissingSkinAndUnloadsCleanly)
{
    CoreRun run("real");
    run.Copy(KS_ENGINE_EXE, "kestrune.exe");
    run.Copy(KS_GAME_IMAGES "/plugin_core.mei", "plugin_core.mei");
    run.Copy(KS_CORE_VRX, "core.vrx");
    EXPECT_EQ(run.Run("plugin_core.mei"), 0u);
    std::string log = run.Log();
    EXPECT_NE(log.find("[Kestrune] finalized Window unit."), std::string::npos) << log;
    EXPECT_EQ(log.find("core.vrx"), std::string::npos) << log;  // no complaint about the plug-in
    // Before the skin is read, the caption is the default title.
    EXPECT_EQ(run.Boxes(),
              "MessageBox\t0x00000000\tKestrune Plugin Library\tファイル \"data/sys/prop.txt\" が開けません。\t1\n");
}
