// The main window, its suspend reasons and close requests, and the window,
// application and system host functions, in the test process.
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <vector>

#include "engine/display.h"
#include "engine/engine.h"
#include "engine/engineunit.h"
#include "engine/enginevm.h"
#include "engine/mainwindow.h"
#include "engine/singleinstance.h"
#include "engine/timemanager.h"
#include "hostapi/ks_hostapi.h"
#include "hostapi/ks_window.h"
#include "base/darchivewriter.h"
#include "ui_record.h"
#include "vm/vmerror.h"
#include "vm/vmsignal.h"
#include "vm/vmtask.h"

#include <thread>

using namespace kevra;
using namespace enginetest;

namespace {

std::vector<std::string> g_journal;
// Each mouse event the window queued, as type, x and y.
std::vector<std::vector<int>> g_mouse;
// When set, PushMouse refuses events as a full queue would.
bool g_queueFull = false;
int g_closeRequests = 0;
int g_gdi = 0;

bool PushMouse(int32_t type, int32_t x, int32_t y)
{
    if (g_queueFull)
        return false;
    g_mouse.push_back({type, x, y});
    return true;
}

bool StartStandIn() { return true; }
void StopStandIn() {}
void SuspendStandIn(const char* name) { g_journal.push_back(std::string("suspend ") + name); }
void SuspendMidi() { SuspendStandIn("Midi"); }
void SuspendSound() { SuspendStandIn("Sound"); }
void SuspendTime() { SuspendStandIn("Time"); }
void ResumeMidi() { g_journal.push_back("resume Midi"); }
void ResumeSound() { g_journal.push_back("resume Sound"); }
void ResumeTime() { g_journal.push_back("resume Time"); }

void PauseSound(bool on) { g_journal.push_back(std::string("pause Sound ") + (on ? "on" : "off")); }
void PauseMidi(bool on) { g_journal.push_back(std::string("pause Midi ") + (on ? "on" : "off")); }

// Time comes first and Midi last; the suspend test expects suspends and resumes in the order Midi,
// Sound, Time. Only Sound and Midi have a pause hook.
const CEngineUnit kStandIns[] = {
    {"Time", 0, &StartStandIn, &StopStandIn, &SuspendTime, &ResumeTime, nullptr},
    {"Sound", 0, &StartStandIn, &StopStandIn, &SuspendSound, &ResumeSound, &PauseSound},
    {"Midi", 0, &StartStandIn, &StopStandIn, &SuspendMidi, &ResumeMidi, &PauseMidi},
};

// Display hook that adds one when GDI mode is entered and subtracts one when it is left.
void GdiStandIn(bool on) { g_gdi += on ? 1 : -1; }

// Packs client coordinates as a mouse message's lParam. The cast keeps a negative value's 16-bit
// form: -5 becomes 0xFFFB, and the test below expects the window to read it back as -5.
LPARAM Point(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

// Destroying a window costs about 2 s under Wine without a window manager,
// so the tests share one window.
class MainWindowTest : public ::testing::Test {
protected:
    // Creates the single window all the tests share; option 0 gives it a menu bar.
    static void SetUpTestSuite()
    {
        shared = new CMainWindow;
        ASSERT_TRUE(shared->CreateMain(0));
    }
    static void TearDownTestSuite()
    {
        shared->Destroy();
        delete shared;
        shared = nullptr;
    }
    void SetUp() override
    {
        g_journal.clear();
        g_mouse.clear();
        g_queueFull = false;
        g_closeRequests = 0;
        g_gdi = 0;
        // Static, so the pointers handed to the globals stay valid after SetUp returns.
        static const CMainWindowMouse kMouse = {&PushMouse};
        static const CMainWindowClose kClose = {[] { ++g_closeRequests; }};
        static const CEngineDisplay kDisplay = {&GdiStandIn};
        g_mainWindowMouse.Set(&kMouse);
        g_mainWindowClose.Set(&kClose);
        g_engineDisplay.Set(&kDisplay);
        Engine().options = 0;
    }
    void TearDown() override
    {
        EngineStopUnits();
        EngineSetUnitTable(nullptr, 0);
        g_engineDisplay.Set(nullptr);
        g_mainWindowMouse.Set(nullptr);
        g_mainWindowClose.Set(nullptr);
        Engine().options = 0;
    }
    static CMainWindow* shared;
    CMainWindow& window = *shared;
};
CMainWindow* MainWindowTest::shared = nullptr;

}  // namespace

// Class name, title, a 640x480 client area and the two menus made by CreateMain(0).
TEST_F(MainWindowTest, ClassTitleMenuAndClientSize)
{
    HWND hwnd = window.GetHandle();
    char name[64];
    GetClassNameA(hwnd, name, sizeof name);
    EXPECT_STREQ(name, "BRIMVALE_Kestrune");
    char title[64];
    GetWindowTextA(hwnd, title, sizeof title);
    EXPECT_STREQ(title, "ケストルーン");
    RECT client;
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right - client.left, 640);
    EXPECT_EQ(client.bottom - client.top, 480);
    HMENU menu = GetMenu(hwnd);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(GetMenuItemCount(menu), 2);
    // The first item of each submenu is a command the later tests send: 40002 raises a close
    // request, and 40003 opens the About box.
    EXPECT_EQ(GetMenuItemID(GetSubMenu(menu, 0), 0), 40002u);
    EXPECT_EQ(GetMenuItemID(GetSubMenu(menu, 1), 0), 40003u);
    EXPECT_EQ(window.GetCopyright(), DString("no message."));
}

