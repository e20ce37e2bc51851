// Windows, focus, mouse dispatch and the frame pump against the fake host:
// the window list's order, levels and activation, the click rules with the
// capture and the modal stop, focus moves, and what uiUpdate consumes.
#include <string>
#include <vector>

#include "game/frame/ui/uibutton.h"
#include "tests/game/frame/ui/ui_support.h"

namespace {

// A control that can take the focus and records what reaches it.
class Probe : public CUiControl {
public:
    explicit Probe(bool focusable = true) : focusable_(focusable) {}
    ~Probe() override { Close(); }
    void Create(CUiWindow* window) { Attach(window); }
    bool CanFocus() const override { return focusable_; }
    bool OnMouse(int32_t type, int32_t, int32_t) override
    {
        events.push_back(type);
        return consume;
    }
    void Update() override { ++updates; }
    std::vector<int32_t> events;
    int updates = 0;
    bool consume = false;

private:
    bool focusable_;
};

class UiWindowTest : public UiTest {
protected:
    UiWindowTest() { Start(); }

    // One frame: the mouse events happen now, the pump takes them.
    void Frame(std::vector<std::vector<int32_t>> events = {}, int32_t flags = 1)
    {
        // Each event is scripted at the host's current frame, so the pump below takes it in this
        // same frame rather than a later one.
        for (const auto& e : events)
            host.ScriptMouse(host.Frame(), e[0], e[1], e[2]);
        // The default flags of 1 set bit zero, which the test without bit zero shows is what lets
        // the pump take mouse events; with 0 the events stay queued.
        uiUpdate(flags);
        g_host.ksWaitTime();
    }
    std::vector<CUiWindow*> List() const { return uiWindows(); }
};

TEST_F(UiWindowTest, ThreeWindowsStackFrontFirstFiveLevelsApart)
{
    CUiWindow w1, w2, w3;
    w1.Create("one", 10, 10, 100, 80, 0);
    w2.Create("", 40, 40, 100, 80, 0);
    w3.Create(nullptr, 70, 70, 100, 80, 0);
    // The newest window goes to the front of the list and gets level 100, and each window behind
    // it is five lower, so three windows sit at 100, 95 and 90.
    EXPECT_EQ(List(), (std::vector<CUiWindow*>{&w3, &w2, &w1}));
    EXPECT_EQ(w3.GetLevel(), 100);
    EXPECT_EQ(w2.GetLevel(), 95);
    EXPECT_EQ(w1.GetLevel(), 90);
    EXPECT_TRUE(w3.IsActive());
    EXPECT_FALSE(w2.IsActive());
    EXPECT_FALSE(w1.IsActive());
    // The frame parts carry the window's level, the title one more.
    const FakeHost::Sprite* title = host.FindSprite(w1.Title().GetSprite());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->level, 91);
    EXPECT_EQ(host.FindSprite(w2.Title().GetSprite()), nullptr);
    std::string dump = Dump(w1.GetRootSprite());
    EXPECT_NE(dump.find("L90 (8,0) 84x8 shown"), std::string::npos) << dump;

    // A press inside W2 brings it to the front; nothing else sees it.
    Probe behind;
    // The point (60,60) lies inside w1 (10..110) and w2 (40..140) but not inside w3 (70..170), so
    // the front-most window under it is w2.
    behind.Create(&w1);
    Frame({{kUiMouseLeftDown, 60, 60}});
    // W2 moves to the front and the levels are dealt out again from 100, while w3 and w1 keep
    // their order behind it.
    EXPECT_EQ(List(), (std::vector<CUiWindow*>{&w2, &w3, &w1}));
    EXPECT_EQ(w2.GetLevel(), 100);
    EXPECT_EQ(w3.GetLevel(), 95);
    EXPECT_TRUE(w2.IsActive());
    EXPECT_FALSE(w3.IsActive());
    // The activating press goes to no control, not even one in a window that also lies under the
    // point.
    EXPECT_TRUE(behind.events.empty());
}

TEST_F(UiWindowTest, TheActiveWindowsControlsSeeEventsAndAPressInsideStopsThere)
{
    CUiWindow back, front;
    back.Create("back", 0, 0, 200, 200, 0);
    Probe behind;
    behind.Create(&back);
    front.Create("front", 50, 50, 100, 100, 0);
    Probe child;
    child.Create(&front);
    // (60,60) is inside the active front window (50..150), so its control gets the press, the
    // release and the cancel in order, and the back window's control gets none.
    Frame({{kUiMouseLeftDown, 60, 60}, {kUiMouseLeftUp, 60, 60}, {kUiMouseCancel, 0, 0}});
    EXPECT_EQ(child.events, (std::vector<int32_t>{kUiMouseLeftDown, kUiMouseLeftUp, kUiMouseCancel}));
    // Inside the front window the event stops; outside it the back window,
    // inactive, comes to the front on a press.
    EXPECT_TRUE(behind.events.empty());
    EXPECT_EQ(List().front(), &front);
    // (10,10) is outside the front window, so the first press only brings the inactive back window
    // to the front; the second press, now in the active window, reaches its control.
    Frame({{kUiMouseLeftDown, 10, 10}});
    EXPECT_EQ(List().front(), &back);
    EXPECT_TRUE(behind.events.empty());
    Frame({{kUiMouseLeftDown, 10, 10}});
    EXPECT_EQ(behind.events, (std::vector<int32_t>{kUiMouseLeftDown}));
}

