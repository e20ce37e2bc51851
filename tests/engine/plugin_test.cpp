// The plug-in manager with the variants of the test plug-in.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/ddebuglog.h"
#include "engine/mainwindow.h"
#include "engine/pluginmanager.h"
#include "tests/engine/engine_support.h"

using namespace kevra;
using namespace enginetest;

namespace {

class PluginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = ProcessFolder("ks_plugin_test");
        journal = folder + "journal.txt";
        // Removing the old journal means it holds only what the plug-ins write during this test.
        DeleteFileA(journal.c_str());
        // The test plug-in variants write their calls to the file named by this variable, so the
        // journal records the order of calls into each library.
        _putenv_s("KS_TEST_PLUGIN_LOG", journal.c_str());
        DDebugLogOpen(Slashes(folder).c_str(), "plugin_test");
        logPath = folder + "plugin_test.log";
    }
    void TearDown() override
    {
        // Unloading here also frees the libraries of a test that stopped at a failed ASSERT.
        manager.UnloadAll();
        g_debugLog.Close();
    }
    // Copies a built variant into the test folder under a name.
    void Install(const char* variant, const std::string& as)
    {
        std::string source = std::string(KS_TEST_PLUGINS) + "/" + variant + ".vrx";
        // FALSE lets an existing file of that name be overwritten.
        ASSERT_TRUE(CopyFileA(source.c_str(), (folder + as).c_str(), FALSE)) << source;
    }
    bool Load(const char* name) { return manager.Load(Slashes(folder).c_str(), name); }
    std::string Log() { return ReadAll(logPath); }

    CPluginManager manager;
    std::string folder, journal, logPath;
};

}  // namespace

TEST_F(PluginTest, LoadsByNameThenVrxThenDllAndCallsItsFunctions)
{
    Install("tp_ok", "alpha.vrx");
    Install("tp_ok", "beta.dll");
    ASSERT_TRUE(Load("alpha"));
    // The second load fails, yet the module count is 2, so a library refused for a duplicate name
    // stays loaded.
    ASSERT_TRUE(Load("alpha.vrx") == false);  // its names are registered already
    EXPECT_EQ(manager.GetModuleCount(), 2u);
    // "HELLO" finds the export registered as "hello", so lookup ignores case.
    DRefPtr<CPluginFunction> hello = manager.FindFunction("HELLO");
    ASSERT_TRUE(hello);
    EXPECT_TRUE(hello->Call(42));
    EXPECT_FALSE(manager.FindFunction("stop")->Call(0));
    EXPECT_FALSE(manager.FindFunction("nothing"));
    std::vector<std::string> lines = Lines(ReadAll(journal));
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "ok: ksGetVersion");
    // Only the first 17 characters are fixed ("ok: ksLoadSystem" and a space); the rest of that
    // line is not checked.
    EXPECT_EQ(lines[1].substr(0, 17), "ok: ksLoadSystem ");
    EXPECT_EQ(lines[2], "ok: ksLoadInit");
    EXPECT_NE(ReadAll(journal).find("ok: hello 42"), std::string::npos);
    // The test passes if either duplicate message is present. The path and "is already exist." are
    // joined with no space, as the log writes them.
    EXPECT_NE(Log().find("Plugin: start in " + Slashes(folder) + "alpha.vrxis already exist.") == std::string::npos &&
                  Log().find("Plugin: hello in " + Slashes(folder) + "alpha.vrxis already exist.") == std::string::npos,
              true);
}

TEST_F(PluginTest, AnExactNameWinsOverTheVrxFile)
{
    Install("tp_v257", "core");
    Install("tp_ok", "core.vrx");
    // The file named exactly "core" is the version-257 variant. The load fails on its version even
    // though "core.vrx" would load, so the bare name is tried first.
    EXPECT_FALSE(Load("core"));
    EXPECT_NE(Log().find("Plugin: \"" + Slashes(folder) + "corerequired a upper version Kestrune."),
              std::string::npos);
}

