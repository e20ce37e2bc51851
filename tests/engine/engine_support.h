// What the engine tests (Windows) share: a folder of the test process below
// the temporary folder and its clean-up, and a file's text whole or as lines.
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

}  // namespace enginetest

#endif
