// The framework window: creation and binding, hooks, the window procedure's
// order, the message pump and placement persistence.
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/dwindow.h"
#include "framework/dwindowdc.h"
#include "tests/framework/fw_support.h"

using namespace kevra;

namespace {

// Private messages above WM_APP. LogWindow answers kProbe with 100 and NameHook counts it.
// kClaimed is swallowed in PreTranslateMessage when claimInPreTranslate is set. kThrow makes the
// handler throw.
constexpr UINT kProbe = WM_APP + 1;
constexpr UINT kClaimed = WM_APP + 2;
constexpr UINT kThrow = WM_APP + 3;

using Log = std::vector<std::string>;

// A window that writes what its own handler sees to a log.
class LogWindow : public DWindow {
public:
    explicit LogWindow(Log* log) : log_(log) {}
    // Release in the destructor destroys the window only for the object that created it, as
    // ReleasingTheCreatorDestroysTheWindowButCopiesDoNot checks.
    ~LogWindow() override { Release(); }

    // Pushed before any handling, so tests can check which messages reached the object's own
    // handler, such as WM_NCCREATE coming first.
    std::vector<UINT> seen;        // every message WindowProc saw, in order
    bool refuseCreate = false;     // WM_CREATE answers -1
    bool claimInPreTranslate = false;
    // When set, this hook is attached from inside WM_CREATE, before Create has returned.
    DWindowHook* attachOnCreate = nullptr;
    bool createChildrenOnCreate = false;  // WM_CREATE makes two framework children
    HWND rawChild = nullptr;              // made with CreateWindowExA directly
    DWindow* nestedChild = nullptr;       // made with DWindow::Create

    bool PreTranslateMessage(MSG* msg) override {
        if (claimInPreTranslate && msg->message == kClaimed)
            return true;
        return DWindow::PreTranslateMessage(msg);
    }

    // The order within WM_CREATE matters: the hook is attached and children are made before the -1
    // refusal. So a refused creation still has a hook to unlink and children inside a window that
    // is being torn down.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        seen.push_back(message);
        if (message == WM_CREATE) {
            if (attachOnCreate)
                attachOnCreate->Attach(*this);
            if (createChildrenOnCreate) {
                // The framework's class is used through CreateWindowExA directly, bypassing
                // DWindow::Create. The window gets no bound object, and the test expects
                // GWLP_USERDATA to be 0.
                rawChild = CreateWindowExA(0, kDBasicWindowClass, "raw", WS_CHILD, 0, 0, 10, 10,
                                           GetHandle(), nullptr, GetModuleHandleA(nullptr), nullptr);
                // This framework creation runs while the outer window's own creation is still in
                // progress.
                if (nestedChild)
                    nestedChild->Create("", "nested", WS_CHILD, 0, 0, 0, 10, 10, nullptr, this);
            }
            if (refuseCreate)
                return -1;
        }
        // kProbe is answered 100 only when a log was given. With a null log it falls through to
        // the default handling.
        if (message == kProbe && log_) {
            log_->push_back("window");
            return 100;
        }
        // The exception leaves through the window procedure. The tests expect it to reach the
        // caller of Send or of the pump.
        if (message == kThrow)
            throw std::runtime_error("handler failed");
        return DWindow::WindowProc(message, wParam, lParam);
    }

private:
    Log* log_;
};

class NameHook : public DWindowHook {
public:
    NameHook(Log* log, const char* name) : log_(log), name_(name) {}
    bool handle = false;        // claim kProbe with handledResult
    LRESULT handledResult = 0;
    bool detachSelf = false;    // detach while handling kProbe
    int count = 0;

    // Returning true passes the message on to the next hook and then the window. Returning false
    // ends the walk with *result as the answer. Every message but kProbe is passed on untouched.
    bool OnMessage(LRESULT* result, DWindow&, UINT message, WPARAM, LPARAM) override {
        if (message != kProbe)
            return true;
        ++count;
        log_->push_back(name_);
        // Detaching while the walk is still running is allowed. The tests show that the remaining
        // hooks are skipped for this message only.
        if (detachSelf)
            Detach();
        if (handle) {
            *result = handledResult;
            return false;
        }
        return true;
    }

private:
    Log* log_;
    const char* name_;
};

