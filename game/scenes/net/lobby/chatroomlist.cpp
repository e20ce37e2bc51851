// The room list: the lobby's chat rooms thirty at a time (three columns of
// ten buttons), paging, entering a room (an empty one under a title the
// player gives), and logging out. One request at a time goes through a
// CLobbyExchange; page and room clicks act only between requests, but the
// logout is asked at once, also while a reply is awaited: the wait stands
// still under the question, a No takes it up again, and a Yes gives it up
// and writes the logout request at once (the server takes a request whatever
// reply it still owes).
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "game/frame/hostapi.h"
#include "game/frame/ui/uibutton.h"
#include "game/frame/ui/uiedit.h"
#include "game/frame/ui/uimsgbox.h"
#include "game/scenes/menu/menuresources.h"
#include "game/scenes/net/lobby/lobbylink.h"
#include "game/scenes/net/lobby/netmenu.h"
#include "game/scenes/net/lobby/netmenuui.h"

namespace {

constexpr int32_t kPage = 30;
// A logout that cannot be written at once is tried again for this many frames
// (about five seconds), and the server's close is waited for as many again.
constexpr int32_t kLogoutFrames = 300;
// An idle page is fetched again after this many frames.
constexpr int32_t kRefreshFrames = 600;

enum Step {
    kCount,          // ask for the number of rooms
    kCountReply,
    kPageSetup,      // lay out the page's buttons
    kRecord,         // ask for the next record of the page
    kRecordReply,
    kIdle,
    kLogoutAsk,
    kLogoutSend,
    kLogoutWait,
    kChooseRoom,
    kTitlePrompt,
    kEnter,
    kEnterReply,
    kEnterRefused,
};

class CRoomList {
public:
    explicit CRoomList(const CNetRef& net) : net_(net) {}
    bool Run();

private:
    void ActOnClick();
    void AskLogout();
    bool SendLogout();
    void RunStep();
    void RememberClicks(bool remember);
    void SetUpPage();
    void BuildButton(int32_t j, const LobbyRoom& room);
    void OpenTitlePrompt();
    void TitlePrompt();
    void CloseAll();

    const CNetRef& net_;
    CLobbyExchange exchange_;
    CUiWindow window_;
    CUiButton logout_, previous_, next_;
    std::unique_ptr<CUiButton> rooms_[kPage];
    int32_t members_[kPage] = {};
    CUiMessageBox error_, logoutBox_, refused_;
    CUiWindow prompt_;
    CUiEdit titleEdit_;
    CUiButton enterButton_, cancelButton_;

