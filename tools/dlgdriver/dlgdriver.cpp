// The dialog driver: window search, posted clicks, focus and control reads.
#include "tools/dlgdriver/dlgdriver.h"

#include <vector>

namespace dlgdriver {

// "#32770" is the system class name of standard dialog boxes, so WaitWindow can pass it to find
// only dialogs.
const char kDialogClass[] = "#32770";

namespace {

std::wstring Wide(const char* utf8)
{
    // With a null buffer the call returns the size needed, terminator included; on a failed
    // conversion n is 0 and the result ends up empty.
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    std::wstring out(n > 0 ? static_cast<size_t>(n) : 1, L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8, -1, &out[0], n);
    // Trims the terminator that the counted size included, so the string's length is that of the
    // text.
    out.resize(wcslen(out.c_str()));
    return out;
}

std::string Utf8(const std::wstring& wide)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? static_cast<size_t>(n) : 1, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &out[0], n, nullptr, nullptr);
    out.resize(strlen(out.c_str()));
    return out;
}

std::wstring WindowText(HWND window)
{
    wchar_t text[512] = {};
    // Read through a message: works across processes and threads.
    SendMessageTimeoutW(window, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 1000, nullptr);
    text[511] = 0;
    return text;
}

// A null class or caption from WaitWindow sets the matching "any" flag, and that criterion is then
// skipped.
struct Search {
    std::wstring windowClass;
    bool anyClass;
    std::wstring caption;
    bool anyCaption;
    HWND found;
};

BOOL CALLBACK Visit(HWND window, LPARAM data)
{
    Search& s = *reinterpret_cast<Search*>(data);
    if (!IsWindowVisible(window))
        return TRUE;
    if (!s.anyClass) {
        wchar_t name[256] = {};
        GetClassNameW(window, name, 256);
        if (s.windowClass != name)
            return TRUE;
    }
    // Captions must match exactly; text beyond 511 characters is cut off first.
    if (!s.anyCaption && WindowText(window) != s.caption)
        return TRUE;
    s.found = window;
    // Returning FALSE stops EnumWindows at the first visible match.
    return FALSE;
}

}  // namespace

HWND WaitWindow(const char* windowClass, const char* captionUtf8, DWORD timeoutMs)
{
    Search s{windowClass ? Wide(windowClass) : L"", windowClass == nullptr,
             captionUtf8 ? Wide(captionUtf8) : L"", captionUtf8 == nullptr, nullptr};
    DWORD start = GetTickCount();
    for (;;) {
        // Reset on each pass so a match from an earlier pass is not reused.
        s.found = nullptr;
        EnumWindows(Visit, reinterpret_cast<LPARAM>(&s));
        if (s.found)
            return s.found;
        // Unsigned subtraction keeps the elapsed time right across GetTickCount wrapping.
        if (GetTickCount() - start >= timeoutMs)
            return nullptr;
        Sleep(20);
    }
}

bool WaitGone(HWND window, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    while (IsWindow(window)) {
        if (GetTickCount() - start >= timeoutMs)
            return false;
        Sleep(20);
    }
    return true;
}

bool Click(HWND dialog, int control)
{
    HWND item = GetDlgItem(dialog, control);
    // Posts the notification a button would send, without waiting for the dialog to handle it.
    return PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(control, BN_CLICKED), reinterpret_cast<LPARAM>(item)) != 0;
}

bool Focus(HWND dialog, int control)
{
    HWND item = GetDlgItem(dialog, control);
    // TRUE in lParam makes wParam be read as the control's handle, not as a direction.
    return item && PostMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(item), TRUE) != 0;
}

int Focused(HWND dialog)
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info) || !info.hwndFocus)
        return 0;
    // -1 means focus is on a window that is not a direct child of this dialog, 0 means nothing has
    // focus.
    if (GetParent(info.hwndFocus) != dialog)
        return -1;
    return GetDlgCtrlID(info.hwndFocus);
}

bool Tick(HWND dialog, UINT_PTR timerId) { return PostMessageA(dialog, WM_TIMER, timerId, 0) != 0; }

bool Checked(HWND dialog, int control)
{
    return SendMessageA(GetDlgItem(dialog, control), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

std::string Text(HWND dialog, int control)
{
    HWND item = GetDlgItem(dialog, control);
    return item ? Utf8(WindowText(item)) : std::string();
}

std::string Caption(HWND window) { return Utf8(WindowText(window)); }

// Posts and returns at once; WaitGone tells when the window has really closed.
bool Close(HWND window) { return PostMessageA(window, WM_CLOSE, 0, 0) != 0; }

}  // namespace dlgdriver