TEST_F(MainWindowTest, NoMenuOptionLeavesTheMenuBarOff)
{
    CMainWindow other;
    ASSERT_TRUE(other.CreateMain(ENGINE_OPTION_NOMENU));
    EXPECT_EQ(GetMenu(other.GetHandle()), nullptr);
    other.Destroy();
}

TEST_F(MainWindowTest, MouseEventsAndCapture)
{
    HWND hwnd = window.GetHandle();
    // The left button takes mouse capture and is recorded as captured button 0.
    SendMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, Point(10, 20));
    EXPECT_EQ(GetCapture(), hwnd);
    EXPECT_EQ(window.GetCapturedButton(), 0);
    SendMessageA(hwnd, WM_MOUSEMOVE, 0, Point(-5, 30));
    SendMessageA(hwnd, WM_RBUTTONDOWN, MK_RBUTTON, Point(11, 21));
    SendMessageA(hwnd, WM_RBUTTONUP, 0, Point(11, 21));
    EXPECT_EQ(window.GetCapturedButton(), 0);  // the right button never took it
    SendMessageA(hwnd, WM_LBUTTONUP, 0, Point(12, 22));
    // 3 is what the window reports once no button holds capture, as it does again after the middle
    // button and the cancel below.
    EXPECT_EQ(window.GetCapturedButton(), 3);
    // Queued types: 0 left down, 3 move, 2 right down, 6 right up, 4 left up. The move's negative
    // x is passed through unchanged.
    std::vector<std::vector<int>> expected = {
        {0, 10, 20}, {3, -5, 30}, {2, 11, 21}, {6, 11, 21}, {4, 12, 22}};
    EXPECT_EQ(g_mouse, expected);

    // A full queue still takes and gives back the capture.
    g_queueFull = true;
    // The middle button is captured button 1, even though its event is refused.
    SendMessageA(hwnd, WM_MBUTTONDOWN, 0, Point(1, 1));
    EXPECT_EQ(window.GetCapturedButton(), 1);
    SendMessageA(hwnd, WM_MBUTTONUP, 0, Point(1, 1));
    EXPECT_EQ(window.GetCapturedButton(), 3);
    g_queueFull = false;

    // Cancel mode with a captured button queues event 7.
    g_mouse.clear();
    // This press is g_mouse[0] and takes capture, so the cancel's event lands at index 1.
    SendMessageA(hwnd, WM_LBUTTONDOWN, 0, Point(3, 4));
    SendMessageA(hwnd, WM_CANCELMODE, 0, 0);
    EXPECT_EQ(window.GetCapturedButton(), 3);
    ASSERT_EQ(g_mouse.size(), 2u);
    // Cancel queues type 7 with zero coordinates and gives up capture.
    EXPECT_EQ(g_mouse[1], (std::vector<int>{7, 0, 0}));
}

