// The Net unit over loopback: connections of the test process with each
// other (listen, connect, accept, both directions, the close revealing the
// last unterminated line, the line limit, a refused port, a name that does not
// resolve, lookups pending at close), the net host functions against a
// Python peer, and a script run by kestrune.exe against the same peer.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/ddebuglog.h"
#include "engine/mainwindow.h"
#include "engine/netmanager.h"
#include "framework/dwindow.h"
#include "hostapi/hostcell.h"
#include "hostapi/ks_builtins.h"
#include "hostapi/ks_hostapi.h"
#include "engine/eventmanager.h"
#include "tests/engine/engine_support.h"
#include "tests/support/native_peer.h"
#include "tests/vm/vm_support.h"
#include "vm/vmbuiltin.h"
#include "vm/vmbuiltinregs.h"
#include "vm/vmvalue.h"
#include "tools/vm/kasm.h"
#include "vm/vmtask.h"

using namespace kevra;
using namespace enginetest;

namespace {

// Waits end once exit is requested, which an empty task list counts as: the
// tests keep one task that never runs.
class ScriptRunning {
public:
    ScriptRunning()
    {
        // The listing's main does nothing but enter and leave, so the task is valid yet has no
        // work. Holding it in the fixture keeps the task list non-empty for the whole test.
        kvmtool::Bytes image = kvmtool::Assemble(
            "        .globals 1 start=__end\n        .method main\nmain:   enter 0\n        leave\n__end:  end\n");
        task_ = VmCreateTask("net_test.mei", image.data(), image.size(), 0, "main", 0, false);
    }
    // Ends the tasks when the fixture goes, so the next test begins with only the task its own
    // fixture creates.
    ~ScriptRunning() { VmEndAllTasks(); }

private:
    // Held only so that the task exists for as long as the fixture does; nothing reads it.
    VmTask task_;
};

using kstest::Readable;
using kstest::WindowsPath;

// The Python peer (net_peer.py) as a native process on the loopback. It
// connects to a control port of this process and tells its service port
// there; closing the control connection stops it.
class LoopbackPeer {
public:
    // Starts WinSock, launches the peer with the control port on its command line, then reads the
    // peer's first line there: its service port as decimal text.
    bool Start()
    {
        // Its own WinSock start keeps the control connection through a
        // restart of the Net unit.
        WSADATA data;
        // started_ records this call so that Stop matches it with exactly one WSACleanup.
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
            return false;
        started_ = true;
        // Gets the control port and returns a quoted command line: the Python interpreter, the
        // peer script, then the port number.
        control_ = kstest::StartWithControl([](int port) {
            return "\"" + WindowsPath(KS_SYSTEM_PYTHON3) + "\" \"" KS_NET_PEER "\" " + std::to_string(port);
        });
        if (control_ == INVALID_SOCKET)
            return false;
        std::string text;
        char c = 0;
        // Stops at a line feed, after 10 seconds without data, or when recv gives no byte because
        // the socket closed or failed.
        while (Readable(control_, 10000) && recv(control_, &c, 1, 0) == 1 && c != '\n')
            text += c;
        // atoi gives 0 for empty or non-numeric text, so Start fails unless a positive port such
        // as "50123" arrived.
        port_ = std::atoi(text.c_str());
        return port_ > 0;
    }
    void Stop()
    {
        // Resets control_ and started_ as it goes, so a second call closes nothing and does not
        // clean up WinSock again.
        if (control_ != INVALID_SOCKET)
            closesocket(control_);
        control_ = INVALID_SOCKET;
        if (started_)
            WSACleanup();
        started_ = false;
    }
    int Port() const { return port_; }

private:
    SOCKET control_ = INVALID_SOCKET;
    int port_ = 0;
    bool started_ = false;
};

// Shared by every NetTest and NetBuiltins test; it is started once per suite and stopped at suite
// teardown.
LoopbackPeer g_peer;

// A port nothing listens on: bound, then closed again.
int ClosedPort()
{
    // Binding port 0 lets WinSock choose a free loopback port. getsockname reads that port back in
    // network order, hence the ntohs.
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof local;
    bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local);
    getsockname(s, reinterpret_cast<sockaddr*>(&local), &length);
    closesocket(s);
    return ntohs(local.sin_port);
}

class NetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The main window comes first: the Net unit posts its socket notifications
        // (kSocketMessage) to that window, as the notification test shows.
        ASSERT_TRUE(MainWindowStart());
        ASSERT_TRUE(NetUnitStart());
        ASSERT_TRUE(EventUnitStart());
        HostRegisterBuiltins();
        // Kept as a flag rather than asserted, so tests that need the peer check it themselves
        // while the others still run without Python.
        peerStarted_ = g_peer.Start();
    }
    static void TearDownTestSuite()
    {
        // The peer is stopped first. Its own WSAStartup keeps the control connection usable until
        // then, even when a test stops and restarts the Net unit.
        g_peer.Stop();
        EventUnitStop();
        NetUnitStop();
        MainWindowStop();
    }
    static bool peerStarted_;

    // A listener on a free loopback port, its port, and an accepted pair.
    bool Pair(DRefPtr<CNet>* client, DRefPtr<CNet>* server)
    {
        // Port 0 lets the system pick a free port. listener_ stays a member so the listener lives
        // through the test, and ARefusedPortFails can release it.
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

bool NetTest::peerStarted_ = false;

TEST_F(NetTest, LinesNumbersFloatsAndBlocksBothWays)
{
    DRefPtr<CNet> client, server;
    ASSERT_TRUE(Pair(&client, &server));
    EXPECT_TRUE(server->IsConnect());
    // SendString appends a line feed, as the wire bytes in the byte-order test show. The receiver
    // drops the carriage return before it, so the line comes back as "hello".
    EXPECT_TRUE(client->SendString("hello\r"));
    EXPECT_TRUE(client->SendInt32(-7));
    EXPECT_TRUE(client->SendFloat(1.5f));
    // Five bytes including an embedded zero: SendData sends its count of bytes and does not stop
    // at a terminator.
    EXPECT_TRUE(client->SendData("raw\0x", 5));
    const char* line = server->RecvString();
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line, "hello");
    int32_t n = 0;
    float f = 0;
    char raw[5] = {};
    // Numbers and floats arrive as raw four-byte blocks, read back in the order they were sent
    // after the line.
    EXPECT_TRUE(server->RecvData(&n, 4));
    EXPECT_EQ(n, -7);
    EXPECT_TRUE(server->RecvData(&f, 4));
    EXPECT_EQ(f, 1.5f);
    EXPECT_TRUE(server->RecvData(raw, 5));
    EXPECT_EQ(std::string(raw, 5), std::string("raw\0x", 5));
    // A negative count fails and reads nothing.
    EXPECT_FALSE(server->RecvData(raw, -1));

    // Wait mode off: no whole line yet gives null at once.
    server->SetWaitMode(false);
    EXPECT_EQ(server->RecvString(), nullptr);
    // Three connections: the listener, the client and the accepted server.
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
    // "last" had no line feed. It comes as a line only because the server's close ended the
    // stream.
    line = client->RecvString();
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line, "last");
    // After the final line the stream is exhausted, so the client reports an error.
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
    // The client's waiting read stops at the line limit instead of waiting for a line feed that
    // never comes.
    EXPECT_EQ(client->RecvString(), nullptr);
    EXPECT_TRUE(client->HitLimit());
    EXPECT_TRUE(client->IsError());
}

TEST_F(NetTest, ARefusedPortFails)
{
    DRefPtr<CNet> client, server;
    ASSERT_TRUE(Pair(&client, &server));
    const int port = port_;
    // Releasing the last reference closes the listener, so the same port now refuses connections.
    listener_.Release();
    DRefPtr<CNet> refused = TheNetManager().Connect("127.0.0.1", port, true);
    // A refused connect still gives an object, left in the error state, and sending on it fails.
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->IsError());
    EXPECT_FALSE(refused->IsConnect());
    EXPECT_FALSE(refused->SendString("x"));
}

