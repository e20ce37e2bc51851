// The chat room: the room's title and members, the chat log and line entry,
// leaving, and arranging a game start with the other three members (the
// asking member becomes the session's host; the others connect to the
// address the lobby relays in pieces). Requests go through a CLobbyExchange;
// between requests the reader keeps running and the room's events are taken
// from the queue whenever the reader is between two packets.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/frame/hostapi.h"
#include "game/frame/ui/uibutton.h"
#include "game/frame/ui/uiedit.h"
#include "game/frame/ui/uilabel.h"
#include "game/frame/ui/uimsgbox.h"
#include "game/frame/ui/uitextlog.h"
#include "game/scenes/menu/menuresources.h"
#include "game/scenes/net/lobby/lobbygame.h"
#include "game/scenes/net/lobby/lobbylink.h"
#include "game/scenes/net/lobby/lobbymembers.h"
#include "game/scenes/net/lobby/netmenu.h"
#include "game/scenes/net/lobby/netmenuui.h"

namespace {

// Title of every start-related box and the caption of the start button.
const char kStartTitle[] = "ゲーム開始";

// Keeps the reader running and, while it is between two packets, hands the
// queued events to take in order until take returns true (a packet that is
// not an event is passed over; a fault ends the game). True when take did.
template <class Take>
bool TakeEvents(Take take)
{
    CLobbyReader& reader = lobbyReader();
    // If the reader is idle, receiving is started first. Events are handed out only while the
    // reader sits at kMarker, between two packets.
    if (reader.GetStep() == CLobbyReader::kIdle)
        shareBeginRecv();
    if (reader.GetStep() != CLobbyReader::kMarker)
        return false;
    // Each packet taken here leaves the queue, including events that take refuses. A true from
    // take stops the loop and leaves the remaining packets queued.
    for (LobbyPacket packet; reader.TakePacket(&packet);) {
        LobbyEvent event;
        LobbyFault fault;
        const LobbyParse parsed = lobbyParseEvent(packet, &event, &fault);
        if (parsed == LobbyParse::Fault)
            lobbyFatal(fault);
        if (parsed == LobbyParse::Event && take(event))
            return true;
    }
    return false;
}

// One visit to a room: Run calls Frame once per frame until the player leaves, a game starts or
// the network fails. Only one exchange runs at a time. Frame works through pending jobs in a fixed
// order: member list, chat line, leaving, own start request, answering another member's request,
// and last idle events and input.
class CChatRoom {
public:
    explicit CChatRoom(const CNetRef& net) : net_(net) {}
    bool Run();

private:
    enum Outcome { kStay, kLeft, kStarted };

    bool FetchTitle();
    void BuildScreen();
    void RebuildLabels();
    Outcome Frame();
    bool Exchange();
    bool Exchange(std::vector<uint8_t> request, CLobbyExchange::Reply reply, int32_t max = 0,
                  const char* format = nullptr);
    Outcome Idle();
    void IdleEvent(const LobbyEvent& event);
    void IdleInput();
    Outcome OwnRequest();
    Outcome Answering();
    // Keeps the reader running; the first event 4 or 5 of the queue, else -1.
    int32_t StartEvent(LobbyEvent* event);
    bool StartCame(CUiMessageBox& box, const char* text, LobbyEvent* event);
    void OpenCancelled(CUiMessageBox& box, const std::string& handle);
    bool CancelledSeen(CUiMessageBox& box);
    void Log(const char* format, const std::string& a, const std::string& b = std::string());

    // Held by reference, so the CNetRef given to the constructor must outlive the room.
    const CNetRef& net_;
    CLobbyExchange exchange_;
    CLobbyMembers members_;
    CLobbyAddress address_;
    std::string title_;

    CUiWindow listWindow_, roomWindow_;
    CUiButton leaveButton_, startButton_, sayButton_;
    std::unique_ptr<CUiLabel> labels_[kLobbyMembers];
    CUiTextLog log_;
    CUiEdit edit_;
    // The three boxes stay apart: the leave question, the own start request
    // (its question, waits and notices) and another member's request (its
    // question, wait and cancellation).
    CUiMessageBox leaveBox_, ownBox_, answerBox_;