TEST_F(MainWindowTest, SuspendReasonsCountOnceEachAndResumeWhenAllEnd)
{
    EngineSetUnitTable(kStandIns, 3);
    ASSERT_TRUE(EngineStartUnits(0));
    HWND hwnd = window.GetHandle();
    // Clear every reason first (each only when it holds).
    SendMessageA(hwnd, WM_ACTIVATEAPP, 1, 0);
    SendMessageA(hwnd, WM_SETFOCUS, 0, 0);
    SendMessageA(hwnd, WM_EXITMENULOOP, 0, 0);
    SendMessageA(hwnd, WM_EXITSIZEMOVE, 0, 0);
    // Four reasons are tracked: the app being inactive, lost focus, a menu loop and a size/move
    // loop, each ended by its own message.
    ASSERT_EQ(window.GetSuspendCount(), 0);
    g_journal.clear();
    // Deactivation is one reason; repeating it adds nothing.
    SendMessageA(hwnd, WM_ACTIVATEAPP, 0, 0);
    SendMessageA(hwnd, WM_ACTIVATEAPP, 0, 0);  // the same reason counts once
    SendMessageA(hwnd, WM_ENTERMENULOOP, 0, 0);
    // Two distinct reasons are held, yet the units were suspended only once, when the first began.
    EXPECT_EQ(window.GetSuspendCount(), 2);
    SendMessageA(hwnd, WM_ACTIVATEAPP, 1, 0);
    // Reactivation ends one reason; the menu loop still holds, so nothing resumes yet.
    EXPECT_EQ(window.GetSuspendCount(), 1);
    SendMessageA(hwnd, WM_EXITMENULOOP, 0, 0);
    // The last reason ends, so the units resume.
    EXPECT_EQ(window.GetSuspendCount(), 0);
    std::vector<std::string> expected = {"suspend Midi", "suspend Sound", "suspend Time",
                                         "resume Midi",  "resume Sound",  "resume Time"};
    EXPECT_EQ(g_journal, expected);
    // A resume with nothing suspended does nothing.
    SendMessageA(hwnd, WM_EXITSIZEMOVE, 0, 0);
    EXPECT_EQ(g_journal.size(), expected.size());

    // The pause setting goes to sound, then MIDI.
    g_journal.clear();
    // Only units with a pause hook are told, Sound before Midi; Time has none.
    EngineSetUnitsSuspendPause(false);
    EXPECT_EQ(g_journal, (std::vector<std::string>{"pause Sound off", "pause Midi off"}));
}

TEST_F(MainWindowTest, CloseRequestsAHookThatHandlesCloseAndReentry)
{
    HWND hwnd = window.GetHandle();
    // WM_CLOSE returns 0 and raises a close request through the hook instead of destroying the
    // window.
    EXPECT_EQ(SendMessageA(hwnd, WM_CLOSE, 0, 0), 0);
    // Command 40002 raises the same request.
    SendMessageA(hwnd, WM_COMMAND, 40002, 0);
    EXPECT_EQ(g_closeRequests, 2);
    EXPECT_TRUE(IsWindow(hwnd));  // the window stays

    // Static, because the captureless lambda below cannot capture hwnd.
    static HWND target;
    target = hwnd;
    // A close request that arrives during a close request only beeps.
    static const CMainWindowClose kNested = {[] {
        ++g_closeRequests;
        // Sends WM_CLOSE again from inside the hook.
        SendMessageA(target, WM_CLOSE, 0, 0);
    }};
    g_mainWindowClose.Set(&kNested);
    SendMessageA(hwnd, WM_CLOSE, 0, 0);
    // Only the outer request counted; the nested one did not reach the hook.
    EXPECT_EQ(g_closeRequests, 3);

    // A hook that handles WM_CLOSE keeps the request from being raised.
    KsWndProcHook hook = [](LRESULT* result, HWND, UINT message, WPARAM, LPARAM) KSAPI -> int {
        if (message != WM_CLOSE)
            return 0;
        *result = 77;
        return 1;
    };
    ksAddWndProc(hook);  // through the host function, on the engine's window
    window.AddWndProc(hook);
    // The hook's answer of 77 comes back, and the close hook is not called.
    EXPECT_EQ(SendMessageA(hwnd, WM_CLOSE, 0, 0), 77);
    EXPECT_EQ(g_closeRequests, 3);
    window.DelWndProc(hook);
    // Zero after a single removal, though the hook was added through both paths.
    EXPECT_EQ(window.GetHookCount(), 0u);
    ksDelWndProc(hook);
    ksAddWndProc(nullptr);  // refused
    // A null hook adds nothing.
    EXPECT_EQ(TheMainWindow().GetHookCount(), 0u);
}