class FrameworkWindow : public ::testing::Test {
protected:
    // App() has to run before any window is made, because it initialises the application and
    // points the settings at the temporary folder.
    void SetUp() override { fwtest::App(); }
    // Drains whatever a test left queued, such as posted probes, paints and destroy traffic, so
    // none of it reaches the next test's windows.
    void TearDown() override { fwtest::Drain(); }
};

const DWORD kPopup = WS_OVERLAPPEDWINDOW;

TEST_F(FrameworkWindow, CreatesAndBindsTheObject) {
    Log log;
    LogWindow w(&log);
    ASSERT_TRUE(w.Create("", "test", kPopup, 0, 10, 20, 300, 200));
    EXPECT_TRUE(w.IsCreated());
    EXPECT_TRUE(w.IsWindow());
    // The object pointer is kept in GWLP_USERDATA, so a handle can be mapped back to its object.
    EXPECT_EQ(reinterpret_cast<DWindow*>(GetWindowLongPtrA(w.GetHandle(), GWLP_USERDATA)), &w);
    char cls[64] = {};
    GetClassNameA(w.GetHandle(), cls, sizeof(cls));
    EXPECT_STREQ(cls, "VWK Basic Window Class");

    // A second window on the same object is refused and nothing is made.
    HWND first = w.GetHandle();
    // Create on an object that already has a window returns false, and the first handle is kept.
    EXPECT_FALSE(w.Create("", "again", kPopup, 0));
    EXPECT_EQ(w.GetHandle(), first);

    // Nothing reached the object's handler before WM_NCCREATE.
    ASSERT_FALSE(w.seen.empty());
    EXPECT_EQ(w.seen.front(), static_cast<UINT>(WM_NCCREATE));

    // A copy shares the window and does not own it; Destroy clears it for all.
    DWindow copy(w);
    EXPECT_EQ(copy.GetHandle(), first);
    EXPECT_FALSE(copy.IsCreated());
    EXPECT_EQ(copy.GetText(), DString("test"));
    EXPECT_TRUE(w.Destroy());
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(copy.GetHandle(), nullptr);
    EXPECT_EQ(w.GetHandle(), nullptr);
}