    int32_t first_ = 0;
    int32_t total_ = 0;
    int32_t pageCount_ = 0;
    int32_t previousPageCount_ = -1;
    int32_t j_ = 0;
    int32_t selected_ = 0;
    int32_t selectedMembers_ = 0;
    char title_[kLobbyTitleMax] = {};
    int32_t idle_ = 0;
    int32_t step_ = kCount;
    int32_t afterLogoutNo_ = kPageSetup;  // where a No to the logout leads
    bool inputAllowed_ = false;
    bool clickLogout_ = false, clickNext_ = false, clickPrevious_ = false;
    int32_t clickRoom_ = -1;
    bool done_ = false;
    bool result_ = false;
};

bool Shown(const CUiControl& control)
{
    return control.GetOwner() != nullptr;
}

bool CRoomList::Run()
{
    netmenuPrepare();
    window_.Create("チャットルーム一覧", 0, 0, 640, 480, 0);
    logout_.Create(&window_, "サーバーからログアウト", 230, 0);
    menuStartClock();
    for (;;) {
        if (error_.IsOpen()) {
            if (error_.TakeOk()) {
                CloseAll();
                return false;
            }
        } else if (step_ != kLogoutWait && lobbyIsNetError(net_)) {
            exchange_.Cancel();
            error_.Open(kNetErrorTitle, kNetErrorText, 0);
            netmenuPlay(kNetSoundError);
        } else {
            if (clickLogout_)
                AskLogout();
            else if (inputAllowed_)
                ActOnClick();
            lobbyClearQueue();
            const int32_t ran = step_;
            RunStep();
            if (done_) {
                CloseAll();
                return result_;
            }
            RememberClicks(ran >= kPageSetup && ran <= kIdle);
        }
        netmenuLobbyFrame(net_);
    }
}

// The logout question, at any step but the logout's own and those that show
// a box of their own (a click made just before it opened is dropped). A reply
// that is awaited stays owed: after a No its step goes on waiting for it.
void CRoomList::AskLogout()
{
    const bool boxOpen = step_ == kTitlePrompt || step_ == kEnterRefused;
    if (!boxOpen && step_ != kLogoutAsk && step_ != kLogoutSend && step_ != kLogoutWait) {
        afterLogoutNo_ = exchange_.Busy() ? step_ : kPageSetup;
        step_ = kLogoutAsk;
    }
    clickLogout_ = clickNext_ = clickPrevious_ = false;
    clickRoom_ = -1;
}

// Writes request 0 on the connection now, beside whatever the reader is doing.
bool CRoomList::SendLogout()
{
    const std::vector<uint8_t> request = lobbyRequest(kLobbyLogout);
    CHostLobbyLink link(net_);
    return link.Send(request.data(), static_cast<int32_t>(request.size()));
}

void CRoomList::ActOnClick()
{
    if (clickNext_) {
        first_ += kPage;
        previousPageCount_ = 0;
        step_ = kPageSetup;
    } else if (clickPrevious_) {
        first_ = std::max(0, first_ - kPage);
        previousPageCount_ = 0;
        step_ = kPageSetup;
    } else if (clickRoom_ >= 0) {
        selected_ = first_ + clickRoom_;
        selectedMembers_ = members_[clickRoom_];
        step_ = kChooseRoom;
    }
    clickLogout_ = clickNext_ = clickPrevious_ = false;
    clickRoom_ = -1;
}

void CRoomList::RunStep()
{
    inputAllowed_ = false;
    switch (step_) {
    case kCount:
        exchange_.Start(lobbyRequest(kLobbyCountRooms), CLobbyExchange::kNumber);
        step_ = kCountReply;
        break;
    case kCountReply:
        if (lobbyStep(exchange_, net_) == CLobbyExchange::kDone) {
            // A negative total counts as no rooms.
            total_ = std::max(0, exchange_.Number());
            step_ = kPageSetup;
        }
        break;
    case kPageSetup:
        SetUpPage();
        step_ = kRecord;
        break;
    case kRecord:
        if (j_ >= pageCount_) {
            idle_ = 0;
            step_ = kIdle;
            break;
        }
        {
            const int32_t room = first_ + j_;
            exchange_.Start(lobbyRequest(kLobbyRoomRecord, &room, 4), CLobbyExchange::kBody, kLobbyRecordMax,
                            kLobbyBadRecord);
        }
        step_ = kRecordReply;
        break;
    case kRecordReply:
        if (lobbyStep(exchange_, net_) == CLobbyExchange::kDone) {
            LobbyRoom room;
            LobbyFault fault;
            const std::vector<uint8_t>& body = exchange_.Body();
            if (!lobbyParseRoom(body.data(), static_cast<int32_t>(body.size()), &room, &fault))
                lobbyFatal(fault);
            inputAllowed_ = true;
            BuildButton(j_, room);
            ++j_;
            step_ = kRecord;
        }
        break;
    case kIdle: {
        inputAllowed_ = true;
        if (++idle_ >= kRefreshFrames)
            step_ = kPageSetup;
        int32_t stray = 0;
        g_host.ksRecvNetNumber(&stray, net_->handle);
        break;
    }
    case kLogoutAsk:
        if (!logoutBox_.IsOpen())
            logoutBox_.Open("ログアウト", "本当にログアウトしますか？", kUiMessageYesNo);
        if (logoutBox_.TakeYes()) {
            logoutBox_.Close();
            // The owed reply is given up and never read; the reader finishes
            // a run it is inside of and then stops.
            exchange_.Cancel();
            shareEndRecv();
            idle_ = 0;
            step_ = SendLogout() ? kLogoutWait : kLogoutSend;
        } else if (logoutBox_.TakeNo()) {
            logoutBox_.Close();
            step_ = afterLogoutNo_;
        }
        break;
    case kLogoutSend:
        // The connection took nothing last frame: tried again, not for ever.
        if (SendLogout()) {
            idle_ = 0;
            step_ = kLogoutWait;
        } else if (++idle_ >= kLogoutFrames) {
            done_ = true;
            result_ = false;
        }
        break;
    case kLogoutWait: {
        // Waits for the server's close, but not for ever: the caller then
        // drops the connection itself. What arrives meanwhile is dropped,
        // once the reader has read any run it is inside of to its end.
        int32_t stray = 0;
        if (lobbyReader().Settled())
            g_host.ksRecvNetNumber(&stray, net_->handle);
        if (lobbyIsNetError(net_) || ++idle_ >= kLogoutFrames) {
            done_ = true;
            result_ = false;
        }
        break;
    }
    case kChooseRoom:
        if (selectedMembers_ > 0) {
            title_[0] = 0;
            step_ = kEnter;
        } else {
            OpenTitlePrompt();
            step_ = kTitlePrompt;
        }
        break;
    case kTitlePrompt:
        TitlePrompt();
        break;
    case kEnter:
        exchange_.Start(lobbyEnterRequest(selected_, title_), CLobbyExchange::kNumber);
        step_ = kEnterReply;
        break;
    case kEnterReply:
        if (lobbyStep(exchange_, net_) == CLobbyExchange::kDone) {
            if (exchange_.Number() != 0) {
                done_ = true;
                result_ = true;
            } else {
                step_ = kEnterRefused;
            }
        }
        break;
    case kEnterRefused:
        if (netmenuNotice(refused_, "入室エラー", "チャットルームに入室できませんでした。"))
            step_ = kPageSetup;
        break;
    default:
        break;
    }
}

void CRoomList::SetUpPage()
{
    const int64_t left = static_cast<int64_t>(total_) - first_;
    pageCount_ = static_cast<int32_t>(std::clamp<int64_t>(left, 0, kPage));
    if (pageCount_ != previousPageCount_) {
        for (std::unique_ptr<CUiButton>& b : rooms_)
            b.reset();
    }
    previousPageCount_ = pageCount_;
    j_ = 0;
    if (first_ == 0)
        previous_.Close();
    else if (!Shown(previous_))
        previous_.Create(&window_, " 　前へ　 ", 0, 0);
    if (static_cast<int64_t>(first_) + kPage >= total_)
        next_.Close();
    else if (!Shown(next_))
        next_.Create(&window_, " 　次へ　 ", 532, 0);
}

void CRoomList::BuildButton(int32_t j, const LobbyRoom& room)
{
    members_[j] = room.MemberCount();
    char caption[160];
    if (!room.title.empty()) {
        const bool full = members_[j] >= kLobbyMembers || room.closed != 0;
        std::snprintf(caption, sizeof caption, "No.%- 21d%s\n%s", static_cast<int>(first_ + j),
                      full ? "満室です" : "入れます", room.title.c_str());
    } else {
        std::snprintf(caption, sizeof caption, "No.%- 21d入れます\n<<開いています>>", static_cast<int>(first_ + j));
    }
    if (rooms_[j]) {
        rooms_[j]->SetCaption(caption);
    } else {
        rooms_[j] = std::make_unique<CUiButton>();
        rooms_[j]->Create(&window_, caption, 213 * (j / 10) - 13, 40 * (j % 10) + 35);
    }
}

// Takes this frame's clicks. The logout is always kept; the others only
// when `remember` (the page's steps and the idle step).
void CRoomList::RememberClicks(bool remember)
{
    const bool logout = logout_.TakeClicked();
    const bool next = Shown(next_) && next_.TakeClicked();
    const bool previous = Shown(previous_) && previous_.TakeClicked();
    int32_t room = -1;
    for (int32_t i = 0; i < kPage; ++i)
        if (rooms_[i] && rooms_[i]->TakeClicked() && room < 0)
            room = i;
    if (logout)
        clickLogout_ = true;
    if (!remember || logout)
        return;
    if (next)
        clickNext_ = true;
    else if (previous)
        clickPrevious_ = true;
    else if (room >= 0)
        clickRoom_ = room;
}

void CRoomList::OpenTitlePrompt()
{
    netmenuOpenCentred(prompt_, "部屋タイトルを入力してください", 200, 70, kUiWindowModal);
    titleEdit_.Create(&prompt_, 0, 0, kLobbyTitleMax - 1, 0, true);
    enterButton_.Create(&prompt_, " 　入室　 ", 0, 55);
    cancelButton_.Create(&prompt_, "キャンセル", 120, 55);
    prompt_.FocusControl(&titleEdit_);
}

void CRoomList::TitlePrompt()
{
    if (cancelButton_.TakeClicked() | titleEdit_.TakeEscape()) {
        prompt_.Destroy();
        step_ = kPageSetup;
        return;
    }
    if (enterButton_.TakeClicked() | titleEdit_.TakeEnter()) {
        titleEdit_.GetText(title_, sizeof title_);
        if (title_[0]) {
            prompt_.Destroy();
            step_ = kEnter;
        }
    }
}

void CRoomList::CloseAll()
{
    prompt_.Destroy();
    for (std::unique_ptr<CUiButton>& b : rooms_)
        b.reset();
    window_.Destroy();
}

}  // namespace

bool netmenuChatroomList(const CNetRef& net)
{
    CRoomList list(net);
    return list.Run();
}