TEST_F(UiWindowTest, RightButtonsMovesAndMiddleButtonsNeverReachAControl)
{
    CUiWindow window;
    window.Create("w", 0, 0, 100, 100, 0);
    Probe child;
    child.Create(&window);
    // Right-button events, moves and middle-button events all stop before the control, even in the
    // active window.
    Frame({{kUiMouseRightDown, 5, 5},
           {kUiMouseMove, 5, 5},
           {kUiMouseMiddleDown, 5, 5},
           {kUiMouseMiddleUp, 5, 5},
           {kUiMouseRightUp, 5, 5}});
    EXPECT_TRUE(child.events.empty());
}

TEST_F(UiWindowTest, AModalWindowStopsClicksOutsideIt)
{
    CUiWindow back, modal;
    back.Create("back", 0, 0, 300, 300, 0);
    Probe behind;
    behind.Create(&back);
    // The modal window covers only 100..150, so the press at (10,10) lands on the back window,
    // which still stays behind with its control unreached.
    modal.Create("modal", 100, 100, 50, 50, kUiWindowModal);
    Frame({{kUiMouseLeftDown, 10, 10}});
    EXPECT_EQ(List().front(), &modal);
    EXPECT_TRUE(modal.IsActive());
    EXPECT_TRUE(behind.events.empty());
}

TEST_F(UiWindowTest, DestroyingTheFrontWindowRefocusesTheNewFront)
{
    CUiWindow back;
    back.Create("back", 0, 0, 100, 100, 0);
    Probe first, second;
    first.Create(&back);
    second.Create(&back);
    // The focus is put on the second control, not the first, so the test can tell a restored focus
    // from a first-focusable default.
    uiFocusControl(&second);
    EXPECT_TRUE(second.HasFocus());
    {
        CUiWindow front;
        // Creating a window in front deactivates the back window and takes the focus from its
        // control.
        front.Create("front", 10, 10, 50, 50, 0);
        EXPECT_FALSE(second.HasFocus());
        EXPECT_FALSE(back.IsActive());
        front.Destroy();
    }
    // Once the front window is gone, the back window is active again and the focus returns to the
    // control that held it before, not to the first focusable one.
    EXPECT_TRUE(back.IsActive());
    EXPECT_TRUE(second.HasFocus());
    EXPECT_FALSE(first.HasFocus());
}

TEST_F(UiWindowTest, ClosingTheLastWindowSwitchesTextInputOff)
{
    CUiWindow window;
    window.Create("w", 0, 0, 100, 100, 0);
    // Text input and IME are both switched on, so the check below shows that the last window's
    // destruction turns both off.
    uiSetTextInput(true, true);
    window.Destroy();
    EXPECT_FALSE(uiIsTextInputOn());
    EXPECT_FALSE(uiIsImeAllowed());
    EXPECT_TRUE(List().empty());
}

TEST_F(UiWindowTest, FocusNextWrapsAndKeepsALoneFocusableControl)
{
    CUiWindow window;
    window.Create("w", 0, 0, 100, 100, 0);
    Probe a, plain(false), b;
    a.Create(&window);
    plain.Create(&window);
    b.Create(&window);
    // With flags 0 the pump still gives the focus to the first focusable control; FocusNext then
    // skips the unfocusable `plain` and wraps from b back to a.
    uiUpdate(0);  // the first focusable control takes the focus
    EXPECT_TRUE(a.HasFocus());
    window.FocusNext();
    EXPECT_TRUE(b.HasFocus());
    EXPECT_FALSE(a.HasFocus());
    window.FocusNext();
    EXPECT_TRUE(a.HasFocus());
    // After b closes, a is the only focusable control left, and FocusNext keeps the focus on it.
    b.Close();
    window.FocusNext();
    EXPECT_TRUE(a.HasFocus());

    CUiWindow none;
    none.Create("none", 0, 0, 100, 100, 0);
    Probe only(false);
    only.Create(&none);
    // In a window whose controls are all unfocusable, FocusNext gives the focus to no control.
    none.FocusNext();
    EXPECT_FALSE(only.HasFocus());
}