// WinSock gives a closed socket's value out again, while a notification of
// the closed socket may still wait in the queue: that notification (here a
// refusal) never reaches the new connection with the same value.
TEST_F(NetTest, ANotificationOfAClosedSocketMissesTheNextSocketWithItsValue)
{
    DRefPtr<CNet> client, server;
    ASSERT_TRUE(Pair(&client, &server));
    // A port with no listener gives a quick refusal.
    const int closed = ClosedPort();
    // With false the connect returns at once; the refusal arrives later as an FD_CONNECT
    // notification posted to the main window.
    DRefPtr<CNet> refused = TheNetManager().Connect("127.0.0.1", closed, false);
    ASSERT_TRUE(refused);
    const SOCKET value = refused->Socket();
    // Takes the queued notifications until the refusal is among them, and
    // puts them back in their order, unhandled.
    HWND window = TheMainWindow().GetHandle();
    std::vector<MSG> held;
    bool refusal = false;
    // Up to 500 passes of 10 ms, about 5 seconds. Each pass drains every queued socket
    // notification for the window.
    for (int i = 0; i < 500 && !refusal; ++i) {
        MSG m;
        while (PeekMessageA(&m, window, CNetManager::kSocketMessage, CNetManager::kSocketMessage, PM_REMOVE)) {
            held.push_back(m);
            // A nonzero select error on FD_CONNECT for this socket value marks the refusal.
            refusal |= m.wParam == value && WSAGETSELECTEVENT(m.lParam) == FD_CONNECT && WSAGETSELECTERROR(m.lParam);
        }
        if (!refusal)
            Sleep(10);
    }
    ASSERT_TRUE(refusal);
    // Reposted in the order they were taken, so the stale refusal is still ahead of anything the
    // next connection produces.
    for (const MSG& m : held)
        PostMessageA(window, m.message, m.wParam, m.lParam);
    refused.Release();  // its socket closes; the refusal stays queued

    DRefPtr<CNet> next = TheNetManager().Connect("127.0.0.1", port_, false);
    ASSERT_TRUE(next);
    // The test only means something when WinSock hands the closed socket's value to the new
    // connection, so it asserts that reuse.
    ASSERT_EQ(next->Socket(), value);
    // Pumping dispatches the stale refusal first. The new connection must still become connected,
    // with no error.
    for (int i = 0; i < 500 && !next->IsConnect() && !next->IsError(); ++i) {
        DwndPumpMessages();
        Sleep(10);
    }
    EXPECT_TRUE(next->IsConnect());
    EXPECT_FALSE(next->IsError());
    DRefPtr<CNet> accepted = TheNetManager().Accept(listener_.Get(), true);
    ASSERT_TRUE(accepted);
    EXPECT_TRUE(next->SendString("still here"));
    const char* line = accepted->RecvString();
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line, "still here");
}

TEST_F(NetTest, ANameThatDoesNotResolveFails)
{
    // The .invalid top-level domain is reserved and never resolves, so a waiting connect ends in
    // the error state.
    DRefPtr<CNet> net = TheNetManager().Connect("no-such-host.invalid", 9, true);
    ASSERT_TRUE(net);
    EXPECT_TRUE(net->IsError());
    EXPECT_FALSE(net->IsConnect());
}

TEST_F(NetTest, ALookupPendingAtCloseKeepsItsReplyArea)
{
    const size_t before = TheNetManager().GetCount();
    for (int i = 0; i < 3; ++i) {
        // A host name, unlike a dotted address, starts an asynchronous lookup, so each pass adds
        // one pending lookup. The reference then leaves scope and closes the connection while its
        // lookup is still pending.
        DRefPtr<CNet> net = TheNetManager().Connect("localhost", 9, false);
        ASSERT_TRUE(net);
        EXPECT_EQ(TheNetManager().GetPendingLookups(), static_cast<size_t>(i + 1));
    }  // each closed while its lookup is pending
    EXPECT_EQ(TheNetManager().GetCount(), before);
    // The manager keeps the reply areas; Wine's cancel lets the replies come
    // anyway, and each reply then frees its area and reaches no connection.
    for (int i = 0; i < 100 && TheNetManager().GetPendingLookups() > 0; ++i) {
        DwndPumpMessages();
        Sleep(20);
    }
    EXPECT_EQ(TheNetManager().GetPendingLookups(), 0u);
    EXPECT_EQ(TheNetManager().GetCount(), before);
}

TEST(NetReply, OnlyAnIPv4AddressIsUsed)
{
    char address[16] = {127, 0, 0, 1};
    char* list[] = {address, nullptr};
    char* empty[] = {nullptr};
    struct Case { short type; short length; char** addresses; bool ok; };
    // Only the first case, AF_INET with length 4 and a non-empty address list, is accepted. A
    // wrong family, a wrong length, an empty list and a null list are each rejected.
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
            // The address is copied as stored, in network order, hence the comparison with htonl.
            EXPECT_EQ(out, htonl(0x7F000001));
        }
    }
    uint32_t out = 0;
    EXPECT_FALSE(NetReplyAddress(nullptr, &out));
}

// ---- The host functions against the Python peer ----

