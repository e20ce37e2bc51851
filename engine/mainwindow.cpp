// The main window (Window unit).
#include "engine/mainwindow.h"

#include <imm.h>

#include <algorithm>

#include "base/dmsgbox.h"
#include "engine/aboutdialog.h"
#include "engine/display.h"
#include "engine/engine.h"
#include "engine/engineunit.h"
#include "engine/resource.h"
#include "framework/dapplication.h"

namespace kevra {

const char* const kMainWindowClass = "BRIMVALE_Kestrune";
const char* const kMainWindowSection = "MainWindow";

// Each seam stays empty until its serving unit sets it. Every use below checks the function
// pointer before calling it.
DSeam<CMainWindowMouse> g_mainWindowMouse;
DSeam<CMainWindowNet> g_mainWindowNet;
DSeam<CMainWindowClose> g_mainWindowClose;
DSeam<CEngineDisplay> g_engineDisplay;

namespace {
constexpr DWORD kMainWindowStyle = 0x06CA0000;  // clip siblings and children, caption, system menu, minimize box
const char* const kMainWindowTitle = "ケストルーン";
}  // namespace

CMainWindow& TheMainWindow()
{
    static CMainWindow window;
    return window;
}

CMainWindow::CMainWindow() = default;

CMainWindow::~CMainWindow()
{
    // The window procedure must see its own destruction while this object is
    // still a CMainWindow.
    if (GetHandle())
        DWindow::Destroy();
}

bool CMainWindow::CreateMain(uint32_t options)
{
    // The options are stored before Create, because WM_CREATE reads them to decide on the menu.
    options_ = options;
    suspendCount_ = 0;
    flags_ = 0;
    aboutMessage_ = "no message.";
    // A captured_ of 3 means no mouse button holds the capture. Buttons 0-2 hold it while down.
    captured_ = 3;
    closing_ = false;

    HINSTANCE instance = g_application ? g_application->GetInstance() : GetModuleHandleA(nullptr);
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.hInstance = instance;
    // The program's icon in the sizes the system draws it at.
    wc.hIcon = static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(IDI_KESTRUNE), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), LR_SHARED));
    wc.hIconSm = static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(IDI_KESTRUNE), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = kMainWindowClass;
    // A class left registered by an earlier start is reused rather than treated as a failure.
    if (!DwndRegisterClass(wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;
    if (!Create(kMainWindowClass, kMainWindowTitle, kMainWindowStyle, 0, CW_USEDEFAULT, CW_USEDEFAULT,
                CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr))
        return false;
    LoadPlacement(kMainWindowSection);
    // The saved placement is loaded first, then the client area is forced to 640 x 480, so only
    // the position comes from the settings.
    SetClientSize(640, 480);
    Show(SW_SHOW);
    // SW_RESTORE returns the window to normal size if the loaded placement left it minimized or
    // maximized.
    Show(SW_RESTORE);
    BringToFront();
    Update();
    return true;
}

bool CMainWindow::Destroy()
{
    // The placement is saved only while a window exists to read it from.
    if (GetHandle())
        SavePlacement(kMainWindowSection);
    // Hooks are dropped before the window is destroyed, so the destroy messages go through the
    // built-in handling only.
    hooks_.clear();
    aboutMessage_ = "";
    menu_.Destroy();
    return DWindow::Destroy();
}

void CMainWindow::EnterGdi()
{
    if (g_engineDisplay.Get().useGdi)
        g_engineDisplay.Get().useGdi(true);
}

void CMainWindow::LeaveGdi()
{
    if (g_engineDisplay.Get().useGdi)
        g_engineDisplay.Get().useGdi(false);
}

int CMainWindow::ShowMessageBox(const char* text, const char* caption, UINT type)
{
    EnterGdi();
    int answer = DMessageBox(GetHandle(), text, caption, type);
    LeaveGdi();
    return answer;
}

void CMainWindow::UseGdi(bool on)
{
    // The flag makes repeated calls with the same value do nothing, so each EnterGdi is paired
    // with exactly one LeaveGdi.
    if (on && !(flags_ & MAINWND_GDI)) {
        EnterGdi();
        flags_ |= MAINWND_GDI;
    } else if (!on && (flags_ & MAINWND_GDI)) {
        LeaveGdi();
        flags_ &= ~MAINWND_GDI;
    }
}

void CMainWindow::AddWndProc(KsWndProcHook hook) { hooks_.push_back(hook); }

void CMainWindow::DelWndProc(KsWndProcHook hook)
{
    // Every copy of the hook is removed, so a hook added twice is gone after one call.
    hooks_.erase(std::remove(hooks_.begin(), hooks_.end(), hook), hooks_.end());
}

size_t CMainWindow::DelWndProcsIn(uintptr_t begin, uintptr_t end)
{
    size_t before = hooks_.size();
    hooks_.erase(std::remove_if(hooks_.begin(), hooks_.end(),
                                [&](KsWndProcHook hook) {
                                    // Hooks are matched by the address of their code. This lets
                                    // every hook that a library's range contains be removed in one
                                    // pass.
                                    auto at = reinterpret_cast<uintptr_t>(reinterpret_cast<void*>(hook));
                                    return at >= begin && at < end;
                                }),
                 hooks_.end());
    return before - hooks_.size();
}

void CMainWindow::SetCopyright(const char* text) { aboutMessage_ = text ? text : ""; }

void CMainWindow::ShowMouse(bool show)
{
    if (show)
        flags_ &= ~MAINWND_HIDE_CURSOR;
    else
        flags_ |= MAINWND_HIDE_CURSOR;
}

void CMainWindow::ShowAbout()
{
    CAboutDialog dialog;
    EnterGdi();
    dialog.Run(this, aboutMessage_.GetChars());
    LeaveGdi();
}

void CMainWindow::CloseRequest()
{
    // A close request arriving while one is still running only beeps, so the close seam is never
    // entered twice.
    if (closing_) {
        MessageBeep(MB_ICONHAND);
        return;
    }
    closing_ = true;
    if (g_mainWindowClose.Get().request)
        g_mainWindowClose.Get().request();
    closing_ = false;
}

void CMainWindow::Suspend()
{
    // Suspension is counted by reason. Units are suspended on the first reason and resumed on the
    // last. Example: losing focus and then deactivating the app gives a count of 2, and both must
    // return before units resume.
    if (suspendCount_ == 0)
        EngineSuspendUnits();
    ++suspendCount_;
}

void CMainWindow::Resume()
{
    // A resume with no suspension pending is ignored, so the count never goes negative.
    if (suspendCount_ <= 0)
        return;
    if (--suspendCount_ == 0) {
        EngineResumeUnits();
        if (!(options_ & ENGINE_OPTION_TSS) && g_engineDisplay.Get().markDirty)
            g_engineDisplay.Get().markDirty();
    }
}

void CMainWindow::MouseButton(int32_t type, LPARAM lParam)
{
    // The coordinates are read as signed 16-bit values, so positions left of or above the client
    // area during capture come out negative.
    int32_t x = static_cast<int16_t>(LOWORD(lParam));
    int32_t y = static_cast<int16_t>(HIWORD(lParam));
    if (g_mainWindowMouse.Get().push)
        g_mainWindowMouse.Get().push(type, x, y);
    // Types 0-2 are button presses; only the first press takes capture. A release (types 4-6)
    // frees it only when it matches. Example: left down (0) captures; right up (6) gives 6 - 4 =
    // 2, which is not 0, so capture stays until left up (4).
    if (type <= 2) {
        if (captured_ == 3) {
            SetCapture(GetHandle());
            captured_ = type;
        }
    } else if (type >= 4 && type <= 6) {
        if (captured_ == type - 4) {
            ReleaseCapture();
            captured_ = 3;
        }
    }
}

LRESULT CMainWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND hwnd = GetHandle();
    // Hooks run in the order they were added. The first that returns true supplies the result and
    // skips all built-in handling. Indexing by position stays valid if a hook adds hooks.
    for (size_t i = 0; i < hooks_.size(); ++i) {
        LRESULT result = 0;
        if (hooks_[i](&result, hwnd, message, wParam, lParam))
            return result;
    }
    switch (message) {
    case WM_CREATE:
        closing_ = false;
        menu_.Load(IDR_MAINMENU);
        if (!(options_ & ENGINE_OPTION_NOMENU))
            SetMenu(&menu_);
        return 0;
    case WM_SETFOCUS:
        // Each of these flags makes its reason count once toward the suspend count, however many
        // times the message repeats.
        if (!(flags_ & MAINWND_FOCUS)) {
            Resume();
            flags_ |= MAINWND_FOCUS;
        }
        break;
    case WM_KILLFOCUS:
        if (flags_ & MAINWND_FOCUS) {
            Suspend();
            flags_ &= ~MAINWND_FOCUS;
        }
        break;
    case WM_CLOSE:
        CloseRequest();
        return 0;
    case WM_ACTIVATEAPP:
        if (wParam) {
            if (!(flags_ & MAINWND_ACTIVE)) {
                Resume();
                flags_ |= MAINWND_ACTIVE;
            }
        } else if (flags_ & MAINWND_ACTIVE) {
            Suspend();
            flags_ &= ~MAINWND_ACTIVE;
        }
        break;
    case WM_CANCELMODE:
        if (captured_ != 3) {
            // Losing capture is reported as mouse type 7 at 0, 0, and the window gives up any
            // button it holds.
            if (g_mainWindowMouse.Get().push)
                g_mainWindowMouse.Get().push(7, 0, 0);
            ReleaseCapture();
            captured_ = 3;
        }
        break;
    case WM_SETCURSOR:
        // The cursor is hidden only over the client area, so the frame and menu keep the system
        // cursor.
        if (LOWORD(lParam) == HTCLIENT && (flags_ & MAINWND_HIDE_CURSOR)) {
            SetCursor(nullptr);
            return TRUE;
        }
        break;
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_ENDCOMPOSITION:
    case WM_IME_COMPOSITION:
        return 0;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDM_EXIT:
            CloseRequest();
            break;
        case IDM_ABOUT:
            ShowAbout();
            break;
        default:
            break;
        }
        return 0;
    case WM_MOUSEMOVE:
        MouseButton(3, lParam);
        return 0;
    case WM_LBUTTONDOWN:
        MouseButton(0, lParam);
        return 0;
    case WM_MBUTTONDOWN:
        MouseButton(1, lParam);
        return 0;
    case WM_RBUTTONDOWN:
        MouseButton(2, lParam);
        return 0;
    case WM_LBUTTONUP:
        MouseButton(4, lParam);
        return 0;
    case WM_MBUTTONUP:
        MouseButton(5, lParam);
        return 0;
    case WM_RBUTTONUP:
        MouseButton(6, lParam);
        return 0;
    case WM_ENTERMENULOOP:
        if (!(flags_ & MAINWND_MENULOOP)) {
            Suspend();
            flags_ |= MAINWND_MENULOOP;
        }
        break;
    case WM_EXITMENULOOP:
        if (flags_ & MAINWND_MENULOOP) {
            Resume();
            flags_ &= ~MAINWND_MENULOOP;
        }
        break;
    case WM_ENTERSIZEMOVE:
        if (!(flags_ & MAINWND_SIZEMOVE)) {
            Suspend();
            flags_ |= MAINWND_SIZEMOVE;
        }
        break;
    case WM_EXITSIZEMOVE:
        if (flags_ & MAINWND_SIZEMOVE) {
            Resume();
            flags_ &= ~MAINWND_SIZEMOVE;
        }
        break;
    case WM_IME_SETCONTEXT:
        // The flags passed on keep only the bits inside 0x3FFFFFF0.
        return DefWindowProcA(hwnd, message, wParam, lParam & 0x3FFFFFF0);
    case WM_IME_NOTIFY:
        // For notifications 1-5 the IME's default window is told to close its status window.
        if (wParam >= 1 && wParam <= 5) {
            HWND ime = ImmGetDefaultIMEWnd(hwnd);
            if (ime)
                ::SendMessageA(ime, WM_IME_CONTROL, IMC_CLOSESTATUSWINDOW, 0);
        }
        return 0;
    case WM_USER + 1:
        if (g_mainWindowNet.Get().hostResolved)
            g_mainWindowNet.Get().hostResolved(wParam, HIWORD(lParam));
        return 0;
    case WM_USER + 2:
        if (g_mainWindowNet.Get().socketMessage)
            g_mainWindowNet.Get().socketMessage(wParam, HIWORD(lParam), lParam);
        return 0;
    default:
        break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The engine's options decide whether the window gets a menu and whether Resume marks the display
// dirty.
bool MainWindowStart() { return TheMainWindow().CreateMain(Engine().options); }

void MainWindowStop() { TheMainWindow().Destroy(); }

int EngineMessageBox(const char* text, const char* caption, UINT type)
{
    return TheMainWindow().ShowMessageBox(text, caption, type);
}

}  // namespace kevra