TEST_F(MainWindowTest, MessageBoxesGoThroughTheRecorderInGdiMode)
{
    // The recorder answers the next three boxes in this order.
    ScriptAnswers({"ok", "yes", "no"});
    size_t before = RecordedBoxes().size();
    // The third argument asks a yes/no question: yes gives 0 and no gives 1, and the plain box
    // also gives 0.
    EXPECT_EQ(WindowMessage("a", "cap", false), 0);
    EXPECT_EQ(WindowMessage("b", "cap", true), 0);
    EXPECT_EQ(WindowMessage("c", "cap", true), 1);
    std::vector<std::string> boxes = RecordedBoxes();
    ASSERT_EQ(boxes.size(), before + 3);
    // Each recorded line starts with the box's style: 0 (MB_OK) for the plain box and 4 (MB_YESNO)
    // for the question.
    EXPECT_EQ(boxes[before].substr(0, 22), "MessageBox\t0x00000000\t");
    EXPECT_EQ(boxes[before + 1].substr(0, 22), "MessageBox\t0x00000004\t");
    EXPECT_EQ(g_gdi, 0);  // entered and left for each box
}

namespace {
// Each GDI switch with the number of boxes recorded by then.
std::vector<std::string> g_switches;
// Records each switch with the box count at that moment, so a box shown inside GDI mode appears as
// on@n followed by off@n+1.
void GdiSwitchSpy(bool on) { g_switches.push_back((on ? "on@" : "off@") + std::to_string(RecordedBoxes().size())); }
}  // namespace

TEST_F(MainWindowTest, TheScriptMachinesBoxesAreShownInGdiMode)
{
    // The VM unit's host hooks (its default objects need units that this
    // test does not start, so its start-up result is not looked at).
    EngineVmStart();
    static const CEngineDisplay kSpy = {&GdiSwitchSpy};
    g_engineDisplay.Set(&kSpy);
    g_switches.clear();
    ScriptAnswers({"ok", "ok", "no"});
    const size_t n = RecordedBoxes().size();
    // Answered by the first "ok".
    VmRuntimeError("a script error", nullptr);
    VmCreateTask("ks_window_test_absent.mei", nullptr, 0, 0, "main", 0, true);  // the load-error box
    VmRaiseSignal(EVTSIG_CLOSE);  // no handler: the close question
    // Undoes the start made by hand above.
    EngineVmStop();
    std::vector<std::string> boxes = RecordedBoxes();
    ASSERT_EQ(boxes.size(), n + 3);
    // The third box is the close question.
    EXPECT_NE(boxes[n + 2].find("終了しますか？"), std::string::npos);
    // Each box between an enter and a leave of GDI mode.
    std::vector<std::string> expected;
    // Box n+i is entered with n+i boxes recorded and left with n+i+1.
    for (size_t i = 0; i < 3; ++i) {
        expected.push_back("on@" + std::to_string(n + i));
        expected.push_back("off@" + std::to_string(n + i + 1));
    }
    EXPECT_EQ(g_switches, expected);
}

TEST_F(MainWindowTest, UseGdiHoldsOneReferenceInDrawModeAndNeverGoesBelowZeroInTss)
{
    // Starts with no GDI use held by the window.
    TheMainWindow().UseGdi(false);
    // In Draw mode repeated on calls hold a single reference: two ons give 1, and one off brings
    // it back to 0.
    ksUseGDI(1);
    ksUseGDI(1);
    EXPECT_EQ(g_gdi, 1);
    ksUseGDI(0);
    EXPECT_EQ(g_gdi, 0);

    Engine().options = ENGINE_OPTION_TSS;
    ksUseGDI(0);  // no earlier "on": the display's count stays
    EXPECT_EQ(g_gdi, 0);
    // An off with nothing counted keeps the TSS count at zero.
    EXPECT_EQ(WindowUseGdiCount(), 0);
    // In TSS mode ons and offs are counted: after two ons and one off GDI is still on, and the
    // display has seen one enter.
    ksUseGDI(1);
    ksUseGDI(1);
    ksUseGDI(0);
    EXPECT_EQ(g_gdi, 1);
    ksUseGDI(0);
    // The extra off stops at zero and does not make the display leave twice.
    ksUseGDI(0);
    EXPECT_EQ(g_gdi, 0);
    EXPECT_EQ(WindowUseGdiCount(), 0);
}