TEST_F(NetTest, ANameIsConnectedAndLoggedOnlyOnceItsLookupReplies)
{
    ASSERT_TRUE(peerStarted_);
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The process id in the log name keeps parallel runs from sharing one file.
    const std::string name = "ks_net_log_" + std::to_string(GetCurrentProcessId());
    const std::string path = std::string(temp) + name + ".log";
    ASSERT_TRUE(DDebugLogOpen(temp, name.c_str()));
    const size_t pending = TheNetManager().GetPendingLookups();
    DRefPtr<CNet> net = TheNetManager().Connect("localhost", g_peer.Port(), false);
    ASSERT_TRUE(net);
    EXPECT_EQ(TheNetManager().GetPendingLookups(), pending + 1);
    // The connect line is logged only when the lookup replies, so nothing is logged yet.
    EXPECT_EQ(ReadAll(path).find("[CNet] Connect to"), std::string::npos);
    // Pumps window messages for up to about 5 seconds, letting the lookup reply and the connect
    // finish.
    for (int i = 0; i < 500 && !net->IsConnect() && !net->IsError(); ++i) {
        DwndPumpMessages();
        Sleep(10);
    }
    EXPECT_TRUE(net->IsConnect());
    // The logged address is the one the lookup resolved "localhost" to, followed by CRLF.
    EXPECT_NE(ReadAll(path).find("[CNet] Connect to 127.0.0.1.\r\n"), std::string::npos);
    EXPECT_TRUE(net->SendString("echo"));
    // Closes the shared debug log before its file is deleted.
    g_debugLog.Close();
    DeleteFileA(path.c_str());
}

TEST_F(NetTest, HostFunctionsExchangeLinesNumbersFloatsAndRawDataWithThePeer)
{
    ASSERT_TRUE(peerStarted_);
    const size_t before = TheNetManager().GetCount();
    ksHandle net = ksConnectNet("127.0.0.1", g_peer.Port(), 1);
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(ksIsNetConnect(net), 1);
    EXPECT_EQ(ksIsNetError(net), 0);
    // The peer answers "exchange" with a line, a number, a float and six raw bytes, in the order
    // they are read here.
    EXPECT_EQ(ksSendNetString(net, "exchange"), 1);
    EXPECT_STREQ(ksRecvNetString(net), "hello from peer");
    int32_t number = 0;
    float real = 0;
    EXPECT_EQ(ksRecvNetNumber(&number, net), 1);
    EXPECT_EQ(number, 123456789);
    EXPECT_EQ(ksRecvNetFloat(&real, net), 1);
    EXPECT_EQ(real, -2.5f);
    char raw[6] = {};
    EXPECT_EQ(ksRecvNetData(raw, 6, net), 1);
    // The raw bytes include a zero, 0xff and a line feed; they come back unchanged because a data
    // read takes exactly its count of bytes.
    EXPECT_EQ(std::string(raw, 6), std::string("\x00\x01\xff\x0a" "AB", 6));

    // Negative counts do nothing and leave the connection as it is.
    char untouched[4] = {'k', 'e', 'e', 'p'};
    EXPECT_EQ(ksRecvNetData(untouched, -1, net), 0);
    EXPECT_EQ(ksSendNetData(net, untouched, -4), 0);
    EXPECT_EQ(std::string(untouched, 4), "keep");
    EXPECT_EQ(ksIsNetError(net), 0);

    EXPECT_EQ(ksSendNetString(net, "hello from host"), 1);
    EXPECT_EQ(ksSendNetNumber(net, -42), 1);
    EXPECT_EQ(ksSendNetFloat(net, 0.25f), 1);
    EXPECT_EQ(ksSendNetData(net, "\x00\r\n\xff" "ABCD", 8), 1);
    // The peer replies with what it received: the line, the number, the float, and the raw bytes
    // in hex.
    EXPECT_STREQ(ksRecvNetString(net), "got hello from host|-42|0.25|000d0aff41424344");
    // "tail" has no line feed: it comes as a line once the peer half-closed.
    EXPECT_STREQ(ksRecvNetString(net), "tail");
    EXPECT_EQ(ksRecvNetString(net), nullptr);
    EXPECT_EQ(ksIsNetError(net), 1);
    EXPECT_EQ(ksIsNetConnect(net), 0);
    // On a failed read the number keeps its earlier value, 123456789.
    EXPECT_EQ(ksRecvNetNumber(&number, net), 0);
    EXPECT_EQ(number, 123456789);

    // The last reference closes the connection.
    EXPECT_EQ(TheNetManager().GetCount(), before + 1);
    // The handle held the only reference, so destroying it closes the connection and lowers the
    // count.
    ksDestroyNet(net);
    EXPECT_EQ(TheNetManager().GetCount(), before);
}

