// The launcher's system on Win32.
#include "launcher/launchersystem.h"

#include <cstdio>
#include <vector>

#include "base/dlittleendian.h"
#include "base/dmsgbox.h"

namespace launcher {

namespace {

// The mutex is named system-wide, so a second launcher finds it in TakeMutex while the first still
// holds its handle.
const char kMutexName[] = "__BRIMVALE_DraVine_Launch__";
const char kTitle[] = "ドラヴィーネ";

// The settings folder in the "/"-form DSettings reads.
std::string SlashForm(std::string path)
{
    for (char& c : path) {
        if (c == '\\')
            c = '/';
    }
    return path;
}

}  // namespace

bool runProcess(const std::string& commandLine, bool wait, DWORD* exitCode)
{
    // CreateProcessA may write into its command line, so it gets a writable, NUL-terminated copy.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // With no application name, the first token of the command line names the program, which is
    // why callers quote paths that may hold spaces.
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    if (wait)
        WaitForSingleObject(process.hProcess, INFINITE);
    // Without wait, the code may be read while the process still runs, and Windows then reports
    // STILL_ACTIVE instead of an exit code.
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    if (exitCode)
        *exitCode = code;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

CWinLauncherSystem::CWinLauncherSystem(const std::string& folder) : folder_(folder) {}

CWinLauncherSystem::~CWinLauncherSystem()
{
    ReleaseMutex();
}

std::string CWinLauncherSystem::ModuleFolder()
{
    char path[MAX_PATH] = {};
    // A length equal to the buffer size means the path was cut short; either failure gives an
    // empty folder, and FolderPath then yields bare names.
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    if (length == 0 || length >= sizeof path)
        return std::string();
    char drive[_MAX_DRIVE] = {};
    char dir[_MAX_DIR] = {};
    _splitpath(path, drive, dir, nullptr, nullptr);
    char folder[MAX_PATH] = {};
    _makepath(folder, drive, dir, nullptr, nullptr);
    return folder;
}

void CWinLauncherSystem::ClearBusyCursor()
{
    MSG message;
    // A handle of -1 limits the peek and the get to messages posted to this thread; the WM_NULL
    // posted in between gives GetMessageA something to return, so it does not block.
    PeekMessageA(&message, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE);
    PostMessageA(nullptr, WM_NULL, 0, 0);
    GetMessageA(&message, reinterpret_cast<HWND>(-1), 0, 0);
}

CLauncherSystem::MutexResult CWinLauncherSystem::TakeMutex()
{
    mutex_ = CreateMutexA(nullptr, FALSE, kMutexName);
    if (!mutex_)
        return MUTEX_FAILED;
    // CreateMutexA still returns a handle when the name already exists; the last error tells the
    // two cases apart, and the extra handle is closed at once.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex_);
        mutex_ = nullptr;
        return MUTEX_EXISTS;
    }
    return MUTEX_TAKEN;
}

void CWinLauncherSystem::ReleaseMutex()
{
    // Closes the handle rather than calling the Win32 ReleaseMutex; the mutex is never owned, so
    // closing the last handle is what lets another launcher start.
    if (mutex_)
        CloseHandle(mutex_);
    mutex_ = nullptr;
}

std::string CWinLauncherSystem::FolderPath(const char* nameWithExtension)
{
    return folder_ + nameWithExtension;
}

bool CWinLauncherSystem::RunProgram(const std::string& commandLine, bool wait)
{
    return runProcess(commandLine, wait, nullptr);
}

std::vector<std::string> CWinLauncherSystem::ListUpdateFiles()
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(FolderPath("*.upd").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        // cFileName is the bare name without the folder, which is why RemoveFile and RunUpdate
        // pass it through FolderPath again.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

void CWinLauncherSystem::RemoveFile(const std::string& name)
{
    DeleteFileA(FolderPath(name.c_str()).c_str());
}

uint32_t CWinLauncherSystem::ReadVersion()
{
    // Share mode 0 opens ver exclusively, so a missing or locked file reads as version 0, as does
    // one shorter than four bytes.
    HANDLE file = CreateFileA(FolderPath("ver").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    uint8_t bytes[4] = {};
    DWORD read = 0;
    const BOOL ok = ReadFile(file, bytes, sizeof bytes, &read, nullptr);
    CloseHandle(file);
    if (!ok || read != sizeof bytes)
        return 0;
    return kevra::ReadLe32(bytes);
}

bool CWinLauncherSystem::SignerConfigured()
{
    return kevra::DupdReadSettings(SlashForm(folder_).c_str()).pinned;
}

CLauncherSystem::RunResult CWinLauncherSystem::RunUpdate(const std::string& name)
{
    const std::string path = FolderPath(name.c_str());
    HANDLE held = kevra::DupdOpenHeld(path.c_str());
    if (held == INVALID_HANDLE_VALUE)
        return RUN_NOT_STARTED;
    // The settings are read again here instead of reused from SignerConfigured, so the check uses
    // what is on disk when the program runs.
    const kevra::DupdTrust trust = kevra::DupdVerify(held, path.c_str(), kevra::DupdReadSettings(SlashForm(folder_).c_str()));
    if (trust != kevra::DUPD_TRUSTED) {
        // Any verdict other than DUPD_TRUSTED is refused; its text goes only to the debugger
        // output.
        OutputDebugStringA(("[launcher] refused " + name + ": " + kevra::DupdTrustText(trust) + "\n").c_str());
        CloseHandle(held);
        return RUN_REFUSED;
    }
    if (afterCheckForTest)
        afterCheckForTest(path);
    // The file stays held until the process has ended: it cannot change
    // between the check and the run.
    const bool ran = runProcess("\"" + path + "\"", true, nullptr);
    CloseHandle(held);
    // A process that could not be created is reported as not started, like a file that could not
    // be held.
    return ran ? RUN_DONE : RUN_NOT_STARTED;
}

void CWinLauncherSystem::Message(const char* text, uint32_t type)
{
    kevra::DMessageBox(nullptr, text, kTitle, type);
}

}  // namespace launcher
