// Two players arrange a net game in the lobby under Wine, each a lobbynode
// process (the real lobby screens over the engine's net functions and the
// real net module) against the test lobby server on a loopback address of
// this test's own: both sign in, enter the room of two fake members, hear
// each other's lines; the host's address reaches the other in several pieces;
// the built-in session connects, the game-start window negotiates, the net
// course's first screens run alike on both, and both come back into the room,
// leave and log out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/scenes/net/dplay/dplay_process.h"
#include "tests/game/scenes/net/session/nettest_run.h"
#include "tests/support/native_peer.h"

using namespace nettest;

namespace {

using kstest::Readable;
using kstest::WindowsPath;

// lobby_server.py on port 14140 of a loopback address, stopped by closing
// its control connection (Wine gives no handle of a native process).
class Server {
public:
    ~Server()
    {
        if (control_ != INVALID_SOCKET)
            closesocket(control_);
        WSACleanup();
    }
    bool Start(const std::string& address)
    {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        control_ = kstest::StartWithControl([&](int port) {
            return "\"" + WindowsPath(KS_SYSTEM_PYTHON3) + "\" \"" KS_LOBBY_SERVER "\" " + std::to_string(port) + " " +
                   address + " 100 40";
        });
        return control_ != INVALID_SOCKET && Lines(20000, "ready");
    }
    // Reads report lines until one equals `until` or the time is up.
    bool Lines(int milliseconds, const std::string& until)
    {
        std::string text;
        char c = 0;
        for (;;) {
            if (!Readable(control_, milliseconds) || recv(control_, &c, 1, 0) != 1)
                return false;
            if (c != '\n') {
                text += c;
                continue;
            }
            reports.push_back(text);
            if (text == until)
                return true;
            text.clear();
        }
    }
    std::vector<std::string> reports;

private:
    SOCKET control_ = INVALID_SOCKET;
};

bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    for (const std::string& l : lines)
        if (l == line)
            return true;
    return false;
}

TEST(LobbyNetProcesses, TwoPlayersArrangeAGameInTheLobbyPlayAndComeBack)
{
    const std::string dir = FreshFolder("lobbynode");
    const DWORD id = GetCurrentProcessId();
    const std::string address = "127." + std::to_string(1 + id / 256 % 254) + "." + std::to_string(id % 256) + ".9";
    Server server;
    ASSERT_TRUE(server.Start(address));
    dptest::NodeProcess host, client;
    ASSERT_TRUE(host.Start(KS_LOBBYNODE, "host \"" + dir + "\" " + address));
    ASSERT_TRUE(client.Start(KS_LOBBYNODE, "client \"" + dir + "\" " + address));
    const DWORD hostCode = host.Wait(240000);
    const DWORD clientCode = client.Wait(240000);
    server.Lines(500, "");
    const std::vector<std::string> a = FileLines(dir + "/host.result");
    const std::vector<std::string> b = FileLines(dir + "/client.result");
    std::string reports;
    for (const std::string& l : server.reports)
        reports += l + "\n";
    EXPECT_EQ(hostCode, 0u) << FileText(dir + "/host.result") << FileText(dir + "/host.log") << reports;
    EXPECT_EQ(clientCode, 0u) << FileText(dir + "/client.result") << FileText(dir + "/client.log");
    ASSERT_TRUE(Has(a, "done")) << FileText(dir + "/host.result");
    ASSERT_TRUE(Has(b, "done")) << FileText(dir + "/client.result");
    // The course ran alike on both machines.
    std::vector<std::string> courseA, courseB;
    for (const std::string& l : a)
        if (l.rfind("chara ", 0) == 0 || l.rfind("draw ", 0) == 0)
            courseA.push_back(l);
    for (const std::string& l : b)
        if (l.rfind("chara ", 0) == 0 || l.rfind("draw ", 0) == 0)
            courseB.push_back(l);
    EXPECT_EQ(courseA.size(), 2u);
    EXPECT_EQ(courseA, courseB);
    EXPECT_TRUE(Has(server.reports, "gamestart 0")) << reports;
    EXPECT_TRUE(Has(server.reports, "gameend")) << reports;
    bool pieces = false;
    for (const std::string& l : server.reports)
        pieces = pieces || (l.rfind("address ", 0) == 0 && l.find(" in 1 pieces") == std::string::npos);
    EXPECT_TRUE(pieces) << reports;
}

}  // namespace
