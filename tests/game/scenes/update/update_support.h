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
#include "tests/support/native_peer.h"

namespace updatetest {

using kstest::WindowsPath;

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
        control_ = kstest::StartWithControl([&](int port) {
            return "\"" + WindowsPath(KS_SYSTEM_PYTHON3) + "\" \"" KS_UPDATE_SERVER "\" " + std::to_string(port) +
                   " " + address + " \"" + KS_UPD_FIXTURES + "\"";
        });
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

    // Makes the address's port 80 one whose connects never complete.
    bool MakeHole(const std::string& address)
    {
        const std::string line = "hole " + address + "\n";
        if (send(control_, line.data(), static_cast<int>(line.size()), 0) != static_cast<int>(line.size()))
            return false;
        for (std::string answer; !(answer = NextLine(10000)).empty();) {
            if (answer == "ok")
                return true;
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
    // One line from the control connection; empty after the time-out.
    std::string NextLine(int milliseconds)
    {
        std::string text;
        char c = 0;
        while (kstest::Readable(control_, milliseconds) && recv(control_, &c, 1, 0) == 1) {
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