TEST_F(NetTest, BlocksLargerThanAChunkComeBackWholeAndAnOversizedWaitFails)
{
    ASSERT_TRUE(peerStarted_);
    // The name goes through the asynchronous lookup.
    ksHandle net = ksConnectNet("localhost", g_peer.Port(), 1);
    ASSERT_NE(net, nullptr);
    ASSERT_EQ(ksIsNetConnect(net), 1);
    EXPECT_EQ(ksSendNetString(net, "echo"), 1);
    // The pattern i*7 + i/251 does not repeat at the chunk's period; at i = 251, for example, it
    // gives 1758, which truncates to 0xDE.
    std::string block(200000, 0);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 7 + i / 251);
    EXPECT_EQ(ksSendNetData(net, block.data(), static_cast<int32_t>(block.size())), 1);
    std::string back(block.size(), 0);
    EXPECT_EQ(ksRecvNetData(&back[0], static_cast<int32_t>(back.size()), net), 1);
    EXPECT_TRUE(back == block);
    // Waiting for a block over the limit fails the connection at once.
    std::vector<char> huge(static_cast<size_t>(CNetStream::kDefaultBlockCap) + 1, 'u');
    EXPECT_EQ(ksRecvNetData(huge.data(), static_cast<int32_t>(huge.size()), net), 0);
    EXPECT_EQ(huge[0], 'u');
    EXPECT_EQ(ksIsNetError(net), 1);
    EXPECT_EQ(ksSendNetString(net, "more"), 0);
    ksDestroyNet(net);
}

TEST_F(NetTest, APeerSending100MBWithoutALineFeedMeetsTheLineLimit)
{
    ASSERT_TRUE(peerStarted_);
    DRefPtr<CNet> net = TheNetManager().Connect("127.0.0.1", g_peer.Port(), true);
    ASSERT_TRUE(net);
    ASSERT_TRUE(net->IsConnect());
    // "flood" makes the peer send 100 MB with no line feed.
    EXPECT_TRUE(net->SendString("flood"));
    EXPECT_EQ(net->RecvString(), nullptr);
    EXPECT_TRUE(net->HitLimit());
    EXPECT_TRUE(net->IsError());
    // The buffer stopped near the limit.
    EXPECT_LE(net->RecvCapacity(), static_cast<size_t>(2 * CNetStream::kDefaultLineCap));
    EXPECT_EQ(net->Socket(), INVALID_SOCKET);
}

TEST_F(NetTest, HostFunctionsReportAClosedPortAndAnUnknownName)
{
    // Even a refused waiting connect gives a handle, not null; its state shows the error.
    ksHandle refused = ksConnectNet("127.0.0.1", ClosedPort(), 1);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(ksIsNetConnect(refused), 0);
    EXPECT_EQ(ksIsNetError(refused), 1);
    EXPECT_EQ(ksSendNetString(refused, "x"), 0);
    EXPECT_EQ(ksRecvNetString(refused), nullptr);
    ksDestroyNet(refused);

    ksHandle unknown = ksConnectNet("nonexistent.invalid", 80, 1);
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(ksIsNetConnect(unknown), 0);
    EXPECT_EQ(ksIsNetError(unknown), 1);
    ksDestroyNet(unknown);

    // Handles that are no connection give the failure values.
    int32_t number = 7;
    EXPECT_EQ(ksIsNetError(nullptr), 1);
    EXPECT_EQ(ksIsNetConnect(nullptr), 0);
    EXPECT_EQ(ksRecvNetNumber(&number, nullptr), 0);
    EXPECT_EQ(number, 7);
    EXPECT_EQ(ksAcceptNet(nullptr, 0), nullptr);
}

TEST_F(NetTest, HostFunctionsListenAcceptAndKeepTheByteOrder)
{
    ksHandle listener = ksBindNet(0, 5);
    ASSERT_NE(listener, nullptr);
    DRefPtr<CNet> l = HostCellObject(listener, KS_CELL_NET, "test").StaticCast<CNet>();
    ASSERT_TRUE(l);
    sockaddr_in local{};
    int length = sizeof local;
    getsockname(l->Socket(), reinterpret_cast<sockaddr*>(&local), &length);
    const int port = ntohs(local.sin_port);
    // With wait 0 and no client pending, the accept returns null at once.
    EXPECT_EQ(ksAcceptNet(listener, 0), nullptr);  // nobody waits yet
    EXPECT_EQ(ksIsNetAccept(listener), 0);

    ksHandle client = ksConnectNet("127.0.0.1", port, 1);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(ksIsNetConnect(client), 1);
    ksHandle server = ksAcceptNet(listener, 1);
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(ksIsNetConnect(server), 1);
    EXPECT_EQ(ksIsNetAccept(listener), 0);

    EXPECT_EQ(ksSendNetFloat(client, 1.0f), 1);
    EXPECT_EQ(ksSendNetNumber(client, 1), 1);
    EXPECT_EQ(ksSendNetString(client, ""), 1);
    unsigned char bytes[9] = {};
    EXPECT_EQ(ksRecvNetData(bytes, 9, server), 1);
    // Little-endian on the wire: 1.0f is 00 00 80 3F and 1 is 01 00 00 00, and an empty string is
    // a lone line feed, nine bytes in all.
    const unsigned char wire[9] = {0x00, 0x00, 0x80, 0x3F, 0x01, 0x00, 0x00, 0x00, 0x0A};
    EXPECT_EQ(std::memcmp(bytes, wire, 9), 0);

    // Wait mode off: two bytes of a number are not a number yet.
    ksSetNetModeWait(server, 0);
    // Only two of a number's four bytes are sent.
    EXPECT_EQ(ksSendNetData(client, "\x05\x06", 2), 1);
    int32_t number = -1;
    // With wait mode off the read fails at once and leaves the number unchanged.
    EXPECT_EQ(ksRecvNetNumber(&number, server), 0);
    EXPECT_EQ(number, -1);
    EXPECT_EQ(ksRecvNetString(server), nullptr);
    ksDestroyNet(server);
    ksDestroyNet(client);
    ksDestroyNet(listener);
}