TEST_F(FrameworkWindow, ReleasingTheCreatorDestroysTheWindowButCopiesDoNot) {
    HWND hwnd;
    {
        LogWindow w(nullptr);
        ASSERT_TRUE(w.Create(nullptr, "t", kPopup, 0, 0, 0, 100, 100));
        hwnd = w.GetHandle();
        { DWindow copy(w); }
        { DWindow wrapper(hwnd); }
        EXPECT_TRUE(IsWindow(hwnd));
    }
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(FrameworkWindow, HooksRunInAttachOrderBeforeTheWindow) {
    Log log;
    LogWindow w(&log);
    ASSERT_TRUE(w.Create("", "hooks", kPopup, 0, 0, 0, 100, 100));
    NameHook a(&log, "a"), b(&log, "b");
    ASSERT_TRUE(a.Attach(w));
    ASSERT_TRUE(b.Attach(w));
    // Attach refuses a hook that is already attached, even to the same window.
    EXPECT_FALSE(a.Attach(w));  // already attached
    EXPECT_EQ(a.GetOwner(), &w);

    // The walk runs a, then b, then the window's handler, whose 100 becomes the answer of Send.
    EXPECT_EQ(w.Send(kProbe, 0, 0), 100);
    EXPECT_EQ(log, (Log{"a", "b", "window"}));

    // The first hook that handles a message ends it with its result.
    log.clear();
    a.handle = true;
    a.handledResult = 1;
    // a handles the message with result 1, so neither b nor the window handler sees it.
    EXPECT_EQ(w.Send(kProbe, 0, 0), 1);
    EXPECT_EQ(log, (Log{"a"}));

    // Detached hooks see nothing more.
    log.clear();
    a.handle = false;
    EXPECT_TRUE(a.Detach());
    // A second Detach has nothing to unlink and returns false.
    EXPECT_FALSE(a.Detach());
    EXPECT_EQ(a.GetOwner(), nullptr);
    w.Send(kProbe, 0, 0);
    EXPECT_EQ(log, (Log{"b", "window"}));
}

TEST_F(FrameworkWindow, AHookThatDetachesItselfEndsTheWalkForThatMessage) {
    Log log;
    LogWindow w(&log);
    ASSERT_TRUE(w.Create("", "detach", kPopup, 0, 0, 0, 100, 100));
    NameHook a(&log, "a"), b(&log, "b");
    a.Attach(w);
    b.Attach(w);
    a.detachSelf = true;
    // a detaches itself during the walk. b is skipped for this message, but the window handler
    // still runs. On the next message b runs normally.
    w.Send(kProbe, 0, 0);
    EXPECT_EQ(log, (Log{"a", "window"}));
    log.clear();
    w.Send(kProbe, 0, 0);
    EXPECT_EQ(log, (Log{"b", "window"}));
}

TEST_F(FrameworkWindow, PreTranslateClaimSendsTheMessageToDefaultHandlingOnly) {
    Log log;
    LogWindow w(&log);
    w.claimInPreTranslate = true;
    ASSERT_TRUE(w.Create("", "claim", kPopup, 0, 0, 0, 100, 100));
    NameHook a(&log, "a");
    a.Attach(w);
    size_t before = w.seen.size();
    // The claim in PreTranslateMessage comes before the hooks and WindowProc. The answer is 0,
    // seen gains no entry and the hook's count stays 0.
    EXPECT_EQ(w.Send(kClaimed, 0, 0), 0);
    EXPECT_EQ(w.seen.size(), before);
    EXPECT_EQ(a.count, 0);
}

TEST_F(FrameworkWindow, HooksThroughWrappersAndCopies) {
    Log log;
    LogWindow parent(&log);
    ASSERT_TRUE(parent.Create("", "parent", kPopup, 0, 0, 0, 200, 200));
    LogWindow child(&log);
    ASSERT_TRUE(child.Create("", "child", WS_CHILD | WS_VISIBLE, 0, 10, 10, 50, 50, nullptr, &parent));

    // A wrapper of the parent's HWND has a record of its own.
    DWindow wrapper = child.GetParent();
    EXPECT_EQ(wrapper.GetHandle(), parent.GetHandle());
    NameHook lost(&log, "lost");
    EXPECT_TRUE(lost.Attach(wrapper));
    // A copy of the bound object shares its chain.
    DWindow copy(parent);
    NameHook shared(&log, "shared");
    EXPECT_TRUE(shared.Attach(copy));

    parent.Send(kProbe, 0, 0);
    EXPECT_EQ(lost.count, 0);
    EXPECT_EQ(shared.count, 1);

    // No hook without a window.
    DWindow empty;
    NameHook none(&log, "none");
    EXPECT_FALSE(none.Attach(empty));
}

TEST_F(FrameworkWindow, HookAttachedDuringCreationKeepsReceiving) {
    Log log;
    LogWindow w(&log);
    NameHook early(&log, "early");
    w.attachOnCreate = &early;
    // The hook is attached during WM_CREATE. The test shows it is still the owner's first hook
    // after Create returns.
    ASSERT_TRUE(w.Create("", "early", kPopup, 0, 0, 0, 100, 100));
    EXPECT_EQ(early.GetOwner(), &w);
    w.Send(kProbe, 0, 0);
    EXPECT_EQ(log, (Log{"early", "window"}));
}

// Framework windows made inside another one's WM_CREATE: the outer object
// keeps its own window, record and hooks; a window made with a bare
// CreateWindowExA is bound to no object, one made through DWindow::Create to
// its own.
TEST_F(FrameworkWindow, WindowsCreatedDuringCreationAreNotBoundToTheOuterObject) {
    Log log;
    LogWindow outer(&log);
    LogWindow nested(nullptr);
    NameHook early(&log, "early");
    outer.attachOnCreate = &early;
    outer.createChildrenOnCreate = true;
    outer.nestedChild = &nested;
    ASSERT_TRUE(outer.Create("", "outer", kPopup, 0, 0, 0, 200, 200));
    HWND hwnd = outer.GetHandle();
    ASSERT_NE(outer.rawChild, nullptr);
    ASSERT_NE(nested.GetHandle(), nullptr);
    EXPECT_NE(outer.rawChild, hwnd);
    EXPECT_EQ(GetParent(outer.rawChild), hwnd);
    EXPECT_EQ(reinterpret_cast<DWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA)), &outer);
    // The raw child carries no object pointer, while the nested framework child is bound to its
    // own object.
    EXPECT_EQ(GetWindowLongPtrA(outer.rawChild, GWLP_USERDATA), 0);
    EXPECT_EQ(reinterpret_cast<DWindow*>(GetWindowLongPtrA(nested.GetHandle(), GWLP_USERDATA)),
              &nested);
    EXPECT_TRUE(nested.IsCreated());

    // The hook attached at the outer WM_CREATE is still in the outer chain.
    EXPECT_EQ(early.GetOwner(), &outer);
    EXPECT_EQ(outer.Send(kProbe, 0, 0), 100);
    EXPECT_EQ(log, (Log{"early", "window"}));

    // The raw child's messages reach neither the outer object nor its hooks.
    log.clear();
    size_t seen = outer.seen.size();
    // The raw child's probe goes only to the basic class's handling, so the log stays empty and
    // outer.seen does not grow.
    SendMessageA(outer.rawChild, kProbe, 0, 0);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(outer.seen.size(), seen);
    nested.Release();
}