TEST_F(MainWindowTest, TheAboutBoxIgnoresEscapeAndClosesWithOk)
{
    HWND owner = window.GetHandle();
    // The text the About box is expected to show in its item 1003.
    window.SetCopyright("about this test");
    struct Seen {
        std::string caption, message;
        bool stayedAfterEscape = false;
        bool found = false;
    } seen;
    DWORD mainThread = GetCurrentThreadId();
    // The modal box blocks the main thread inside SendMessageA, so another thread has to find and
    // drive it.
    std::thread driver([&] {
        // Sharing the main thread's input state, this thread sees the cursor
        // the box sets.
        AttachThreadInput(GetCurrentThreadId(), mainThread, TRUE);
        // Polls up to 1000 times at 10 ms, about ten seconds, for a visible box of the dialog
        // class owned by the main window.
        for (int i = 0; i < 1000 && !seen.found; ++i) {
            for (HWND d = FindWindowExA(nullptr, nullptr, "#32770", "バージョン情報"); d;
                 d = FindWindowExA(nullptr, d, "#32770", "バージョン情報")) {
                if (GetWindow(d, GW_OWNER) != owner || !IsWindowVisible(d))
                    continue;
                seen.found = true;
                char text[128] = {};
                GetWindowTextA(d, text, sizeof text);
                seen.caption = text;
                GetDlgItemTextA(d, 1003, text, sizeof text);
                seen.message = text;
                // IDCANCEL is the command Escape produces; the box is expected to still exist
                // afterwards.
                SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
                seen.stayedAfterEscape = IsWindow(d) != FALSE;
                // OK closes the box, which lets the main thread's SendMessageA return.
                PostMessageA(d, WM_COMMAND, IDOK, 0);
                break;
            }
            Sleep(10);
        }
    });
    // Returns once the modal box has been closed.
    SendMessageA(owner, WM_COMMAND, 40003, 0);
    driver.join();
    EXPECT_TRUE(seen.found);
    EXPECT_EQ(seen.caption, "バージョン情報");
    EXPECT_EQ(seen.message, "about this test");
    EXPECT_TRUE(seen.stayedAfterEscape);
    // The count is back to zero, so each enter was matched.
    EXPECT_EQ(g_gdi, 0);  // GDI mode entered and left around the box
}

namespace {

// An icon's width and its colour at (x, y), top-down, as 0xRRGGBB.
struct IconSample {
    int width = 0;
    uint32_t colour = 0;
};
// Reads the icon's colour bitmap as top-down 32-bit pixels and returns its width and the colour at
// (x, y). A null icon or a failed read returns zeros; a failed pixel read or a point outside the
// bitmap leaves the colour zero.
IconSample SampleIcon(HICON icon, int x, int y)
{
    IconSample out;
    ICONINFO info = {};
    if (!icon || !GetIconInfo(icon, &info))
        return out;
    BITMAP bm = {};
    GetObjectA(info.hbmColor, sizeof bm, &bm);
    out.width = bm.bmWidth;
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = bm.bmWidth;
    // A negative height asks for top-down rows, so y counts from the top.
    bi.bmiHeader.biHeight = -bm.bmHeight;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    std::vector<uint32_t> pixels(static_cast<size_t>(bm.bmWidth) * bm.bmHeight);
    HDC dc = GetDC(nullptr);
    if (GetDIBits(dc, info.hbmColor, 0, bm.bmHeight, pixels.data(), &bi, DIB_RGB_COLORS) && x < bm.bmWidth &&
        y < bm.bmHeight)
        out.colour = pixels[static_cast<size_t>(y) * bm.bmWidth + x] & 0xFFFFFF;
    ReleaseDC(nullptr, dc);
    // GetIconInfo hands back its own copies of both bitmaps, which the caller must delete.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return out;
}

}  // namespace

