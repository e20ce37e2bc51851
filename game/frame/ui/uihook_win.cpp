// The kit's hook in the host window procedure (Windows): the caption close
// button the game draws itself (themed when visual styles are on, else with
// DrawFrameControl), the window drag after a system move command, the cursor
// sprite in place of the system cursor over the client area, the keys,
// characters and IME composition that the edit box reads; and the kit's
// start and end around it.
#include <windows.h>

#include <algorithm>

#include "game/frame/sjis.h"
#include "game/frame/ui/uihook.h"
#include "game/frame/ui/uikit.h"
#include "game/frame/ui/uisystem.h"

namespace {

struct HookState {
    RECT close = {};          // window coordinates
    int32_t closeState = -1;  // last drawn, -1 never
    bool closePressed = false;
    bool dragging = false;
    POINT dragPoint = {};
    HTHEME theme = nullptr;
    HMODULE themeModule = nullptr;
};

HookState g_hook;

constexpr int kThemeCloseButton = 18;  // WP_CLOSEBUTTON
constexpr UINT kNcCaptionDraw = 0xAE;  // undocumented themed caption paint

HWND HostWindow() { return g_host.ksGetWindow(); }
bool Fullscreen() { return g_host.ksIsFullscreen() != 0; }

void CloseTheme()
{
    if (g_hook.theme && g_uiTheme.closeThemeData)
        g_uiTheme.closeThemeData(g_hook.theme);
    g_hook.theme = nullptr;
}

void UpdateCloseButtonRect()
{
    HWND window = HostWindow();
    CloseTheme();
    if (g_uiTheme.isThemeActive && g_uiTheme.isThemeActive() && g_uiTheme.openThemeData)
        g_hook.theme = g_uiTheme.openThemeData(window, L"WINDOW");
    int dx = GetSystemMetrics(SM_CXDLGFRAME), dy = GetSystemMetrics(SM_CYDLGFRAME);
    int ex = GetSystemMetrics(SM_CXEDGE), ey = GetSystemMetrics(SM_CYEDGE);
    int sx = GetSystemMetrics(SM_CXSIZE), sy = GetSystemMetrics(SM_CYSIZE);
    RECT r = {};
    GetWindowRect(window, &r);
    int x0 = (r.right - r.left) - sx - dx;
    g_hook.close.top = dy + ey;
    g_hook.close.bottom = dy + sy - ey;
    g_hook.close.left = g_hook.theme ? x0 + ex : x0;
    g_hook.close.right = x0 + sx - ex;
}

bool HitCloseButton(POINT screen)
{
    if (Fullscreen())
        return false;
    RECT r = {};
    GetWindowRect(HostWindow(), &r);
    POINT p = {screen.x - r.left, screen.y - r.top};
    return g_hook.close.left <= p.x && p.x < g_hook.close.right && g_hook.close.top <= p.y &&
           p.y < g_hook.close.bottom;
}

// state -1 redraws the last state; force draws even an unchanged state.
void DrawCloseButton(int32_t state, bool force = false)
{
    if (Fullscreen())
        return;
    if (state < 0)
        state = g_hook.closeState < 0 ? 1 : g_hook.closeState;
    else if (state == g_hook.closeState && !force)
        return;
    g_hook.closeState = state;
    HWND window = HostWindow();
    HDC dc = GetWindowDC(window);
    if (!dc)
        return;
    if (g_hook.theme && g_uiTheme.drawThemeBackground) {
        static const int kThemeStates[4] = {4, 1, 2, 3};
        g_uiTheme.drawThemeBackground(g_hook.theme, dc, kThemeCloseButton, kThemeStates[state], &g_hook.close,
                                      nullptr);
    } else {
        static const UINT kFrameFlags[4] = {DFCS_CAPTIONCLOSE, DFCS_CAPTIONCLOSE, DFCS_CAPTIONCLOSE | DFCS_HOT,
                                            DFCS_CAPTIONCLOSE | DFCS_PUSHED};
        DrawFrameControl(dc, &g_hook.close, DFC_CAPTION, kFrameFlags[state]);
    }
    ReleaseDC(window, dc);
}

void BindTheme()
{
    g_uiTheme = {};
    g_hook.themeModule = LoadLibraryA("uxtheme.dll");
    if (!g_hook.themeModule)
        return;
    auto bind = [](auto& slot, const char* name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(
            reinterpret_cast<void*>(GetProcAddress(g_hook.themeModule, name)));
    };
    bind(g_uiTheme.isThemeActive, "IsThemeActive");
    bind(g_uiTheme.openThemeData, "OpenThemeData");
    bind(g_uiTheme.closeThemeData, "CloseThemeData");
    bind(g_uiTheme.drawThemeBackground, "DrawThemeBackground");
}

// The IME's committed text goes back through the window as WM_IME_CHAR (a
// double-byte character) and WM_CHAR (any other byte), the same way typed
// characters arrive.
void CommitImeResult(HWND window, void* context)
{
    char result[512];
    int32_t n = g_uiImm.getCompositionString(context, GCS_RESULTSTR, result, sizeof result);
    n = std::max(0, std::min<int32_t>(n, sizeof result - 1));
    result[n] = 0;
    for (const char* p = result; int len = sjisCharLength(p, result + n); p += len) {
        const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
        if (len == 2)
            SendMessageA(window, WM_IME_CHAR, u[0] * 256u + u[1], 0);
        else
            SendMessageA(window, WM_CHAR, u[0], 0);
    }
}

void ReadComposition(HWND window, LPARAM flags)
{
    void* context = g_uiImm.getContext(window);
    _uiSetComposition(nullptr, 0, nullptr, 0, 0);
    if (flags & GCS_RESULTSTR)
        CommitImeResult(window, context);
    if (flags & GCS_COMPSTR) {
        char text[kUiCompositionSize], attributes[kUiCompositionSize];
        auto bytes = [](int32_t n) { return n < 0 ? 0 : std::min(n, kUiCompositionSize); };
        int32_t length = bytes(g_uiImm.getCompositionString(context, GCS_COMPSTR, text, sizeof text));
        int32_t count = bytes(g_uiImm.getCompositionString(context, GCS_COMPATTR, attributes, sizeof attributes));
        int32_t cursor = bytes(g_uiImm.getCompositionString(context, GCS_CURSORPOS, nullptr, 0));
        _uiSetComposition(text, length, attributes, count, cursor);
        // Too long for the box: the IME drops its last character when it
        // sees a Backspace. The key goes to the system input, so it is sent
        // only while the host window has the keyboard.
        if (length != 0 && length + _uiTypedCount() > _uiTypedCapacity() && GetForegroundWindow() == window)
            g_uiImm.pressBackspace();
    }
    g_uiImm.releaseContext(window, context);
}

void CloseImeIfNotAllowed(HWND window)
{
    if (uiIsImeAllowed())
        return;
    void* context = g_uiImm.getContext(window);
    if (g_uiImm.getOpenStatus(context))
        g_uiImm.setOpenStatus(context, 0);
    g_uiImm.releaseContext(window, context);
}

// Ends a drag or a pressed close button (left-button release or cancel).
void EndMouse(HWND window, bool release)
{
    if (g_hook.dragging) {
        g_hook.dragging = false;
        ReleaseCapture();
    }
    if (g_hook.closePressed) {
        g_hook.closePressed = false;
        ReleaseCapture();
        POINT p = {};
        GetCursorPos(&p);
        if (release && HitCloseButton(p))
            PostMessageA(window, WM_CLOSE, 0, 0);
    }
}

int SystemCommand(HWND window, WPARAM command)
{
    switch (command & 0xFFF0) {
    case SC_CLOSE:
    case SC_RESTORE:
        return 0;
    case SC_DEFAULT:
        PostMessageA(window, WM_CLOSE, 0, 0);
        return 1;
    case SC_MOVE:
        g_hook.dragging = true;
        SetCapture(window);
        GetCursorPos(&g_hook.dragPoint);
        return 1;
    default:
        return 1;
    }
}

int KSAPI UiWndProc(LRESULT* result, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    *result = 0;
    switch (message) {
    case WM_SIZE:
    case WM_THEMECHANGED:
        UpdateCloseButtonRect();
        return 0;
    case WM_NCHITTEST: {
        POINT p = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (Fullscreen() || !HitCloseButton(p))
            return 0;
        *result = HTCLOSE;
        return 1;
    }
    case WM_NCLBUTTONDOWN:
        if (wParam != HTCLOSE)
            return 0;
        g_hook.closePressed = true;
        SetCapture(window);
        return 1;
    case WM_NCMOUSEMOVE:
        if (!g_hook.closePressed)
            DrawCloseButton(wParam == HTCLOSE ? 2 : 1);
        return 0;
    case WM_SETTEXT:
    case WM_NCPAINT:
    case WM_NCACTIVATE:
    case kNcCaptionDraw:
        *result = DefWindowProcA(window, message, wParam, lParam);
        DrawCloseButton(-1, true);
        return 1;
    case WM_PAINT:
        ValidateRect(window, nullptr);
        return 1;
    case WM_SETCURSOR: {
        ksHandle cursor = _uiCursorSprite();
        if (LOWORD(lParam) != HTCLIENT) {
            if (cursor)
                g_host.kstsSetSpriteDraw(cursor, 0);
            return 0;
        }
        // Without a cursor sprite the host's own handling sets the window's
        // cursor, so a sizing cursor from the border does not stay.
        if (!cursor)
            return 0;
        g_host.kstsSetSpriteDraw(cursor, 1);
        SetCursor(nullptr);
        return 1;
    }
    case WM_LBUTTONUP:
    case WM_CANCELMODE:
        EndMouse(window, message == WM_LBUTTONUP);
        return 0;
    case WM_KEYDOWN:
        _uiTypeKey(wParam);
        return 0;
    case WM_CHAR:
        _uiTypeChar(wParam);
        return 1;
    case WM_IME_CHAR:
        _uiTypeImeChar(wParam);
        return 1;
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_ENDCOMPOSITION:
        if (uiIsImeAllowed())
            _uiSetComposition(nullptr, 0, nullptr, 0, 0);
        return 1;
    case WM_IME_COMPOSITION:
        if (uiIsImeAllowed())
            ReadComposition(window, lParam);
        return 1;
    case WM_IME_NOTIFY:
        if (wParam >= 1 && wParam <= 5)
            return 1;
        if (wParam == IMN_SETOPENSTATUS) {
            CloseImeIfNotAllowed(window);
            return 1;
        }
        *result = DefWindowProcA(window, message, wParam, lParam);
        return 1;
    case WM_SYSCOMMAND:
        return SystemCommand(window, wParam);
    default:
        return 0;
    }
}

}  // namespace

