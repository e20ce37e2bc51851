// The kit's hook in a real host window (Windows, under Wine): the caption
// close button (hit test, press and release, cancel, full screen, the themed
// rectangle through fake theme entry points), system commands and the window
// drag, the cursor sprite, keys and characters posted to the window, the
// IME's result and composition through a fake IMM table, the Backspace that
// shortens a long composition, and the kit's end.
#include <windows.h>

#include <imm.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/frame/ui/uiedit.h"
#include "game/frame/ui/uihook.h"
#include "tests/game/frame/ui/ui_support.h"

namespace {

// An IME with scripted strings; counts the simulated Backspaces.
struct FakeIme {
    static inline std::string result, composition, attributes;
    static inline int32_t cursor = 0, open = 0, backspaces = 0;
    static void* Context(HWND) { return &open; }
    static void Release(HWND, void*) {}
    static int32_t Read(void*, uint32_t index, void* buffer, uint32_t size)
    {
        if (index == GCS_CURSORPOS)
            return cursor;
        const std::string& s = index == GCS_RESULTSTR ? result : index == GCS_COMPSTR ? composition : attributes;
        if (!buffer)
            return static_cast<int32_t>(s.size());
        uint32_t n = std::min<uint32_t>(size, static_cast<uint32_t>(s.size()));
        std::memcpy(buffer, s.data(), n);
        return static_cast<int32_t>(n);
    }
    static int32_t Open(void*) { return open; }
    static void SetOpen(void*, int32_t value) { open = value; }
    static void Backspace() { ++backspaces; }
};

// Theme entry points of a system with visual styles on.
struct FakeTheme {
    static inline int opened = 0, closed = 0, drawnPart = 0, drawnState = 0;
    static BOOL WINAPI Active() { return TRUE; }
    static BOOL WINAPI Inactive() { return FALSE; }
    static HTHEME WINAPI OpenData(HWND, LPCWSTR) { return ++opened, reinterpret_cast<HTHEME>(0x1234); }
    static HRESULT WINAPI CloseData(HTHEME) { return ++closed, S_OK; }
    static HRESULT WINAPI Draw(HTHEME, HDC, int part, int state, const RECT*, const RECT*)
    {
        drawnPart = part, drawnState = state;
        return S_OK;
    }
};

class UiHookTest : public UiTest {
protected:
    UiHookTest()
    {
        Start();
        FakeIme::result.clear();
        FakeIme::composition.clear();
        FakeIme::attributes.clear();
        FakeIme::cursor = FakeIme::open = FakeIme::backspaces = 0;
        g_uiImm = {FakeIme::Context, FakeIme::Release, FakeIme::Read, FakeIme::Open, FakeIme::SetOpen,
                   FakeIme::Backspace};
    }
    HWND Window() const { return hostWindow.Get(); }
    // The close button's centre in screen coordinates.
    POINT CloseCentre() const
    {
        int32_t l, t, r, b;
        _uiCloseButtonRect(&l, &t, &r, &b);
        RECT w;
        GetWindowRect(Window(), &w);
        return {w.left + (l + r) / 2, w.top + (t + b) / 2};
    }
    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return SendMessageA(Window(), message, wParam, lParam);
    }
    // Calls the hook as the host does; the result word in *result.
    int Hook(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
    {
        return _uiWndProc(result, Window(), message, wParam, lParam);
    }
};

TEST_F(UiHookTest, TheHookIsInTheHostsChainAndTheStyleLosesItsBoxes)
{
    ASSERT_EQ(host.Hooks().size(), 1u);
    LONG style = GetWindowLongA(Window(), GWL_STYLE);
    EXPECT_EQ(style & (WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
    int32_t l, t, r, b;
    _uiCloseButtonRect(&l, &t, &r, &b);
    RECT w;
    GetWindowRect(Window(), &w);
    int x0 = (w.right - w.left) - GetSystemMetrics(SM_CXSIZE) - GetSystemMetrics(SM_CXDLGFRAME);
    // Wine's own visual styles are on: the themed rectangle.
    bool themed = g_uiTheme.isThemeActive && g_uiTheme.isThemeActive();
    EXPECT_EQ(l, themed ? x0 + GetSystemMetrics(SM_CXEDGE) : x0);
    EXPECT_EQ(r, x0 + GetSystemMetrics(SM_CXSIZE) - GetSystemMetrics(SM_CXEDGE));
    EXPECT_EQ(t, GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYEDGE));
}

TEST_F(UiHookTest, PressAndReleaseOnTheCloseButtonPostsClose)
{
    POINT c = CloseCentre();
    EXPECT_EQ(Send(WM_NCHITTEST, 0, MAKELPARAM(c.x, c.y)), HTCLOSE);
    EXPECT_NE(Send(WM_NCHITTEST, 0, MAKELPARAM(c.x - 200, c.y + 100)), HTCLOSE);

    ASSERT_TRUE(SetCursorPos(c.x, c.y));
    Send(WM_NCLBUTTONDOWN, HTCLOSE, MAKELPARAM(c.x, c.y));
    uiUpdate(0);  // the pressed look while the pointer is over it
    EXPECT_EQ(_uiCloseButtonState(), 3);
    Send(WM_LBUTTONUP);
    EXPECT_TRUE(TestHostWindow::Pump());

    // Released outside: nothing closes and nothing is redrawn.
    Send(WM_NCLBUTTONDOWN, HTCLOSE, MAKELPARAM(c.x, c.y));
    SetCursorPos(c.x - 200, c.y + 100);
    uiUpdate(0);
    EXPECT_EQ(_uiCloseButtonState(), 1);
    Send(WM_LBUTTONUP);
    EXPECT_FALSE(TestHostWindow::Pump());
    Send(WM_NCMOUSEMOVE, HTCLOSE);
    EXPECT_EQ(_uiCloseButtonState(), 2);

    // A cancel over the button closes nothing either.
    SetCursorPos(c.x, c.y);
    Send(WM_NCLBUTTONDOWN, HTCLOSE, MAKELPARAM(c.x, c.y));
    Send(WM_CANCELMODE);
    EXPECT_FALSE(TestHostWindow::Pump());
}

TEST_F(UiHookTest, InFullScreenTheCloseButtonIsLeftToTheHost)
{
    g_host.ksSetFullscreen(1);
    POINT c = CloseCentre();
    LRESULT result = 7;
    EXPECT_EQ(Hook(WM_NCHITTEST, 0, MAKELPARAM(c.x, c.y), &result), 0);
    EXPECT_EQ(result, 0);
    g_host.ksSetFullscreen(0);
    EXPECT_EQ(Hook(WM_NCHITTEST, 0, MAKELPARAM(c.x, c.y), &result), 1);
    EXPECT_EQ(result, HTCLOSE);
}

TEST_F(UiHookTest, WithAThemeTheRectangleIsOneEdgeNarrowerAndDrawnThemed)
{
    // Styles off first (the handle open now is closed through the system's
    // own entry point), then on through the fakes.
    g_uiTheme.isThemeActive = FakeTheme::Inactive;
    Send(WM_THEMECHANGED);
    int32_t l0, t0, r0, b0;
    _uiCloseButtonRect(&l0, &t0, &r0, &b0);
    FakeTheme::opened = FakeTheme::closed = FakeTheme::drawnPart = FakeTheme::drawnState = 0;
    g_uiTheme = {FakeTheme::Active, FakeTheme::OpenData, FakeTheme::CloseData, FakeTheme::Draw};
    Send(WM_THEMECHANGED);
    int32_t l, t, r, b;
    _uiCloseButtonRect(&l, &t, &r, &b);
    EXPECT_EQ(l, l0 + GetSystemMetrics(SM_CXEDGE));
    EXPECT_EQ(r, r0);
    EXPECT_EQ(FakeTheme::opened, 1);
    Send(WM_NCMOUSEMOVE, HTCLOSE);
    EXPECT_EQ(FakeTheme::drawnPart, 18);
    EXPECT_EQ(FakeTheme::drawnState, 2);
    Send(WM_SIZE);
    EXPECT_EQ(FakeTheme::closed, 1);
    EXPECT_EQ(FakeTheme::opened, 2);
    sysExit();
    EXPECT_EQ(FakeTheme::closed, 2);
    EXPECT_EQ(g_uiTheme.openThemeData, nullptr);
}

TEST_F(UiHookTest, SystemCommands)
{
    struct Case {
        WPARAM command;
        int handled;
        bool closes;
    };
    const Case cases[] = {
        {SC_CLOSE, 0, false},    {SC_RESTORE, 0, false}, {SC_DEFAULT, 1, true},   {SC_MINIMIZE, 1, false},
        {SC_MAXIMIZE, 1, false}, {SC_KEYMENU, 1, false}, {SC_SIZE | 2, 1, false},
    };
    for (const Case& c : cases) {
        LRESULT result = 0;
        EXPECT_EQ(Hook(WM_SYSCOMMAND, c.command, 0, &result), c.handled) << std::hex << c.command;
        EXPECT_EQ(TestHostWindow::Pump(), c.closes) << std::hex << c.command;
    }
}

TEST_F(UiHookTest, AMoveCommandDragsTheWindowUntilTheButtonGoesUp)
{
    RECT before;
    GetWindowRect(Window(), &before);
    SetCursorPos(before.left + 100, before.top + 10);
    LRESULT result = 0;
    EXPECT_EQ(Hook(WM_SYSCOMMAND, SC_MOVE | 2, 0, &result), 1);
    EXPECT_TRUE(_uiDragging());
    SetCursorPos(before.left + 130, before.top + 25);
    uiUpdate(0);
    RECT after;
    GetWindowRect(Window(), &after);
    EXPECT_EQ(after.left - before.left, 30);
    EXPECT_EQ(after.top - before.top, 15);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    Send(WM_LBUTTONUP);
    EXPECT_FALSE(_uiDragging());
    SetCursorPos(before.left + 150, before.top + 40);
    uiUpdate(0);
    RECT still;
    GetWindowRect(Window(), &still);
    EXPECT_EQ(still.left, after.left);
}

TEST_F(UiHookTest, TheCursorSpriteReplacesTheSystemCursorOverTheClientArea)
{
    ksHandle cursor = _uiCursorSprite();
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(Send(WM_SETCURSOR, reinterpret_cast<WPARAM>(Window()), MAKELPARAM(HTCAPTION, WM_MOUSEMOVE)),
              DefWindowProcA(Window(), WM_SETCURSOR, reinterpret_cast<WPARAM>(Window()),
                             MAKELPARAM(HTCAPTION, WM_MOUSEMOVE)));
    EXPECT_FALSE(host.FindSprite(cursor)->shown);
    EXPECT_EQ(Send(WM_SETCURSOR, reinterpret_cast<WPARAM>(Window()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)), 0);
    EXPECT_TRUE(host.FindSprite(cursor)->shown);
    // The sprite follows the pointer in client coordinates.
    POINT origin = {0, 0};
    ClientToScreen(Window(), &origin);
    SetCursorPos(origin.x + 21, origin.y + 13);
    uiUpdate(0);
    EXPECT_EQ(host.FindSprite(cursor)->x, 21);
    EXPECT_EQ(host.FindSprite(cursor)->y, 13);
}

TEST_F(UiHookTest, WithoutACursorSpriteTheWindowsOwnCursorIsSetOverTheClientArea)
{
    uiShowCursor(false);
    ASSERT_EQ(_uiCursorSprite(), nullptr);
    LRESULT result = 0;
    EXPECT_EQ(Hook(WM_SETCURSOR, reinterpret_cast<WPARAM>(Window()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE), &result), 0);
    // A sizing cursor left from the border gives way to the class's arrow.
    SetCursor(LoadCursor(nullptr, IDC_SIZEWE));
    Send(WM_SETCURSOR, reinterpret_cast<WPARAM>(Window()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_ARROW));
}

TEST_F(UiHookTest, KeysAndCharactersPostedToTheWindowEnterTheTypedBuffer)
{
    uiSetTextInput(true, false);
    uiSetInputCapacity(254);
    for (int i = 0; i < 300; ++i)
        PostMessageA(Window(), WM_CHAR, 'a' + i % 26, 0);
    TestHostWindow::Pump();
    EXPECT_EQ(std::string(uiTakeTypedText()).size(), 254u);
    // Keys: the table's nine store a code; F1, Up and Down store nothing and
    // still reach the host (the hook leaves them unhandled).
    const WPARAM keys[] = {VK_RETURN, VK_BACK, VK_DELETE, VK_TAB, VK_ESCAPE, VK_HOME,
                           VK_END,    VK_LEFT, VK_RIGHT,  VK_F1,  VK_UP,     VK_DOWN};
    for (WPARAM key : keys) {
        LRESULT result = 0;
        EXPECT_EQ(Hook(WM_KEYDOWN, key, 0, &result), 0);
    }
    EXPECT_EQ(std::string(uiTakeTypedText()), "\x01\x02\x03\x04\x05\x06\x07\x08\x09");
    for (int i = 0; i < 300; ++i)
        PostMessageA(Window(), WM_KEYDOWN, VK_BACK, 0);
    TestHostWindow::Pump();
    EXPECT_EQ(std::string(uiTakeTypedText()), std::string(255, '\x02'));
}

TEST_F(UiHookTest, AnImeResultArrivesAsImeCharactersAndCharacters)
{
    uiSetTextInput(true, true);
    uiSetInputCapacity(100);
    FakeIme::result = "\x82\xA0\x82\xA2\x82\xA4";  // あいう
    EXPECT_EQ(Send(WM_IME_COMPOSITION, 0, GCS_RESULTSTR), 0);
    EXPECT_EQ(std::string(uiTakeTypedText()), "\x82\xA0\x82\xA2\x82\xA4");
    FakeIme::result = "\x88\x9F" "A\x82";  // 亜, A and a lead byte cut off
    Send(WM_IME_COMPOSITION, 0, GCS_RESULTSTR);
    EXPECT_EQ(std::string(uiTakeTypedText()), "\x88\x9F" "A");
    // While the IME is not allowed the message changes nothing.
    uiSetTextInput(false, false);
    uiSetTextInput(true, false);
    uiSetInputCapacity(100);
    Send(WM_IME_COMPOSITION, 0, GCS_RESULTSTR);
    EXPECT_STREQ(uiTakeTypedText(), "");
}

TEST_F(UiHookTest, ACompositionIsReadWithItsAttributesAndCursor)
{
    uiSetTextInput(true, true);
    uiSetInputCapacity(20);
    FakeIme::composition = "\x82\xA9\x82\xC8";  // かな
    FakeIme::attributes = std::string("\x00\x00\x01\x01", 4);
    FakeIme::cursor = 2;
    Send(WM_IME_COMPOSITION, 0, GCS_COMPSTR | GCS_COMPATTR | GCS_CURSORPOS);
    CUiComposition c;
    uiGetComposition(&c);
    EXPECT_TRUE(c.changed);
    EXPECT_EQ(std::string(c.string, c.length), FakeIme::composition);
    EXPECT_EQ(std::string(c.attributes, c.attributeCount), FakeIme::attributes);
    EXPECT_EQ(c.cursor, 2);
    EXPECT_EQ(FakeIme::backspaces, 0);
    Send(WM_IME_ENDCOMPOSITION);
    uiGetComposition(&c);
    EXPECT_TRUE(c.changed);
    EXPECT_EQ(c.length, 0);
}

TEST_F(UiHookTest, ATooLongCompositionIsShortenedOnlyWhileTheHostHasTheKeyboard)
{
    uiSetTextInput(true, true);
    uiSetInputCapacity(4);
    FakeIme::composition = "\x82\xA0\x82\xA2\x82\xA4";  // six bytes for four
    SetForegroundWindow(Window());
    ASSERT_EQ(GetForegroundWindow(), Window());
    Send(WM_IME_COMPOSITION, 0, GCS_COMPSTR);
    EXPECT_EQ(FakeIme::backspaces, 1);

    HWND other = CreateWindowExA(0, "STATIC", "other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                                 nullptr, nullptr);
    // Under a busy X server the switch can take a few turns of the queue.
    for (int turn = 0; turn < 100 && GetForegroundWindow() != other; ++turn) {
        SetForegroundWindow(other);
        TestHostWindow::Pump();
        if (GetForegroundWindow() != other)
            Sleep(10);
    }
    if (GetForegroundWindow() == other) {
        Send(WM_IME_COMPOSITION, 0, GCS_COMPSTR);
        EXPECT_EQ(FakeIme::backspaces, 1);
    } else {
        ADD_FAILURE() << "another window could not take the foreground";
    }

    SetForegroundWindow(Window());
}

TEST_F(UiHookTest, KeystrokesPostedToTheWindowAreEditedIntoTheBox)
{
    CUiWindow window;
    window.Create("", 0, 0, 400, 200, 0);
    CUiEdit name, password;
    name.Create(&window, 0, 0, 32, 0, true);
    password.Create(&window, 0, 30, 32, '*', true);
    uiUpdate(0);
    ASSERT_TRUE(name.HasFocus());
    auto post = [&](std::vector<std::pair<UINT, WPARAM>> messages) {
        for (const auto& m : messages)
            PostMessageA(Window(), m.first, m.second, 0);
        TestHostWindow::Pump();
        uiUpdate(0);
    };
    auto text = [](const CUiEdit& edit) {
        char buffer[64];
        edit.GetText(buffer, sizeof buffer);
        return std::string(buffer);
    };
    post({{WM_CHAR, 'a'}, {WM_CHAR, 'b'}, {WM_CHAR, 'c'}, {WM_KEYDOWN, VK_BACK}, {WM_KEYDOWN, VK_HOME},
          {WM_KEYDOWN, VK_DELETE}, {WM_CHAR, 'x'}, {WM_KEYDOWN, VK_END}, {WM_CHAR, 'y'}});
    EXPECT_EQ(text(name), "xby");
    post({{WM_KEYDOWN, VK_RETURN}});
    EXPECT_TRUE(name.TakeEnter());
    // An IME result and a composition through the fake IMM table.
    FakeIme::result = "\x82\xA0";
    SendMessageA(Window(), WM_IME_COMPOSITION, 0, GCS_RESULTSTR);
    uiUpdate(0);
    EXPECT_EQ(text(name), "xby\x82\xA0");
    FakeIme::composition = "\x82\xA9";
    FakeIme::attributes = std::string("\x01\x01", 2);
    FakeIme::cursor = 2;
    SendMessageA(Window(), WM_IME_COMPOSITION, 0, GCS_COMPSTR | GCS_COMPATTR | GCS_CURSORPOS);
    uiUpdate(0);
    const FakeHost::Sprite* highlight = host.FindSprite(name.GetHighlightSprite());
    ASSERT_NE(highlight, nullptr);
    EXPECT_EQ(highlight->width, 12);
    EXPECT_EQ(highlight->x, 2 + 3 * 6 + 12);  // after x, b, y and the committed あ
    // Tab to the masked box: its text shows as masks, the IME stays off.
    post({{WM_KEYDOWN, VK_TAB}});
    ASSERT_TRUE(password.HasFocus());
    EXPECT_FALSE(uiIsImeAllowed());
    host.ClearCalls();
    post({{WM_CHAR, 'p'}, {WM_CHAR, 'w'}});
    EXPECT_EQ(text(password), "pw");
    for (const std::string& draw : host.CallsOf("kstsDrawChar"))
        EXPECT_EQ(draw.substr(draw.rfind(' ')), " 42") << draw;
    // Esc clears; a second Esc on the empty box is the box's escape.
    post({{WM_KEYDOWN, VK_ESCAPE}});
    EXPECT_EQ(text(password), "");
    post({{WM_KEYDOWN, VK_ESCAPE}});
    EXPECT_TRUE(password.TakeEscape());
    password.Close();
    name.Close();
    window.Destroy();
}

TEST_F(UiHookTest, AnImeOpenedWhereItIsNotAllowedIsClosedAgain)
{
    uiSetTextInput(true, false);
    FakeIme::open = 1;
    Send(WM_IME_NOTIFY, IMN_SETOPENSTATUS);
    EXPECT_EQ(FakeIme::open, 0);
    uiSetTextInput(false, false);
    uiSetTextInput(true, true);
    FakeIme::open = 1;
    Send(WM_IME_NOTIFY, IMN_SETOPENSTATUS);
    EXPECT_EQ(FakeIme::open, 1);
}

TEST_F(UiHookTest, TheKitsEndEmptiesTheHookChain)
{
    uiSetTextInput(true, true);
    FakeIme::open = 1;
    sysExit();
    EXPECT_TRUE(host.Hooks().empty());
    EXPECT_FALSE(uiIsTextInputOn());
    EXPECT_EQ(FakeIme::open, 0);  // remembered and closed
    EXPECT_EQ(_uiCursorSprite(), nullptr);
    // Messages after the end reach the host's own handling only.
    EXPECT_NE(Send(WM_NCHITTEST, 0, MAKELPARAM(CloseCentre().x, CloseCentre().y)), HTCLOSE);
}

}  // namespace
