// The built-in session layer on loopback under Wine: host and clients as
// objects of this process, each with its own worker, and the message order,
// threading, completions, refusals and Close that the game relies on.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>
#include <dplay8.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "game/scenes/net/dplay/dpaddress.h"
#include "game/scenes/net/dplay/dpendpoint.h"
#include "game/scenes/net/dplay/dplayer.h"
#include "game/scenes/net/dplay/dpwire.h"
#include "tests/game/scenes/net/dplay/dplay_support.h"

using namespace dptest;
using namespace kevra;

namespace {

// Joins url with a client of its own and waits for the connect to end; its
// result, or Connect's own failure.
HRESULT ConnectResult(const std::string& url)
{
    Recorder r;
    IDirectPlay8Client* client = nullptr;
    HRESULT result = StartJoin(&r, url, &client);
    if (result == DPNSUCCESS_PENDING)
        result = r.WaitCount(DPN_MSGID_CONNECT_COMPLETE, 1) ? r.Of(DPN_MSGID_CONNECT_COMPLETE)[0].result : E_FAIL;
    if (client) {
        client->Close(0);
        client->Release();
    }
    return result;
}

class DplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);  // for the test's own raw sockets
        UseLoopback();
    }
    void TearDown() override
    {
        WSACleanup();
        for (auto* c : clients_) {
            c->Close(0);
            c->Release();
        }
        if (server_) {
            server_->Close(0);
            server_->Release();
        }
    }

    void StartHost(DWORD maxPlayers = 4)
    {
        server_ = Host(&host_, maxPlayers, &url_);
        ASSERT_NE(server_, nullptr);
    }
    // Joins n clients and waits until each has its CONNECT_COMPLETE.
    void Join(size_t n)
    {
        for (size_t i = 0; i < n; ++i) {
            records_.push_back(std::make_unique<Recorder>());
            IDirectPlay8Client* c = nullptr;
            ASSERT_EQ(StartJoin(records_.back().get(), url_, &c), DPNSUCCESS_PENDING);
            clients_.push_back(c);
            ASSERT_TRUE(records_.back()->WaitCount(DPN_MSGID_CONNECT_COMPLETE, 1));
            ASSERT_EQ(records_.back()->Of(DPN_MSGID_CONNECT_COMPLETE)[0].result, DPN_OK);
        }
        ASSERT_TRUE(host_.WaitCount(DPN_MSGID_CREATE_PLAYER, 1 + clients_.size()));
    }
    // The host's player id of client i (in joining order).
    DPNID IdOf(size_t i) { return host_.Of(DPN_MSGID_CREATE_PLAYER)[i + 1].player; }

    Recorder host_;
    IDirectPlay8Server* server_ = nullptr;
    std::string url_;
    std::vector<std::unique_ptr<Recorder>> records_;
    std::vector<IDirectPlay8Client*> clients_;
};