TEST_F(PluginTest, VersionsAbove256AreRefused)
{
    Install("tp_ok", "v256.vrx");
    Install("tp_v257", "v257.vrx");
    Install("tp_vneg", "vneg.vrx");
    EXPECT_TRUE(Load("v256"));
    EXPECT_FALSE(Load("v257"));
    EXPECT_FALSE(Load("vneg"));
    // Only v256 counts, so libraries refused for their version are not kept.
    EXPECT_EQ(manager.GetModuleCount(), 1u);
    std::string log = Log();
    EXPECT_NE(log.find("v257.vrxrequired a upper version Kestrune."), std::string::npos);
    EXPECT_NE(log.find("vneg.vrxrequired a upper version Kestrune."), std::string::npos);
}

TEST_F(PluginTest, MissingFilesExportsAndFailedInitialisation)
{
    Install("tp_noexit", "noexit.vrx");
    Install("tp_initfail", "initfail.vrx");
    // An empty name names no library, not the folder's ".vrx".
    Install("tp_ok", ".vrx");
    EXPECT_FALSE(Load(""));
    EXPECT_FALSE(Load("absent"));
    EXPECT_FALSE(Load("noexit"));
    EXPECT_FALSE(Load("initfail"));
    EXPECT_EQ(manager.GetModuleCount(), 0u);
    std::string log = Log();
    // The missing-file message names the ".dll" path, the last candidate tried.
    EXPECT_NE(log.find("Plugin: can't find " + Slashes(folder) + "absent.dll."), std::string::npos);
    EXPECT_NE(log.find("Plugin: can't find \"ksUnloadSystem\" in " + Slashes(folder) + "noexit.vrx."),
              std::string::npos);
    EXPECT_NE(log.find("Plugin: can't initialize \"" + Slashes(folder) + "initfail.vrx."), std::string::npos);
    // Refused libraries are freed at once, without unload calls.
    std::string calls = ReadAll(journal);
    EXPECT_EQ(calls.find("ksUnloadExit"), std::string::npos);
    EXPECT_NE(calls.find("noexit: detach"), std::string::npos);
    EXPECT_NE(calls.find("initfail: detach"), std::string::npos);
}

TEST_F(PluginTest, AJoinedPathThatMayHaveBeenCutIsNeverLoaded)
{
    // A library whose path takes 259 bytes, and a file of 260 bytes whose
    // path begins with it. A longer name cut at 260 bytes would find the
    // file, and cut again at 259 bytes, load the library.
    const std::string base = Slashes(folder);
    ASSERT_LT(base.size() + 8, 250u);
    // The directory plus (259 - base - 4) 'q's plus ".dll" totals 259 bytes. For example, a
    // 40-byte directory gives 215 'q's.
    const std::string at259 = std::string(259 - base.size() - 4, 'q') + ".dll";
    Install("tp_ok", at259);
    Install("tp_ok", at259 + "x");
    EXPECT_FALSE(Load((at259 + "x-and-more").c_str()));
    EXPECT_FALSE(Load((at259 + "x").c_str()));
    EXPECT_EQ(manager.GetModuleCount(), 0u);
    EXPECT_TRUE(Load(at259.c_str()));
    EXPECT_EQ(manager.GetModuleCount(), 1u);
}

TEST_F(PluginTest, ADuplicateNameFailsButTheLibraryStaysForItsUnloadCalls)
{
    Install("tp_dupe", "dupe.vrx");
    EXPECT_FALSE(Load("dupe"));
    EXPECT_EQ(manager.GetModuleCount(), 1u);
    EXPECT_TRUE(manager.FindFunction("START"));
    // The plug-in's own spelling "Start" appears in the message, while the lookup above uses
    // "START".
    EXPECT_NE(Log().find("Plugin: Start in " + Slashes(folder) + "dupe.vrxis already exist."), std::string::npos);
}

TEST_F(PluginTest, NamesCopiedWithoutATerminatorReadNoStaleBytes)
{
    Install("tp_unterm", "unterm.vrx");
    ASSERT_TRUE(Load("unterm"));
    EXPECT_TRUE(manager.FindFunction("helloworld"));
    ASSERT_TRUE(manager.FindFunction("hi"));
    EXPECT_TRUE(manager.FindFunction("hi")->Call(3));
}