TEST_F(NetTest, DataFromThePeerEndsAnEventWait)
{
    ASSERT_TRUE(peerStarted_);
    ksHandle net = ksConnectNet("127.0.0.1", g_peer.Port(), 1);
    ASSERT_NE(net, nullptr);
    // Registers the connection, so that data arriving on it can end a later ksWaitEvent, as the
    // test's name states.
    ksWaitNetEvent(net);
    ksWaitEvent(0);  // takes a notification left from the connect
    EXPECT_EQ(ksSendNetString(net, "echo"), 1);
    // After "echo" the peer sends lines back, so "ping" returns as the data that ends the wait.
    EXPECT_EQ(ksSendNetString(net, "ping"), 1);
    // Ends when the echo arrives; a time-out gives 0.
    EXPECT_EQ(ksWaitEvent(20000), 1);
    ksSetNetModeWait(net, 0);
    const char* line = nullptr;
    // Up to 50 tries with wait mode off, each waiting up to 100 ms for another event before
    // reading again.
    for (int i = 0; i < 50 && !line; ++i) {
        line = ksRecvNetString(net);
        if (!line)
            ksWaitEvent(100);
    }
    EXPECT_STREQ(line, "ping");
    ksClearEvent();
    ksDestroyNet(net);
}

// ---- The built-in slots ----

std::vector<std::string>* g_errors = nullptr;
// The built-in error handler. Each message goes into the vector the running NetBuiltins fixture
// points g_errors at; with no fixture set, the message is dropped.
void RecordError(const char* message, CVmContext*)
{
    if (g_errors)
        g_errors->push_back(message);
}

// Reuses the NetTest suite setup, with its units, the peer and the task, and adds the built-in
// error capture.
class NetBuiltins : public NetTest {
protected:
    void SetUp() override
    {
        g_errors = &errors;
        VmSetBuiltinErrorHandler(&RecordError);
    }
    void TearDown() override
    {
        // Clearing the current connection drops the reference the slots held, so no connection
        // carries over into the next test.
        h.Reset();
        VmSetCurrentObject(VALUE_NET, DRefPtr<DObject>());
        VmSetBuiltinErrorHandler(nullptr);
        g_errors = nullptr;
    }
    // Runs slot(g1..) after the given instructions; g0 is the result, g5
    // shows that the script went on.
    bool Call(int32_t slot, const std::vector<std::string>& args)
    {
        return h.RunBody(vmtest::CallLines(slot, args), 6, 5, 1000);
    }
    int32_t Result() { return h.G(0).ToInt(); }
    // Makes net the current connection the slots act on.
    void Select(const DRefPtr<CNet>& net) { VmSetCurrentObject(VALUE_NET, DRefPtr<DObject>(net)); }
    vmtest::Harness h;
    std::vector<std::string> errors;
};

TEST_F(NetBuiltins, WithoutACurrentConnectionTheDataSlotsDoNothing)
{
    ASSERT_TRUE(Call(220, {"movi g1, 5"}));  // an integer selects nothing
    EXPECT_EQ(VmCurrentObject(VALUE_NET)->Get(), nullptr);
    struct Case { int32_t slot; std::vector<std::string> args; int32_t result; };
    // Each case gives a slot, its argument lines, and the result expected in g0; only slot 222
    // answers 1 here.
    const Case cases[] = {
        {222, {}, 1}, {221, {}, 0}, {233, {}, 0}, {228, {"movs g1, \"x\""}, 0}, {226, {"movi g1, 1"}, 0},
        {227, {"movf g1, 1.0"}, 0}, {223, {"movi g1, 9"}, 0}, {224, {"movi g1, 9"}, 0}, {225, {"movi g1, 9"}, 0},
        {232, {"movi g1, 9", "movi g2, 0"}, 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Call(c.slot, c.args)) << c.slot;
        EXPECT_EQ(Result(), c.result) << c.slot;
        // Slots 223 to 225 leave their output variable g1 at its value of 9.
        if (c.slot >= 223 && c.slot <= 225) {
            EXPECT_EQ(h.G(1).ToInt(), 9) << c.slot;
        }
    }
    ASSERT_TRUE(Call(219, {}));
    EXPECT_EQ(h.G(0).kind, VALUE_INT);
    EXPECT_TRUE(errors.empty());
}

