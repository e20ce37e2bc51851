// The launcher's steps: single instance, the engine run with the marker
// argument, the update loop and the restart, written against CLauncherSystem
// so that the steps run the same on Windows and against a test stand-in.
//
// Update programs are applied in strictly increasing version order. Only
// canonical names count (base/dupdate.h), every program is checked by the
// trust check right before it runs while the file is held open against writes
// (CLauncherSystem::RunUpdate), and nothing is run at all while no signer is
// configured.
#ifndef KS_LAUNCHER_LAUNCHER_H
#define KS_LAUNCHER_LAUNCHER_H

#include <cstdint>
#include <string>
#include <vector>

namespace launcher {

// What the launcher asks of the system; every path is in its own folder.
class CLauncherSystem {
public:
    enum MutexResult { MUTEX_TAKEN, MUTEX_EXISTS, MUTEX_FAILED };
    enum RunResult { RUN_DONE, RUN_NOT_STARTED, RUN_REFUSED };

    virtual ~CLauncherSystem() = default;
    // Lets the start-up busy cursor go (the message queue round trip).
    virtual void ClearBusyCursor() = 0;
    virtual MutexResult TakeMutex() = 0;
    virtual void ReleaseMutex() = 0;
    // The full path of name + extension (".prs") in the launcher's folder.
    virtual std::string FolderPath(const char* nameWithExtension) = 0;
    // Runs the command line; waits for the end when asked. False when the
    // process could not be created.
    virtual bool RunProgram(const std::string& commandLine, bool wait) = 0;
    // Names of the entries matching "*.upd" that are not folders.
    virtual std::vector<std::string> ListUpdateFiles() = 0;
    virtual void RemoveFile(const std::string& name) = 0;
    // The installed version from "ver"; 0 when none can be read.
    virtual uint32_t ReadVersion() = 0;
    // Whether a signer is pinned in the settings.
    virtual bool SignerConfigured() = 0;
    // Holds the file open against writes, checks its signature, runs it from
    // the held file and waits for its end.
    virtual RunResult RunUpdate(const std::string& name) = 0;
    // A message box captioned with the game title; type as MessageBoxA's.
    virtual void Message(const char* text, uint32_t type) = 0;
};

// The program: start-up, engine, updates, restart. Returns the exit code.
int32_t launcherMain(CLauncherSystem& system);

// The update loop; every way out deletes the remaining update programs.
void applyUpdates(CLauncherSystem& system);

// Deletes every update program of the folder (folders are never listed).
void deleteUpdateFiles(CLauncherSystem& system);

}  // namespace launcher

#endif
