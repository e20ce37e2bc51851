// The launcher's system on Win32: its folder, the mutex, processes, files and
// the trust check of base/dupdtrust.h.
#ifndef KS_LAUNCHER_LAUNCHERSYSTEM_H
#define KS_LAUNCHER_LAUNCHERSYSTEM_H

#include <windows.h>

#include <functional>

#include "base/dupdtrust.h"
#include "launcher/launcher.h"

namespace launcher {

class CWinLauncherSystem : public CLauncherSystem {
public:
    // folder: the launcher's own folder with its trailing "\".
    explicit CWinLauncherSystem(const std::string& folder);
    ~CWinLauncherSystem() override;

    // The folder of the running executable, with its trailing "\".
    static std::string ModuleFolder();

    void ClearBusyCursor() override;
    MutexResult TakeMutex() override;
    void ReleaseMutex() override;
    std::string FolderPath(const char* nameWithExtension) override;
    bool RunProgram(const std::string& commandLine, bool wait) override;
    std::vector<std::string> ListUpdateFiles() override;
    void RemoveFile(const std::string& name) override;
    uint32_t ReadVersion() override;
    bool SignerConfigured() override;
    RunResult RunUpdate(const std::string& name) override;
    void Message(const char* text, uint32_t type) override;

    // Tests only: called between the trust check and the start of the
    // process, with the path of the held file.
    std::function<void(const std::string&)> afterCheckForTest;

private:
    std::string folder_;
    HANDLE mutex_ = nullptr;
};

// CreateProcessA with the launcher's conventions; the exit code when asked.
bool runProcess(const std::string& commandLine, bool wait, DWORD* exitCode);

}  // namespace launcher

#endif
