// A native helper process for the Windows tests (a Python server started
// through Wine's Z: drive) that reports on a control connection back to the
// test: starting it, and waiting on its sockets. Wine gives no handle to wait
// on a native process, so closing the control connection is what stops it.
#ifndef KS_TESTS_SUPPORT_NATIVE_PEER_H
#define KS_TESTS_SUPPORT_NATIVE_PEER_H

#include <winsock2.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/windows_path.h"

namespace kstest {

// Waits until the socket can be read; false after the time-out.
inline bool Readable(SOCKET s, int milliseconds)
{
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval limit = {milliseconds / 1000, (milliseconds % 1000) * 1000};
    return select(0, &set, nullptr, nullptr, &limit) == 1;
}

// Starts the command line made for a control port on the loopback and waits
// up to 20 s for the process to connect there: the control connection, or
// INVALID_SOCKET. WinSock must be started.
inline SOCKET StartWithControl(const std::function<std::string(int port)>& commandLine)
{
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof local;
    if (listener == INVALID_SOCKET || bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        closesocket(listener);
        return INVALID_SOCKET;
    }
    const std::string command = commandLine(ntohs(local.sin_port));
    std::vector<char> line(command.begin(), command.end());
    line.push_back(0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        closesocket(listener);
        return INVALID_SOCKET;
    }
    // For a native process Wine gives no process handle and leaves the thread
    // handle undefined (closing it could close one of ours, such as standard
    // output).
    if (process.hProcess) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    SOCKET control = INVALID_SOCKET;
    if (Readable(listener, 20000))
        control = accept(listener, nullptr, nullptr);
    closesocket(listener);
    return control;
}

}  // namespace kstest

#endif
