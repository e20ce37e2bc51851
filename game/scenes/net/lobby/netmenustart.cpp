// The game-start window over the session (host and client), the game-end
// notice to the lobby and the box for a broken game session.
#include <memory>

#include "game/frame/hostapi.h"
#include "game/frame/ui/uibutton.h"
#include "game/frame/ui/uilabel.h"
#include "game/frame/ui/uimsgbox.h"
#include "game/scenes/menu/menuresources.h"
#include "game/scenes/net/lobby/lobbygame.h"
#include "game/scenes/net/lobby/lobbylink.h"
#include "game/scenes/net/lobby/netmenu.h"
#include "game/scenes/net/lobby/netmenuui.h"

namespace {

const char kStartTitle[] = "ゲーム開始";
const char kBrokenTitle[] = "エラー";
const char kBrokenText[] = "ネット接続が強制切断されました。";

// One object per netmenuConnection call; Run picks the host or the client step once from isServer
// and repeats it every frame until it returns.
class CStartWindow {
public:
    explicit CStartWindow(CNetRef& net) : net_(net) {}
    bool Run();

private:
    // One frame's host or client step: 1 started, 0 left, -1 stay.
    int32_t HostStep();
    int32_t ClientStep();
    void RebuildNames();

    // The caller's reference: a client's cancel empties it here, which releases the lobby
    // connection for the caller too.
    CNetRef& net_;
    bool host_ = false;
    CUiWindow window_;
    // Each rebuild makes fresh text lines; assigning a new unique_ptr destroys the line it
    // replaces.
    std::unique_ptr<CUiTextLine> names_[4];
    CUiButton startButton_;
    CUiMessageBox box_, broken_;
    // step_ is the state of HostStep or ClientStep; shown_ counts the non-empty names of the last
    // rebuild.
    int32_t step_ = 0;
    int32_t shown_ = 0;
};

bool CStartWindow::Run()
{
    // When this machine is neither host nor client, no window is opened, but ClientStep still runs
    // because host_ is false.
    host_ = g_lobbyGame.isServer();
    const bool client = g_lobbyGame.isClient();
    netmenuPrepare();
    if (host_ || client)
        netmenuOpenCentred(window_, "接続状況", 175, host_ ? 120 : 85);
    menuStartClock();
    for (;;) {
        // A broken session takes over from either step, even in the middle of a question.
        if (g_lobbyGame.isSessionDown()) {
            // The session went down: whatever box is open, the player can leave.
            if (!broken_.IsOpen()) {
                box_.Close();
                broken_.Open(kBrokenTitle, kBrokenText, 0);
                netmenuPlay(kNetSoundError);
            }
            if (broken_.TakeOk())
                return false;
        } else {
            // A client rebuilds the names only once connected; the host rebuilds them at any time.
            if (g_lobbyGame.takeNamesChanged() && (host_ || g_lobbyGame.isConnected()))
                RebuildNames();
            const int32_t result = host_ ? HostStep() : ClientStep();
            if (result >= 0)
                return result == 1;
        }
        netmenuFrame(true);
    }
}

void CStartWindow::RebuildNames()
{
    shown_ = 0;
    for (int32_t i = 0; i < 4; ++i) {
        // 17 bytes: a 16-character handle and its NUL.
        char name[17] = {};
        g_lobbyGame.getPlayerName(i, sizeof name, name);
        names_[i] = std::make_unique<CUiTextLine>();
        // The four names are stacked 20 pixels apart, at y 10, 30, 50 and 70.
        names_[i]->Create(&window_, name, 40, 10 + 20 * i, 0);
        shown_ += name[0] ? 1 : 0;
    }
}

// Step 0 offers the start (the button exists only with at least two names shown), 1 waits for the
// others' answers, and 2 shows the cancelled notice and goes back to 0.
int32_t CStartWindow::HostStep()
{
    switch (step_) {
    case 0:
        if (box_.IsOpen()) {
            if (box_.TakeYes()) {
                box_.Close();
                // With every other player gone nobody could answer the
                // request: it ends at once as cancelled.
                if (shown_ >= 2)
                    g_lobbyGame.requestStart();
                // If players left while the question was open and shown_ fell to 1, no request is
                // made and the notice comes straight away.
                step_ = shown_ >= 2 ? 1 : 2;
            } else if (box_.TakeNo()) {
                box_.Close();
            }
        } else if (shown_ < 2) {
            startButton_.Close();
        } else {
            if (!startButton_.GetOwner())
                startButton_.Create(&window_, kStartTitle, 100, 100);
            if (startButton_.TakeClicked())
                box_.Open(kStartTitle, "ゲームを開始しますか？", kUiMessageYesNo);
        }
        break;
    case 1:
        if (!box_.IsOpen())
            box_.Open(kStartTitle, "他の人の承認を待っています", kUiMessageNoButtons);
        if (g_lobbyGame.isGameStarted()) {
            netmenuPlay(kNetSoundAsk);
            return 1;
        }
        // The request ended without a start, which counts as cancelled.
        if (!g_lobbyGame.isStartPending()) {
            box_.Close();
            step_ = 2;
        }
        break;
    default:
        if (netmenuNotice(box_, kStartTitle, "キャンセルされました。"))
            step_ = 0;
        break;
    }
    return -1;
}

// Step 0 waits for the session with a cancel button, 1 waits for a request, 2 asks the player, 3
// waits after a yes, and 4 shows the cancelled notice and goes back to 1.
int32_t CStartWindow::ClientStep()
{
    switch (step_) {
    case 0:
        if (!box_.IsOpen())
            box_.Open("接続中", "サーバーへ接続中です", kUiMessageCancel);
        if (box_.TakeCancel()) {
            g_lobbyGame.cancelConnect();
            net_ = CNetRef();
            return 0;
        }
        if (g_lobbyGame.isConnected()) {
            box_.Close();
            step_ = 1;
        }
        break;
    case 1:
        if (g_lobbyGame.isStartRequested())
            step_ = 2;
        break;
    case 2:
        if (!box_.IsOpen()) {
            box_.Open(kStartTitle, "ゲーム開始の要求が来ています。\nゲームを開始しますか？", kUiMessageYesNo);
            netmenuPlay(kNetSoundAsk);
        }
        // The request was withdrawn before the player answered it.
        if (!g_lobbyGame.isStartRequested()) {
            box_.Close();
            step_ = 4;
        } else if (box_.TakeYes()) {
            g_lobbyGame.answerStart(true);
            box_.Close();
            step_ = 3;
        } else if (box_.TakeNo()) {
            g_lobbyGame.answerStart(false);
            box_.Close();
            // A no returns the client to waiting for the next request.
            step_ = 1;
        }
        break;
    case 3:
        if (g_lobbyGame.isGameStarted())
            return 1;
        if (!g_lobbyGame.isStartRequested()) {
            box_.Close();
            step_ = 4;
        } else if (!box_.IsOpen()) {
            box_.Open(kStartTitle, "他の人の承認を待っています", kUiMessageNoButtons);
        }
        break;
    default:
        if (netmenuNotice(box_, kStartTitle, "キャンセルされました。"))
            step_ = 1;
        break;
    }
    return -1;
}

}  // namespace

bool netmenuConnection(CNetRef& net)
{
    CStartWindow window(net);
    return window.Run();
}

// Tries the send every frame until it is accepted, then returns with the connection kept; a lobby
// error or an empty reference leaves the loop, and the connection is released.
void netmenuSendGameEnd(CNetRef& net)
{
    netmenuPrepare();
    const std::vector<uint8_t> request = lobbyRequest(kLobbyGameEnd);
    while (net) {
        if (lobbyIsNetError(net))
            break;
        if (g_host.ksSendNetData(net->handle, request.data(), static_cast<int32_t>(request.size())))
            return;
        netmenuFrame(true);
    }
    net = CNetRef();
}

// Modal until OK, and the frames send the session hello while the box is up.
void netmenuShowDisconnected()
{
    CUiMessageBox box;
    box.Open(kBrokenTitle, kBrokenText, 0);
    netmenuPrepare();
    netmenuPlay(kNetSoundAsk);
    menuStartClock();
    while (!box.TakeOk())
        netmenuFrame(true);
    box.Close();
}
