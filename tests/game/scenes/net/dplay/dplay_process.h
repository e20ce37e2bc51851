// Node processes (dplay_node) for the tests and the benchmark: started,
// waited for and killed by handle; none outlives its owner.
#ifndef KS_TESTS_GAME_SCENES_NET_DPLAY_DPLAY_PROCESS_H
#define KS_TESTS_GAME_SCENES_NET_DPLAY_DPLAY_PROCESS_H

#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace dptest {

class NodeProcess {
public:
    NodeProcess() = default;
    NodeProcess(const NodeProcess&) = delete;
    NodeProcess& operator=(const NodeProcess&) = delete;
    ~NodeProcess() { Kill(); }

    // Starts "<node> arguments"; false when it cannot start.
    bool Start(const char* node, const std::string& arguments)
    {
        std::string path = node;
        for (char& c : path) {
            if (c == '/')
                c = '\\';
        }
        std::string command = "\"" + path + "\" " + arguments;
        std::vector<char> line(command.begin(), command.end());
        line.push_back(0);
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                           &process_))
            return true;
        // The system's reason, for a start that fails only now and then.
        std::fprintf(stderr, "CreateProcess of %s failed: error %lu\n", path.c_str(), GetLastError());
        return false;
    }
    // Ends the process at once, as a crash would; true once it has ended.
    bool Kill()
    {
        if (!process_.hProcess)
            return true;
        TerminateProcess(process_.hProcess, 99);
        const bool ended = WaitForSingleObject(process_.hProcess, 10000) == WAIT_OBJECT_0;
        CloseHandle(process_.hProcess);
        CloseHandle(process_.hThread);
        process_ = {};
        return ended;
    }
    // The exit code, or -1 when it has not ended within the time.
    DWORD Wait(DWORD milliseconds)
    {
        if (!process_.hProcess || WaitForSingleObject(process_.hProcess, milliseconds) != WAIT_OBJECT_0)
            return static_cast<DWORD>(-1);
        DWORD code = 0;
        GetExitCodeProcess(process_.hProcess, &code);
        return code;
    }

private:
    PROCESS_INFORMATION process_ = {};
};

// A fresh file name in the temporary folder.
inline std::string TempName(const char* stem)
{
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    return std::string(folder) + stem + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount()) +
           ".txt";
}

// The text of a file once it exists (polled for up to the time); empty on time-out.
inline std::string ReadWhenThere(const std::string& path, DWORD milliseconds)
{
    for (DWORD waited = 0; waited <= milliseconds; waited += 20) {
        HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (f != INVALID_HANDLE_VALUE) {
            char text[1024];
            DWORD read = 0;
            ReadFile(f, text, sizeof text - 1, &read, nullptr);
            CloseHandle(f);
            DeleteFileA(path.c_str());
            return std::string(text, read);
        }
        Sleep(20);
    }
    return std::string();
}

}  // namespace dptest

#endif