TEST(DplayFactory, TheBuiltInLayerIsTheDefaultUnderWine)
{
    DpSetLayerOptions(DpLayerOptions());
    ASSERT_TRUE(DpRunningUnderWine());
    EXPECT_TRUE(DpUsesBuiltinLayer());
    void* object = nullptr;
    ASSERT_EQ(DpCreate(CLSID_DirectPlay8Server, IID_IDirectPlay8Server, &object), S_OK);
    EXPECT_NE(dynamic_cast<IDirectPlay8Server*>(static_cast<IDirectPlay8Server*>(object)), nullptr);
    static_cast<IUnknown*>(object)->Release();
    ASSERT_EQ(DpCreate(CLSID_DirectPlay8Client, IID_IDirectPlay8Client, &object), S_OK);
    static_cast<IUnknown*>(object)->Release();
    ASSERT_EQ(DpCreate(CLSID_DirectPlay8Address, IID_IDirectPlay8Address, &object), S_OK);
    EXPECT_NE(dynamic_cast<CDpAddress*>(static_cast<IDirectPlay8Address*>(object)), nullptr);
    static_cast<IUnknown*>(object)->Release();
    EXPECT_EQ(DpCreate(CLSID_DirectPlay8Peer, IID_IDirectPlay8Peer, &object), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(DpCreate(CLSID_DirectPlay8Server, IID_IDirectPlay8Client, &object), E_NOINTERFACE);

    // "system" goes through COM to the system's objects.
    DpLayerOptions system;
    system.transport = DP_TRANSPORT_SYSTEM;
    DpSetLayerOptions(system);
    EXPECT_FALSE(DpUsesBuiltinLayer());
    CoInitialize(nullptr);
    if (SUCCEEDED(DpCreate(CLSID_DirectPlay8Address, IID_IDirectPlay8Address, &object))) {
        // Not ours: its table of methods is another one (it has no C++ type
        // information to ask).
        CDpAddress ours;
        EXPECT_NE(*static_cast<void**>(object), *reinterpret_cast<void**>(&ours));
        static_cast<IUnknown*>(object)->Release();
    }
    CoUninitialize();
    DpSetLayerOptions(DpLayerOptions());
}

TEST(DplayAddress, TheGameSequenceGivesTheUrlAndBadUrlsAreRefused)
{
    UseLoopback();
    IDirectPlay8Address* address = NewAddress();
    ASSERT_NE(address, nullptr);
    const DWORD traversal = 2;
    ASSERT_EQ(address->SetSP(&CLSID_DP8SP_TCPIP), DPN_OK);
    ASSERT_EQ(address->AddComponent(DPNA_KEY_TRAVERSALMODE, &traversal, sizeof traversal, DPNA_DATATYPE_DWORD), DPN_OK);
    DWORD chars = 0;
    ASSERT_EQ(address->GetURLA(nullptr, &chars), DPNERR_BUFFERTOOSMALL);
    const std::string expected = "x-directplay:/provider=%7BEBFE7BA0-628D-11D2-AE0F-006097B01411%7D;traversalmode=2";
    ASSERT_EQ(chars, expected.size() + 1);
    std::string text(chars, '\0');
    DWORD small = chars - 1;
    EXPECT_EQ(address->GetURLA(&text[0], &small), DPNERR_BUFFERTOOSMALL);
    ASSERT_EQ(address->GetURLA(&text[0], &chars), DPN_OK);
    EXPECT_STREQ(text.c_str(), expected.c_str());

    // A wrong size or an unknown key is refused by AddComponent.
    EXPECT_EQ(address->AddComponent(DPNA_KEY_PORT, &traversal, 2, DPNA_DATATYPE_DWORD), DPNERR_INVALIDPARAM);
    EXPECT_EQ(address->AddComponent(DPNA_KEY_PROGRAM, L"x.exe", 12, DPNA_DATATYPE_STRING), DPNERR_INVALIDPARAM);
    ASSERT_EQ(address->AddComponent(DPNA_KEY_HOSTNAME, L"127.0.0.1", 20, DPNA_DATATYPE_STRING), DPN_OK);
    WCHAR host[32];
    DWORD size = sizeof host, type = 0;
    ASSERT_EQ(address->GetComponentByName(DPNA_KEY_HOSTNAME, host, &size, &type), DPN_OK);
    EXPECT_EQ(type, static_cast<DWORD>(DPNA_DATATYPE_STRING));
    EXPECT_EQ(std::wstring(host), L"127.0.0.1");

    // BuildFromURLA: a good URL replaces the content; a bad one is refused
    // and leaves it.
    char good[] = "x-directplay:/provider=%7BEBFE7BA0-628D-11D2-AE0F-006097B01411%7D;hostname=10.0.0.2;port=2302";
    ASSERT_EQ(address->BuildFromURLA(good), DPN_OK);
    DWORD port = 0;
    size = sizeof port;
    ASSERT_EQ(address->GetComponentByName(DPNA_KEY_PORT, &port, &size, &type), DPN_OK);
    EXPECT_EQ(port, 2302u);
    const char* bad[] = {"", "x-directplay:/port=2302;program=evil", "x-directplay:/port=70000",
                         "x-directplay:/hostname=a;hostname=b", "x-directplay:/port=23a"};
    for (const char* url : bad) {
        std::string copy = url;
        EXPECT_EQ(address->BuildFromURLA(&copy[0]), DPNERR_INVALIDURL) << url;
    }
    ASSERT_EQ(address->GetComponentByName(DPNA_KEY_PORT, &port, &size, &type), DPN_OK);
    EXPECT_EQ(port, 2302u);
    address->Release();
}

TEST_F(DplayTest, HostDeliversItsOwnPlayerFirstAndAClientJoinsWithItsContext)
{
    int hostTag = 0;
    const DWORD caller = GetCurrentThreadId();
    server_ = Host(&host_, 4, &url_, &hostTag);
    ASSERT_NE(server_, nullptr);
    // The host's CREATE_PLAYER came during Host, on this thread.
    auto created = host_.Of(DPN_MSGID_CREATE_PLAYER);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].thread, caller);
    EXPECT_EQ(created[0].context, nullptr);  // slot 0
    EXPECT_EQ(url_.find("x-directplay:/provider=%7BEBFE7BA0-628D-11D2-AE0F-006097B01411%7D;hostname=127.0.0.1;port="),
              0u);
    EXPECT_NE(url_.find(";sessiontoken="), std::string::npos);

    Join(1);
    // INDICATE_CONNECT, then CREATE_PLAYER with the context the handler wrote.
    auto events = host_.Events();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[1].type, static_cast<DWORD>(DPN_MSGID_INDICATE_CONNECT));
    EXPECT_EQ(events[2].type, static_cast<DWORD>(DPN_MSGID_CREATE_PLAYER));
    EXPECT_NE(events[2].thread, caller);
    EXPECT_EQ(events[2].context, reinterpret_cast<void*>(1));
    // The client learns the id the host gave it.
    EXPECT_EQ(records_[0]->Of(DPN_MSGID_CONNECT_COMPLETE)[0].player, IdOf(0));

    // Its message arrives with the stored context; the host's reply arrives.
    const uint8_t hello[24] = {0, 0, 0, 0, 'b', 'o', 'b'};
    ASSERT_EQ(Send(clients_[0], hello, sizeof hello), DPNSUCCESS_PENDING);
    ASSERT_TRUE(host_.WaitCount(DPN_MSGID_RECEIVE, 1));
    const Event got = host_.Of(DPN_MSGID_RECEIVE)[0];
    EXPECT_EQ(got.player, IdOf(0));
    EXPECT_EQ(got.context, reinterpret_cast<void*>(1));
    EXPECT_EQ(got.data, std::vector<uint8_t>(hello, hello + sizeof hello));
    const uint8_t table[72] = {0};
    ASSERT_EQ(SendTo(server_, 0, table, sizeof table), DPNSUCCESS_PENDING);
    ASSERT_TRUE(records_[0]->WaitCount(DPN_MSGID_RECEIVE, 1));
    EXPECT_EQ(records_[0]->Of(DPN_MSGID_RECEIVE)[0].data.size(), 72u);
    // Sends to unknown players fail at once.
    EXPECT_EQ(SendTo(server_, 0x7777, table, 4), DPNERR_INVALIDPLAYER);
    int context = 0;
    PVOID stored = nullptr;
    ASSERT_EQ(server_->GetPlayerContext(IdOf(0), &stored, 0), DPN_OK);
    EXPECT_EQ(stored, reinterpret_cast<void*>(1));
    (void)context;
}

