// What the engine tests (Windows) share: a folder of the test process below
// the temporary folder and its clean-up, a file's text whole or as lines, and
// one run of the engine in such a folder.
#ifndef KS_TESTS_ENGINE_ENGINE_SUPPORT_H
#define KS_TESTS_ENGINE_ENGINE_SUPPORT_H

#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace enginetest {

// "<temp>\<name>_<process id>\", made when missing.
inline std::string ProcessFolder(const std::string& name)
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string folder = std::string(temp) + name + "_" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

// Deletes the files directly in folder (which ends with a slash).
inline void DeleteFolderFiles(const std::string& folder)
{
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((folder + "*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        DeleteFileA((folder + found.cFileName).c_str());
    } while (FindNextFileA(h, &found));
    FindClose(h);
}

// Deletes the files of a ProcessFolder folder and then the folder.
inline void RemoveProcessFolder(const std::string& folder) {
    DeleteFolderFiles(folder);
    RemoveDirectoryA(folder.c_str());
}

// The path with forward slashes.
inline std::string Slashes(std::string path)
{
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

// The file's bytes; empty when it cannot be read.
inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The lines of a text, without their CR LF or LF.
inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::stringstream s(text);
    std::string line;
    while (std::getline(s, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The path with backslashes.
inline std::string Backslashes(std::string path)
{
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

// Runs "<folder>kestrune.exe <arguments>" in folder with its message boxes
// recorded in boxes.txt and answered; the exit code, -2 when it cannot start,
// or -1 when it has not ended after a minute (it is then ended).
inline DWORD RunEngineIn(const std::string& folder, const std::string& arguments)
{
    _putenv_s("KESTRUNE_TEST_UI", (folder + "boxes.txt").c_str());
    _putenv_s("KESTRUNE_TEST_UI_ANSWERS", ",");
    std::string command = "\"" + folder + "kestrune.exe\" " + arguments;
    std::vector<char> line(command.begin(), command.end());
    line.push_back(0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                        &process))
        return static_cast<DWORD>(-2);
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    else
        TerminateProcess(process.hProcess, 99);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return code;
}

}  // namespace enginetest

#endif
