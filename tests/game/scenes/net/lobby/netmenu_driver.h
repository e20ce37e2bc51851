// The lobby tests' player: finds buttons by their place in their window,
// clicks them through the kit's mouse dispatch, types into edit boxes through
// the kit's typed buffer, reads the chat log, and acts once per frame from a
// script of named steps (hooked into the frame's end, kstsRenderWait).
// Portable: the native screen tests and the Windows lobby nodes share it.
#ifndef KS_TESTS_GAME_SCENES_NET_LOBBY_NETMENU_DRIVER_H
#define KS_TESTS_GAME_SCENES_NET_LOBBY_NETMENU_DRIVER_H

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "game/frame/hostapi.h"
#include "game/frame/ui/uibutton.h"
#include "game/frame/ui/uiedit.h"
#include "game/frame/ui/uikit.h"
#include "game/frame/ui/uitextlog.h"
#include "game/frame/ui/uiwindow.h"
#include "game/testhost/fakehost.h"

namespace lobbytest {

// A run that has not ended by this frame (about a minute) has failed.
constexpr int32_t kExitFrame = 8000;

// A button and its place in its window's client area.
struct Placed {
    CUiButton* button;
    CUiWindow* window;
    int32_t x, y;
};

inline KsPoint AbsPos(ksHandle sprite)
{
    KsPoint at = {0, 0};
    g_host.kstsGetSpriteAbsPos(&at, sprite);
    return at;
}

// Every button of the open windows, front window first.
inline std::vector<Placed> Buttons()
{
    std::vector<Placed> out;
    for (CUiWindow* w : uiWindows()) {
        const KsPoint root = AbsPos(w->GetRootSprite());
        for (CUiControl* c : w->Children())
            if (auto* b = dynamic_cast<CUiButton*>(c)) {
                const KsPoint at = AbsPos(b->GetRootSprite());
                out.push_back({b, w, at.x - root.x - w->GetClientRect().x, at.y - root.y - w->GetClientRect().y});
            }
    }
    return out;
}

// The button at client (x, y) of a window of that client width, or null.
inline CUiButton* ButtonAt(int32_t x, int32_t y, int32_t windowWidth = -1)
{
    for (const Placed& p : Buttons())
        if (p.x == x && p.y == y && (windowWidth < 0 || p.window->GetWidth() == windowWidth))
            return p.button;
    return nullptr;
}

inline void Click(CUiButton* b)
{
    const KsPoint at = AbsPos(b->GetRootSprite());
    _uiDispatchMouse(kUiMouseLeftDown, at.x + 2, at.y + 2);
    _uiDispatchMouse(kUiMouseLeftUp, at.x + 2, at.y + 2);
}

// Clicks the button at (x, y) when it is there.
inline bool ClickAt(int32_t x, int32_t y, int32_t windowWidth = -1)
{
    CUiButton* b = ButtonAt(x, y, windowWidth);
    if (b)
        Click(b);
    return b != nullptr;
}

// The front window when it is modal (a message box or a prompt).
inline CUiWindow* FrontModal()
{
    const auto& windows = uiWindows();
    return !windows.empty() && (windows[0]->GetFlags() & kUiWindowModal) ? windows[0] : nullptr;
}

// The n-th button (from the left) of the front modal window.
inline bool ClickBox(int n)
{
    CUiWindow* w = FrontModal();
    if (!w)
        return false;
    std::vector<Placed> mine;
    for (const Placed& p : Buttons())
        if (p.window == w)
            mine.push_back(p);
    std::sort(mine.begin(), mine.end(), [](const Placed& a, const Placed& b) { return a.x < b.x; });
    if (n >= static_cast<int>(mine.size()))
        return false;
    Click(mine[static_cast<size_t>(n)].button);
    return true;
}

// The n-th edit box of the window that holds a button at (x, y).
inline CUiEdit* EditNear(int32_t x, int32_t y, int n, int32_t windowWidth = -1)
{
    for (const Placed& p : Buttons())
        if (p.x == x && p.y == y && (windowWidth < 0 || p.window->GetWidth() == windowWidth)) {
            int k = 0;
            for (CUiControl* c : p.window->Children())
                if (auto* e = dynamic_cast<CUiEdit*>(c))
                    if (k++ == n)
                        return e;
        }
    return nullptr;
}

// Typing takes two frames: the box takes the focus, and only after its next
// update (which sets how much the kit may collect) are the keys typed; the
// box reads them in the frame after that.
inline void Type(CUiEdit* edit, const std::string& text, bool enter)
{
    for (char c : text)
        _uiTypeChar(static_cast<uint8_t>(c));
    if (enter)
        _uiTypeKey(0x0D);
    (void)edit;
}

// The rows of the first text log of the open windows.
inline std::vector<std::string> LogRows()
{
    std::vector<std::string> rows;
    for (CUiWindow* w : uiWindows())
        for (CUiControl* c : w->Children())
            if (auto* log = dynamic_cast<CUiTextLog*>(c)) {
                for (int32_t i = 0; i < log->Rows(); ++i)
                    rows.push_back(log->Row(i));
                return rows;
            }
    return rows;
}

inline bool LogHas(const std::string& text)
{
    for (const std::string& row : LogRows())
        if (row.find(text) != std::string::npos)
            return true;
    return false;
}

// The player's script: named steps, each tried once per frame until it
// reports it acted.
struct Driver {
    std::vector<std::pair<std::string, std::function<bool()>>> steps;
    size_t at = 0;
    std::vector<std::string> reached;
    // Runs at the end of every frame before the step (a node pumps its window messages there).
    std::function<void()> everyFrame;
    void Add(const std::string& name, std::function<bool()> step) { steps.emplace_back(name, std::move(step)); }
    // Focuses the box that `find` gives (null: not there yet), then types into it.
    void AddTyping(const std::string& name, std::function<CUiEdit*()> find, const std::string& text, bool enter)
    {
        Add(name + " (focus)", [find] {
            CUiEdit* e = find();
            if (e)
                uiFocusControl(e);
            return e != nullptr;
        });
        Add(name, [find, text, enter] {
            CUiEdit* e = find();
            if (e)
                Type(e, text, enter);
            return e != nullptr;
        });
    }
    bool Done() const { return at == steps.size(); }
    void Frame()
    {
        if (at < steps.size() && steps[at].second()) {
            reached.push_back(steps[at].first);
            ++at;
        }
    }
    std::string Next() const { return at < steps.size() ? steps[at].first : std::string("(done)"); }
};

inline Driver*& CurrentDriver()
{
    static Driver* driver = nullptr;
    return driver;
}
inline int32_t (KSAPI*& OriginalRenderWait())()
{
    static int32_t(KSAPI * original)() = nullptr;
    return original;
}
// The frame whose screen a failure report shows (the frame before the exit).
inline int32_t& SnapshotFrame()
{
    static int32_t frame = kExitFrame - 2;
    return frame;
}
inline std::string& LastScreen()
{
    static std::string text;
    return text;
}
// What the screen shows: the windows, their buttons, the chat log's rows.
inline std::string DescribeScreen()
{
    std::string text = "windows:";
    for (CUiWindow* w : uiWindows())
        text += " " + std::to_string(w->GetWidth()) + "x" + std::to_string(w->GetHeight());
    text += "\nbuttons:";
    for (const Placed& p : Buttons())
        text += " (" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
    text += "\nlog rows:";
    for (const std::string& row : LogRows())
        if (!row.empty())
            text += " [" + row + "]";
    return text;
}

// A frame's end (the lobby's kstsRenderWait or the menus' ksWaitTime).
inline void DriverFrameEnd()
{
    if (Driver* d = CurrentDriver()) {
        if (d->everyFrame)
            d->everyFrame();
        d->Frame();
    }
    if (FakeHost::Current() && FakeHost::Current()->Frame() == SnapshotFrame())
        LastScreen() = DescribeScreen();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

inline int32_t KSAPI DriverRenderWait()
{
    DriverFrameEnd();
    return OriginalRenderWait()();
}

inline int32_t (KSAPI*& OriginalWaitTime())()
{
    static int32_t(KSAPI * original)() = nullptr;
    return original;
}
inline int32_t KSAPI DriverWaitTime()
{
    DriverFrameEnd();
    return OriginalWaitTime()();
}

// Puts the driver at the end of every frame.
inline void InstallDriver(Driver* driver)
{
    CurrentDriver() = driver;
    OriginalRenderWait() = g_host.kstsRenderWait;
    g_host.kstsRenderWait = DriverRenderWait;
    OriginalWaitTime() = g_host.ksWaitTime;
    g_host.ksWaitTime = DriverWaitTime;
}

// The buttons of the front modal window (2 for a Yes/No box).
inline int BoxButtonCount()
{
    CUiWindow* w = FrontModal();
    int n = 0;
    for (const Placed& p : Buttons())
        n += w && p.window == w ? 1 : 0;
    return n;
}

// Steps every lobby test takes.
// Client sizes grown to window sizes are what the windows report; the
// buttons are found by their client places, which the screens fix.
constexpr int32_t kListWidth = 640;
constexpr int32_t kRoomWidth = 520;

inline void AddLogin(Driver& d, const std::string& id, const std::string& password)
{
    d.AddTyping("login id", [] { return FrontModal() ? nullptr : EditNear(0, 55, 0); }, id, false);
    d.AddTyping("login password", [] { return FrontModal() ? nullptr : EditNear(0, 55, 1); }, password, true);
}

// Room buttons of the list window (below its top row).
inline int RoomButtonCount()
{
    int n = 0;
    for (const Placed& p : Buttons())
        n += p.window->GetWidth() == kListWidth && p.y >= 35 ? 1 : 0;
    return n;
}

inline void AddLeaveAndLogout(Driver& d)
{
    // The first click on a window behind another may only activate it.
    d.Add("leave", [] { return FrontModal() || (ClickAt(6, 415), false); });
    d.Add("leave yes", [] { return ClickBox(0); });
    d.Add("list again", [] { return RoomButtonCount() == 30; });
    d.Add("logout", [] { return FrontModal() || (ClickAt(230, 0, kListWidth), false); });
    d.Add("logout yes", [] { return ClickBox(0); });
    d.Add("login cancelled", [] { return !FrontModal() && EditNear(0, 55, 0) && ClickAt(120, 55); });
}

}  // namespace lobbytest

#endif