TEST_F(PluginTest, ANameLengthNoExportCanHaveIsRefused)
{
    Install("tp_huge", "huge.vrx");
    EXPECT_FALSE(Load("huge"));
    // 2147483647 is the largest int32_t value. The refused name is logged by its length rather
    // than its bytes.
    EXPECT_NE(Log().find("Plugin: can't find \"(a name of 2147483647 bytes)\" in " + Slashes(folder) + "huge.vrx."),
              std::string::npos);
    EXPECT_EQ(manager.GetModuleCount(), 1u);  // loaded: it gets its unload calls
}

TEST_F(PluginTest, UnloadCallsComeInLoadOrderBeforeTheLibrariesAreFreed)
{
    Install("tp_ok", "first.vrx");
    Install("tp_dupe", "second.vrx");
    ASSERT_TRUE(Load("first"));
    EXPECT_FALSE(Load("second"));
    // Deleting the journal leaves only the unload sequence to compare.
    DeleteFileA(journal.c_str());
    manager.UnloadAll();
    // Each library gets ksUnloadExit then ksUnloadSystem, in load order. No library is detached
    // until all of these calls have been made.
    std::vector<std::string> expected = {"ok: ksUnloadExit",   "ok: ksUnloadSystem", "dupe: ksUnloadExit",
                                         "dupe: ksUnloadSystem", "ok: detach",         "dupe: detach"};
    EXPECT_EQ(Lines(ReadAll(journal)), expected);
    EXPECT_EQ(manager.GetFunctionCount(), 0u);
}

TEST_F(PluginTest, WindowHooksInsideALibraryAreRemovedBeforeItIsFreed)
{
    // Hooks whose code lies inside a loaded plug-in (as ksAddWndProc from its
    // start-up would add them) go when it is unloaded; a hook elsewhere stays.
    Install("tp_ok", "hooked.vrx");
    ASSERT_TRUE(Load("hooked"));
    HMODULE library = GetModuleHandleA((folder + "hooked.vrx").c_str());
    ASSERT_NE(library, nullptr);
    // The address of the exported "hello" serves only as a pointer that lies inside the library.
    // The hook is never called here.
    auto inside = reinterpret_cast<KsWndProcHook>(reinterpret_cast<void*>(GetProcAddress(library, "hello")));
    KsWndProcHook outside = [](LRESULT*, HWND, UINT, WPARAM, LPARAM) -> int { return 0; };
    CMainWindow& window = TheMainWindow();
    window.AddWndProc(inside);
    window.AddWndProc(outside);
    window.AddWndProc(inside);
    manager.UnloadAll();
    EXPECT_EQ(window.GetHookCount(), 1u);
    // The main window is shared, so the hook outside the library is removed to keep later tests
    // clean.
    window.DelWndProc(outside);
    // The inside hook was added twice, and both copies are counted.
    EXPECT_NE(Log().find("hooked.vrx: removed 2 window hooks."), std::string::npos);
}

TEST_F(PluginTest, AFailedSecondLoadKeepsTheHooksOfTheLibraryStillLoaded)
{
    // The same library loaded again and refused (its ksLoadInit fails the
    // second time) stays mapped through its first load: its hooks stay until
    // that one is unloaded.
    Install("tp_initonce", "once.vrx");
    ASSERT_TRUE(Load("once"));
    HMODULE library = GetModuleHandleA((folder + "once.vrx").c_str());
    ASSERT_NE(library, nullptr);
    auto inside = reinterpret_cast<KsWndProcHook>(reinterpret_cast<void*>(GetProcAddress(library, "hello")));
    CMainWindow& window = TheMainWindow();
    window.AddWndProc(inside);
    EXPECT_FALSE(Load("once"));
    // The same module handle shows the failed second load did not unmap the library.
    EXPECT_EQ(GetModuleHandleA((folder + "once.vrx").c_str()), library);
    EXPECT_EQ(window.GetHookCount(), 1u);
    manager.UnloadAll();
    EXPECT_EQ(window.GetHookCount(), 0u);
}
