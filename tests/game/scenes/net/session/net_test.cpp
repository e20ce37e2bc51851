// The plug-in's net functions over the in-process network: hosting logs the
// address with its token hidden and puts the exchange in the match's net
// seam; joining that fails or a cancelled connect leaves no session; the
// menu frame keeps a client's session going in a net course.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "base/ddebuglog.h"
#include "base/dfile.h"
#include "game/match/courseinfo.h"
#include "game/match/netseam.h"
#include "game/scenes/menu/menuresources.h"
#include "game/scenes/net/session/net.h"
#include "game/testhost/fakehost.h"
#include "tests/game/scenes/net/session/net_support.h"

using namespace nettest;

namespace {

// The token that the host maker appends to the address; the tests expect to find it in the
// reported address but never in the log.
const char kToken[] = "0123456789abcdef0123456789abcdef";
FakeNet* g_net = nullptr;
bool g_joinFails = false;

// Host attaches the in-process host, then replaces its "fake:" URL with a DirectPlay-style address
// ending in the token. Join fails at once while g_joinFails is set, without touching the network.
const CNetTransportMaker kMaker = {
    [](CNetSession& s, std::string* url) {
        g_net->Host(s, url);
        *url = std::string("x-directplay:/provider=%7BEBFE7BA0-628D-11D2-AE0F-006097B01411%7D;hostname=127.0.0.1;"
                           "port=2302;sessiontoken=") + kToken;
        return true;
    },
    [](CNetSession& s, const char*) { return !g_joinFails && g_net->Join(s); },
};

class NetFunctions : public ::testing::Test {
protected:
    // Points the makers at this fixture's network and sends the debug log to a file in the scratch
    // folder, so Log() reads only what this test wrote.
    NetFunctions()
    {
        g_net = &net;
        g_joinFails = false;
        netSetTransportMaker(&kMaker);
        logPath_ = host.ScratchFolder() + "debug.log";
        kevra::DFile file;
        if (file.Open(logPath_.c_str(), kevra::DFILE_READ | kevra::DFILE_WRITE | kevra::DFILE_CREATE | kevra::DFILE_NEW))
            kevra::g_debugLog.SetFile(file);
    }
    // Closes any session the test left open, removes the maker, and resets courseNetMode, which
    // menuFrame reads, so the next test starts clean.
    ~NetFunctions() override
    {
        netClose();
        netSetTransportMaker(nullptr);
        kevra::g_debugLog.Close();
        courseNetMode = false;
    }
    std::string Log() const
    {
        std::ifstream in(logPath_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    FakeHost host;
    FakeNet net;

private:
    std::string logPath_;
};

TEST_F(NetFunctions, HostingLogsTheAddressWithItsTokenHidden)
{
    // No session exists yet, so the seam reports the session down. It reports it up only between
    // netCreateServer and netClose.
    EXPECT_TRUE(netSeamSessionDown());
    ASSERT_TRUE(netCreateServer());
    EXPECT_TRUE(netIsServer());
    EXPECT_FALSE(netIsSessionDown());
    EXPECT_NE(netGetServerAddress().find(kToken), std::string::npos);
    const std::string log = Log();
    EXPECT_NE(log.find("[netCreateServer] my address is \"x-directplay:/"), std::string::npos) << log;
    EXPECT_NE(log.find("sessiontoken=*\"."), std::string::npos) << log;
    EXPECT_EQ(log.find(kToken), std::string::npos) << log;
    // The exchange serves the match while the session exists.
    EXPECT_FALSE(netSeamSessionDown());
    netClose();
    EXPECT_TRUE(netSeamSessionDown());
    EXPECT_FALSE(netIsServer());
    EXPECT_EQ(netGetServerAddress(), "");
}

TEST_F(NetFunctions, AJoinThatFailsOrIsCancelledLeavesNoSession)
{
    // Both of the first joins must fail: one through the maker, the other with a null address.
    g_joinFails = true;
    EXPECT_FALSE(netConnectServer("me", "x-directplay:/"));
    EXPECT_FALSE(netIsClient());
    EXPECT_TRUE(netIsSessionDown());
    EXPECT_FALSE(netConnectServer("me", nullptr));
    g_joinFails = false;
    // A real host on the fake network gives the next join a peer to reach, so the cancel below
    // acts on a connect that is actually under way.
    TestGame hostGame;
    CNetSession hostSession(hostGame);
    hostSession.BeginHost();
    std::string url;
    net.Host(hostSession, &url);
    ASSERT_TRUE(netConnectServer("me", url.c_str()));
    EXPECT_TRUE(netIsClient());
    netCancelConnect();
    EXPECT_FALSE(netIsClient());
    EXPECT_TRUE(netSeamSessionDown());
    hostSession.Close();
}

TEST_F(NetFunctions, TheMenuFrameSendsTheNameInANetCourse)
{
    TestGame hostGame;
    CNetSession hostSession(hostGame);
    hostSession.BeginHost();
    std::string url;
    net.Host(hostSession, &url);
    ASSERT_TRUE(netConnectServer("client", url.c_str()));
    // The connect completes on the client node's worker thread, so the test polls for up to about
    // five seconds.
    for (int i = 0; i < 5000 && !netIsConnected(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(netIsConnected());
    menuFrame();  // not a net course: nothing sent
    // This gives a stray name message time to reach the host; the empty name then shows the frame
    // sent nothing outside a net course.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    char name[17];
    hostSession.GetPlayerName(1, sizeof name, name);
    EXPECT_STREQ(name, "");
    courseNetMode = true;
    menuFrame();
    // The name travels through both worker threads, so the test polls the host's slot 1 until it
    // fills or about five seconds pass.
    for (int i = 0; i < 5000 && !name[0]; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        hostSession.GetPlayerName(1, sizeof name, name);
    }
    EXPECT_STREQ(name, "client");
    netClose();
    hostSession.Close();
}

}  // namespace