TEST_F(NetBuiltins, ConnectAndBindReportWhenNoConnectionCanBeSetUp)
{
    NetUnitStop();  // no WinSock: nothing can be set up
    // The results are not checked, since these calls may end in errors; only the recorded messages
    // below matter.
    Call(218, {"movs g1, \"127.0.0.1\"", "movi g2, 80", "movi g3, 1"});
    Call(231, {"movi g1, 0", "movi g2, 5"});
    EXPECT_EQ(ksConnectNet("127.0.0.1", 80, 1), nullptr);
    EXPECT_EQ(ksBindNet(0, 5), nullptr);
    // Restarted so the rest of the suite has the Net unit again.
    ASSERT_TRUE(NetUnitStart());
    // Exactly two messages, in call order: the connect slot's message first, then the bind slot's.
    const std::vector<std::string> expected = {"ネット接続ができません",
                                               "受信待ちできません。\nそのポートはすでに使われています。"};
    EXPECT_EQ(errors, expected);
}

TEST_F(NetBuiltins, ListenAcceptAndExchangeThroughTheCurrentConnection)
{
    ASSERT_TRUE(Call(231, {"movi g1, 0", "movi g2, 5"}));  // BindNet on a free port
    ASSERT_EQ(h.G(0).kind, VALUE_NET);
    // The object behind the value is the listener itself, so its port can be read.
    DRefPtr<DObject> object = h.G(0).data.obj->handle;
    DRefPtr<CNet> listener = object.StaticCast<CNet>();
    sockaddr_in local{};
    int length = sizeof local;
    getsockname(listener->Socket(), reinterpret_cast<sockaddr*>(&local), &length);
    Select(listener);
    ASSERT_TRUE(Call(232, {"movi g1, 9", "movi g2, 0"}));  // nobody waits
    EXPECT_EQ(Result(), 0);
    EXPECT_EQ(h.G(1).ToInt(), 9);

    // Connects to the listener's port so the waiting accept that follows has a client.
    DRefPtr<CNet> client = TheNetManager().Connect("127.0.0.1", ntohs(local.sin_port), true);
    ASSERT_TRUE(client && client->IsConnect());
    ASSERT_TRUE(Call(232, {"movi g1, 9", "movi g2, 1"}));  // AcceptNet, waiting
    EXPECT_EQ(Result(), 1);
    ASSERT_EQ(h.G(1).kind, VALUE_NET);
    DRefPtr<DObject> acceptedObject = h.G(1).data.obj->handle;
    DRefPtr<CNet> server = acceptedObject.StaticCast<CNet>();
    Select(server);
    ASSERT_TRUE(Call(221, {}));
    EXPECT_EQ(Result(), 1);

    // Sent in the order slots 223, 224 and 225 read them back below.
    EXPECT_TRUE(client->SendInt32(77));
    EXPECT_TRUE(client->SendFloat(0.5f));
    EXPECT_TRUE(client->SendString("line\r"));
    ASSERT_TRUE(Call(223, {"movi g1, 0"}));
    EXPECT_EQ(Result(), 1);
    EXPECT_EQ(h.G(1).ToInt(), 77);
    ASSERT_TRUE(Call(224, {"movi g1, 0"}));
    EXPECT_EQ(Result(), 1);
    EXPECT_EQ(h.G(1).kind, VALUE_FLOAT);
    EXPECT_EQ(h.G(1).ToFloat(), 0.5);
    ASSERT_TRUE(Call(225, {"movi g1, 0"}));
    EXPECT_EQ(Result(), 1);
    char buffer[32];
    EXPECT_STREQ(h.G(1).ToText(buffer), "line");

    ASSERT_TRUE(Call(226, {"movi g1, -3"}));
    EXPECT_EQ(Result(), 1);
    ASSERT_TRUE(Call(227, {"movf g1, 1.0"}));
    EXPECT_EQ(Result(), 1);
    ASSERT_TRUE(Call(228, {"movs g1, \"back\""}));
    EXPECT_EQ(Result(), 1);
    unsigned char wire[13] = {};
    EXPECT_TRUE(client->RecvData(wire, 13));
    // -3 is FD FF FF FF, 1.0f is 00 00 80 3F, and "back" is followed by a line feed: thirteen
    // bytes.
    const unsigned char expected[13] = {0xFD, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x3F, 'b', 'a', 'c', 'k', 0x0A};
    EXPECT_EQ(std::memcmp(wire, expected, 13), 0);

    // Wait mode off: no line yet leaves the variable alone at once.
    ASSERT_TRUE(Call(229, {"movi g1, 0"}));
    EXPECT_FALSE(server->WaitMode());
    ASSERT_TRUE(Call(225, {"movi g1, 9"}));
    EXPECT_EQ(Result(), 0);
    EXPECT_EQ(h.G(1).ToInt(), 9);
    // The same slot gave 1 above when no connection was current; with the server current it gives
    // 0.
    ASSERT_TRUE(Call(222, {}));
    EXPECT_EQ(Result(), 0);
    EXPECT_TRUE(errors.empty());
}