// A hook lives in one chain: attaching it to a second window is refused, so
// destroying it leaves no dangling link in the first.
TEST_F(FrameworkWindow, AHookAttachedElsewhereIsRefused) {
    Log log;
    LogWindow a(&log), b(&log);
    ASSERT_TRUE(a.Create("", "a", kPopup, 0, 0, 0, 100, 100));
    ASSERT_TRUE(b.Create("", "b", kPopup, 0, 0, 0, 100, 100));
    {
        NameHook hook(&log, "hook");
        // AddHook obeys the same rule as Attach: a second chain is refused, and so is a second
        // insertion into the same chain.
        ASSERT_TRUE(a.AddHook(&hook));
        EXPECT_FALSE(b.AddHook(&hook));
        EXPECT_FALSE(a.AddHook(&hook)) << "twice in one chain";
        EXPECT_FALSE(hook.Attach(b));
        EXPECT_EQ(hook.GetOwner(), &a);
        // Messages to b do not reach a hook that lives in a's chain.
        b.Send(kProbe, 0, 0);
        EXPECT_EQ(hook.count, 0);
        a.Send(kProbe, 0, 0);
        EXPECT_EQ(hook.count, 1);
    }
    // The hook is gone; both chains are empty and intact.
    log.clear();
    // After the hook's scope has ended, both windows answer 100 and the log holds only their own
    // handlers.
    EXPECT_EQ(a.Send(kProbe, 0, 0), 100);
    EXPECT_EQ(b.Send(kProbe, 0, 0), 100);
    EXPECT_EQ(log, (Log{"window", "window"}));
}

TEST_F(FrameworkWindow, ARefusedCreationLeavesNoWindow) {
    Log log;
    LogWindow w(&log);
    NameHook early(&log, "early");
    w.attachOnCreate = &early;
    w.refuseCreate = true;
    // WM_CREATE returning -1 makes Create return false. The hook attached during that WM_CREATE is
    // unlinked (owner null), and the object stays usable for a new Create.
    EXPECT_FALSE(w.Create("", "refused", kPopup, 0, 0, 0, 100, 100));
    EXPECT_FALSE(w.IsCreated());
    EXPECT_EQ(w.GetHandle(), nullptr);
    EXPECT_EQ(early.GetOwner(), nullptr);
    // The object can make a window afterwards.
    w.refuseCreate = false;
    w.attachOnCreate = nullptr;
    EXPECT_TRUE(w.Create("", "second", kPopup, 0, 0, 0, 100, 100));
}