const KsWndProcHook _uiWndProc = UiWndProc;

void _uiTrackMouse()
{
    // The cursor is read only when something follows it: under Wine each
    // read is a round trip to the X server, on every frame of a match.
    const ksHandle cursor = _uiCursorSprite();
    if (!cursor && !g_hook.dragging && !g_hook.closePressed)
        return;
    POINT p = {};
    GetCursorPos(&p);
    if (cursor) {
        POINT client = p;
        ScreenToClient(HostWindow(), &client);
        g_host.kstsSetSpritePos(cursor, client.x, client.y);
    }
    if (g_hook.dragging) {
        int dx = p.x - g_hook.dragPoint.x, dy = p.y - g_hook.dragPoint.y;
        g_hook.dragPoint = p;
        RECT r = {};
        GetWindowRect(HostWindow(), &r);
        SetWindowPos(HostWindow(), nullptr, r.left + dx, r.top + dy, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
    }
    if (g_hook.closePressed)
        DrawCloseButton(HitCloseButton(p) ? 3 : 1);
}

void sysInit()
{
    g_hook.dragging = false;
    g_hook.closePressed = false;
    BindTheme();
    g_hook.theme = nullptr;
    g_hook.closeState = -1;
    UpdateCloseButtonRect();
    g_host.ksAddWndProc(UiWndProc);
    HWND window = HostWindow();
    LONG style = GetWindowLongA(window, GWL_STYLE);
    SetWindowLongA(window, GWL_STYLE, style & ~(WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
    _uiStartState();
    g_host.ksSetTitle(uiSkin().title);
    g_host.ksSetCopyright(kGameCopyright);
    g_host.ksSetTimePause(0);
}

void sysExit()
{
    g_host.ksDelWndProc(UiWndProc);
    _uiEndState();
    CloseTheme();
    if (g_hook.themeModule) {
        FreeLibrary(g_hook.themeModule);
        g_hook.themeModule = nullptr;
    }
    g_uiTheme = {};
    g_hook.dragging = false;
    g_hook.closePressed = false;
}

bool _uiCloseButtonRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom)
{
    *left = g_hook.close.left, *top = g_hook.close.top, *right = g_hook.close.right, *bottom = g_hook.close.bottom;
    return true;
}

int32_t _uiCloseButtonState() { return g_hook.closeState; }
bool _uiDragging() { return g_hook.dragging; }
