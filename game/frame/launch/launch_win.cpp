// The launch dialog and the pad dialog (Win32 dialogs of core's resources).
//
// A fatal error inside a dialog procedure (a configuration setter that cannot
// write config.ini) must not unwind through user32: the procedure ends the
// dialog and keeps the exception, and the framework throws it again once the
// dialog has returned (DDialog).
#include <windows.h>

#include <cstdio>

#include "base/dmsgbox.h"
#include "framework/ddialog.h"
#include "framework/dwindow.h"
#include "game/frame/config.h"
#include "game/frame/gametimes.h"
#include "game/frame/hostapi.h"
#include "game/frame/launch/launchids.h"
#include "game/frame/launch/launchmenu.h"
#include "game/frame/launch/padpoll.h"
#include "game/frame/launch/padsource.h"
#include "game/frame/skin.h"
#include "game/frame/sysfatal.h"

namespace {

// The edit of each field, in the order of CPadField.
constexpr int kFieldControls[] = {IDC_PAD_DEVICE, IDC_PAD_FRONT, IDC_PAD_BACK, IDC_PAD_JUMP, IDC_PAD_SPECIAL};

// One player's pad dialog. It opens the pads on WM_INITDIALOG, then a 50 ms timer feeds
// CPadPoll::Step with the focused field and shows the texts again when Step asks.
class CPadDialog : public kevra::DDialog {
public:
    explicit CPadDialog(int32_t player) : poll_(player) {}

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM) override
    {
        try {
            return Handle(message, wParam);
        } catch (...) {
            // The timer is stopped before the dialog ends, so no tick reaches a poll whose dialog
            // is gone. Returning TRUE tells user32 the message was handled.
            kevra::DwndKeepPendingException();
            StopTimer();
            End(false);
            return TRUE;
        }
    }

    void FreeDevices() { poll_.FreeDevices(); }

private:
    LRESULT Handle(UINT message, WPARAM wParam)
    {
        switch (message) {
        case WM_INITDIALOG:
            if (poll_.BuildDeviceList(GetHandle())) {
                Refresh();
                char caption[128];
                // The player is 0-based, but the caption shows the player 1-based.
                std::snprintf(caption, sizeof caption, kPadCaptionFormat, poll_.Player() + 1);
                SetWindowTextA(GetHandle(), caption);
                // 50 ms per tick is the interval that CPadPoll::kIgnoreTicks counts in.
                timer_ = ::SetTimer(GetHandle(), IDT_PAD_POLL, 50, nullptr);
            } else {
                // When no pad can be opened, the box is shown over the launch dialog and the pad
                // dialog ends at once. No timer was started.
                kevra::DMessageBox(::GetParent(GetHandle()), kLaunchNoPad, g_skin.title, MB_ICONINFORMATION);
                End(false);
            }
            return TRUE;
        case WM_COMMAND:
            // Only OK ends the dialog. Any other command, Cancel included, is handled without
            // ending it.
            if (LOWORD(wParam) == IDOK) {
                StopTimer();
                End(true);
            }
            return TRUE;
        case WM_TIMER:
            if (wParam == IDT_PAD_POLL)
                Tick();
            return TRUE;
        default:
            return FALSE;
        }
    }

    void Tick()
    {
        CPadField focused = kPadFieldNone;
        HWND focus = GetFocus();
        // The focused field is found by comparing the focus window with each field's edit. Focus
        // outside the fields gives kPadFieldNone, so a press then only changes the device.
        for (int f = kPadFieldDevice; f < kPadFieldNone; ++f)
            if (focus && focus == ::GetDlgItem(GetHandle(), kFieldControls[f]))
                focused = static_cast<CPadField>(f);
        CPadField next = kPadFieldNone;
        bool refresh = poll_.Step(focused, &next);
        if (next != kPadFieldNone)
            SetFocus(::GetDlgItem(GetHandle(), kFieldControls[next]));
        if (refresh)
            Refresh();
    }

    void Refresh()
    {
        SetDlgItemTextA(GetHandle(), IDC_PAD_DEVICE, poll_.DeviceText().c_str());
        // Button b's text goes to the edit of field kPadFieldFront + b.
        for (int b = 0; b < 4; ++b)
            SetDlgItemTextA(GetHandle(), kFieldControls[kPadFieldFront + b], poll_.ButtonText(b).c_str());
    }

    void StopTimer()
    {
        // timer_ is cleared, so a second call does nothing.
        if (timer_ && GetHandle())
            ::KillTimer(GetHandle(), timer_);
        timer_ = 0;
    }

    CPadPoll poll_;
    UINT_PTR timer_ = 0;
};

