// Signing in to the lobby: the login dialog, the connect window with the
// version and login steps of the handshake, and the handle question.
#include <cstdio>
#include <cstring>

#include "game/frame/factories.h"
#include "game/frame/hostapi.h"
#include "game/frame/skin.h"
#include "game/frame/ui/uibutton.h"
#include "game/frame/ui/uiedit.h"
#include "game/frame/ui/uilabel.h"
#include "game/frame/ui/uimsgbox.h"
#include "game/scenes/menu/menuresources.h"
#include "game/scenes/net/lobby/lobbylink.h"
#include "game/scenes/net/lobby/netmenu.h"
#include "game/scenes/net/lobby/netmenuui.h"

namespace {

// An ID or password is accepted only at exactly this many bytes; seven or nine are refused alike.
constexpr int32_t kLoginLength = 8;

// The connection error of a sign-in screen: the box and its sound.
void OpenNetError(CUiMessageBox& box)
{
    box.Open(kNetErrorTitle, kNetErrorText, 0);
    netmenuPlay(kNetSoundError);
}

}  // namespace

// Loops until a pair of the right length is entered or the dialog is cancelled; while the error
// box is open, the other controls are not read.
bool netmenuLogin(char* id, int32_t idSize, char* password, int32_t passwordSize)
{
    netmenuPrepare();
    int32_t width = 200, height = 70;
    uiClientToWindowSize(&width, &height);
    CUiWindow window;
    // Horizontally centred; vertically at seven eighths of the free height, divided before it is
    // multiplied: a converted height of 90 gives (480 - 90) / 8 * 7 = 48 * 7 = 336.
    window.Create("サーバーへログイン", (640 - width) / 2, (480 - height) / 8 * 7, width, height, 0);
    CUiTextLine idLabel, passwordLabel;
    idLabel.Create(&window, "ＩＤ", 0, 2, 0);
    passwordLabel.Create(&window, "パスワード", 0, 27, 0);
    CUiEdit idEdit, passwordEdit;
    idEdit.Create(&window, 90, 0, 16, 0, false);
    passwordEdit.Create(&window, 90, 25, 16, '*', false);
    CUiButton connect, cancel;
    connect.Create(&window, " 　接続　 ", 0, 55);
    cancel.Create(&window, "キャンセル", 120, 55);
    window.FocusControl(&idEdit);
    CUiMessageBox error;
    menuStartClock();
    for (;;) {
        if (error.IsOpen()) {
            if (error.TakeOk())
                error.Close();
        } else {
            // Bitwise | rather than ||, so all three Take calls run every frame, even when an
            // earlier one is already true.
            const bool go = connect.TakeClicked() | idEdit.TakeEnter() | passwordEdit.TakeEnter();
            if (go) {
                idEdit.GetText(id, idSize);
                passwordEdit.GetText(password, passwordSize);
                // Both buffers must be non-empty, and each text must have exactly kLoginLength
                // bytes.
                if (idSize > 0 && passwordSize > 0 && std::strlen(id) == kLoginLength &&
                    std::strlen(password) == kLoginLength)
                    return true;
                // Refused texts are wiped at once, so no copy of them stays in the caller's
                // buffers while the error box is up.
                netmenuWipe(id, static_cast<size_t>(idSize));
                netmenuWipe(password, static_cast<size_t>(passwordSize));
                error.Open("エラー", "ＩＤ、パスワードの文字数が違います。\nもう一度確認して入力してください。", 0);
                netmenuPlay(kNetSoundError);
            } else if (cancel.TakeClicked() | idEdit.TakeEscape() | passwordEdit.TakeEscape()) {
                return false;
            }
        }
        netmenuFrame(false);
    }
}

