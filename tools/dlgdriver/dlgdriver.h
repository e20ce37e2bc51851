// The dialog driver for tests: finds a window by class and caption, clicks
// dialog controls and reads them, all through posted messages, so it drives
// a modal dialog of another thread or another process. Every wait is bounded:
// a dialog that never shows (or never goes) fails the caller instead of
// stalling it. Captions are UTF-8 here and compared as the window's Unicode
// text, so a Shift-JIS dialog is found whatever the caller's code page.
#ifndef KS_TOOLS_DLGDRIVER_DLGDRIVER_H
#define KS_TOOLS_DLGDRIVER_DLGDRIVER_H

#include <windows.h>

#include <string>

namespace dlgdriver {

// The dialog class "#32770".
extern const char kDialogClass[];

// Waits up to timeoutMs for a visible top-level window of the class (null:
// any) whose caption is the UTF-8 text (null: any); null when none came.
HWND WaitWindow(const char* windowClass, const char* captionUtf8, DWORD timeoutMs);
inline HWND WaitDialog(const char* captionUtf8, DWORD timeoutMs)
{
    return WaitWindow(kDialogClass, captionUtf8, timeoutMs);
}
// Waits up to timeoutMs for the window to be destroyed; false when it stays.
bool WaitGone(HWND window, DWORD timeoutMs);

// A button's click as the dialog sees it (WM_COMMAND with BN_CLICKED).
bool Click(HWND dialog, int control);
// Moves the dialog's focus to the control (WM_NEXTDLGCTL).
bool Focus(HWND dialog, int control);
// The control that has the focus in the dialog's thread, or 0 (-1 when the
// focus is in no control of the dialog).
int Focused(HWND dialog);
// A posted timer tick with the identifier.
bool Tick(HWND dialog, UINT_PTR timerId);
// Whether a radio button or check box is checked.
bool Checked(HWND dialog, int control);
// A control's text, and the window's caption, as UTF-8.
std::string Text(HWND dialog, int control);
std::string Caption(HWND window);
// Posts WM_CLOSE.
bool Close(HWND window);

}  // namespace dlgdriver

#endif