TEST_F(DplayTest, DeliveryIsOrderedUnderLoadBothWays)
{
    StartHost();
    Join(3);
    const uint32_t kCount = 3000;
    // Every client streams numbered messages of varied sizes from its own
    // thread while the host streams to all.
    std::vector<std::thread> senders;
    for (size_t i = 0; i < clients_.size(); ++i) {
        senders.emplace_back([this, i, kCount] {
            std::vector<uint8_t> message(4 + 1500);
            for (uint32_t n = 0; n < kCount; ++n) {
                std::memcpy(message.data(), &n, 4);
                const DWORD size = 4 + (n * 37 + static_cast<uint32_t>(i)) % 1500;
                ASSERT_EQ(Send(clients_[i], message.data(), size), DPNSUCCESS_PENDING);
            }
        });
    }
    std::vector<uint8_t> block(16 + 700);
    for (uint32_t n = 0; n < kCount; ++n) {
        std::memcpy(block.data(), &n, 4);
        ASSERT_EQ(SendTo(server_, 0, block.data(), 16 + n % 700), DPNSUCCESS_PENDING);
    }
    for (auto& t : senders)
        t.join();
    ASSERT_TRUE(host_.WaitCount(DPN_MSGID_RECEIVE, kCount * clients_.size(), 60000));
    const std::vector<Event> received = host_.Of(DPN_MSGID_RECEIVE);
    for (size_t i = 0; i < clients_.size(); ++i) {
        const DPNID id = IdOf(i);
        uint32_t next = 0;
        for (const Event& e : received) {
            if (e.player != id)
                continue;
            uint32_t n;
            std::memcpy(&n, e.data.data(), 4);
            ASSERT_EQ(n, next) << "client " << i;
            ASSERT_EQ(e.data.size(), 4 + (n * 37 + i) % 1500);
            ++next;
        }
        EXPECT_EQ(next, kCount);
        ASSERT_TRUE(records_[i]->WaitCount(DPN_MSGID_RECEIVE, kCount, 60000));
        uint32_t expect = 0;
        for (const Event& e : records_[i]->Of(DPN_MSGID_RECEIVE)) {
            uint32_t n;
            std::memcpy(&n, e.data.data(), 4);
            ASSERT_EQ(n, expect++);
            ASSERT_EQ(e.data.size(), 16 + n % 700);
        }
        // Every send completed, successfully.
        ASSERT_TRUE(records_[i]->WaitCount(DPN_MSGID_SEND_COMPLETE, kCount));
        for (const Event& e : records_[i]->Of(DPN_MSGID_SEND_COMPLETE))
            ASSERT_EQ(e.result, DPN_OK);
    }
    ASSERT_TRUE(host_.WaitCount(DPN_MSGID_SEND_COMPLETE, kCount));
}

