// What the updater's Windows tests share: the loopback update server
// (update_server.py, a native process started through Wine), the real
// engine's net and event functions installed in the game's host table over
// the fake host, and paths of the signed fixtures.
#ifndef KS_TESTS_GAME_SCENES_UPDATE_UPDATE_SUPPORT_H
#define KS_TESTS_GAME_SCENES_UPDATE_UPDATE_SUPPORT_H

#include <winsock2.h>
#include <windows.h>

#include <string>
#include <vector>

#include "engine/eventmanager.h"
#include "engine/mainwindow.h"
#include "engine/netmanager.h"
#include "game/frame/hostapi.h"
#include "hostapi/ks_hostapi.h"

namespace updatetest {

inline std::string WindowsPath(const std::string& unixPath)
{
    std::string path = "Z:" + unixPath;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

inline std::string Fixture(const std::string& name)
{
    return WindowsPath(KS_UPD_FIXTURES "/" + name);
}

// Starts the engine's window, Net and Event units.
inline bool StartEngineNet()
{
    return kevra::MainWindowStart() && kevra::NetUnitStart() && kevra::EventUnitStart();
}

// Puts the engine's own net and event functions into the host table
// (over the fake host's).
inline void UseEngineNet()
{
    g_host.ksConnectNet = ::ksConnectNet;
    g_host.ksDestroyNet = ::ksDestroyNet;
    g_host.ksIsNetConnect = ::ksIsNetConnect;
    g_host.ksIsNetError = ::ksIsNetError;
    g_host.ksRecvNetData = ::ksRecvNetData;
    g_host.ksSendNetString = ::ksSendNetString;
    g_host.ksSetNetModeWait = ::ksSetNetModeWait;
    g_host.ksClearEvent = ::ksClearEvent;
    g_host.ksWaitEvent = ::ksWaitEvent;
}

inline void StopEngineNet()
{
    kevra::EventUnitStop();
    kevra::NetUnitStop();
    kevra::MainWindowStop();
}

// update_server.py on port 80 of a loopback address, told its mode through
// its control connection and stopped by closing that connection.
class UpdateServer {
public:
    ~UpdateServer() { Stop(); }

    bool Start(const std::string& address)
    {
        Stop();
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
            return false;
        wsa_ = true;
        SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof local;
        if (listener == INVALID_SOCKET || bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
            closesocket(listener);
            return false;
        }
        std::string command = "\"" + WindowsPath(KS_SYSTEM_PYTHON3) + "\" \"" KS_UPDATE_SERVER "\" " +
                              std::to_string(ntohs(local.sin_port)) + " " + address + " \"" +
                              KS_UPD_FIXTURES + "\"";
        std::vector<char> line(command.begin(), command.end());
        line.push_back(0);
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
            closesocket(listener);
            return false;
        }
        // A native process: Wine gives no process handle and leaves the
        // thread handle undefined (closing it could close one of ours, such
        // as standard output), so it is stopped through the control
        // connection only.
        if (process.hProcess) {
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
        if (Readable(listener, 20000))
            control_ = accept(listener, nullptr, nullptr);
        closesocket(listener);
        return control_ != INVALID_SOCKET && NextLine(20000) == "ready";
    }

    // Starts the server on a loopback address of this process's own
    // (127.x.y.1, from the process id; the next ones when taken).
    bool StartOnOwnAddress(std::string* address)
    {
        const DWORD id = GetCurrentProcessId();
        for (DWORD attempt = 0; attempt < 8; ++attempt) {
            const DWORD n = (id + attempt * 7919) % 65000;
            *address = "127." + std::to_string(1 + n / 256 % 254) + "." + std::to_string(n % 256) + ".1";
            if (Start(*address))
                return true;
        }
        return false;
    }

    // The mode of the requests that follow; the requests reported so far are forgotten.
    bool SetMode(const std::string& mode)
    {
        const std::string line = "mode " + mode + "\n";
        if (send(control_, line.data(), static_cast<int>(line.size()), 0) != static_cast<int>(line.size()))
            return false;
        for (std::string answer; !(answer = NextLine(10000)).empty();) {
            if (answer == "ok") {
                requests_.clear();
                return true;
            }
        }
        return false;
    }

    // The requests the server has reported since the mode was set ("GET PATH").
    std::vector<std::string> Requests()
    {
        for (std::string line; !(line = NextLine(200)).empty();)
            requests_.push_back(line);
        return requests_;
    }

    void Stop()
    {
        if (control_ != INVALID_SOCKET)
            closesocket(control_);
        control_ = INVALID_SOCKET;
        requests_.clear();
        if (wsa_)
            WSACleanup();
        wsa_ = false;
    }

private:
    static bool Readable(SOCKET s, int milliseconds)
    {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(s, &set);
        timeval limit = {milliseconds / 1000, (milliseconds % 1000) * 1000};
        return select(0, &set, nullptr, nullptr, &limit) == 1;
    }
    // One line from the control connection; empty after the time-out.
    std::string NextLine(int milliseconds)
    {
        std::string text;
        char c = 0;
        while (Readable(control_, milliseconds) && recv(control_, &c, 1, 0) == 1) {
            if (c == '\n')
                return text;
            text += c;
        }
        return std::string();
    }

    SOCKET control_ = INVALID_SOCKET;
    bool wsa_ = false;
    std::vector<std::string> requests_;
};

}  // namespace updatetest

#endif