// Steps: 0 waits for the connection, 1 sends the version, 2 reads its answer, 3 sends the login
// record, 4 reads its answer, and 5 returns the connection; each frame tries only the current
// step.
CNetRef netmenuConnect(const char* id, const char* password)
{
    netmenuPrepare();
    CUiWindow window;
    netmenuOpenCentred(window, "サーバーへ接続中", 205, 55);
    CUiTextLine text;
    text.Create(&window, "サーバーへ接続しています", 0, 0, 0);
    CUiButton cancel;
    cancel.Create(&window, "キャンセル", 125, 35);
    CUiMessageBox error;

    // Clears the lobby reader's state before each new connection.
    lobbyResetReader();
    CNetRef net = sysConnectNet(netmenuServerHost(), kLobbyPort, 0);
    g_host.ksSetNetModeWait(net->handle, 0);
    g_host.ksClearTime();
    int32_t step = 0;
    // The server's answer to a check (the version, then the login) once it
    // has arrived: the next step when it agrees, else the sign-in error.
    auto checked = [&](const char* refusal) {
        // Nothing arrived yet leaves the step as it is, so the read is tried again next frame; a
        // zero answer opens the refusal and the step stays, so the box's OK then ends the sign-in
        // empty.
        int32_t answer = 0;
        if (!g_host.ksRecvNetNumber(&answer, net->handle))
            return;
        if (answer != 0) {
            ++step;
        } else {
            error.Open("ログインエラー", refusal, 0);
            netmenuPlay(kNetSoundError);
        }
    };
    for (;;) {
        // While an error box is open, its OK is the only way on, and it ends the sign-in with an
        // empty connection.
        if (error.IsOpen()) {
            if (error.TakeOk())
                return CNetRef();
        } else if (cancel.TakeClicked()) {
            return CNetRef();
        } else {
            switch (step) {
            case 0:
                if (g_host.ksIsNetConnect(net->handle))
                    step = 1;
                break;
            case 1:
                // A refused send is simply tried again next frame.
                if (g_host.ksSendNetNumber(net->handle, g_skin.version))
                    step = 2;
                break;
            case 2:
                checked("ドラヴィーネのバージョンが違います。\nアップデートしてください。");
                break;
            case 3: {
                // The login record is sent whole (a refused send is tried
                // again next frame) and wiped at once.
                uint8_t record[kLobbyLoginSize];
                lobbyLoginRecord(record, id, password);
                const bool sent = g_host.ksSendNetData(net->handle, record, kLobbyLoginSize) != 0;
                netmenuWipe(record, sizeof record);
                if (sent)
                    step = 4;
                break;
            }
            case 4:
                checked("ＩＤとパスワードが違います。\nよく確認して入力してください。");
                break;
            default:
                return net;
            }
            // The host error is checked from the start, the lobby error only once connected; no
            // box is opened over one already open.
            if (!error.IsOpen() && (g_host.ksIsNetError(net->handle) || (step > 0 && lobbyIsNetError(net))))
                OpenNetError(error);
        }
        netmenuFrame(false);
    }
}

// Reads the server's numbers until one is 0 (true); each non-zero number asks for a handle, which
// is sent, after which the next number is read.
bool netmenuName(const CNetRef& net)
{
    netmenuPrepare();
    menuStartClock();
    bool asking = false;
    CUiMessageBox error, confirm;
    CUiWindow window;
    CUiTextLine text;
    CUiEdit edit;
    CUiButton ok;
    // 16 characters and the NUL, the same size the member names use.
    char handle[kLobbyHandleMax + 1] = {};
    for (;;) {
        if (error.IsOpen()) {
            if (error.TakeOk())
                return false;
        } else {
            if (!asking) {
                int32_t answer = 0;
                if (g_host.ksRecvNetNumber(&answer, net->handle)) {
                    if (answer == 0)
                        return true;
                    asking = true;
                }
            }
            if (asking) {
                // The window is built on the first frame of each question; it is destroyed after a
                // confirmed handle, so another non-zero answer builds it anew.
                if (!window.IsOpen()) {
                    netmenuOpenCentred(window, "名前の設定", 205, 75);
                    text.Create(&window, "あなたの名前を入れてください。", 0, 0, 0);
                    edit.Create(&window, 45, 20, kLobbyHandleMax, 0, true);
                    ok.Create(&window, " 　ＯＫ　 ", 125, 55);
                    window.FocusControl(&edit);
                }
                if (confirm.IsOpen()) {
                    if (confirm.TakeYes()) {
                        confirm.Close();
                        window.Destroy();
                        uint8_t record[kLobbyNameSize];
                        lobbyNameRecord(record, handle);
                        // Sent whole or, when the connection refuses it, seen as the connection error.
                        g_host.ksSendNetData(net->handle, record, kLobbyNameSize);
                        asking = false;
                    } else if (confirm.TakeNo()) {
                        // No clears the edit so the player types the handle again.
                        edit.Clear(true);
                        confirm.Close();
                    }
                } else if (ok.TakeClicked() | edit.TakeEnter()) {
                    edit.GetText(handle, sizeof handle);
                    // An empty handle is ignored and the window stays.
                    if (handle[0]) {
                        char question[128];
                        std::snprintf(question, sizeof question, "名前の変更はできません。\n「%s」でよろしいですか？",
                                      handle);
                        confirm.Open("確認", question, kUiMessageYesNo);
                        netmenuPlay(kNetSoundAsk);
                    }
                }
            }
            // Checked every frame; the confirm box is closed so only the error shows, and its OK
            // then returns false.
            if (lobbyIsNetError(net)) {
                confirm.Close();
                OpenNetError(error);
            }
        }
        netmenuFrame(false);
    }
}