TEST_F(DplayTest, ASendToAllWithNobodyThereCompletesLaterOnTheWorker)
{
    StartHost();
    int seedSent = 0;
    const uint32_t seed = 1234;
    const DWORD caller = GetCurrentThreadId();
    std::atomic<bool> returned{false};
    host_.hook = [&](DWORD type, void*) {
        if (type == DPN_MSGID_SEND_COMPLETE) {
            EXPECT_TRUE(returned.load());  // never from inside SendTo
        }
        return DPN_OK;
    };
    ASSERT_EQ(SendTo(server_, 0, &seed, 4, DPNSEND_GUARANTEED | DPNSEND_NOLOOPBACK | DPNSEND_COMPLETEONPROCESS, &seedSent),
              DPNSUCCESS_PENDING);
    returned = true;
    ASSERT_TRUE(host_.WaitCount(DPN_MSGID_SEND_COMPLETE, 1));
    const Event done = host_.Of(DPN_MSGID_SEND_COMPLETE)[0];
    EXPECT_EQ(done.context, &seedSent);
    EXPECT_EQ(done.result, DPN_OK);
    EXPECT_NE(done.thread, caller);
}

TEST_F(DplayTest, CompleteOnProcessWaitsForEveryReceiversHandlerToReturn)
{
    StartHost();
    Join(2);
    // Each client's handler takes a while; it marks its return on the clock.
    std::atomic<uint64_t> returnedAt[2] = {{0}, {0}};
    for (size_t i = 0; i < 2; ++i) {
        records_[i]->hook = [&, i](DWORD type, void*) {
            if (type == DPN_MSGID_RECEIVE) {
                Sleep(i == 0 ? 150 : 300);
                returnedAt[i] = ++Clock();
            }
            return DPN_OK;
        };
    }
    int seedSent = 0;
    const uint32_t seed = 99;
    ASSERT_EQ(SendTo(server_, 0, &seed, 4, DPNSEND_GUARANTEED | DPNSEND_NOLOOPBACK | DPNSEND_COMPLETEONPROCESS, &seedSent),
              DPNSUCCESS_PENDING);
    ASSERT_TRUE(host_.WaitCount(DPN_MSGID_SEND_COMPLETE, 1));
    const Event done = host_.Of(DPN_MSGID_SEND_COMPLETE)[0];
    EXPECT_EQ(done.context, &seedSent);
    EXPECT_EQ(done.result, DPN_OK);
    ASSERT_NE(returnedAt[0].load(), 0u);
    ASSERT_NE(returnedAt[1].load(), 0u);
    EXPECT_GT(done.order, returnedAt[0].load());
    EXPECT_GT(done.order, returnedAt[1].load());
}

TEST_F(DplayTest, RefusalsCarryTheirCodesAndRefusedPeersNeverBecomePlayers)
{
    StartHost(3);  // the host and two clients
    // The INDICATE_CONNECT answer refuses while the test says so.
    std::atomic<bool> refuse{true};
    host_.hook = [&](DWORD type, void*) { return type == DPN_MSGID_INDICATE_CONNECT && refuse ? 1 : DPN_OK; };

    struct Case {
        const char* what;
        std::string url;
        GUID application;
        HRESULT expected;
    };
    const std::string noToken = url_.substr(0, url_.find(";sessiontoken="));
    std::string wrongToken = url_;
    wrongToken[wrongToken.size() - 1] = wrongToken.back() == '0' ? '1' : '0';
    GUID other = kApplication;
    other.Data1 ^= 1;
    const Case cases[] = {
        {"refused by the handler", url_, kApplication, DPNERR_HOSTREJECTEDCONNECTION},
        {"no token", noToken, kApplication, DPNERR_HOSTREJECTEDCONNECTION},
        {"wrong token", wrongToken, kApplication, DPNERR_HOSTREJECTEDCONNECTION},
        {"other application", url_, other, DPNERR_INVALIDAPPLICATION},
    };
    for (const Case& c : cases) {
        Recorder r;
        IDirectPlay8Client* client = nullptr;
        ASSERT_EQ(StartJoin(&r, c.url, &client, c.application), DPNSUCCESS_PENDING) << c.what;
        ASSERT_TRUE(r.WaitCount(DPN_MSGID_CONNECT_COMPLETE, 1)) << c.what;
        EXPECT_EQ(r.Of(DPN_MSGID_CONNECT_COMPLETE)[0].result, c.expected) << c.what;
        const uint32_t word = 1;
        EXPECT_EQ(Send(client, &word, 4), DPNERR_NOCONNECTION) << c.what;
        client->Close(0);
        client->Release();
    }
    EXPECT_EQ(host_.Count(DPN_MSGID_INDICATE_CONNECT), 1u);  // only the first got that far
    EXPECT_EQ(host_.Count(DPN_MSGID_CREATE_PLAYER), 1u);

    // A full session.
    refuse = false;
    Join(2);
    EXPECT_EQ(ConnectResult(url_), DPNERR_SESSIONFULL);
    // A second Connect on a joined client is refused at once.
    const DPN_APPLICATION_DESC desc = Description(0);
    IDirectPlay8Address* address = NewAddress();
    std::string text = url_;
    address->BuildFromURLA(&text[0]);
    DPNHANDLE handle;
    EXPECT_EQ(clients_[0]->Connect(&desc, address, nullptr, nullptr, nullptr, nullptr, 0, nullptr, &handle, 0),
              DPNERR_ALREADYCONNECTED);
    address->Release();
    EXPECT_EQ(host_.Count(DPN_MSGID_CREATE_PLAYER), 3u);
}

