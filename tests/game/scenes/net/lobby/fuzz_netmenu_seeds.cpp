// Writes the seeds of fuzz_netmenu into the folder named by its argument, by
// recording them: the lobby screens run on the fake host against the test
// lobby server (tools/lobbyserver/lobby_server.py) over sockets while a
// scripted player acts through the fuzzer's own choices; every frame's
// choice and the bytes the screens read in it become one record (layout in
// fuzz_netmenu_bed.h), so the fuzzer replays the same screens. The scripts:
// a whole visit (sign-in, paging the rooms, a room, a chat line, leaving,
// logging out), the handle question and a new room under a title, the
// sign-in refusals and drops, an empty title, a protocol error, and the
// chat room's start button with a second member who accepts, the game-start
// window and the way back.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/frame/config.h"
#include "game/testhost/fakehost.h"
#include "tests/fuzz/seed_writer.h"
#include "tests/game/frame/memory_profile.h"
#include "tests/game/scenes/net/lobby/fuzz_netmenu_bed.h"
#include "tests/game/scenes/net/lobby/lobby_hostnet.h"
#include "tests/game/scenes/net/lobby/lobby_native.h"
#include "tools/mkgamedata/gamedata.h"

using namespace netmenufuzz;
using lobbytest::Buttons;
using lobbytest::FrontModal;
using lobbytest::Placed;

