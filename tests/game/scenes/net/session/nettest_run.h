// What the nettest process test and the benchmark share: a fresh folder for a
// game's files, nettest processes (by handle; none outlives its owner) and
// reading what they wrote.
#ifndef KS_TESTS_GAME_SCENES_NET_SESSION_NETTEST_RUN_H
#define KS_TESTS_GAME_SCENES_NET_SESSION_NETTEST_RUN_H

#include <winsock2.h>
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/scenes/net/dplay/dplay_process.h"

namespace nettest {

// A new empty folder in the temporary folder.
inline std::string FreshFolder(const char* stem)
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string dir = std::string(temp) + stem + std::to_string(GetCurrentProcessId()) + "-" +
                            std::to_string(GetTickCount());
    CreateDirectoryA(dir.c_str(), nullptr);
    return dir;
}

inline std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::vector<std::string> FileLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Waits until the file holds the text; false on time-out.
inline bool WaitForText(const std::string& path, const std::string& text, DWORD milliseconds)
{
    for (DWORD waited = 0; waited <= milliseconds; waited += 20) {
        if (FileText(path).find(text) != std::string::npos)
            return true;
        Sleep(20);
    }
    return false;
}

inline bool WaitForFile(const std::string& path, DWORD milliseconds)
{
    for (DWORD waited = 0; waited <= milliseconds; waited += 20) {
        if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES)
            return true;
        Sleep(20);
    }
    return false;
}

#ifdef KS_NETTEST
// Starts "nettest ROLE DIR REST" (ROLE host or client; REST: a client's
// name, then options).
inline bool StartNode(dptest::NodeProcess& process, const char* role, const std::string& dir, const std::string& rest)
{
    return process.Start(KS_NETTEST, std::string(role) + " \"" + dir + "\" " + rest);
}
#endif

}  // namespace nettest

#endif