TEST_F(DplayTest, AConnectToNobodyFailsAndAPendingConnectCanBeCancelled)
{
    // A port with a listener that never answers: the connect stays pending.
    SOCKET silent = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(listen(silent, 4), 0);
    int length = sizeof at;
    getsockname(silent, reinterpret_cast<sockaddr*>(&at), &length);
    const std::string silentUrl = "x-directplay:/provider=%7BEBFE7BA0-628D-11D2-AE0F-006097B01411%7D;hostname=127.0.0.1;port=" +
                                  std::to_string(ntohs(at.sin_port));
    {
        Recorder r;
        IDirectPlay8Client* client = nullptr;
        ASSERT_EQ(StartJoin(&r, silentUrl, &client), DPNSUCCESS_PENDING);
        Sleep(100);
        EXPECT_EQ(r.Count(DPN_MSGID_CONNECT_COMPLETE), 0u);
        ASSERT_EQ(client->CancelAsyncOperation(0, DPNCANCEL_CONNECT), DPN_OK);
        ASSERT_TRUE(r.WaitCount(DPN_MSGID_CONNECT_COMPLETE, 1));
        EXPECT_EQ(r.Of(DPN_MSGID_CONNECT_COMPLETE)[0].result, DPNERR_USERCANCEL);
        EXPECT_EQ(client->CancelAsyncOperation(0, DPNCANCEL_CONNECT), DPNERR_CANNOTCANCEL);
        client->Close(0);
        client->Release();
        EXPECT_EQ(r.Total(), 1u);
    }
    {
        // Close with the connect pending: its completion comes before Close returns.
        Recorder r;
        IDirectPlay8Client* client = nullptr;
        ASSERT_EQ(StartJoin(&r, silentUrl, &client), DPNSUCCESS_PENDING);
        Sleep(50);
        ASSERT_EQ(client->Close(0), DPN_OK);
        ASSERT_EQ(r.Count(DPN_MSGID_CONNECT_COMPLETE), 1u);
        EXPECT_EQ(r.Of(DPN_MSGID_CONNECT_COMPLETE)[0].result, DPNERR_USERCANCEL);
        client->Release();
    }
    // The connect gives up after its time-out.
    DpLayerOptions quick = DpGetLayerOptions();
    quick.connectTimeoutMs = 300;
    DpSetLayerOptions(quick);
    EXPECT_EQ(ConnectResult(silentUrl), DPNERR_TIMEDOUT);
    UseLoopback();
    // Nobody listening any more.
    closesocket(silent);
    EXPECT_EQ(ConnectResult(silentUrl), DPNERR_NOCONNECTION);
    // An address without a host is refused synchronously.
    EXPECT_EQ(ConnectResult("x-directplay:/provider=%7BEBFE7BA0-628D-11D2-AE0F-006097B01411%7D;port=2302"),
              DPNERR_INVALIDHOSTADDRESS);
}

TEST_F(DplayTest, NoHandlerRunsAfterCloseReturnsWhileTrafficFlows)
{
    for (int round = 0; round < 20; ++round) {
        Recorder host;
        std::string url;
        IDirectPlay8Server* server = Host(&host, 4, &url);
        ASSERT_NE(server, nullptr);
        std::vector<std::unique_ptr<Recorder>> records;
        std::vector<IDirectPlay8Client*> clients;
        for (int i = 0; i < 3; ++i) {
            records.push_back(std::make_unique<Recorder>());
            IDirectPlay8Client* c = nullptr;
            ASSERT_EQ(StartJoin(records.back().get(), url, &c), DPNSUCCESS_PENDING);
            clients.push_back(c);
        }
        for (auto& r : records)
            ASSERT_TRUE(r->WaitCount(DPN_MSGID_CONNECT_COMPLETE, 1));
        // The host's handler answers every message and dawdles a little.
        std::atomic<bool> closed{false};
        std::atomic<int> lateCalls{0};
        host.hook = [&](DWORD type, void* message) {
            if (closed)
                ++lateCalls;
            if (type == DPN_MSGID_RECEIVE) {
                auto* m = static_cast<DPNMSG_RECEIVE*>(message);
                SendTo(server, m->dpnidSender, m->pReceiveData, m->dwReceiveDataSize);
                Sleep(1);
            }
            return DPN_OK;
        };
        std::atomic<bool> stop{false};
        std::vector<std::thread> senders;
        for (auto* c : clients) {
            senders.emplace_back([c, &stop] {
                const uint32_t word = 0x1234;
                while (!stop && SUCCEEDED(Send(c, &word, 4)))
                    Sleep(1);
            });
        }
        Sleep(20 + round * 3);
        ASSERT_EQ(server->Close(0), DPN_OK);
        closed = true;
        // Close delivered DESTROY_PLAYER for everyone, the host's own player last.
        auto destroyed = host.Of(DPN_MSGID_DESTROY_PLAYER);
        ASSERT_EQ(destroyed.size(), 4u);
        EXPECT_EQ(destroyed.back().player, host.Of(DPN_MSGID_CREATE_PLAYER)[0].player);
        const size_t total = host.Total();
        // Every client is broken: TERMINATE_SESSION, then sends fail at once.
        for (auto& r : records) {
            ASSERT_TRUE(r->WaitCount(DPN_MSGID_TERMINATE_SESSION, 1));
            EXPECT_EQ(r->Of(DPN_MSGID_TERMINATE_SESSION)[0].result, DPNERR_HOSTTERMINATEDSESSION);
        }
        stop = true;
        for (auto& t : senders)
            t.join();
        const uint32_t word = 1;
        for (auto* c : clients)
            EXPECT_EQ(Send(c, &word, 4), DPNERR_NOCONNECTION);
        Sleep(100);
        EXPECT_EQ(lateCalls.load(), 0);
        EXPECT_EQ(host.Total(), total);
        EXPECT_EQ(SendTo(server, 0, &word, 4), DPNERR_UNINITIALIZED);
        server->Release();
        for (auto* c : clients) {
            c->Close(0);
            c->Release();
        }
    }
}