TEST_F(FrameworkWindow, DestroyUnlinksEveryHook) {
    Log log;
    auto* w = new LogWindow(&log);
    ASSERT_TRUE(w->Create("", "d", kPopup, 0, 0, 0, 100, 100));
    NameHook a(&log, "a"), b(&log, "b");
    a.Attach(*w);
    b.Attach(*w);
    // Deleting the creator destroys its window through Release. Each attached hook is left without
    // an owner, so a later Detach returns false.
    delete w;  // the creator destroys the window and unlinks the hooks
    EXPECT_EQ(a.GetOwner(), nullptr);
    EXPECT_EQ(b.GetOwner(), nullptr);
    EXPECT_FALSE(a.Detach());
}

TEST_F(FrameworkWindow, AHookOutlivesTheCopyItWasAttachedThrough) {
    Log log;
    LogWindow w(&log);
    ASSERT_TRUE(w.Create("", "c", kPopup, 0, 0, 0, 100, 100));
    NameHook a(&log, "a");
    {
        DWindow copy(w);
        // The hook goes into the shared chain. The copy leaving scope does not remove it, so w's
        // messages still reach it until Detach.
        a.Attach(copy);
    }
    w.Send(kProbe, 0, 0);
    EXPECT_EQ(a.count, 1);
    EXPECT_TRUE(a.Detach());
    w.Send(kProbe, 0, 0);
    EXPECT_EQ(a.count, 1);
}

TEST_F(FrameworkWindow, AnExceptionInAHandlerComesBackToTheCaller) {
    LogWindow w(nullptr);
    ASSERT_TRUE(w.Create("", "x", kPopup, 0, 0, 0, 100, 100));
    // Send rethrows the handler's exception. A posted message rethrows from DwndPumpMessages
    // instead. The later Send succeeds, so the failed dispatch leaves no state behind.
    EXPECT_THROW(w.Send(kThrow, 0, 0), std::runtime_error);
    w.Post(kThrow, 0, 0);
    EXPECT_THROW(DwndPumpMessages(), std::runtime_error);
    // Nothing is left behind.
    EXPECT_NO_THROW(w.Send(kProbe, 0, 0));
}

TEST_F(FrameworkWindow, PumpDispatchesUntilQuitAndConsumesIt) {
    Log log;
    LogWindow w(&log);
    ASSERT_TRUE(w.Create("", "pump", kPopup, 0, 0, 0, 100, 100));
    fwtest::Drain();
    // The pump returns true when the queue empties without a WM_QUIT.
    EXPECT_TRUE(DwndPumpMessages());  // empty queue

    NameHook a(&log, "a");
    a.Attach(w);
    w.Post(kProbe, 1, 0);
    w.Post(kProbe, 2, 0);
    PostQuitMessage(7);
    // Both posted probes are dispatched, each through hook a and then the window, before WM_QUIT
    // is met. The pump then returns false and removes the quit message, so PeekMessage finds none.
    EXPECT_FALSE(DwndPumpMessages());
    EXPECT_EQ(log, (Log{"a", "window", "a", "window"}));
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));

    // The blocking loop returns the quit message's code.
    log.clear();
    w.Post(kProbe, 3, 0);
    PostQuitMessage(9);
    // The blocking loop dispatches the probe and then returns the code given to PostQuitMessage,
    // here 9.
    EXPECT_EQ(DwndRunMessageLoop(), 9);
    EXPECT_EQ(log, (Log{"a", "window"}));
}