class CLaunchDialog : public kevra::DDialog {
public:
    int32_t result = kLaunchStart;
    // Set when the dialog's window was made: a template that cannot be made
    // ends the modal run without it, leaving the result untouched.
    bool shown = false;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM) override
    {
        try {
            return Handle(message, wParam);
        } catch (...) {
            // The result is set to quit as well, so the loop in launchMenu never starts the game
            // after a failed handler.
            kevra::DwndKeepPendingException();
            result = kLaunchQuit;
            End(false);
            return TRUE;
        }
    }

private:
    LRESULT Handle(UINT message, WPARAM wParam)
    {
        if (message == WM_INITDIALOG) {
            // shown is the only sign that the template was made; launchMenu checks it after the
            // modal run.
            shown = true;
            gameTimesMark("launch");
            // The radio buttons follow bit 0 of videoFlags: set means full screen.
            UpdateScreenMode();
            SetWindowTextA(GetHandle(), kLaunchCaption);
            EnableWindow(::GetDlgItem(GetHandle(), IDC_LAUNCH_UPDATE), TRUE);
            return TRUE;
        }
        if (message != WM_COMMAND)
            return FALSE;
        switch (LOWORD(wParam)) {
        case IDOK:
            result = kLaunchStart;
            End(true);
            break;
        case IDCANCEL:
            result = kLaunchQuit;
            End(false);
            break;
        case IDC_LAUNCH_FULLSCREEN:
            // The setter writes the configuration, and it may throw (caught in WindowProc). The
            // radio buttons are then redrawn from g_config, not from the click.
            configSetFullscreen(true);
            UpdateScreenMode();
            break;
        case IDC_LAUNCH_WINDOW:
            configSetFullscreen(false);
            UpdateScreenMode();
            break;
        case IDC_LAUNCH_PLAYER1:
        case IDC_LAUNCH_PLAYER2:
        case IDC_LAUNCH_PLAYER3:
        case IDC_LAUNCH_PLAYER4:
            // The control's offset gives the player: IDC_LAUNCH_PLAYER3 (1017) minus 1015 is 2.
            OpenPadDialog(LOWORD(wParam) - IDC_LAUNCH_PLAYER1);
            break;
        case IDC_LAUNCH_UPDATE:
            result = kLaunchUpdate;
            End(true);
            break;
        default:
            return FALSE;
        }
        return TRUE;
    }

    void UpdateScreenMode()
    {
        CheckRadioButton(GetHandle(), IDC_LAUNCH_FULLSCREEN, IDC_LAUNCH_WINDOW,
                         (g_config.videoFlags & 1) ? IDC_LAUNCH_FULLSCREEN : IDC_LAUNCH_WINDOW);
    }

    void OpenPadDialog(int32_t player)
    {
        // Count before Open asks for the pads attached now. CreateById runs the pad dialog
        // modally. FreeDevices then lets go of the pads once the dialog has returned.
        if (padSource().Count() > 0) {
            CPadDialog pad(player);
            pad.CreateById(IDD_PAD, this, true);
            pad.FreeDevices();
        } else {
            kevra::DMessageBox(GetHandle(), kLaunchNoPad, g_skin.title, MB_ICONINFORMATION);
        }
    }
};

void ShowEngineWindow(int command)
{
    // Without an engine window there is nothing to show or hide.
    HWND window = g_host.ksGetWindow();
    if (window)
        ShowWindow(window, command);
}

}  // namespace

void launchMenu()
{
    // Each exit path below shows the engine window again, because it stays hidden while the
    // dialogs are up.
    configRead();
    ShowEngineWindow(SW_HIDE);
    for (;;) {
        // Each pass makes a fresh dialog, so an update that downloaded nothing returns to a new
        // launch dialog.
        CLaunchDialog dialog;
        try {
            dialog.CreateById(IDD_LAUNCH, nullptr, true);
        } catch (...) {
            ShowEngineWindow(SW_SHOW);
            throw;
        }
        // A template that could not be made ends the modal run with shown still false. This is
        // fatal.
        if (!dialog.shown) {
            ShowEngineWindow(SW_SHOW);
            sysFatal("%s", kLaunchNotShown);
        }
        if (dialog.result == kLaunchStart)
            break;
        if (dialog.result == kLaunchQuit) {
            ShowEngineWindow(SW_SHOW);
            sysAbort();
        }
        // A null launchUpdater, or one that returns false, counts as nothing downloaded, and the
        // loop goes round again.
        if (dialog.result == kLaunchUpdate && launchUpdater && launchUpdater()) {
            ShowEngineWindow(SW_SHOW);
            sysAbort();
        }
    }
    ShowEngineWindow(SW_SHOW);
}