namespace {

// What one recording gathers, frame by frame.
struct Recording {
    int32_t frame = 0;
    // These four vectors start with one entry for the record applied before the game starts, and
    // RecordingFrameEnd appends one to each per frame, so Records can index them all by the same
    // k.
    std::vector<uint8_t> choices = {0};             // the choice applied before frame k
    std::vector<uint8_t> sessions = {0};            // the session bits applied before frame k
    std::vector<std::vector<uint8_t>> reads = {{}};  // what frame k read
    std::vector<bool> closes = {false};             // the server was seen closed in frame k
    uint8_t choice = 0;                              // this frame's choice
    // Session bits a step sets for the current frame; RecordingFrameEnd applies them, records them
    // and clears them.
    uint8_t session = 0;
    // Ensures a connection's error is marked in closes only once; RecordConnect clears it for the
    // next connection.
    bool closedSeen = false;
};
// Set only around RunLobby; the host hooks below dereference it without checking.
Recording* g_rec = nullptr;

// Appends the bytes to the current frame's reads only when the read succeeded. A read that fails
// for lack of data adds nothing, so the recorded stream holds exactly what the screens consumed,
// which fuzz_netmenu's RecvData hands back in the same order.
int32_t KSAPI RecordRecv(void* out, int32_t count, ksHandle h)
{
    const int32_t got = lobbytest::NetRecvData(out, count, h);
    if (got && count > 0) {
        const uint8_t* p = static_cast<const uint8_t*>(out);
        g_rec->reads.back().insert(g_rec->reads.back().end(), p, p + count);
    }
    return got;
}
// Goes through RecordRecv, so the number's four bytes land in the stream as raw bytes, the way
// fuzz_netmenu's RecvNumber copies them out.
int32_t KSAPI RecordRecvNumber(int32_t* out, ksHandle h) { return RecordRecv(out, 4, h); }
// The first error seen on a non-null handle marks the current frame as closed; Records turns that
// mark into a kServerCloses record.
int32_t KSAPI RecordIsError(ksHandle h)
{
    const int32_t error = lobbytest::NetIsError(h);
    if (error && h && !g_rec->closedSeen) {
        g_rec->closedSeen = true;
        g_rec->closes.back() = true;
    }
    return error;
}
// A new connection may be seen closing again, which matches fuzz_netmenu's Connect clearing its
// closed flag.
ksHandle KSAPI RecordConnect(const char* host, int32_t port, int32_t wait)
{
    g_rec->closedSeen = false;
    return lobbytest::NetConnect(host, port, wait);
}

// The recorded acts: each finds its target, acts through the fuzzer's choice
// and keeps the choice for the frame.
void Do(Kind kind, size_t n)
{
    const uint8_t c = Choice(kind, n);
    Act(c);
    g_rec->choice = c;
}
// Looks up the button's index in Buttons(), the list Act indexes. The cap of 64 is because Choice
// packs the index into the six bits above the two kind bits. Returns false when the button is not
// on screen.
bool ClickButton(const CUiButton* button)
{
    const std::vector<Placed> all = Buttons();
    for (size_t i = 0; i < all.size() && i < 64; ++i)
        if (all[i].button == button) {
            Do(KindClick, i);
            return true;
        }
    return false;
}
bool ClickAt(int32_t x, int32_t y, int32_t width = -1) { return ClickButton(lobbytest::ButtonAt(x, y, width)); }
// Clicks the n-th button of the front modal window counted from the left, so ClickBox(0) is its
// leftmost button. Returns false when there is no modal window or it has too few buttons.
bool ClickBox(size_t n)
{
    CUiWindow* w = FrontModal();
    std::vector<Placed> mine;
    for (const Placed& p : Buttons())
        if (w && p.window == w)
            mine.push_back(p);
    std::sort(mine.begin(), mine.end(), [](const Placed& a, const Placed& b) { return a.x < b.x; });
    return n < mine.size() && ClickButton(mine[n].button);
}
// Does for edit boxes what ClickButton does for buttons, indexing into the list Act's focus choice
// uses.
bool Focus(CUiEdit* edit)
{
    const std::vector<CUiEdit*> all = Edits();
    for (size_t i = 0; i < all.size() && i < 64; ++i)
        if (all[i] == edit) {
            Do(KindFocus, i);
            return true;
        }
    return false;
}
// Returns the text's position in Texts(). A text that is not in the list gives Texts().size(),
// which Act's modulo turns into the first text.
size_t TextIndex(const std::string& text)
{
    const auto& texts = Texts();
    return static_cast<size_t>(std::find(texts.begin(), texts.end(), text) - texts.begin());
}

using lobbytest::Driver;
using lobbytest::EditNear;
using lobbytest::kListWidth;
using lobbytest::LogHas;
using lobbytest::RoomButtonCount;

// Adds two steps: focus the box, then type. `find` is called again in each step, so the box is
// looked up afresh on the frame the step runs.
void RecordTyping(Driver& d, const std::string& name, std::function<CUiEdit*()> find, const std::string& text)
{
    d.Add(name + " (focus)", [find] { return Focus(find()); });
    d.Add(name, [find, text] {
        if (!find())
            return false;
        Do(KindType, TextIndex(text));
        return true;
    });
}
// The sign-in boxes are the first and second edit boxes near (0, 55), and they are only used while
// no modal window is in front.
void RecordLogin(Driver& d, const std::string& id, const std::string& password)
{
    RecordTyping(d, "login id", [] { return FrontModal() ? nullptr : EditNear(0, 55, 0); }, id);
    RecordTyping(d, "login password", [] { return FrontModal() ? nullptr : EditNear(0, 55, 1); }, password);
}
void RecordCancelLogin(Driver& d)
{
    // Completes only once the sign-in boxes are back with no modal window in front and the button
    // at (120, 55) was found and clicked.
    d.Add("login cancelled", [] { return !FrontModal() && EditNear(0, 55, 0) && ClickAt(120, 55); });
}
void RecordLeaveAndLogout(Driver& d)
{
    // The comma expression clicks on every frame but returns false until a modal window is in
    // front, so the step ends on the frame the confirmation box is showing.
    d.Add("leave", [] { return FrontModal() || (ClickAt(6, 415), false); });
    d.Add("leave yes", [] { return ClickBox(0); });
    // Thirty room buttons means the room list page is showing again.
    d.Add("list again", [] { return RoomButtonCount() == 30; });
    d.Add("logout", [] { return FrontModal() || (ClickAt(230, 0, kListWidth), false); });
    d.Add("logout yes", [] { return ClickBox(0); });
    RecordCancelLogin(d);
}

Driver* g_driver = nullptr;

// Within a frame, the choice is cleared, the driver's steps run and may call Do, and the step's
// session bits go to the scripted session, the same order in which fuzz_netmenu's ApplyRecord
// calls Act and then ApplySession. The pair is then stored as the record applied at the end of
// frame k - 1, and a new read bucket and close flag are opened for the next frame.
void RecordingFrameEnd()
{
    Recording& r = *g_rec;
    r.choice = 0;
    g_driver->Frame();
    ApplySession(r.session);
    r.choices.push_back(r.choice);
    r.sessions.push_back(r.session);
    r.session = 0;
    r.reads.emplace_back();
    r.closes.push_back(false);
    ++r.frame;
    // The frames run against real sockets, so each one also waits 2 ms of wall time.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// The records of a recording: bytes read in a frame arrive with the record
// before it; a record holds at most 254 bytes, the rest arrives earlier.
std::vector<uint8_t> Records(const Recording& r, uint8_t header)
{
    const size_t n = r.choices.size();
    std::vector<std::vector<uint8_t>> data(r.reads.begin(), r.reads.end());
    // Count 255 is reserved for kServerCloses, so anything beyond 254 bytes in frame k moves to
    // the end of frame k - 1, keeping byte order. Walking down from the last frame lets a surplus
    // cascade: 600 bytes in frame 5 send 346 to frame 4, and if frame 4 then holds over 254, its
    // excess moves on to frame 3 at the next step.
    for (size_t k = n - 1; k > 0; --k)
        if (data[k].size() > 254) {
            const size_t extra = data[k].size() - 254;
            data[k - 1].insert(data[k - 1].end(), data[k].begin(), data[k].begin() + static_cast<std::ptrdiff_t>(extra));
            data[k].erase(data[k].begin(), data[k].begin() + static_cast<std::ptrdiff_t>(extra));
        }
    // Header 0: no connect fails and sends never fail.
    std::vector<uint8_t> out = {header};
    // A close is carried forward to the first frame that reads nothing, since a 255 count carries
    // no bytes. For example, if the close is seen in frame 7 and that frame read 10 bytes, record
    // 7 keeps its 10 bytes and the next empty frame gets kServerCloses.
    bool closing = false;
    for (size_t k = 0; k < n; ++k) {
        closing = closing || r.closes[k];
        const size_t count = std::min<size_t>(data[k].size(), 254);
        out.push_back(r.choices[k]);
        out.push_back(r.sessions[k]);
        if (closing && count == 0) {
            out.push_back(kServerCloses);
            closing = false;
            continue;
        }
        out.push_back(static_cast<uint8_t>(count));
        out.insert(out.end(), data[k].begin(), data[k].begin() + static_cast<std::ptrdiff_t>(count));
    }
    return out;
}

// A second member of room 0 on a thread of its own, a bare protocol client:
// it enters and accepts any start, so the player's start request goes
// through and the game-start window opens.
struct OtherMember {
    // Polled by Run's loop; set by the destructor before joining.
    std::atomic<bool> stop{false};
    // Set once sign-in and entering room 0 both succeeded; Start waits on it.
    std::atomic<bool> entered{false};
    std::thread thread;

    // Any failure to sign in, to enter room 0, or a Listen result other than Waiting ends the
    // thread quietly. `seen` makes each received event be answered once: a start request with an
    // accept, a start with a game end.
    void Run(const std::string& server)
    {
        lobbytest::Client c;
        if (!c.SignIn(server, "player04", "pass0004") ||
            c.Ask(lobbyEnterRequest(0, ""), CLobbyExchange::kNumber) != lobbytest::Outcome::Done)
            return;
        entered = true;
        size_t seen = 0;
        while (!stop) {
            if (c.Listen(10) != lobbytest::Outcome::Waiting)
                return;
            for (; seen < c.events.size(); ++seen) {
                if (c.events[seen].code == kLobbyEventStartAsked)
                    c.Ask(lobbyRequest(kLobbyAcceptStart), CLobbyExchange::kNoReply);
                else if (c.events[seen].code == kLobbyEventStartNow)
                    c.Ask(lobbyRequest(kLobbyGameEnd), CLobbyExchange::kNoReply);
            }
        }
    }
    // Waits at most 500 × 10 ms = 5 s for the member to enter, and goes on even if it has not.
    void Start(const std::string& server)
    {
        thread = std::thread([this, server] { Run(server); });
        for (int i = 0; i < 500 && !entered; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~OtherMember()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
    }
};

struct Script {
    const char* name;
    // Sent as "mode <mode>" before the run; an empty mode sends nothing.
    const char* mode;  // the server's mode before the run ("" none)
    // Only affects whether a script that did not reach its last step is reported.
    bool endsInFault;  // the game stops at a protocol error before the script's end
    bool otherMember;  // a second member waits in room 0
    std::function<void(Driver&, lobbytest::LobbyServer&)> steps;
};

}  // namespace

// Returns 2 on wrong usage, and 1 if the game data, the server, a mode or a seed write fails.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_netmenu_seeds FOLDER\n");
        return 2;
    }
    // The game data set is built once and loaded into a fresh fake host for each script.
    mkgd::GameSet set;
    std::string error;
    if (!mkgd::MakeGameSet("", false, set, &error)) {
        std::fprintf(stderr, "fuzz_netmenu_seeds: %s\n", error.c_str());
        return 1;
    }
    lobbytest::LobbyServer server;
    if (!server.Start()) {
        std::fprintf(stderr, "fuzz_netmenu_seeds: the test lobby server did not start\n");
        return 1;
    }
    // The room list shows 30 room buttons a page. A button at (0, 0) is there except on the first
    // page, and one at (532, 0) except on the last page, which is how the paging steps tell the
    // pages apart: 30, 30, then 1.
    const std::vector<Script> scripts = {
        {"visit", "", false, false, [](Driver& d, lobbytest::LobbyServer&) {
             RecordLogin(d, "player01", "pass0001\r");
             d.Add("first page", [] {
                 return RoomButtonCount() == 30 && !lobbytest::ButtonAt(0, 0, kListWidth) && ClickAt(532, 0);
             });
             d.Add("second page", [] {
                 return RoomButtonCount() == 30 && lobbytest::ButtonAt(0, 0, kListWidth) && ClickAt(532, 0);
             });
             d.Add("last page", [] {
                 return RoomButtonCount() == 1 && !lobbytest::ButtonAt(532, 0, kListWidth) && ClickAt(0, 0, kListWidth);
             });
             d.Add("back", [] {
                 return RoomButtonCount() == 30 && lobbytest::ButtonAt(532, 0, kListWidth) && ClickAt(0, 0, kListWidth);
             });
             // Room rows are 40 pixels apart: room 0 is clicked at y 35 and room 3 at 35 + 3 × 40
             // = 155.
             d.Add("enter room 0", [] {
                 return RoomButtonCount() == 30 && !lobbytest::ButtonAt(0, 0, kListWidth) && ClickAt(-13, 35);
             });
             RecordTyping(d, "say hello",
                       [] { return LogHas("チャットルームに入室しました。") ? EditNear(430, 415, 0) : nullptr; },
                       "hello\r");
             d.Add("lines came back", [] { return LogHas("[alpha] hello"); });
             RecordLeaveAndLogout(d);
         }},
        {"handle", "", false, false, [](Driver& d, lobbytest::LobbyServer&) {
             RecordLogin(d, "player03", "pass0003\r");
             auto nameBox = [] { return FrontModal() ? nullptr : EditNear(125, 55, 0); };
             RecordTyping(d, "handle", nameBox, "gamma\r");
             // The second button from the left turns the proposed handle down; after typing it
             // again, the leftmost one accepts it.
             d.Add("not this one", [] { return ClickBox(1); });
             RecordTyping(d, "handle again", nameBox, "gamma\r");
             d.Add("this one", [] { return ClickBox(0); });
             d.Add("empty room 3", [] { return RoomButtonCount() == 30 && ClickAt(-13, 155); });
             RecordTyping(d, "title", [] { return FrontModal() ? EditNear(0, 55, 0) : nullptr; }, "myroom\r");
             d.Add("in the room", [] { return LogHas("チャットルームに入室しました。"); });
             RecordLeaveAndLogout(d);
         }},
        {"wrong_password", "normal", false, false, [](Driver& d, lobbytest::LobbyServer&) {
             // These four scripts differ only in the server's mode and the password. Each one
             // dismisses the error box with its leftmost button and then cancels the sign-in.
             RecordLogin(d, "player01", "wrongpw1\r");
             d.Add("error box", [] { return ClickBox(0); });
             RecordCancelLogin(d);
         }},
        {"version_refused", "version-refused", false, false, [](Driver& d, lobbytest::LobbyServer&) {
             RecordLogin(d, "player01", "pass0001\r");
             d.Add("error box", [] { return ClickBox(0); });
             RecordCancelLogin(d);
         }},
        {"close_login", "close-login", false, false, [](Driver& d, lobbytest::LobbyServer&) {
             RecordLogin(d, "player01", "pass0001\r");
             d.Add("error box", [] { return ClickBox(0); });
             RecordCancelLogin(d);
         }},
        {"close_handle", "close-handle", false, false, [](Driver& d, lobbytest::LobbyServer&) {
             RecordLogin(d, "player01", "pass0001\r");
             d.Add("error box", [] { return ClickBox(0); });
             RecordCancelLogin(d);
         }},
        {"empty_title", "", false, false, [](Driver& d, lobbytest::LobbyServer& s) {
             RecordLogin(d, "player01", "pass0001\r");
             // The mode is told inside the step, after sign-in has gone through, so only the room
             // entry sees it; if Tell fails, `&&` skips the click.
             d.Add("enter room 0",
                   [&s] { return RoomButtonCount() == 30 && s.Tell("mode title-empty") && ClickAt(-13, 35); });
             d.Add("list again", [] { return RoomButtonCount() == 30 && !FrontModal(); });
             d.Add("logout", [] { return FrontModal() || (ClickAt(230, 0, kListWidth), false); });
             d.Add("logout yes", [] { return ClickBox(0); });
             RecordCancelLogin(d);
         }},
        {"members_85", "", true, false, [](Driver& d, lobbytest::LobbyServer& s) {
             RecordLogin(d, "player01", "pass0001\r");
             d.Add("enter room 0",
                   [&s] { return RoomButtonCount() == 30 && s.Tell("mode members-85") && ClickAt(-13, 35); });
         }},
        {"start", "", false, true, [](Driver& d, lobbytest::LobbyServer&) {
             RecordLogin(d, "player01", "pass0001\r");
             d.Add("enter room 0", [] { return RoomButtonCount() == 30 && ClickAt(-13, 35); });
             d.Add("in the room", [] { return LogHas("チャットルームに入室しました。"); });
             d.Add("start", [] { return FrontModal() || (ClickAt(6, 225), false); });
             d.Add("start yes", [] { return ClickBox(0); });
             d.Add("start window", [] { return !FrontModal() && ClickAt(100, 100); });
             d.Add("start window yes", [] {
                 // The bits are recorded in the same frame as the click, so the fuzzer's session
                 // moves at the same point.
                 g_rec->session = StartDone;  // the others accept at once
                 return ClickBox(0);
             });
             d.Add("back in the room", [] { return LogHas("チャットルームに入室しました。") && !FrontModal(); });
             RecordLeaveAndLogout(d);
         }},
    };
    int written = 0;
    for (const Script& script : scripts) {
        FakeHost host;
        host.SetRecording(false);
        std::string ini;
        for (const auto& file : set.Files()) {
            if (file.first == "config.ini")
                ini = std::string(file.second.begin(), file.second.end());
            else if (file.first.compare(0, 5, "data/") == 0)
                host.AddFile(file.first, file.second);
        }
        configMakeProfile = CMemoryProfile::Make;
        CMemoryProfile::Files().clear();
        CMemoryProfile::Load("config.ini", ini + "\n[Lobby]\nHost=" + server.Address() + "\n");
        // The socket host functions are installed first, then four of them are wrapped for
        // recording; sends are not wrapped because nothing they carry goes into a record.
        lobbytest::InstallHostNet();
        g_host.ksRecvNetData = RecordRecv;
        g_host.ksRecvNetNumber = RecordRecvNumber;
        g_host.ksIsNetError = RecordIsError;
        g_host.ksConnectNet = RecordConnect;
        if (script.mode[0] && !server.Tell(std::string("mode ") + script.mode)) {
            std::fprintf(stderr, "fuzz_netmenu_seeds: the server refused mode %s\n", script.mode);
            return 1;
        }
        // The second member is in room 0 before the recording starts, and it is destroyed at the
        // end of the iteration, which stops and joins its thread.
        std::unique_ptr<OtherMember> other;
        if (script.otherMember) {
            other = std::make_unique<OtherMember>();
            other->Start(server.Address());
        }
        Recording recording;
        Driver driver;
        // Steps are added before g_rec and the frame hook are set, since the hook runs the driver
        // from the first frame on.
        script.steps(driver, server);
        g_rec = &recording;
        g_driver = &driver;
        InstallFrameEnd(RecordingFrameEnd);
        // A script that stalls ends here; the recording up to there is kept.
        host.SetExitFrame(1500);
        RunLobby();
        g_rec = nullptr;
        g_driver = nullptr;
        // A stalled script's recording is still written as a seed.
        if (!driver.Done() && !script.endsInFault)
            std::fprintf(stderr, "fuzz_netmenu_seeds: %s stopped before \"%s\"\n", script.name, driver.Next().c_str());
        // Each seed file is named after its script and starts with header 0.
        if (!fuzzseed::WriteSeedOrSay("fuzz_netmenu_seeds", std::string(argv[1]) + "/" + script.name,
                                      Records(recording, 0)))
            return 1;
        ++written;
    }
    std::printf("%d seeds\n", written);
    return 0;
}
