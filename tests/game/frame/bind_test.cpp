// Binding across a real module boundary under Wine: the test program is the
// stand-in engine (hoststub.cpp exports the host functions, all of them or all
// but the last with KS_STUB_NOLAST), binds the game's table in-process from
// its own path, and loads core.vrx, which binds from the same path.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "game/frame/hostapi.h"
#include "game/frame/plugin.h"

namespace {

#ifdef KS_STUB_NOLAST
constexpr int32_t kBound = 0;
constexpr int kSlots = 278;
#else
constexpr int32_t kBound = 1;
constexpr int kSlots = 279;
#endif

std::string OwnPath()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return path;
}

template <class F>
F Entry(HMODULE module, const char* name)
{
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

TEST(CoreBind, TheGameTableBindsFromTheEngineModuleInBindOrder)
{
    g_host = CHostApi();
    EXPECT_EQ(pluginLoadSystem(OwnPath().c_str()), kBound);
    EXPECT_EQ(hostFilledSlots(g_host), kSlots);
    EXPECT_NE(g_host.ksSendNetFloat, nullptr);
    EXPECT_EQ(g_host.ksSendNetString != nullptr, kBound == 1);
    ASSERT_NE(g_hostModule, nullptr);

    // A second bind is refused and changes nothing.
    CHostApi before = g_host;
    EXPECT_EQ(pluginLoadSystem(OwnPath().c_str()), 0);
    EXPECT_EQ(std::memcmp(&before, &g_host, sizeof g_host), 0);

    // Unloading lets go of the module and keeps the table; twice is harmless.
    pluginUnloadSystem();
    EXPECT_EQ(g_hostModule, nullptr);
    pluginUnloadSystem();
    EXPECT_EQ(hostFilledSlots(g_host), kSlots);

    // A host that cannot be loaded: 0, nothing held, a later bind works.
    EXPECT_EQ(pluginLoadSystem("C:\\nowhere\\kestrune.exe"), 0);
    EXPECT_EQ(g_hostModule, nullptr);
    EXPECT_EQ(pluginLoadSystem(nullptr), 0);
    EXPECT_EQ(pluginLoadSystem(OwnPath().c_str()), kBound);
    pluginUnloadSystem();
}

// The names a loaded module exports, from its export directory.
std::set<std::string> ExportedNames(HMODULE module)
{
    const BYTE* base = reinterpret_cast<const BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    std::set<std::string> names;
    if (dir.VirtualAddress == 0)
        return names;
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    const auto* offsets = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        names.insert(reinterpret_cast<const char*>(base + offsets[i]));
    return names;
}

// The plug-in's seven entry points by name and ordinal, its listed script
// functions, and nothing else: `start` alone in the product, the test-only
// functions after it in a test build.
void CheckCoreExports(const char* path, const std::vector<std::string>& scriptFunctions)
{
    HMODULE core = LoadLibraryA(path);
    ASSERT_NE(core, nullptr) << path;
    const char* const names[] = {"ksGetFunction", "ksLoadInit",   "ksUnloadExit",  "start",
                                 "ksGetVersion",  "ksLoadSystem", "ksUnloadSystem"};
    for (int ordinal = 1; ordinal <= 7; ++ordinal) {
        FARPROC byName = GetProcAddress(core, names[ordinal - 1]);
        EXPECT_NE(byName, nullptr) << names[ordinal - 1];
        EXPECT_EQ(GetProcAddress(core, MAKEINTRESOURCEA(ordinal)), byName) << ordinal;
    }
    std::set<std::string> expected(std::begin(names), std::end(names));
    expected.insert(scriptFunctions.begin(), scriptFunctions.end());
    EXPECT_EQ(ExportedNames(core), expected) << path;

    auto getVersion = Entry<KsPluginGetVersion>(core, "ksGetVersion");
    auto loadSystem = Entry<KsPluginLoadSystem>(core, "ksLoadSystem");
    auto loadInit = Entry<KsPluginLoadInit>(core, "ksLoadInit");
    auto getFunction = Entry<KsPluginGetFunction>(core, "ksGetFunction");
    auto unloadExit = Entry<KsPluginUnloadExit>(core, "ksUnloadExit");
    auto unloadSystem = Entry<KsPluginUnloadSystem>(core, "ksUnloadSystem");
    EXPECT_EQ(getVersion(), 256);

    // The engine's order: unload without a bind does nothing; bind, init,
    // names, unload.
    unloadSystem();
    EXPECT_EQ(loadSystem(OwnPath().c_str()), kBound);
    EXPECT_EQ(loadSystem(OwnPath().c_str()), 0);  // a second bind is refused
    EXPECT_EQ(loadInit(), 1);
    char name[256];
    std::memset(name, '#', sizeof name);
    EXPECT_EQ(getFunction(name, sizeof name, 0), 5);
    EXPECT_STREQ(name, "start");
    EXPECT_EQ(getFunction(nullptr, 0, 0), 5);
    EXPECT_EQ(getFunction(name, 3, 0), 5);
    // The list holds exactly the script functions, in order, and ends with 0.
    std::vector<std::string> listed;
    while (getFunction(name, sizeof name, int32_t(listed.size())) > 0) {
        EXPECT_NE(GetProcAddress(core, name), nullptr) << name;
        listed.push_back(name);
    }
    EXPECT_EQ(listed, scriptFunctions);
    unloadExit();
    unloadSystem();
    EXPECT_TRUE(FreeLibrary(core));

    // Loaded again after the unload, it binds afresh; nothing crashes.
    core = LoadLibraryA(path);
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(Entry<KsPluginLoadSystem>(core, "ksLoadSystem")(OwnPath().c_str()), kBound);
    Entry<KsPluginUnloadSystem>(core, "ksUnloadSystem")();
    EXPECT_TRUE(FreeLibrary(core));
}

TEST(CoreBind, CoreExportsItsEntryPointsByNameAndOrdinal)
{
#ifdef KS_CORE_PRODUCT_VRX
    // A test build, and the product's form built beside it.
    CheckCoreExports(KS_CORE_VRX, {"start", "startdemo", "coursetest", "startrecord"});
    CheckCoreExports(KS_CORE_PRODUCT_VRX, {"start"});
#else
    CheckCoreExports(KS_CORE_VRX, {"start"});
#endif
}
