// The Net unit over loopback in the test process: listen, connect, accept,
// lines, numbers, floats and blocks both ways, the peer's close revealing the
// last unterminated line, a peer's endless line hitting the limit, a refused
// port, a name that does not resolve, and a lookup pending at close.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <string>
#include <vector>

#include "engine/mainwindow.h"
#include "engine/netmanager.h"
#include "framework/dwindow.h"
#include "tools/vm/kasm.h"
#include "vm/vmtask.h"

using namespace kevra;

namespace {

// Waits end once exit is requested, which an empty task list counts as: the
// tests keep one task that never runs.
class ScriptRunning {
public:
    ScriptRunning()
    {
        kvmtool::Bytes image = kvmtool::Assemble(
            "        .globals 1 start=__end\n        .method main\nmain:   enter 0\n        leave\n__end:  end\n");
        task_ = VmCreateTask("net_test.mei", image.data(), image.size(), 0, "main", 0, false);
    }
    ~ScriptRunning() { VmEndAllTasks(); }

private:
    VmTask task_;
};

class NetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(MainWindowStart());
        ASSERT_TRUE(NetUnitStart());
    }
    static void TearDownTestSuite()
    {
        NetUnitStop();
        MainWindowStop();
    }

    // A listener on a free loopback port, its port, and an accepted pair.
    bool Pair(DRefPtr<CNet>* client, DRefPtr<CNet>* server)
    {
        listener_ = TheNetManager().Bind(0, 5);
        if (!listener_)
            return false;
        sockaddr_in local{};
        int length = sizeof local;
        getsockname(listener_->Socket(), reinterpret_cast<sockaddr*>(&local), &length);
        port_ = ntohs(local.sin_port);
        *client = TheNetManager().Connect("127.0.0.1", port_, true);
        if (!*client || !(*client)->IsConnect())
            return false;
        *server = TheNetManager().Accept(listener_.Get(), true);
        return static_cast<bool>(*server);
    }

    ScriptRunning script_;
    DRefPtr<CNet> listener_;
    int port_ = 0;
};

TEST_F(NetTest, LinesNumbersFloatsAndBlocksBothWays)
{
    DRefPtr<CNet> client, server;
    ASSERT_TRUE(Pair(&client, &server));
    EXPECT_TRUE(server->IsConnect());
    EXPECT_TRUE(client->SendString("hello\r"));
    EXPECT_TRUE(client->SendInt32(-7));
    EXPECT_TRUE(client->SendFloat(1.5f));
    EXPECT_TRUE(client->SendData("raw\0x", 5));
    const char* line = server->RecvString();
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line, "hello");
    int32_t n = 0;
    float f = 0;
    char raw[5] = {};
    EXPECT_TRUE(server->RecvData(&n, 4));
    EXPECT_EQ(n, -7);
    EXPECT_TRUE(server->RecvData(&f, 4));
    EXPECT_EQ(f, 1.5f);
    EXPECT_TRUE(server->RecvData(raw, 5));
    EXPECT_EQ(std::string(raw, 5), std::string("raw\0x", 5));
    EXPECT_FALSE(server->RecvData(raw, -1));

    // Wait mode off: no whole line yet gives null at once.
    server->SetWaitMode(false);
    EXPECT_EQ(server->RecvString(), nullptr);
    EXPECT_EQ(TheNetManager().GetCount(), 3u);
}

TEST_F(NetTest, ThePeersCloseRevealsTheLastLine)
{
    DRefPtr<CNet> client, server;
    ASSERT_TRUE(Pair(&client, &server));
    EXPECT_TRUE(server->SendData("one\nlast", 8));
    server.Release();  // the last reference closes the connection
    const char* line = client->RecvString();
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line, "one");
    line = client->RecvString();
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line, "last");
    EXPECT_EQ(client->RecvString(), nullptr);
    EXPECT_TRUE(client->IsError());
}

TEST_F(NetTest, AnEndlessLineHitsTheLimit)
{
    DRefPtr<CNet> client, server;
    ASSERT_TRUE(Pair(&client, &server));
    server->SetWaitMode(false);
    const std::string block(1 << 20, 'z');
    EXPECT_TRUE(server->SendData(block.data(), static_cast<int32_t>(block.size())));
    EXPECT_EQ(client->RecvString(), nullptr);
    EXPECT_TRUE(client->HitLimit());
    EXPECT_TRUE(client->IsError());
}

TEST_F(NetTest, ARefusedPortFails)
{
    DRefPtr<CNet> client, server;
    ASSERT_TRUE(Pair(&client, &server));
    const int port = port_;
    listener_.Release();
    DRefPtr<CNet> refused = TheNetManager().Connect("127.0.0.1", port, true);
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->IsError());
    EXPECT_FALSE(refused->IsConnect());
    EXPECT_FALSE(refused->SendString("x"));
}

TEST_F(NetTest, ANameThatDoesNotResolveFails)
{
    DRefPtr<CNet> net = TheNetManager().Connect("no-such-host.invalid", 9, true);
    ASSERT_TRUE(net);
    EXPECT_TRUE(net->IsError());
    EXPECT_FALSE(net->IsConnect());
}

TEST_F(NetTest, ALookupPendingAtCloseKeepsItsReplyArea)
{
    for (int i = 0; i < 3; ++i) {
        DRefPtr<CNet> net = TheNetManager().Connect("localhost", 9, false);
        ASSERT_TRUE(net);
    }  // closed while the lookups are pending
    for (int i = 0; i < 100 && TheNetManager().GetPendingLookups() > 0; ++i) {
        DwndPumpMessages();
        Sleep(20);
    }
    EXPECT_EQ(TheNetManager().GetPendingLookups(), 0u);
}

TEST(NetReply, OnlyAnIPv4AddressIsUsed)
{
    char address[16] = {127, 0, 0, 1};
    char* list[] = {address, nullptr};
    char* empty[] = {nullptr};
    struct Case { short type; short length; char** addresses; bool ok; };
    const Case cases[] = {
        {AF_INET, 4, list, true}, {23 /* AF_INET6 */, 16, list, false}, {AF_INET, 16, list, false},
        {AF_INET, 4, empty, false}, {AF_INET, 4, nullptr, false},
    };
    for (const Case& c : cases) {
        hostent reply{};
        reply.h_addrtype = c.type;
        reply.h_length = c.length;
        reply.h_addr_list = c.addresses;
        uint32_t out = 0;
        EXPECT_EQ(NetReplyAddress(&reply, &out), c.ok);
        if (c.ok) {
            EXPECT_EQ(out, htonl(0x7F000001));
        }
    }
    uint32_t out = 0;
    EXPECT_FALSE(NetReplyAddress(nullptr, &out));
}

}  // namespace
