// Fuzzes the lobby screens (sign-in, the room list, the chat room, the
// game-start window) with what the lobby server sends and how the connection
// fails: the net-play loop runs on the fake host with the generated data,
// its connections read the input's stream as it arrives frame by frame, a
// connect or the sends fail where the input says, and a player clicks, focuses
// and types from the input's choices (layout in fuzz_netmenu_bed.h). A run
// ends in the game's fatal error, or is stopped after its last record; it
// never crashes, reads outside what arrived, or leaves a connection, sprite
// or image behind.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/frame/config.h"
#include "game/testhost/fakehost.h"
#include "tests/game/frame/memory_profile.h"
#include "tests/game/scenes/net/lobby/fuzz_netmenu_bed.h"
#include "tools/mkgamedata/gamedata.h"

using namespace netmenufuzz;

namespace {

// One run's input and the connections' view of it.
struct Run {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t next = kHeaderBytes;  // the next record
    int32_t failConnect = 0;     // the connection (1-3) whose connect fails
    int32_t failSendsFrom = 0;   // frame from which sends fail (0 never)
    int32_t frame = 0;
    std::vector<uint8_t> stream;  // what has arrived so far
    size_t read = 0;              // what the connections have read of it
    bool closed = false;          // the server closed its side
    int32_t connects = 0, made = 0, destroyed = 0;
};
Run* g_run = nullptr;
FakeHost* g_fake = nullptr;

struct Connection {
    bool failed = false;
};

Connection* Of(ksHandle h) { return reinterpret_cast<Connection*>(h); }
size_t Unread() { return g_run->stream.size() - g_run->read; }

ksHandle KSAPI Connect(const char*, int32_t, int32_t)
{
    Connection* c = new Connection;
    c->failed = ++g_run->connects == g_run->failConnect;
    g_run->closed = false;  // a new connection; what the last one left unread stays queued
    ++g_run->made;
    return reinterpret_cast<ksHandle>(c);
}
void KSAPI Destroy(ksHandle h)
{
    if (h) {
        ++g_run->destroyed;
        delete Of(h);
    }
}
int32_t KSAPI IsConnect(ksHandle h) { return h && !Of(h)->failed && !g_run->closed ? 1 : 0; }
int32_t KSAPI IsError(ksHandle h) { return !h || Of(h)->failed || (g_run->closed && Unread() == 0) ? 1 : 0; }
void KSAPI SetModeWait(ksHandle, int32_t) {}
int32_t KSAPI RecvData(void* out, int32_t count, ksHandle h)
{
    if (!h || Of(h)->failed || count < 0 || Unread() < static_cast<size_t>(count))
        return 0;
    if (count > 0)
        std::memcpy(out, g_run->stream.data() + g_run->read, static_cast<size_t>(count));
    g_run->read += static_cast<size_t>(count);
    return 1;
}
int32_t KSAPI RecvNumber(int32_t* out, ksHandle h)
{
    uint8_t b[4];
    if (!RecvData(b, 4, h))
        return 0;
    std::memcpy(out, b, 4);
    return 1;
}
int32_t KSAPI SendData(ksHandle h, const void*, int32_t count)
{
    const Run& r = *g_run;
    const bool sendsFail = r.failSendsFrom > 0 && r.frame >= r.failSendsFrom;
    return h && !Of(h)->failed && !r.closed && !sendsFail && count >= 0 ? 1 : 0;
}
int32_t KSAPI SendNumber(ksHandle h, int32_t value) { return SendData(h, &value, 4); }

void InstallNet()
{
    g_host.ksConnectNet = Connect;
    g_host.ksDestroyNet = Destroy;
    g_host.ksIsNetConnect = IsConnect;
    g_host.ksIsNetError = IsError;
    g_host.ksSetNetModeWait = SetModeWait;
    g_host.ksRecvNetData = RecvData;
    g_host.ksRecvNetNumber = RecvNumber;
    g_host.ksSendNetData = SendData;
    g_host.ksSendNetNumber = SendNumber;
}

// Applies the next record, if any: the choice, the session bits, the arrival.
void ApplyRecord()
{
    Run& r = *g_run;
    if (r.next + kRecordBytes > r.size)
        return;
    const uint8_t* p = r.data + r.next;
    r.next += kRecordBytes;
    Act(p[0]);
    ApplySession(p[1]);
    if (p[2] == kServerCloses) {
        r.closed = true;
        return;
    }
    const size_t n = std::min<size_t>(p[2], r.size - r.next);
    if (!r.closed)
        r.stream.insert(r.stream.end(), r.data + r.next, r.data + r.next + n);
    r.next += n;
}

void FrameHook()
{
    ++g_run->frame;
    ApplyRecord();
}

void SetUp()
{
    g_fake = new FakeHost;
    g_fake->SetRecording(false);
    mkgd::GameSet set;
    std::string error;
    if (!mkgd::MakeGameSet("", false, set, &error))
        std::abort();
    std::string ini;
    for (const auto& file : set.Files()) {
        if (file.first == "config.ini")
            ini = std::string(file.second.begin(), file.second.end());
        else if (file.first.compare(0, 5, "data/") == 0)
            g_fake->AddFile(file.first, file.second);
    }
    configMakeProfile = CMemoryProfile::Make;
    CMemoryProfile::Files().clear();
    CMemoryProfile::Load("config.ini", ini + "\n[Lobby]\nHost=127.0.0.1\n");
    InstallNet();
    InstallFrameEnd(FrameHook);
}

}  // namespace

// The data set is generated before the first input, outside the per-input
// time limit.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kHeaderBytes)
        return 0;
    Run run;
    run.data = data;
    run.size = size;
    run.failConnect = data[0] & 3;
    run.failSendsFrom = 8 * (data[0] >> 2);
    g_run = &run;
    // Stop a while after the last record could have been applied.
    const int32_t budget = std::min<int32_t>(kMostFrames, static_cast<int32_t>(size / kRecordBytes) + kTailFrames);
    g_fake->SetExitFrame(g_fake->Frame() + budget);
    ApplyRecord();
    RunLobby();
    g_run = nullptr;
    g_fake->ClearMessages();
    if (run.made != run.destroyed || !g_fake->Errors().empty() || g_fake->Live(FakeHost::Kind::Sprite) != 0 ||
        g_fake->Live(FakeHost::Kind::Image) != 0)
        std::abort();
    return 0;
}