// ---- A script run by kestrune.exe against the peer ----

std::string Int32Bytes(int32_t value)
{
    // The four bytes of the value in host byte order, the layout the script writes its numbers to
    // result.bin in.
    return std::string(reinterpret_cast<const char*>(&value), 4);
}

std::string FloatBytes(float value)
{
    return std::string(reinterpret_cast<const char*>(&value), 4);
}

TEST_F(NetTest, AScriptTalksToThePeerThroughTheNetBuiltIns)
{
    ASSERT_TRUE(peerStarted_);
    const std::string folder = ProcessFolder("ks_net_run");
    std::string engine = KS_ENGINE_EXE, image = KS_TEST_IMAGES "/net.mei";
    // Turned to backslashes for the Windows file calls.
    for (std::string* path : {&engine, &image})
        for (char& c : *path)
            if (c == '/')
                c = '\\';
    ASSERT_TRUE(CopyFileA(engine.c_str(), (folder + "kestrune.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(image.c_str(), (folder + "net.mei").c_str(), FALSE));
    {
        // Two four-byte integers: the peer's service port, then a port with no listener.
        std::ofstream ports(folder + "port.bin", std::ios::binary);
        ports << Int32Bytes(g_peer.Port()) << Int32Bytes(ClosedPort());
    }
    // Points the engine's test UI output at boxes.txt; the file must stay empty after the run.
    _putenv_s("KESTRUNE_TEST_UI", (folder + "boxes.txt").c_str());
    std::string command = "\"" + folder + "kestrune.exe\" net.mei";
    // CreateProcessA may write into its command line, so it gets a writable, zero-terminated copy.
    std::vector<char> line(command.begin(), command.end());
    line.push_back(0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // Runs in the folder, so the engine finds net.mei, port.bin and its other files there.
    ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                               &process));
    DWORD code = 99;
    // After a 40-second time-out the engine is killed and code stays 99, which fails the check.
    if (WaitForSingleObject(process.hProcess, 40000) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &code);
    } else {
        TerminateProcess(process.hProcess, 99);
        WaitForSingleObject(process.hProcess, 5000);
    }
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    EXPECT_EQ(code, 0u);

    // The layout result.bin must have, grouped by the script's sections as the comments below mark
    // them.
    const std::string expected = Int32Bytes(1) + "hello from peer\n" + Int32Bytes(123456789) + FloatBytes(-2.5f) +
                                 "got hello from script|-42|0.25\n" + "tail\n" + Int32Bytes(0) + "unchanged\n" +
                                 Int32Bytes(1) +                                     // the exchange
                                 Int32Bytes(1) + Int32Bytes(0) + Int32Bytes(1) +     // the flood
                                 Int32Bytes(0) + Int32Bytes(1) +                     // a closed port
                                 Int32Bytes(0) + Int32Bytes(1) +                     // an unknown name
                                 Int32Bytes(1) + Int32Bytes(0) + Int32Bytes(0) + Int32Bytes(0) +  // none current
                                 "end\n";
    EXPECT_TRUE(ReadAll(folder + "result.bin") == expected);
    const std::string log = ReadAll(folder + "kestrune.log");
    EXPECT_NE(log.find("[CNet] line of "), std::string::npos);
    EXPECT_NE(log.find("[Kestrune] initialized Net unit."), std::string::npos);
    EXPECT_EQ(ReadAll(folder + "boxes.txt"), "");
    // Removes every file the run may leave, so RemoveDirectoryA can delete the now-empty folder.
    for (const char* f : {"kestrune.exe", "net.mei", "port.bin", "result.bin", "kestrune.log", "boxes.txt",
                          "kestrune.ini"})
        DeleteFileA((folder + f).c_str());
    RemoveDirectoryA(folder.c_str());
}

}  // namespace
