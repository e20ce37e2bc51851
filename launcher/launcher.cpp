// The launcher's steps over CLauncherSystem: start-up, the engine run, the
// update loop and the restart.
#include "launcher/launcher.h"

#include <cstdio>

#include "base/dmsgbox.h"
#include "base/dupdate.h"

namespace launcher {

namespace {

const char kMutexInUse[] = "プログラムはすでに起動されています";
const char kNoMemory[] = "メモリが足りません";
const char kNoGame[] = "ゲームが起動できませんでした";
const char kNoVersion[] = "バージョン情報が取得できません";
const char kDone[] = "バージョンアップ作業が終了しました";
const char kFailed[] = "更新が失敗しました";
const char kMarker[] = "__BRIMVALE_DraVine_Launch_Core__";

// The canonical update program with the smallest version above cur; false when none.
bool PickNext(const std::vector<std::string>& names, uint32_t cur, std::string* name, uint32_t* version)
{
    bool found = false;
    for (const std::string& candidate : names) {
        uint32_t n = 0;
        if (!kevra::DupdParseName(candidate.c_str(), &n) || n <= cur)
            continue;
        if (!found || n < *version) {
            *version = n;
            *name = candidate;
            found = true;
        }
    }
    return found;
}

// One pass of the loop; false when the loop stops.
bool ApplyOne(CLauncherSystem& system)
{
    const uint32_t cur = system.ReadVersion();
    if (cur == 0) {
        system.Message(kNoVersion, MB_ICONERROR);
        return false;
    }
    std::string name;
    uint32_t next = 0;
    if (!PickNext(system.ListUpdateFiles(), cur, &name, &next)) {
        system.Message(kDone, MB_OK);
        return false;
    }
    char from[kevra::DUPD_VERSION_BUFFER];
    char to[kevra::DUPD_VERSION_BUFFER];
    kevra::DupdFormatVersion(from, cur);
    kevra::DupdFormatVersion(to, next);
    char text[128];
    std::snprintf(text, sizeof text, "%sから%sへバージョンアップします", from, to);
    system.Message(text, MB_OK);

    const CLauncherSystem::RunResult run = system.RunUpdate(name);
    if (run != CLauncherSystem::RUN_DONE) {
        system.Message(kFailed, MB_ICONERROR);
        return false;
    }
    system.RemoveFile(name);
    const uint32_t now = system.ReadVersion();
    if (now == 0) {
        system.Message(kNoVersion, MB_ICONERROR);
        return false;
    }
    if (now <= cur) {
        system.Message(kFailed, MB_ICONERROR);
        return false;
    }
    return true;
}

}  // namespace

void deleteUpdateFiles(CLauncherSystem& system)
{
    for (const std::string& name : system.ListUpdateFiles())
        system.RemoveFile(name);
}

void applyUpdates(CLauncherSystem& system)
{
    if (!system.SignerConfigured()) {
        system.Message(kevra::DUPD_NO_SIGNER_TEXT, MB_ICONERROR);
    } else {
        // Every pass deletes the program it ran, so the loop ends.
        while (ApplyOne(system)) {
        }
    }
    deleteUpdateFiles(system);
}

int32_t launcherMain(CLauncherSystem& system)
{
    system.ClearBusyCursor();
    switch (system.TakeMutex()) {
    case CLauncherSystem::MUTEX_FAILED:
        system.Message(kNoMemory, MB_ICONERROR);
        return -1;
    case CLauncherSystem::MUTEX_EXISTS:
        system.Message(kMutexInUse, MB_ICONWARNING);
        return -1;
    case CLauncherSystem::MUTEX_TAKEN:
        break;
    }
    // Left from an earlier run: never applied. Only the instance that holds the
    // mutex deletes, so a second launcher cannot take the first one's files.
    deleteUpdateFiles(system);
    const std::string engine = "\"" + system.FolderPath("dravine.prs") + "\" " + kMarker;
    if (!system.RunProgram(engine, true)) {
        system.Message(kNoGame, MB_ICONERROR);
        system.ReleaseMutex();
        return -1;
    }
    if (system.ListUpdateFiles().empty()) {
        system.ReleaseMutex();
        return 0;
    }
    applyUpdates(system);
    system.ReleaseMutex();
    system.RunProgram("\"" + system.FolderPath("dravine.exe") + "\"", false);
    return -1;
}

}  // namespace launcher
