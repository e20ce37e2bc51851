// What the native tests of the lobby screens share: the game started on the
// fake host with the generated data and the socket net functions, a lobby
// server of the test's own, a fake session table, and a driver that acts
// once per frame like a player: it finds buttons by their place in their
// window, clicks them through the kit's mouse dispatch and types into edit
// boxes through the kit's typed buffer.
#ifndef KS_TESTS_GAME_SCENES_NET_LOBBY_NETMENU_SUPPORT_H
#define KS_TESTS_GAME_SCENES_NET_LOBBY_NETMENU_SUPPORT_H

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "game/frame/config.h"
#include "game/frame/hostapi.h"
#include "game/frame/skin.h"
#include "game/frame/start.h"
#include "game/frame/startup.h"
#include "game/frame/ui/uibutton.h"
#include "game/frame/ui/uiedit.h"
#include "game/frame/ui/uikit.h"
#include "game/frame/ui/uitextlog.h"
#include "game/frame/ui/uiwindow.h"
#include "game/match/bgm.h"
#include "game/scenes/net/lobby/lobbygame.h"
#include "game/scenes/net/lobby/netmenu.h"
#include "game/startup/gamestart.h"
#include "tests/game/frame/frame_support.h"
#include "tests/game/frame/memory_profile.h"
#include "tests/game/scenes/net/lobby/lobby_hostnet.h"
#include "tests/game/scenes/net/lobby/lobby_native.h"
#include "tools/mkgamedata/gamedata.h"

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
// The frame's end: the player acts, then about 2 ms pass, so a frame of the
// screens stands for real time against the server.
inline std::string& LastScreen()
{
    static std::string text;
    return text;
}
inline int32_t KSAPI DriverRenderWait()
{
    if (Driver* d = CurrentDriver())
        d->Frame();
    if (FakeHost::Current() && FakeHost::Current()->Frame() == kExitFrame - 2) {
        std::string& text = LastScreen();
        text = "windows:";
        for (CUiWindow* w : uiWindows())
            text += " " + std::to_string(w->GetWidth()) + "x" + std::to_string(w->GetHeight());
        text += "\nbuttons:";
        for (const Placed& p : Buttons())
            text += " (" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
        text += "\nlog rows:";
        for (const std::string& row : LogRows())
            if (!row.empty())
                text += " [" + row + "]";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return OriginalRenderWait()();
}

inline LobbyGame& TestSession()
{
    static LobbyGame table = lobbyNoSession();
    return table;
}

// The game's start-up without the launch dialog and the title, then the
// net-play loop.
inline void LobbyBody()
{
    sysMountDataFile();
    sysStartup("data/sys/prop.txt");
    sysInit();
    _uiSetBaseLevel(g_skin.uiLevel);
    uiSetCapture(nullptr);
    bgmInit();
    g_lobbyGame = TestSession();
    netmenuMain();
}

class NetmenuTest : public FrameTest {
protected:
    NetmenuTest()
    {
        saved_ = configMakeProfile;
        configMakeProfile = CMemoryProfile::Make;
        CMemoryProfile::Files().clear();
        host.SetExitFrame(kExitFrame);
        InstallHostNet();
        OriginalRenderWait() = g_host.kstsRenderWait;
        g_host.kstsRenderWait = DriverRenderWait;
        TestSession() = lobbyNoSession();
    }
    ~NetmenuTest() override
    {
        CurrentDriver() = nullptr;
        g_lobbyGame = lobbyNoSession();
        configMakeProfile = saved_;
        configSetFolder("");
    }
    void SetUp() override
    {
        ASSERT_TRUE(server.Start());
        mkgd::GameSet set;
        std::string error;
        ASSERT_TRUE(mkgd::MakeGameSet("", false, set, &error)) << error;
        std::string ini;
        for (const auto& file : set.Files()) {
            if (file.first == "config.ini")
                ini = std::string(file.second.begin(), file.second.end());
            else
                host.AddFile(file.first, file.second);
        }
        CMemoryProfile::Load("config.ini", ini + "\n[Lobby]\nHost=" + server.Address() + "\n");
    }
    // Runs the net-play loop under the driver; true when it returned by itself.
    bool RunLobby(Driver& driver)
    {
        CurrentDriver() = &driver;
        coreStartWith(LobbyBody, gameShutdown);
        CurrentDriver() = nullptr;
        return host.Frame() < kExitFrame;
    }

    // What the screens and the server were doing, for a failure's message.
    std::string Describe()
    {
        std::string text = LastScreen() + "\nserver:";
        for (const std::string& line : server.Reports())
            text += " [" + line + "]";
        text += "\nmessages:";
        for (const auto& m : host.Messages())
            text += " [" + m.text + "]";
        return text + "\nlog:\n" + Log();
    }

    LobbyServer server;

private:
    std::unique_ptr<CConfigProfile> (*saved_)();
};

}  // namespace lobbytest

#endif