TEST_F(FrameworkWindow, MoveKeepsNegativeValuesInTheParentsCoordinates) {
    LogWindow parent(nullptr);
    ASSERT_TRUE(parent.Create("", "p", kPopup | WS_VISIBLE, 0, 100, 80, 400, 300));
    LogWindow child(nullptr);
    ASSERT_TRUE(child.Create("", "c", WS_CHILD | WS_VISIBLE, 0, 30, 40, 60, 50, nullptr, &parent));
    // -1 keeps a value as it is. x stays 30 in the parent's client coordinates, y becomes 5 and
    // the size stays 60 x 50. The screen rectangle is mapped into the parent before it is
    // compared.
    ASSERT_TRUE(child.Move(-1, 5, -1, -1));
    RECT r;
    GetWindowRect(child.GetHandle(), &r);
    MapWindowPoints(HWND_DESKTOP, parent.GetHandle(), reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, 30);
    EXPECT_EQ(r.top, 5);
    EXPECT_EQ(r.right - r.left, 60);
    EXPECT_EQ(r.bottom - r.top, 50);

    // A top-level window moves in screen coordinates.
    ASSERT_TRUE(parent.Move(120, -1, -1, 310));
    DRect pr = parent.GetWindowRect();
    EXPECT_EQ(pr.x, 120);
    EXPECT_EQ(pr.y, 80);
    EXPECT_EQ(pr.width, 400);
    EXPECT_EQ(pr.height, 310);
}

TEST_F(FrameworkWindow, ClientSizeConversions) {
    LogWindow w(nullptr);
    ASSERT_TRUE(w.Create("", "size", kPopup, 0, 0, 0, 100, 100));
    // SetClientSize sizes the client area, so the outer rectangle grows by the frame.
    ASSERT_TRUE(w.SetClientSize(320, 240));
    DRect client = w.GetClientRect();
    EXPECT_EQ(client.width, 320);
    EXPECT_EQ(client.height, 240);
    DPoint outer = w.ClientToWindowSize(DPoint(320, 240));
    DRect wr = w.GetWindowRect();
    EXPECT_EQ(outer.x, wr.width);
    EXPECT_EQ(outer.y, wr.height);
    DPoint inner = w.WindowToClientSize(DPoint(wr.width, wr.height));
    // WindowToClientSize is the inverse of ClientToWindowSize. With frame d =
    // ClientToWindowSize(W) - W, inner = W - d = 2W - ClientToWindowSize(W), taking W as the
    // window width.
    EXPECT_EQ(inner.x, 2 * wr.width - w.ClientToWindowSize(DPoint(wr.width, wr.height)).x);
    // A frame adds the same on every size.
    EXPECT_EQ(inner.x, 320);
    EXPECT_EQ(inner.y, 240);
}

TEST_F(FrameworkWindow, ClientDeviceContextBelongsToTheWindow) {
    LogWindow w(nullptr);
    ASSERT_TRUE(w.Create("", "dc", kPopup, 0, 0, 0, 100, 100));
    DWindowDC dc;
    // The DC is tied to this window. A second GetClientDC is refused while dc still holds one.
    // After Delete, both the handle and the window are cleared, and the same DWindowDC can take a
    // window DC.
    ASSERT_TRUE(w.GetClientDC(dc));
    EXPECT_NE(dc.GetHandle(), nullptr);
    EXPECT_EQ(dc.GetWindow().GetHandle(), w.GetHandle());
    EXPECT_FALSE(w.GetClientDC(dc));  // already holds one
    EXPECT_EQ(WindowFromDC(dc.GetHandle()), w.GetHandle());
    EXPECT_TRUE(dc.Delete());
    EXPECT_EQ(dc.GetHandle(), nullptr);
    EXPECT_EQ(dc.GetWindow().GetHandle(), nullptr);
    EXPECT_TRUE(w.GetWindowDC(dc));
}

// ---- placement ----

