// What the UI kit's tests share: a fake host with a skin of known geometry
// (every frame part 8 x 8, button parts 3 wide, font size 12 with half size 6,
// line height 14), the kit started on it, and a sprite-tree dump for layout
// assertions. On Windows the fake host also gets a real host window whose
// window procedure runs the registered hooks as the engine's does, so tests
// send real messages through the kit's hook.
#ifndef KS_TESTS_GAME_FRAME_UI_UI_SUPPORT_H
#define KS_TESTS_GAME_FRAME_UI_UI_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "game/frame/factories.h"
#include "game/frame/skin.h"
#include "game/frame/ui/uikit.h"
#include "game/frame/ui/uisystem.h"
#include "game/frame/ui/uiwindow.h"
#include "game/testhost/fakehost.h"

#ifdef _WIN32
// A visible top-level window standing in for the engine's main window: its
// procedure offers every message to the hooks in the order they were added.
// One window serves the whole test program (Wine takes about two seconds to
// unmap a window on an unmanaged display); each test puts it back in place
// with its full style.
class TestHostWindow {
public:
    TestHostWindow()
    {
        static HWND shared = Make();
        window_ = shared;
        SetWindowLongA(window_, GWL_STYLE, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        SetWindowPos(window_, nullptr, 40, 40, 640, 480, SWP_NOZORDER | SWP_FRAMECHANGED);
        s_window = window_;
        Pump();
    }
    ~TestHostWindow()
    {
        Pump();
        s_window = nullptr;
    }
    HWND Get() const { return window_; }
    static HWND KSAPI Current() { return s_window; }
    // Runs the window's queued messages; true when a WM_CLOSE was among them.
    static bool Pump()
    {
        bool closed = false;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_CLOSE)
                closed = true;
            else
                DispatchMessageA(&msg);
        }
        return closed;
    }

private:
    static HWND Make()
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "KsUiTestHost";
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        RegisterClassA(&wc);
        return CreateWindowExA(0, "KsUiTestHost", "ui test host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 640,
                               480, nullptr, nullptr, wc.hInstance, nullptr);
    }
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (FakeHost* host = FakeHost::Current()) {
            std::vector<KsWndProcHook> hooks = host->Hooks();
            for (KsWndProcHook hook : hooks) {
                LRESULT result = 0;
                if (hook(&result, window, message, wParam, lParam))
                    return result;
            }
        }
        if (message == WM_CLOSE)
            return 0;
        return DefWindowProcA(window, message, wParam, lParam);
    }

    HWND window_ = nullptr;
    static inline HWND s_window = nullptr;
};
#endif

class UiTest : public ::testing::Test {
protected:
    UiTest()
    {
        g_skin = CUiSkin();
        g_uiImm = uiSystemImm();
#ifdef _WIN32
        g_host.ksGetWindow = TestHostWindow::Current;
#endif
        SetSkin();
    }
    ~UiTest() override
    {
        uiExit();
        sysReleaseSkin();
        g_uiImm = uiSystemImm();
        EXPECT_TRUE(host.Errors().empty()) << host.Errors().front();
    }

    // The test skin; images of the frame and the buttons are made (so parts
    // are visible sprites) unless withImages is false.
    void SetSkin(bool withImages = true)
    {
        CUiSkin& s = g_skin;
        s.fontSize = 12;
        s.fontLineHeight = 14;
        s.uiLevel = 90;
        s.cursorLevel = 250;
        for (int i = 0; i < kPartCount; ++i) {
            int32_t frame[4] = {0, 0, 8, 8}, button[4] = {0, 0, 3, 3};
            std::copy(frame, frame + 4, s.frameParts[i]);
            std::copy(button, button + 4, s.buttonParts[i]);
        }
        int32_t frameMargin[4] = {2, 2, 2, 2}, buttonMargin[4] = {4, 2, 4, 2}, editMargin[4] = {2, 2, 2, 2};
        std::copy(frameMargin, frameMargin + 4, s.frameMargin);
        std::copy(buttonMargin, buttonMargin + 4, s.buttonMargin);
        std::copy(editMargin, editMargin + 4, s.editMargin);
        s.editCaretBlink = 30;
        s.editCaretWidth = 1;
        s.textFont = sysCreateChar("test", 12, 400, 0, 1, 0x21);
        s.titleFont = sysCreateChar("test", 12, 700, 0, 1, 0x21);
        if (withImages) {
            s.frameImage = sysCreateImage(32, 40);
            s.frameImageInactive = sysCreateImage(32, 40);
            for (CImageRef& image : s.buttonImages)
                image = sysCreateImage(12, 12);
            s.cursorImage = sysCreateImage(16, 16);
        } else {
            s.frameImage.Release();
            s.frameImageInactive.Release();
            for (CImageRef& image : s.buttonImages)
                image.Release();
            s.cursorImage.Release();
        }
    }

    void Start()
    {
        sysInit();
        uiSetLevel(g_skin.uiLevel);
    }

    // The sprites below root, one line each in draw order of the tree:
    // "L<level> (x,y) WxH shown|hidden", children indented by two spaces.
    std::string Dump(ksHandle root, int depth = 0) const
    {
        std::string out;
        for (ksHandle child : host.DrawOrder()) {
            const FakeHost::Sprite* s = host.FindSprite(child);
            if (!s || s->parent != root)
                continue;
            char line[128];
            std::snprintf(line, sizeof line, "%*sL%d (%d,%d) %dx%d %s\n", depth * 2, "", s->level, s->x, s->y,
                          s->width, s->height, s->shown ? "shown" : "hidden");
            out += line;
            out += Dump(child, depth + 1);
        }
        return out;
    }

    FakeHost host;
#ifdef _WIN32
    TestHostWindow hostWindow;
#endif
};

#endif