TEST_F(DplayTest, CloseFromAHandlerIsRefusedAndAClientLeavingIsDestroyed)
{
    StartHost();
    Join(2);
    std::atomic<HRESULT> fromHandler{S_OK};
    host_.hook = [&](DWORD type, void*) {
        if (type == DPN_MSGID_RECEIVE)
            fromHandler = server_->Close(0);
        return DPN_OK;
    };
    const uint32_t word = 5;
    ASSERT_EQ(Send(clients_[0], &word, 4), DPNSUCCESS_PENDING);
    ASSERT_TRUE(host_.WaitCount(DPN_MSGID_RECEIVE, 1));
    EXPECT_EQ(fromHandler.load(), DPNERR_NOTALLOWED);
    host_.hook = nullptr;

    // A client that closes says goodbye: DESTROY_PLAYER, reason normal, with its context.
    ASSERT_EQ(clients_[1]->Close(0), DPN_OK);
    ASSERT_TRUE(host_.WaitCount(DPN_MSGID_DESTROY_PLAYER, 1));
    const Event gone = host_.Of(DPN_MSGID_DESTROY_PLAYER)[0];
    EXPECT_EQ(gone.player, IdOf(1));
    EXPECT_EQ(gone.context, reinterpret_cast<void*>(2));
    EXPECT_EQ(gone.reason, static_cast<DWORD>(DPNDESTROYPLAYERREASON_NORMAL));
    EXPECT_EQ(SendTo(server_, IdOf(1), &word, 4), DPNERR_INVALIDPLAYER);
    // A second Close is harmless.
    EXPECT_EQ(clients_[1]->Close(0), DPNERR_UNINITIALIZED);
}