TEST_F(UiWindowTest, UpdateWithoutBitZeroTakesNoMouseEventsButUpdatesControls)
{
    CUiWindow window;
    window.Create("w", 0, 0, 100, 100, 0);
    Probe child;
    child.Create(&window);
    // An event scripted at frame 0 stays queued through uiUpdate(0), since ksClearMouse is never
    // called, and the later uiUpdate(1) delivers it.
    host.ScriptMouse(0, kUiMouseLeftDown, 5, 5);
    host.SetMousePos(33, 44);
    uiUpdate(0);
    EXPECT_EQ(child.updates, 1);
    EXPECT_TRUE(child.events.empty());
    EXPECT_EQ(host.Count("ksClearMouse"), 0);
    // The cursor sprite followed the pointer.
    const FakeHost::Sprite* cursor = host.FindSprite(_uiCursorSprite());
    ASSERT_NE(cursor, nullptr);
#ifndef _WIN32
    EXPECT_EQ(cursor->x, 33);
    EXPECT_EQ(cursor->y, 44);
#endif
    // The cursor sprite sits at level 250, above the front window's 100.
    EXPECT_EQ(cursor->level, 250);
    uiUpdate(1);
    EXPECT_EQ(child.events, (std::vector<int32_t>{kUiMouseLeftDown}));
}

TEST_F(UiWindowTest, ACaptureHolderGetsEveryEventUntilItLetsGo)
{
    CUiWindow window, other;
    window.Create("w", 0, 0, 100, 100, 0);
    Probe holder;
    holder.Create(&window);
    other.Create("other", 200, 200, 100, 100, 0);
    // While held, the capture sends the holder the events at (250,250), which lie inside `other`;
    // the press still brings `other` to the front.
    uiSetCapture(&holder);
    Frame({{kUiMouseLeftDown, 250, 250}, {kUiMouseLeftUp, 250, 250}});
    EXPECT_EQ(holder.events, (std::vector<int32_t>{kUiMouseLeftDown, kUiMouseLeftUp}));
    EXPECT_EQ(List().front(), &other);
    // A holder that left its window loses the capture; the event goes on.
    holder.Close();
    // The capture is set again on a closed holder: at the next event it is dropped, and the press
    // at (50,50) goes on to activate `window`.
    uiSetCapture(&holder);
    Frame({{kUiMouseLeftDown, 50, 50}});
    EXPECT_EQ(uiGetCapture(), nullptr);
    EXPECT_EQ(List().front(), &window);
}

TEST_F(UiWindowTest, DestroyingAPressedButtonDropsItsCaptureAndItsPlace)
{
    CUiWindow window;
    window.Create("", 0, 0, 200, 100, 0);
    {
        CUiButton button;
        button.Create(&window, "OK", 0, 0);
        const CUiClientRect& c = window.GetClientRect();
        // A press two pixels inside the client rectangle hits the button placed at the client
        // origin; the button becomes pressed and takes the capture.
        Frame({{kUiMouseLeftDown, c.x + 2, c.y + 2}});
        EXPECT_TRUE(button.IsPressed());
        EXPECT_EQ(uiGetCapture(), &button);
    }
    // The pressed button's destruction at the end of its scope both clears the capture and removes
    // it from its window's children.
    EXPECT_EQ(uiGetCapture(), nullptr);
    EXPECT_TRUE(window.Children().empty());
    {
        // A button that was never created is destroyed without touching any window.
        CUiButton never;
    }
    EXPECT_TRUE(window.Children().empty());
}

TEST_F(UiWindowTest, TheClientRectangleAndItsReverse)
{
    CUiWindow window;
    window.Create("w", 0, 0, 200, 100, 0);
    const CUiClientRect& c = window.GetClientRect();
    // The client rectangle is inset by 10 on each side: 200x100 at (0,0) gives (10,10) with size
    // 180x80, and uiClientToWindowSize adds the 20 back on each axis.
    EXPECT_EQ(c.x, 10);
    EXPECT_EQ(c.y, 10);
    EXPECT_EQ(c.width, 180);
    EXPECT_EQ(c.height, 80);
    int32_t w = c.width, h = c.height;
    uiClientToWindowSize(&w, &h);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 100);
}

TEST_F(UiWindowTest, TheKitsEndReleasesEveryWindowAndSprite)
{
    // The window lives on the heap so it can outlive uiExit. UiExit releases every window, sprite
    // and hook, and the later delete must not bring any sprite back.
    auto* window = new CUiWindow;
    window->Create("w", 0, 0, 100, 100, 0);
    CUiButton button;
    button.Create(window, "Yes", 0, 0);
    uiUpdate(0);
    uiExit();
    EXPECT_TRUE(List().empty());
    EXPECT_EQ(host.Live(FakeHost::Kind::Sprite), 0);
    EXPECT_TRUE(host.Hooks().empty());
    delete window;
    EXPECT_EQ(host.Live(FakeHost::Kind::Sprite), 0);
}

}  // namespace
