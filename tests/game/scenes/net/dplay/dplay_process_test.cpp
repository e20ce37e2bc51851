// The session layer with peers in processes of their own under Wine: a
// killed client becomes DESTROY_PLAYER on the host while the others carry
// on, and a host that dies or leaves breaks every client.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>
#include <dplay8.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/game/scenes/net/dplay/dplay_process.h"
#include "tests/game/scenes/net/dplay/dplay_support.h"

using namespace dptest;

namespace {

// Sends one message to every client and waits for each one's answer.
void RoundTrip(IDirectPlay8Server* server, Recorder* host, size_t answersBefore, size_t clients)
{
    const uint8_t block[16] = {1, 2, 3, 4};
    ASSERT_EQ(SendTo(server, 0, block, sizeof block), DPNSUCCESS_PENDING);
    ASSERT_TRUE(host->WaitCount(DPN_MSGID_RECEIVE, answersBefore + clients));
}

TEST(DplayProcesses, AKilledClientIsDestroyedOnTheHostAndTheOthersCarryOn)
{
    UseLoopback();
    Recorder host;
    std::string url;
    IDirectPlay8Server* server = Host(&host, 4, &url);
    ASSERT_NE(server, nullptr);
    // Clients join one by one, so the host's n-th player is node n.
    std::vector<std::unique_ptr<NodeProcess>> nodes;
    for (int i = 0; i < 3; ++i) {
        nodes.push_back(std::make_unique<NodeProcess>());
        ASSERT_TRUE(nodes.back()->Start(KS_DPLAY_NODE, "client " + url + " 60"));
        ASSERT_TRUE(host.WaitCount(DPN_MSGID_CREATE_PLAYER, 2 + i, 20000)) << "node " << i;
    }
    const auto players = host.Of(DPN_MSGID_CREATE_PLAYER);
    RoundTrip(server, &host, 0, 3);

    ASSERT_TRUE(nodes[1]->Kill());
    ASSERT_TRUE(host.WaitCount(DPN_MSGID_DESTROY_PLAYER, 1, 20000));
    const auto destroyed = host.Of(DPN_MSGID_DESTROY_PLAYER);
    ASSERT_EQ(destroyed.size(), 1u);
    EXPECT_EQ(destroyed[0].player, players[2].player);
    EXPECT_EQ(destroyed[0].context, players[2].context);
    EXPECT_EQ(destroyed[0].reason, static_cast<DWORD>(DPNDESTROYPLAYERREASON_CONNECTIONLOST));

    // The survivors still answer; the dead one is no target any more.
    RoundTrip(server, &host, 3, 2);
    const uint8_t word[4] = {};
    EXPECT_EQ(SendTo(server, players[2].player, word, 4), DPNERR_INVALIDPLAYER);
    EXPECT_EQ(host.Count(DPN_MSGID_DESTROY_PLAYER), 1u);

    // Closing the host ends both survivors' sessions (they exit with 0).
    ASSERT_EQ(server->Close(0), DPN_OK);
    EXPECT_EQ(nodes[0]->Wait(20000), 0u);
    EXPECT_EQ(nodes[2]->Wait(20000), 0u);
    server->Release();
}

TEST(DplayProcesses, AHostThatDiesBreaksEveryClient)
{
    UseLoopback();
    const std::string urlFile = TempName("dplay-host-");
    NodeProcess hostNode;
    ASSERT_TRUE(hostNode.Start(KS_DPLAY_NODE, "host \"" + urlFile + "\" 60"));
    const std::string url = ReadWhenThere(urlFile, 20000);
    ASSERT_FALSE(url.empty());

    std::vector<std::unique_ptr<Recorder>> records;
    std::vector<IDirectPlay8Client*> clients;
    for (int i = 0; i < 3; ++i) {
        records.push_back(std::make_unique<Recorder>());
        IDirectPlay8Client* c = nullptr;
        ASSERT_EQ(StartJoin(records.back().get(), url, &c), DPNSUCCESS_PENDING);
        clients.push_back(c);
    }
    for (size_t i = 0; i < clients.size(); ++i) {
        ASSERT_TRUE(records[i]->WaitCount(DPN_MSGID_CONNECT_COMPLETE, 1, 20000));
        ASSERT_EQ(records[i]->Of(DPN_MSGID_CONNECT_COMPLETE)[0].result, DPN_OK);
        // The host node answers.
        const uint32_t word = 0x55;
        ASSERT_EQ(Send(clients[i], &word, 4), DPNSUCCESS_PENDING);
        ASSERT_TRUE(records[i]->WaitCount(DPN_MSGID_RECEIVE, 1, 20000));
    }
    ASSERT_TRUE(hostNode.Kill());
    for (size_t i = 0; i < clients.size(); ++i) {
        EXPECT_TRUE(records[i]->WaitCount(DPN_MSGID_TERMINATE_SESSION, 1, 20000)) << "client " << i;
        if (records[i]->Count(DPN_MSGID_TERMINATE_SESSION) == 0)
            continue;
        EXPECT_EQ(records[i]->Of(DPN_MSGID_TERMINATE_SESSION)[0].result, DPNERR_CONNECTIONLOST);
        const uint32_t word = 1;
        EXPECT_EQ(Send(clients[i], &word, 4), DPNERR_NOCONNECTION);
        EXPECT_EQ(clients[i]->Close(0), DPN_OK);
        clients[i]->Release();
    }
}

}  // namespace