// The program's own pictures: its icon (a white "K" on blue) as the class's
// large and small icon and in the About box, the hand over the About box's
// links.
TEST_F(MainWindowTest, TheIconAndTheHandCursorAreTheProgramsOwn)
{
    HWND owner = window.GetHandle();
    HICON large = reinterpret_cast<HICON>(GetClassLongPtrA(owner, GCLP_HICON));
    HICON small = reinterpret_cast<HICON>(GetClassLongPtrA(owner, GCLP_HICONSM));
    const uint32_t blue = 0x203870, white = 0xFFFFFF;
    // The point (4, 16) is expected to fall on the background and (10, 16) on the letter.
    IconSample background = SampleIcon(large, 4, 16), letter = SampleIcon(large, 10, 16);
    EXPECT_EQ(background.width, GetSystemMetrics(SM_CXICON));
    EXPECT_EQ(background.colour, blue);
    EXPECT_EQ(letter.colour, white);
    IconSample smallBackground = SampleIcon(small, 2, 8);
    EXPECT_EQ(smallBackground.width, GetSystemMetrics(SM_CXSMICON));
    EXPECT_EQ(smallBackground.colour, blue);

    // The hand cursor taken from the program's own resources; the About box is expected to set
    // this same handle.
    HCURSOR hand = LoadCursorA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(109));
    ASSERT_NE(hand, nullptr);
    struct Seen {
        bool found = false;
        uint32_t iconColour = 0;
        LRESULT handled = 0;
        HCURSOR cursor = nullptr;
    } seen;
    DWORD mainThread = GetCurrentThreadId();
    std::thread driver([&] {
        // Sharing the main thread's input state, this thread sees the cursor
        // the box sets.
        AttachThreadInput(GetCurrentThreadId(), mainThread, TRUE);
        for (int i = 0; i < 1000 && !seen.found; ++i) {
            for (HWND d = FindWindowExA(nullptr, nullptr, "#32770", "バージョン情報"); d;
                 d = FindWindowExA(nullptr, d, "#32770", "バージョン情報")) {
                if (GetWindow(d, GW_OWNER) != owner || !IsWindowVisible(d))
                    continue;
                seen.found = true;
                // Finds the static icon control among the box's children and samples the icon it
                // shows.
                for (HWND c = GetWindow(d, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
                    if ((GetWindowLongA(c, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
                        seen.iconColour =
                            SampleIcon(reinterpret_cast<HICON>(SendMessageA(c, STM_GETICON, 0, 0)), 4, 16).colour;
                // Sends WM_SETCURSOR naming item 1001 as the window under the mouse; the box
                // should handle it (nonzero) and set the hand cursor.
                seen.handled = SendMessageA(d, WM_SETCURSOR, reinterpret_cast<WPARAM>(GetDlgItem(d, 1001)),
                                            MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
                seen.cursor = GetCursor();
                PostMessageA(d, WM_COMMAND, IDOK, 0);
                break;
            }
            Sleep(10);
        }
        // Detaches from the main thread's input state before the thread ends.
        AttachThreadInput(GetCurrentThreadId(), mainThread, FALSE);
    });
    SendMessageA(owner, WM_COMMAND, 40003, 0);
    driver.join();
    EXPECT_TRUE(seen.found);
    EXPECT_EQ(seen.iconColour, blue);
    EXPECT_TRUE(seen.handled);
    EXPECT_EQ(seen.cursor, hand);
}

TEST(SystemFunctions, RandomStaysInsideTheRangeForEveryOrderAndBound)
{
    std::set<int> seen;
    for (int i = 0; i < 10000; ++i) {
        int a = ksRandom(1, 7);
        // Reversed bounds give the same range, and the upper bound is excluded, so both calls stay
        // within 1 to 6.
        int b = ksRandom(7, 1);
        ASSERT_GE(a, 1);
        ASSERT_LE(a, 6);
        ASSERT_GE(b, 1);
        ASSERT_LE(b, 6);
        seen.insert(a);
    }
    // All six values show up in 10000 draws.
    EXPECT_EQ(seen.size(), 6u);
    // Equal bounds return that bound, even at INT_MIN.
    EXPECT_EQ(ksRandom(5, 5), 5);
    EXPECT_EQ(ksRandom(INT_MIN, INT_MIN), INT_MIN);
    for (int i = 0; i < 1000; ++i) {
        // The full int span, whose width does not fit in an int, still stays below INT_MAX.
        int r = ksRandom(INT_MIN, INT_MAX);
        ASSERT_LT(r, INT_MAX);
        // A range one wide yields only its lower bound.
        int s = ksRandom(INT_MAX - 1, INT_MAX);
        ASSERT_EQ(s, INT_MAX - 1);
    }
}

TEST(SystemFunctions, SingleInstanceNameMessagesAndMutex)
{
    ScriptAnswers({});
    size_t before = RecordedBoxes().size();
    // An empty name is refused with a message box.
    EXPECT_EQ(ksCheckSystemName(""), 0);
    // Holds the mutex under the prefixed name, so the engine finds it taken and shows the
    // already-running box.
    HANDLE other = CreateMutexA(nullptr, FALSE, "BRIMVALE_Kestrune_engine_test_held");
    EXPECT_EQ(ksCheckSystemName("engine_test_held"), 0);
    // A free name is taken, and the call returns 1.
    EXPECT_EQ(ksCheckSystemName("engine_test_free"), 1);
    EXPECT_EQ(ksCheckSystemName("engine_test_free2"), 1);
    // Only the second name is held now.
    HANDLE probe = CreateMutexA(nullptr, FALSE, "BRIMVALE_Kestrune_engine_test_free");
    // ERROR_ALREADY_EXISTS here would mean the engine still held the first free name.
    EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    CloseHandle(probe);
    EngineReleaseSystemName();
    CloseHandle(other);
    std::vector<std::string> boxes = RecordedBoxes();
    // Two boxes: one for the empty name and one for the name already held.
    ASSERT_EQ(boxes.size(), before + 2);
    EXPECT_NE(boxes[before].find("名前が指定されていません。\\nプログラム作成者に報告してください。"),
              std::string::npos);
    EXPECT_NE(boxes[before + 1].find("プログラムはすでに起動されています"), std::string::npos);
}

TEST(SystemFunctions, WindowFunctionsWithoutADisplayReportFailure)
{
    g_engineDisplay.Set(nullptr);
    int32_t width = -7, height = -7;
    ksGetWindowSize(&width, &height);
    // Without a display the getter does not write its outputs.
    EXPECT_EQ(width, -7);  // left as it was
    // Null outputs are accepted.
    ksGetWindowSize(nullptr, nullptr);
    EXPECT_EQ(ksSetWindowSize(800, 600), 0);
    EXPECT_EQ(ksSetFullscreen(1), 0);
    EXPECT_EQ(ksIsFullscreen(), 0);
    // Setting the flip screen reports 1 even without a display.
    EXPECT_EQ(ksSetFlipscreen(1), 1);
    EXPECT_EQ(ksCheckFullscreenSize(640, 480), 0);
}

TEST(SystemFunctions, DataFileMountsAndUnmounts)
{
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    std::string missing = std::string(folder) + "ks_no_such_archive.pkv";
    // A missing file fails with 0 and mounts nothing.
    EXPECT_EQ(ksSetDataFile(missing.c_str()), 0);
    EXPECT_FALSE(Engine().archive);
    // An empty path or a null pointer means nothing to mount and reports 1.
    EXPECT_EQ(ksSetDataFile(""), 1);
    EXPECT_FALSE(Engine().archive);
    EXPECT_EQ(ksSetDataFile(nullptr), 1);

    std::string path = std::string(folder) + "ks_engine_test.pkv";
    // Builds a small archive with one entry on disk to mount.
    ASSERT_TRUE(kspkv::WriteWholeFile(path, kspkv::Build({{"a/b.txt", {'x', 'y'}}})));
    EXPECT_EQ(ksSetDataFile(path.c_str()), 1);
    ASSERT_TRUE(Engine().archive);
    EXPECT_TRUE(Engine().archive->IsOpen());
    // A failed mount leaves nothing mounted.
    EXPECT_EQ(ksSetDataFile(missing.c_str()), 0);
    EXPECT_FALSE(Engine().archive);
    EXPECT_EQ(ksSetDataFile(path.c_str()), 1);
    // An empty path unmounts the archive that was mounted.
    EXPECT_EQ(ksSetDataFile(""), 1);
    EXPECT_FALSE(Engine().archive);
    DeleteFileA(path.c_str());
}
