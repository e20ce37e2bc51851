// The Plugin unit.
#include "engine/pluginmanager.h"

#include <windows.h>

#include <cstring>
#include <memory>

#include "base/ddebuglog.h"
#include "base/dpath.h"
#include "base/dstr.h"
#include "engine/engine.h"
#include "engine/mainwindow.h"
#include "engine/singleinstance.h"

namespace kevra {

CPluginManager& ThePluginManager()
{
    static CPluginManager manager;
    return manager;
}

bool CPluginFunction::Set(const char* name, KsPluginFunction entry)
{
    name_ = name ? name : "";
    entry_ = entry;
    return true;
}

bool CPluginFunction::Call(int32_t argument)
{
    if (!entry_)
        return true;
    return entry_(argument) != 0;
}

namespace {

template <class F>
F Bind(DModule& module, const char* name)
{
    return reinterpret_cast<F>(reinterpret_cast<void*>(module.GetProcAddress(name)));
}

void LogMissing(const char* name, const char* path)
{
    g_debugLog << "Plugin: can't find \"" << name << "\" in " << path << ".\n";
}

// The longest function name a plug-in may give.
constexpr int32_t kMaxFunctionName = 65535;

// Dependencies of a plug-in are looked for beside it (and in the system
// folders), never in the current folder.
DWORD PluginLoadFlags()
{
    static const DWORD flags = [] {
        HMODULE kernel = GetModuleHandleA("kernel32.dll");
        bool modern = kernel && GetProcAddress(kernel, "SetDefaultDllDirectories");
        return modern ? static_cast<DWORD>(LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS)
                      : static_cast<DWORD>(LOAD_WITH_ALTERED_SEARCH_PATH);
    }();
    return flags;
}

using ModuleList = std::vector<std::unique_ptr<DModule>>;

// Removes the main window's hooks whose code lies in the library's image,
// before the library is freed: a hook left behind would be called in freed
// memory at the next window message. A library that another entry of the
// list (`others`) still holds stays mapped, and so do its hooks.
void RemoveHooksOf(DModule& module, const char* path, const ModuleList& others)
{
    auto base = reinterpret_cast<const uint8_t*>(module.GetHandle());
    if (!base)
        return;
    for (const auto& other : others)
        if (other && other.get() != &module && other->GetHandle() == module.GetHandle())
            return;
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    uintptr_t begin = reinterpret_cast<uintptr_t>(base);
    size_t removed = TheMainWindow().DelWndProcsIn(begin, begin + nt->OptionalHeader.SizeOfImage);
    if (removed > 0)
        g_debugLog << "Plugin: " << path << ": removed " << static_cast<uint32_t>(removed) << " window hook"
                   << (removed > 1 ? "s" : "") << ".\n";
}

// A library while it is being loaded: freed, with its hooks removed, unless
// it is kept.
class LoadingModule {
public:
    LoadingModule(const char* path, const ModuleList& loaded)
        : module_(std::make_unique<DModule>()), path_(path), loaded_(loaded)
    {
    }
    ~LoadingModule()
    {
        if (module_ && module_->GetHandle())
            RemoveHooksOf(*module_, path_, loaded_);
    }
    LoadingModule(const LoadingModule&) = delete;
    LoadingModule& operator=(const LoadingModule&) = delete;
    DModule& Get() { return *module_; }
    std::unique_ptr<DModule> Keep() { return std::move(module_); }

private:
    std::unique_ptr<DModule> module_;
    const char* path_;
    const ModuleList& loaded_;
};

}  // namespace

bool CPluginManager::Load(const char* folder, const char* name)
{
    // An empty name names no library: joined to the folder, it would load the
    // file ".vrx" or ".dll" in it.
    if (!name || !*name) {
        g_debugLog << "Plugin: no name.\n";
        return false;
    }
    // 1. The name as given, then with "vrx", then with "dll". A joined path
    // that reaches 260 bytes may have been cut, and the cut one could name
    // another library: it is never a candidate.
    char path[DPATH_BUFFER];
    auto found = [&](const char* extension) {
        DpathMarge(path, folder, name, extension);
        return std::strlen(path) < static_cast<size_t>(DPATH_MAX) && DpathIsFile(path);
    };
    if (!found(nullptr) && !found("vrx") && !found("dll")) {
        g_debugLog << "Plugin: can't find " << path << ".\n";
        return false;
    }
    // 2. By its full path; its own dependencies are looked for beside it.
    LoadingModule loading(path, modules_);
    DModule& module = loading.Get();
    // A name without an extension gets a trailing dot, or the loader would
    // add ".dll" and load another file than the one found.
    char loadName[DPATH_BUFFER + 1];
    DStrCopyN(loadName, path, DPATH_MAX);
    char extension[DPATH_BUFFER] = {};
    DpathSplit(path, nullptr, nullptr, extension);
    if (!extension[0])
        DStrAppend(loadName, ".");
    if (!module.Load(loadName, PluginLoadFlags())) {
        g_debugLog << "Plugin: can't find " << path << ".\n";
        return false;
    }
    // 3. The interface version, compared unsigned.
    auto getVersion = Bind<KsPluginGetVersion>(module, "ksGetVersion");
    if (!getVersion) {
        LogMissing("ksGetVersion", path);
        return false;
    }
    if (static_cast<uint32_t>(getVersion()) > KS_PLUGIN_VERSION) {
        g_debugLog << "Plugin: \"" << path << "required a upper version Kestrune.\n";
        return false;
    }
    // 4. ksLoadSystem with the engine's program path.
    auto loadSystem = Bind<KsPluginLoadSystem>(module, "ksLoadSystem");
    if (!loadSystem) {
        LogMissing("ksLoadSystem", path);
        return false;
    }
    char program[MAX_PATH + 1] = {};
    GetModuleFileNameA(nullptr, program, MAX_PATH);
    if (loadSystem(program) == 0) {
        g_debugLog << "Plugin: can't initialize \"" << path << ".\n";
        return false;
    }
    // 5.-7. ksUnloadSystem must exist; ksLoadInit runs when present.
    if (!Bind<KsPluginUnloadSystem>(module, "ksUnloadSystem")) {
        LogMissing("ksUnloadSystem", path);
        return false;
    }
    auto loadInit = Bind<KsPluginLoadInit>(module, "ksLoadInit");
    if (loadInit && loadInit() == 0) {
        g_debugLog << "Plugin: can't initialize \"" << path << ".\n";
        return false;
    }
    auto getFunction = Bind<KsPluginGetFunction>(module, "ksGetFunction");
    if (!getFunction) {
        LogMissing("ksGetFunction", path);
        return false;
    }
    // 8. From here on the library stays loaded until shut-down.
    modules_.push_back(loading.Keep());
    DModule& kept = *modules_.back();
    // 9. The names of its functions. The buffer is cleared before every call
    // and always terminated, so a name copied without its terminator (or a
    // name that changes between the two calls) never reads stale bytes.
    std::vector<char> buffer;
    for (int32_t i = 0;; ++i) {
        int32_t n = getFunction(nullptr, 0, i);
        if (n <= 0)
            return true;
        // A name length no export can have is refused before it sizes the
        // buffer.
        if (n > kMaxFunctionName) {
            g_debugLog << "Plugin: can't find \"(a name of " << n << " bytes)\" in " << path << ".\n";
            return false;
        }
        size_t want = static_cast<size_t>(n) + 1;
        if (buffer.size() < want)
            buffer.resize(want < 256 ? 256 : want);
        std::memset(buffer.data(), 0, buffer.size());
        int32_t size = buffer.size() > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(buffer.size());
        int32_t got = getFunction(buffer.data(), size, i);
        if (got <= 0)
            return true;
        size_t end = static_cast<size_t>(got) < buffer.size() - 1 ? static_cast<size_t>(got) : buffer.size() - 1;
        buffer[end] = 0;
        const char* functionName = buffer.data();
        if (FindFunction(functionName)) {
            g_debugLog << "Plugin: " << functionName << " in " << path << "is already exist.\n";
            return false;
        }
        auto entry = Bind<KsPluginFunction>(kept, functionName);
        if (!entry) {
            LogMissing(functionName, path);
            return false;
        }
        DRefPtr<CPluginFunction> function;
        function.Create(1);
        function->Set(functionName, entry);
        functions_.push_back(function);
    }
}

DRefPtr<CPluginFunction> CPluginManager::FindFunction(const char* name) const
{
    if (!name)
        return DRefPtr<CPluginFunction>();
    uint32_t length = static_cast<uint32_t>(std::strlen(name));
    for (const auto& f : functions_)
        if (f->GetName().GetLength() == length &&
            DStrCompareNoCaseN(f->GetName().GetChars(), name, length) == 0)
            return f;
    return DRefPtr<CPluginFunction>();
}

void CPluginManager::UnloadAll()
{
    functions_.clear();
    for (auto& module : modules_) {
        if (auto unloadExit = Bind<KsPluginUnloadExit>(*module, "ksUnloadExit"))
            unloadExit();
        if (auto unloadSystem = Bind<KsPluginUnloadSystem>(*module, "ksUnloadSystem"))
            unloadSystem();
    }
    // Freed in load order, each without hooks left in the window (this runs
    // before the Window unit stops).
    for (auto& module : modules_) {
        RemoveHooksOf(*module, module->GetFileName().GetChars(), modules_);
        module->Free();
        module.reset();
    }
    modules_.clear();
}

bool PluginUnitStart()
{
    Engine().mutex = nullptr;
    return true;
}

void PluginUnitStop()
{
    EngineReleaseSystemName();
    ThePluginManager().UnloadAll();
}

}  // namespace kevra