// Raw TCP peers that speak nonsense, or nothing, never become players and
// leave the session working.
TEST_F(DplayTest, StrangersThatSpeakNonsenseOrNothingAreDropped)
{
    DpLayerOptions quick = DpGetLayerOptions();
    quick.helloTimeoutMs = 300;
    DpSetLayerOptions(quick);
    StartHost();
    const size_t portAt = url_.find(";port=") + 6;
    const int port = std::atoi(url_.c_str() + portAt);
    auto dial = [&] {
        SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in at = {};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        at.sin_port = htons(static_cast<u_short>(port));
        EXPECT_EQ(connect(s, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
        return s;
    };
    // Waits until the host closes the socket (recv gives 0 or an error).
    auto closedByHost = [](SOCKET s) {
        DWORD timeout = 5000;
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
        char byte;
        const int n = recv(s, &byte, 1, 0);
        return n == 0 || (n < 0 && WSAGetLastError() != WSAETIMEDOUT);
    };
    const uint8_t hugeLength[] = {0xff, 0xff, 0xff, 0x7f, 1};
    const uint8_t dataFirst[] = {6, 0, 0, 0, DP_KIND_DATA, 1, 0, 0, 0, 0};
    SOCKET a = dial();
    send(a, reinterpret_cast<const char*>(hugeLength), sizeof hugeLength, 0);
    SOCKET b = dial();
    send(b, reinterpret_cast<const char*>(dataFirst), sizeof dataFirst, 0);
    SOCKET c = dial();  // silent
    EXPECT_TRUE(closedByHost(a));
    EXPECT_TRUE(closedByHost(b));
    EXPECT_TRUE(closedByHost(c));
    closesocket(a);
    closesocket(b);
    closesocket(c);
    EXPECT_EQ(host_.Count(DPN_MSGID_INDICATE_CONNECT), 0u);
    Join(1);
    UseLoopback();
}

// The game sends while holding its net lock, and the host's handler may be
// waiting for that lock: sends must return without the worker, even when the
// receiver takes nothing and the queue outgrows the socket's buffers.
TEST_F(DplayTest, SendsNeverWaitForAWorkerStuckOnTheGamesLock)
{
    StartHost();
    Join(1);
    std::mutex gameLock;
    std::atomic<bool> hostWaiting{false};
    host_.hook = [&](DWORD type, void*) {
        if (type == DPN_MSGID_RECEIVE) {
            hostWaiting = true;
            std::lock_guard<std::mutex> hold(gameLock);
        }
        return DPN_OK;
    };
    HANDLE clientGo = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    records_[0]->hook = [&](DWORD type, void*) {
        if (type == DPN_MSGID_RECEIVE)
            WaitForSingleObject(clientGo, 30000);  // the client reads nothing meanwhile
        return DPN_OK;
    };
    const uint32_t kMessages = 100;
    std::vector<uint8_t> big(60000);
    {
        std::lock_guard<std::mutex> hold(gameLock);
        const uint32_t word = 1;
        ASSERT_EQ(Send(clients_[0], &word, 4), DPNSUCCESS_PENDING);
        for (int turn = 0; turn < 1000 && !hostWaiting; ++turn)
            Sleep(5);
        ASSERT_TRUE(hostWaiting.load());
        for (uint32_t n = 0; n < kMessages; ++n) {
            std::memcpy(big.data(), &n, 4);
            ASSERT_EQ(SendTo(server_, 0, big.data(), static_cast<DWORD>(big.size())), DPNSUCCESS_PENDING);
        }
    }
    SetEvent(clientGo);
    ASSERT_TRUE(records_[0]->WaitCount(DPN_MSGID_RECEIVE, kMessages, 30000));
    const auto got = records_[0]->Of(DPN_MSGID_RECEIVE);
    for (uint32_t n = 0; n < kMessages; ++n) {
        uint32_t value;
        std::memcpy(&value, got[n].data.data(), 4);
        ASSERT_EQ(value, n);
    }
    ASSERT_TRUE(host_.WaitCount(DPN_MSGID_SEND_COMPLETE, kMessages, 30000));
    for (const Event& e : host_.Of(DPN_MSGID_SEND_COMPLETE))
        EXPECT_EQ(e.result, DPN_OK);
    CloseHandle(clientGo);
}

// The last Release closes: a client's ends its player on the host, a server's
// ends every client's session, also when it happens inside a handler.
TEST_F(DplayTest, TheLastReleaseClosesEvenFromAHandler)
{
    StartHost();
    Join(3);
    clients_[0]->Release();
    clients_.erase(clients_.begin());
    ASSERT_TRUE(host_.WaitCount(DPN_MSGID_DESTROY_PLAYER, 1));
    EXPECT_EQ(host_.Of(DPN_MSGID_DESTROY_PLAYER)[0].reason, static_cast<DWORD>(DPNDESTROYPLAYERREASON_NORMAL));

    // The host's handler drops the last reference when a message arrives.
    IDirectPlay8Server* server = server_;
    server_ = nullptr;
    host_.hook = [&](DWORD type, void*) {
        if (type == DPN_MSGID_RECEIVE && server) {
            server->Release();
            server = nullptr;
        }
        return DPN_OK;
    };
    const uint32_t word = 2;
    ASSERT_EQ(Send(clients_[0], &word, 4), DPNSUCCESS_PENDING);
    for (size_t i = 1; i < records_.size(); ++i) {
        ASSERT_TRUE(records_[i]->WaitCount(DPN_MSGID_TERMINATE_SESSION, 1));
        EXPECT_EQ(records_[i]->Of(DPN_MSGID_TERMINATE_SESSION)[0].result, DPNERR_HOSTTERMINATEDSESSION);
    }
    ASSERT_TRUE(host_.WaitCount(DPN_MSGID_DESTROY_PLAYER, 4));  // two clients and the host's own player
}

// A peer of our own making: says HELLO with the session's token, reads its
// ACCEPT, and then does only what the test tells it.
SOCKET JoinRaw(const std::string& url)
{
    const int port = std::atoi(url.c_str() + url.find(";port=") + 6);
    const std::string token = url.substr(url.find("sessiontoken=") + 13, kDpTokenLength);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = htons(static_cast<u_short>(port));
    EXPECT_EQ(connect(s, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    std::vector<uint8_t> hello;
    DpAppendHello(&hello, DpFromGuid(kApplication), token.c_str());
    send(s, reinterpret_cast<const char*>(hello.data()), static_cast<int>(hello.size()), 0);
    uint8_t accept[13];
    int have = 0;
    while (have < static_cast<int>(sizeof accept)) {
        const int n = recv(s, reinterpret_cast<char*>(accept) + have, sizeof accept - have, 0);
        if (n <= 0)
            break;
        have += n;
    }
    EXPECT_EQ(have, 13);
    EXPECT_EQ(accept[4], DP_KIND_ACCEPT);
    return s;
}

// A player that leaves before it has answered a send that waits for its
// processing ends that send with DPNERR_CONNECTIONLOST; one that reads
// nothing while the host's queue to it outgrows the cap is dropped.
TEST_F(DplayTest, SendsToPlayersThatGoAwayCompleteAsLost)
{
    StartHost();
    SOCKET silent = JoinRaw(url_);
    ASSERT_TRUE(host_.WaitCount(DPN_MSGID_CREATE_PLAYER, 2));
    const DPNID id = host_.Of(DPN_MSGID_CREATE_PLAYER)[1].player;
    int context = 0;
    const uint32_t seed = 7;
    ASSERT_EQ(SendTo(server_, id, &seed, 4, DPNSEND_GUARANTEED | DPNSEND_COMPLETEONPROCESS, &context),
              DPNSUCCESS_PENDING);
    Sleep(100);
    EXPECT_EQ(host_.Count(DPN_MSGID_SEND_COMPLETE), 0u);  // no ACK yet
    closesocket(silent);
    ASSERT_TRUE(host_.WaitCount(DPN_MSGID_DESTROY_PLAYER, 1));
    ASSERT_EQ(host_.Count(DPN_MSGID_SEND_COMPLETE), 1u);  // before DESTROY_PLAYER
    const Event done = host_.Of(DPN_MSGID_SEND_COMPLETE)[0];
    EXPECT_EQ(done.context, &context);
    EXPECT_EQ(done.result, DPNERR_CONNECTIONLOST);
    EXPECT_EQ(host_.Of(DPN_MSGID_DESTROY_PLAYER)[0].reason, static_cast<DWORD>(DPNDESTROYPLAYERREASON_CONNECTIONLOST));

    SOCKET deaf = JoinRaw(url_);
    ASSERT_TRUE(host_.WaitCount(DPN_MSGID_CREATE_PLAYER, 3));
    std::vector<uint8_t> big(kDpMaxMessage);
    size_t sent = 0;
    while (host_.Count(DPN_MSGID_DESTROY_PLAYER) < 2 && sent < 2 * kDpMaxQueued) {
        if (SendTo(server_, 0, big.data(), static_cast<DWORD>(big.size())) != DPNSUCCESS_PENDING)
            break;
        sent += big.size();
    }
    ASSERT_TRUE(host_.WaitCount(DPN_MSGID_DESTROY_PLAYER, 2));
    EXPECT_GT(sent, kDpMaxQueued / 2);
    closesocket(deaf);
}

// A joined peer that falls silent (its process hung, its machine gone, its
// connection never closed) is lost after the silence time; a quiet session
// keeps itself alive with PINGs meanwhile.
TEST_F(DplayTest, APeerSilentForTooLongIsLostAndQuietSessionsStayUp)
{
    DpLayerOptions quick = DpGetLayerOptions();
    quick.silenceTimeoutMs = 600;
    DpSetLayerOptions(quick);
    StartHost();
    Join(1);  // a layer client: it answers with PINGs of its own
    SOCKET mute = JoinRaw(url_);
    ASSERT_TRUE(host_.WaitCount(DPN_MSGID_CREATE_PLAYER, 3));
    const DPNID muteId = host_.Of(DPN_MSGID_CREATE_PLAYER)[2].player;
    // The host pings the mute peer while it waits.
    DWORD timeout = 5000;
    setsockopt(mute, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    uint8_t frame[5];
    int have = 0;
    while (have < 5) {
        const int n = recv(mute, reinterpret_cast<char*>(frame) + have, 5 - have, 0);
        ASSERT_GT(n, 0);
        have += n;
    }
    EXPECT_EQ(frame[4], DP_KIND_PING);
    ASSERT_TRUE(host_.WaitCount(DPN_MSGID_DESTROY_PLAYER, 1));
    const Event lost = host_.Of(DPN_MSGID_DESTROY_PLAYER)[0];
    EXPECT_EQ(lost.player, muteId);
    EXPECT_EQ(lost.reason, static_cast<DWORD>(DPNDESTROYPLAYERREASON_CONNECTIONLOST));
    // Three silence times later the layer client, which sent nothing of its
    // own, is still there.
    Sleep(1800);
    EXPECT_EQ(host_.Count(DPN_MSGID_DESTROY_PLAYER), 1u);
    EXPECT_EQ(records_[0]->Count(DPN_MSGID_TERMINATE_SESSION), 0u);
    const uint32_t word = 3;
    EXPECT_EQ(Send(clients_[0], &word, 4), DPNSUCCESS_PENDING);
    closesocket(mute);
    UseLoopback();
}

}  // namespace