std::vector<long> Numbers(const std::string& text) {
    // The text is split on "_" and each piece is read with strtol. A piece that is not a number
    // gives 0, so "" gives {0}. On the last piece, end is npos and substr takes the rest of the
    // text.
    std::vector<long> out;
    size_t start = 0;
    for (;;) {
        size_t end = text.find('_', start);
        out.push_back(std::strtol(text.substr(start, end - start).c_str(), nullptr, 10));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return out;
}

WINDOWPLACEMENT Placement(DWindow& w) {
    // EXPECT instead of ASSERT, because gtest's ASSERT macros can only be used in functions that
    // return void.
    WINDOWPLACEMENT p = {};
    EXPECT_TRUE(w.GetPlacement(&p));
    return p;
}

TEST_F(FrameworkWindow, PlacementIsSavedAsTenNumbersAndRestored) {
    LogWindow first(nullptr);
    ASSERT_TRUE(first.Create("", "placement", kPopup, 0, 0, 0, 100, 100));
    WINDOWPLACEMENT p = Placement(first);
    p.showCmd = SW_SHOWNORMAL;
    p.rcNormalPosition = {40, 50, 340, 290};
    ASSERT_TRUE(first.SetPlacement(&p));
    // Stored under key "Placement" in section "RoundTrip" of the settings ini file.
    ASSERT_TRUE(first.SavePlacement("RoundTrip"));

    std::string text = fwtest::ReadIni("RoundTrip", "Placement");
    std::vector<long> v = Numbers(text);
    ASSERT_EQ(v.size(), 10u) << text;
    WINDOWPLACEMENT saved = Placement(first);
    // Fields 0 and 1 are flags and showCmd. Fields 6 to 9 are rcNormalPosition's left, top, right
    // and bottom. Fields 2 to 5 are not checked here.
    EXPECT_EQ(v[0], static_cast<long>(saved.flags));
    EXPECT_EQ(v[1], static_cast<long>(saved.showCmd));
    EXPECT_EQ(v[6], 40);
    EXPECT_EQ(v[7], 50);
    EXPECT_EQ(v[8], 340);
    EXPECT_EQ(v[9], 290);

    LogWindow second(nullptr);
    ASSERT_TRUE(second.Create("", "restored", kPopup, 0, 0, 0, 100, 100));
    // The stored text is loaded into a fresh window. Its normal rectangle becomes 40, 50 to 340,
    // 290, which is 340 - 40 = 300 wide.
    ASSERT_TRUE(second.LoadPlacement("RoundTrip"));
    WINDOWPLACEMENT q = Placement(second);
    EXPECT_EQ(q.rcNormalPosition.left, 40);
    EXPECT_EQ(q.rcNormalPosition.top, 50);
    EXPECT_EQ(q.rcNormalPosition.right, 340);
    EXPECT_EQ(q.rcNormalPosition.bottom, 290);
    EXPECT_TRUE(second.IsVisible());  // the stored show command shows it
    DRect r = second.GetWindowRect();
    EXPECT_EQ(r.x, 40);
    EXPECT_EQ(r.width, 300);
}

TEST_F(FrameworkWindow, StoredPlacementValues) {
    // The full-screen metrics the fallback centres against.
    int cx = GetSystemMetrics(SM_CXFULLSCREEN), cy = GetSystemMetrics(SM_CYFULLSCREEN);
    // The default text restores a normal window at (0, 0)-(640, 480).
    {
        // Right 640 minus left 0 and bottom 480 minus top 0 give a 640 x 480 window at (0, 0).
        fwtest::WriteIni("Stored", "Placement", "0_1_0_0_0_0_0_0_640_480");
        LogWindow w(nullptr);
        ASSERT_TRUE(w.Create("", "s", kPopup, 0, 10, 10, 100, 100));
        ASSERT_TRUE(w.LoadPlacement("Stored"));
        DRect r = w.GetWindowRect();
        EXPECT_EQ(r.x, 0);
        EXPECT_EQ(r.y, 0);
        EXPECT_EQ(r.width, 640);
        EXPECT_EQ(r.height, 480);
        EXPECT_FALSE(w.IsZoomed());
    }
    // Nine numbers, nothing stored, or junk: a centred 640 x 480 client area.
    for (const char* bad : {"0_1_0_0_0_0_0_0_640", "", "0_1_0_0_0_0_x_0_640_480"}) {
        fwtest::WriteIni("Stored", "Placement", bad);
        LogWindow w(nullptr);
        ASSERT_TRUE(w.Create("", "s", kPopup, 0, 10, 10, 100, 100));
        ASSERT_TRUE(w.LoadPlacement("Stored"));
        DRect c = w.GetClientRect();
        EXPECT_EQ(c.width, 640) << bad;
        EXPECT_EQ(c.height, 480) << bad;
        DRect r = w.GetWindowRect();
        // Centred on the full-screen area. For example, with cx 1000 and a window 660 wide, x is
        // 500 - 330 = 170.
        EXPECT_EQ(r.x, cx / 2 - r.width / 2) << bad;
        EXPECT_EQ(r.y, cy / 2 - r.height / 2) << bad;
        EXPECT_TRUE(w.IsVisible()) << bad;
    }
    // A value longer than 255 characters is cut before it is read: the last
    // number "000...04000" loses its final 0.
    {
        // Here 22 characters of prefix plus 230 zeros plus "4000" make 256 characters. Cut to 255,
        // the last field reads "...0400", that is 400.
        std::string text = "0_1_0_0_0_0_10_20_300_";
        text += std::string(255 - text.size() - 3, '0');
        text += "4000";
        ASSERT_EQ(text.size(), 256u);
        fwtest::WriteIni("Stored", "Placement", text.c_str());
        // The ini file keeps all 256 characters. The cut happens only when LoadPlacement reads the
        // value.
        ASSERT_EQ(fwtest::ReadIni("Stored", "Placement"), text);
        LogWindow w(nullptr);
        ASSERT_TRUE(w.Create("", "s", kPopup, 0, 10, 10, 100, 100));
        ASSERT_TRUE(w.LoadPlacement("Stored"));
        EXPECT_EQ(Placement(w).rcNormalPosition.bottom, 400);
    }
}

TEST_F(FrameworkWindow, MaximisedWindowSavesRestoreToMaximised) {
    LogWindow w(nullptr);
    ASSERT_TRUE(w.Create("", "max", kPopup, 0, 10, 10, 200, 150));
    w.Show(SW_SHOWMAXIMIZED);
    // Show may leave the window unmaximised when no window manager runs, and then there is nothing
    // to check.
    if (!w.IsZoomed())
        GTEST_SKIP() << "no maximised state without a window manager";
    ASSERT_TRUE(w.SavePlacement("Max"));
    std::vector<long> v = Numbers(fwtest::ReadIni("Max", "Placement"));
    ASSERT_EQ(v.size(), 10u);
    // A maximised window stores the restore-to-maximised flag in field 0 and SW_SHOWMAXIMIZED in
    // field 1.
    EXPECT_EQ(v[0] & WPF_RESTORETOMAXIMIZED, WPF_RESTORETOMAXIMIZED);
    EXPECT_EQ(v[1], SW_SHOWMAXIMIZED);
}

TEST_F(FrameworkWindow, LoadPositionMovesWithoutResizing) {
    fwtest::WriteIni("Pos", "Placement", "0_1_0_0_0_0_30_40_500_500");
    LogWindow w(nullptr);
    ASSERT_TRUE(w.Create("", "pos", kPopup, 0, 10, 10, 200, 150));
    // Only the left and top of the stored normal rectangle are used (30, 40). The stored 470 x 460
    // size is ignored and 200 x 150 is kept.
    ASSERT_TRUE(w.LoadPosition("Pos"));
    DRect r = w.GetWindowRect();
    EXPECT_EQ(r.x, 30);
    EXPECT_EQ(r.y, 40);
    EXPECT_EQ(r.width, 200);
    EXPECT_EQ(r.height, 150);
    // Without a window nothing is read.
    DWindow none;
    EXPECT_FALSE(none.LoadPosition("Pos"));
    EXPECT_FALSE(none.LoadPlacement("Pos"));
    EXPECT_FALSE(none.SavePlacement("Pos"));
}

}  // namespace