    // Set wherever membership changes; the labels are rebuilt at the start of the next Frame.
    bool labelsDirty_ = false;
    bool listWanted_ = false;
    bool chatToSend_ = false;
    bool leaving_ = false;
    bool ownRequest_ = false;
    bool answering_ = false;
    bool startAsked_ = false;   // the own start question box is open
    // Shared by OwnRequest and Answering: 0 to 3 follow their switches, and 4, set after a
    // cancellation notice, falls to their default case and waits for OK.
    int32_t step_ = 0;
    // True while exchange_ runs a request started through Exchange or OwnRequest, so repeated
    // Exchange calls step it instead of starting it again.
    bool exchangeStarted_ = false;
    char line_[kLobbyLineMax + 1] = {};
};

// Returns true only when a game start was arranged; a failed title fetch, leaving or a network
// error all return false.
bool CChatRoom::Run()
{
    netmenuPrepare();
    members_.Clear();
    lobbyClearQueue();
    menuStartClock();
    if (!FetchTitle())
        return false;
    BuildScreen();
    for (;;) {
        const Outcome outcome = Frame();
        if (outcome != kStay) {
            // All three boxes are closed on every way out, whichever was open.
            answerBox_.Close();
            ownBox_.Close();
            leaveBox_.Close();
            return outcome == kStarted;
        }
        netmenuLobbyFrame(net_);
        if (lobbyIsNetError(net_))
            return false;
    }
}

bool CChatRoom::FetchTitle()
{
    exchange_.Start(lobbyRequest(kLobbyRoomTitle), CLobbyExchange::kBody, kLobbyTitleMax, kLobbyBadTitle);
    for (;;) {
        if (lobbyStep(exchange_, net_) == CLobbyExchange::kDone) {
            const std::vector<uint8_t>& body = exchange_.Body();
            title_ = lobbyParseTitle(body.data(), static_cast<int32_t>(body.size()));
            if (!title_.empty())
                return true;
            // An empty title is a failed entry: leave the room, back to the list.
            exchange_.Start(lobbyRequest(kLobbyLeaveRoom), CLobbyExchange::kNoReply);
            // The leave request expects no reply; the loop keeps the lobby frame running until
            // lobbyStep reports it done.
            while (lobbyStep(exchange_, net_) != CLobbyExchange::kDone) {
                netmenuLobbyFrame(net_);
                if (lobbyIsNetError(net_))
                    return false;
            }
            // Even after leaving cleanly, the failed entry returns false so the caller goes back
            // to the list.
            return false;
        }
        netmenuLobbyFrame(net_);
        if (lobbyIsNetError(net_))
            return false;
    }
}

void CChatRoom::BuildScreen()
{
    listWindow_.Create("ユーザーの一覧", 520, 0, 120, 480, 0);
    leaveButton_.Create(&listWindow_, " 　退室　 ", 6, 415);
    roomWindow_.Create(title_.c_str(), 0, 0, 520, 480, 0);
    edit_.Create(&roomWindow_, 0, 395, 80, 0, true);
    sayButton_.Create(&roomWindow_, "発言する", 430, 415);
    log_.Create(&roomWindow_, 0, 0, 80, 27);
    roomWindow_.FocusControl(&edit_);
    log_.Append("チャットルームに入室しました。\n");
    netmenuPlay(kNetSoundEntered);
    // These make the first Frame rebuild the labels and fetch the member list before any event is
    // handled.
    labelsDirty_ = true;
    listWanted_ = true;
    menuStartClock();
}

void CChatRoom::RebuildLabels()
{
    labelsDirty_ = false;
    // All labels are dropped and made again in member order, so a departed member leaves no gap.
    // Each takes 60 pixels, so member 2 sits at y 120.
    for (std::unique_ptr<CUiLabel>& label : labels_)
        label.reset();
    const int32_t count = members_.Count();
    for (int32_t n = 0; n < count; ++n) {
        char text[96];
        // Ids are zero-padded to six digits: id 42 shows as dv000042.
        std::snprintf(text, sizeof text, "dv%06d\n%s\n－－－－－－－－", static_cast<int>(members_.At(n).id),
                      members_.At(n).handle.c_str());
        labels_[n] = std::make_unique<CUiLabel>();
        labels_[n]->Create(&listWindow_, text, 0, 60 * n, kUiAlignLeft, 0);
    }
    // The start button exists only while the room is full; the GetOwner test keeps it from being
    // created twice.
    if (count == kLobbyMembers) {
        if (!startButton_.GetOwner())
            startButton_.Create(&listWindow_, kStartTitle, 6, 225);
    } else {
        startButton_.Close();
    }
}

CChatRoom::Outcome CChatRoom::Frame()
{
    if (labelsDirty_)
        RebuildLabels();
    // Each pending job returns kStay until its exchange is done. Events and input therefore wait
    // while the list, a chat line or the leave request is in flight.
    if (listWanted_) {
        if (Exchange(lobbyRequest(kLobbyRoomMembers), CLobbyExchange::kBody, kLobbyMemberListMax,
                     kLobbyBadMemberList)) {
            LobbyMember list[kLobbyMembers];
            const std::vector<uint8_t>& body = exchange_.Body();
            lobbyParseMembers(body.data(), static_cast<int32_t>(body.size()), list);
            // The fetched list is merged into members_ rather than replacing it.
            members_.Merge(list);
            labelsDirty_ = true;
            listWanted_ = false;
        }
        return kStay;
    }
    if (chatToSend_) {
        if (Exchange(lobbyTextRequest(kLobbyChat, line_), CLobbyExchange::kNoReply))
            chatToSend_ = false;
        return kStay;
    }
    if (leaving_) {
        if (Exchange(lobbyRequest(kLobbyLeaveRoom), CLobbyExchange::kNoReply)) {
            netmenuPlay(kNetSoundLeft);
            // The room ends only once the leave request is done.
            return kLeft;
        }
        return kStay;
    }
    if (ownRequest_)
        return OwnRequest();
    if (answering_)
        return Answering();
    return Idle();
}

// Steps the running exchange; true (and the exchange is over) when done.
bool CChatRoom::Exchange()
{
    if (lobbyStep(exchange_, net_) != CLobbyExchange::kDone)
        return false;
    // Cleared so that the next Exchange call with a request starts a new exchange.
    exchangeStarted_ = false;
    return true;
}

// The same, starting the exchange with the request at the first call; later
// calls of the same exchange step it (their request is not sent).
bool CChatRoom::Exchange(std::vector<uint8_t> request, CLobbyExchange::Reply reply, int32_t max,
                         const char* format)
{
    // The request argument is built at every call but used only at the first.
    if (!exchangeStarted_) {
        exchange_.Start(std::move(request), reply, max, format);
        exchangeStarted_ = true;
    }
    return Exchange();
}

CChatRoom::Outcome CChatRoom::Idle()
{
    // Because take returns false for every event, all queued events are handled this frame.
    TakeEvents([this](const LobbyEvent& event) {
        IdleEvent(event);
        return false;
    });
    IdleInput();
    return kStay;
}

void CChatRoom::IdleEvent(const LobbyEvent& event)
{
    switch (event.code) {
    case kLobbyEventChat:
        Log("[%s] %s\n", event.handle, event.text);
        break;
    case kLobbyEventEntered:
        // Logged and sounded only when Enter returns true, so an entry it refuses stays silent;
        // Leave below works the same way.
        if (members_.Enter(event.memberId, event.handle)) {
            Log("%sさんが入室しました。\n", event.handle);
            labelsDirty_ = true;
            netmenuPlay(kNetSoundEntered);
        }
        break;
    case kLobbyEventLeft:
        if (members_.Leave(event.memberId)) {
            Log("%sさんが退室しました。\n", event.handle);
            labelsDirty_ = true;
            netmenuPlay(kNetSoundLeft);
        }
        break;
    case kLobbyEventStartAsked: {
        // A newer start request replaces any answer box still open.
        answerBox_.Close();
        char text[160];
        std::snprintf(text, sizeof text, "%sさんからゲーム開始の要求が来ています。\nゲームを開始しますか？",
                      event.handle.c_str());
        answerBox_.Open(kStartTitle, text, kUiMessageYesNo);
        // From the next Frame on, Answering runs instead of Idle; IdleInput, called later this
        // frame, returns at once.
        answering_ = true;
        step_ = 0;
        // shareEndRecv is called on every move from Idle to a step that sends requests: here, and
        // for chat, leaving and the own start request.
        shareEndRecv();
        netmenuPlay(kNetSoundAsk);
        break;
    }
    case kLobbyEventAddressBegin:
        // The host's address arrives in pieces: Begin takes the length and the first piece, and
        // Append takes each later one. Answering hands the result to connectServer.
        address_.Begin(event.addressLength, event.text);
        break;
    case kLobbyEventAddressMore:
        address_.Append(event.text);
        break;
    default:
        break;
    }
}

void CChatRoom::IdleInput()
{
    if (answering_)
        return;
    // The single | evaluates both calls, so a click and an Enter in the same frame are both taken.
    if (sayButton_.TakeClicked() | edit_.TakeEnter()) {
        edit_.GetText(line_, sizeof line_);
        edit_.Clear(true);
        // An empty line is not sent.
        if (line_[0]) {
            chatToSend_ = true;
            shareEndRecv();
        }
    }
    if (leaveBox_.IsOpen()) {
        if (leaveBox_.TakeYes()) {
            leaveBox_.Close();
            leaving_ = true;
            shareEndRecv();
        } else if (leaveBox_.TakeNo()) {
            leaveBox_.Close();
        }
    } else if (leaveButton_.TakeClicked()) {
        leaveBox_.Open("チャット退室", "チャットルームから退室しますか？", kUiMessageYesNo);
    }
    // startAsked_ covers both boxes opened below: the notice when the session is down and the
    // yes/no question.
    if (startAsked_) {
        const bool down = g_lobbyGame.isSessionDown();
        const bool yes = ownBox_.TakeYes();
        const bool no = ownBox_.TakeNo();
        // With the session down, any answer only closes the box; with it up, Yes moves on to the
        // own start request.
        if (down && (yes || no)) {
            ownBox_.Close();
            startAsked_ = false;
        } else if (!down && yes) {
            ownBox_.Close();
            startAsked_ = false;
            ownRequest_ = true;
            step_ = 0;
            shareEndRecv();
        } else if (no) {
            ownBox_.Close();
            startAsked_ = false;
        }
    } else if (startButton_.GetOwner() && startButton_.TakeClicked()) {
        // An address of kLobbyAddressMax characters or more closes the new session at once;
        // isSessionDown then picks the box below.
        if (g_lobbyGame.createServer() && std::strlen(g_lobbyGame.getServerAddress()) >= kLobbyAddressMax)
            g_lobbyGame.close();
        if (g_lobbyGame.isSessionDown())
            ownBox_.Open(kStartTitle, "DirectPlayの初期化ができませんでした。", 0);
        else
            ownBox_.Open(kStartTitle, " 　ゲームを開始しますか？　 ", kUiMessageYesNo);
        startAsked_ = true;
    }
}

int32_t CChatRoom::StartEvent(LobbyEvent* found)
{
    int32_t code = -1;
    TakeEvents([&](const LobbyEvent& event) {
        // Other events met before the first start or cancellation are taken from the queue and not
        // handled.
        if (event.code != kLobbyEventStartNow && event.code != kLobbyEventCancelled)
            return false;
        *found = event;
        code = event.code;
        return true;
    });
    return code;
}

// Waits for the start with the box showing text: true on the start (its
// sound played, the box closed); a cancellation opens its notice in the box.
bool CChatRoom::StartCame(CUiMessageBox& box, const char* text, LobbyEvent* event)
{
    // Opened once, without buttons; later calls leave it as it is.
    if (!box.IsOpen())
        box.Open(kStartTitle, text, kUiMessageNoButtons);
    const int32_t code = StartEvent(event);
    // A cancellation replaces the wait box with the notice and moves step_ to 4.
    if (code == kLobbyEventCancelled)
        OpenCancelled(box, event->handle);
    if (code != kLobbyEventStartNow)
        return false;
    netmenuPlay(kNetSoundAsk);
    box.Close();
    return true;
}

// The cancellation notice in the box of the side that was cancelled; the
// other boxes stay as they are.
void CChatRoom::OpenCancelled(CUiMessageBox& box, const std::string& handle)
{
    char text[96];
    std::snprintf(text, sizeof text, "%sさんによってキャンセルされました。", handle.c_str());
    box.Close();
    box.Open(kStartTitle, text, 0);
    netmenuPlay(kNetSoundError);
    // Step 4 is the default case of OwnRequest and Answering, which waits for this notice's OK.
    step_ = 4;
    shareEndRecv();
}

// True, and the step back at 0, once the cancellation notice is confirmed.
bool CChatRoom::CancelledSeen(CUiMessageBox& box)
{
    if (!box.TakeOk())
        return false;
    box.Close();
    step_ = 0;
    return true;
}

CChatRoom::Outcome CChatRoom::OwnRequest()
{
    switch (step_) {
    case 0:
        // The own session's address goes with the request, and the reply is read as a number.
        exchange_.Start(lobbyTextRequest(kLobbyRequestStart, g_lobbyGame.getServerAddress()),
                        CLobbyExchange::kNumber);
        exchangeStarted_ = true;
        step_ = 1;
        break;
    case 1:
        if (Exchange()) {
            ownBox_.Close();
            // A zero reply leads to the cancellation notice (step 2); any other value leads to
            // waiting for the start (step 3).
            step_ = exchange_.Number() == 0 ? 2 : 3;
        }
        break;
    case 2:
        if (netmenuNotice(ownBox_, kStartTitle, "開始要求はキャンセルされました。")) {
            ownRequest_ = false;
            step_ = 0;
        }
        break;
    case 3: {
        LobbyEvent event;
        if (StartCame(ownBox_, "他の人の承認を待っています", &event)) {
            // The handle carried by the start event becomes the player name.
            g_lobbyGame.setPlayerName(event.handle.c_str());
            return kStarted;
        }
        break;
    }
    default:
        if (CancelledSeen(ownBox_))
            ownRequest_ = false;
        break;
    }
    return kStay;
}

CChatRoom::Outcome CChatRoom::Answering()
{
    switch (step_) {
    case 0: {
        // Yes leads to accepting (step 2), No to declining (step 1).
        if (answerBox_.TakeYes())
            step_ = 2;
        else if (answerBox_.TakeNo())
            step_ = 1;
        LobbyEvent event;
        // Checked in the same frame: a cancellation sets step_ to 4, overriding a Yes or No taken
        // above.
        if (StartEvent(&event) == kLobbyEventCancelled)
            OpenCancelled(answerBox_, event.handle);
        break;
    }
    case 1:
        // Declining returns to Idle once the request is done, without waiting for a start.
        if (Exchange(lobbyRequest(kLobbyDeclineStart), CLobbyExchange::kNoReply)) {
            answering_ = false;
            step_ = 0;
            answerBox_.Close();
        }
        break;
    case 2:
        if (Exchange(lobbyRequest(kLobbyAcceptStart), CLobbyExchange::kNoReply)) {
            answerBox_.Close();
            step_ = 3;
        }
        break;
    case 3: {
        LobbyEvent event;
        if (StartCame(answerBox_, "他の人の返事を待っています", &event)) {
            // Connects using the start event's handle and the address assembled from the address
            // events.
            g_lobbyGame.connectServer(event.handle.c_str(), address_.Text().c_str());
            return kStarted;
        }
        break;
    }
    default:
        // Once the cancellation notice is confirmed, the room returns to Idle.
        if (CancelledSeen(answerBox_))
            answering_ = false;
        break;
    }
    return kStay;
}

void CChatRoom::Log(const char* format, const std::string& a, const std::string& b)
{
    char text[256];
    // The format takes up to two %s, and b is empty when only one is used. The text is cut to fit
    // 256 bytes.
    std::snprintf(text, sizeof text, format, a.c_str(), b.c_str());
    log_.Append(text);
}

}  // namespace

// True only when a game was started from the room.
bool netmenuChatroom(const CNetRef& net)
{
    CChatRoom room(net);
    return room.Run();
}
