// The Window unit: the engine's one top-level window, its menu and About box,
// plug-in window hooks, the suspend reasons, close requests and mouse capture.
#ifndef KS_ENGINE_MAINWINDOW_H
#define KS_ENGINE_MAINWINDOW_H

#include <windows.h>

#include <cstdint>
#include <vector>

#include "base/dseam.h"
#include "base/dstring.h"
#include "framework/dmenu.h"
#include "framework/dwindow.h"
#include "hostapi/ks_hostapi_types.h"

namespace kevra {

// Window class and settings section of the main window.
extern const char* const kMainWindowClass;    // "BRIMVALE_Kestrune"
extern const char* const kMainWindowSection;  // "MainWindow"

enum : uint32_t {
    MAINWND_ACTIVE = 1,
    MAINWND_SIZEMOVE = 2,
    MAINWND_MENULOOP = 4,
    MAINWND_FOCUS = 8,
    MAINWND_HIDE_CURSOR = 0x10,
    MAINWND_GDI = 0x20,
};

// What other units give the window: one seam (base/dseam.h) per unit that
// serves it, set when that unit starts and cleared when it stops.

// The Input unit's mouse queue: true when the event was queued.
struct CMainWindowMouse {
    bool (*push)(int32_t type, int32_t x, int32_t y) = nullptr;
};
extern DSeam<CMainWindowMouse> g_mainWindowMouse;

// WinSock replies of the Net unit (0x401 and 0x402).
struct CMainWindowNet {
    void (*hostResolved)(WPARAM handle, int32_t error) = nullptr;
    void (*socketMessage)(WPARAM socket, int32_t error, LPARAM lParam) = nullptr;
};
extern DSeam<CMainWindowNet> g_mainWindowNet;

// The close request (WM_CLOSE, the Exit command): the VM unit's raises the
// script's close signal.
struct CMainWindowClose {
    void (*request)() = nullptr;
};
extern DSeam<CMainWindowClose> g_mainWindowClose;

class CMainWindow : public DWindow {
public:
    CMainWindow();
    ~CMainWindow() override;

    // The Window unit's start-up: class, window, placement, 640 x 480 client.
    bool CreateMain(uint32_t options);
    bool Destroy() override;
    // Owned by the window (null owner before it exists), in GDI mode.
    int ShowMessageBox(const char* text, const char* caption, UINT type) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    void UseGdi(bool on);
    void AddWndProc(KsWndProcHook hook);
    void DelWndProc(KsWndProcHook hook);
    // Removes every hook whose code lies in [begin, end) (a library about to
    // be freed); returns how many went.
    size_t DelWndProcsIn(uintptr_t begin, uintptr_t end);
    void SetCopyright(const char* text);
    const DString& GetCopyright() const { return aboutMessage_; }
    void ShowMouse(bool show);
    void ShowAbout();
    void CloseRequest();

    uint32_t GetFlags() const { return flags_; }
    int32_t GetSuspendCount() const { return suspendCount_; }
    int32_t GetCapturedButton() const { return captured_; }
    size_t GetHookCount() const { return hooks_.size(); }

private:
    void Suspend();
    void Resume();
    void MouseButton(int32_t type, LPARAM lParam);
    void EnterGdi();
    void LeaveGdi();

    DMenu menu_;
    bool closing_ = false;
    int32_t suspendCount_ = 0;
    uint32_t flags_ = 0;
    DString aboutMessage_;
    std::vector<KsWndProcHook> hooks_;
    int32_t captured_ = 3;
    uint32_t options_ = 0;
};

// The engine's main window.
CMainWindow& TheMainWindow();

// Unit functions.
bool MainWindowStart();
void MainWindowStop();

// A message box owned by the main window (or none before it exists).
int EngineMessageBox(const char* text, const char* caption, UINT type);

}  // namespace kevra

#endif
