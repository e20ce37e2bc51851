// The framework's window object, window hooks and the message pump.
//
// A DWindow holds a shared record {HWND, hook chain}. The object that made the
// window with Create (`created`) destroys it when released; wrappers of a
// bare HWND (GetParent, GetDlgItem, ...) and copies only name it. A copy
// shares the record, so it sees the same HWND and the same hook chain; a
// wrapper made from an HWND has a record of its own, and hooks attached
// through it never see the window's messages.
//
// Every message of a framework window goes through DWindow::WndProc to the
// object bound to it at WM_NCCREATE (kept in GWLP_USERDATA): first the
// object's PreTranslateMessage (true sends the message to DefWindowProcA
// only), then the hooks in the order they were attached (a hook returning
// false has handled the message), then the object's WindowProc.
//
// Exceptions never cross the window procedure: one thrown by a handler is
// kept and thrown again on the main thread when the call that led to it
// returns (the pump functions, Create, Send, DDialog::Create). The
// message is then answered with DefWindowProcA's result.
//
// Every class deriving from DWindow releases its window in its own destructor
// (DDialog does), so that the window is destroyed while the object is still
// of that class: the base destructor no longer reaches the derived handlers.
#ifndef KS_FRAMEWORK_DWINDOW_H
#define KS_FRAMEWORK_DWINDOW_H

#include <windows.h>

#include <cstdint>

#include "base/dgdi.h"
#include "base/dobject.h"
#include "base/drefptr.h"
#include "base/dstring.h"
#include "base/dsync.h"
#include "framework/dmenu.h"

namespace kevra {

class DWindow;
class DWindowDC;
class DWindowHook;

// The window record shared by a DWindow and its copies.
struct DWindowHookChain {
    HWND hwnd;
    DWindowHook* firstHook;
};

// Sees the messages of the window it is attached to before the window's own
// handler, in the order the hooks were attached.
class DWindowHook : public DObject {
public:
    DWindowHook() = default;
    DWindowHook(const DWindowHook&) = delete;
    DWindowHook& operator=(const DWindowHook&) = delete;
    // Detaches the hook when it is attached.
    ~DWindowHook() override;

    // Returns false when the hook handled the message; the window procedure
    // then returns what the hook wrote to *result. The default returns true.
    virtual bool OnMessage(LRESULT* result, DWindow& window, UINT message, WPARAM wParam,
                           LPARAM lParam);

    // Appends the hook to the window's chain; false when already attached
    // (to this window or any other) or the window has none.
    bool Attach(DWindow& window);
    // Unlinks the hook from the chain it was attached to; false when it is
    // not attached.
    bool Detach();
    DWindow* GetOwner() const { return owner_; }

private:
    friend class DWindow;
    DWindow* owner_ = nullptr;
    DWindowHook* next_ = nullptr;
    // The chain the hook is linked into, so that Detach never needs the
    // window object it was attached through.
    DRefPtr<DWindowHookChain> chain_;
};

class DWindow : public DObject {
public:
    DWindow() = default;
    // A wrapper that names the window without owning it.
    DWindow(HWND hwnd);
    DWindow(const DWindow& other);
    // Releases what this object held (destroying a window it created), then
    // shares the other's record.
    DWindow& operator=(const DWindow& other);
    DWindow& operator=(HWND hwnd);
    ~DWindow() override;

    // Creates the window; an empty or null class name means the basic
    // framework class. Refused while the object holds a window.
    virtual bool Create(const char* className, const char* title, DWORD style, DWORD exStyle,
                        int x, int y, int width, int height, HMENU menu, DWindow* parent);
    virtual bool Create(const char* className, const char* title, DWORD style, DWORD exStyle,
                        int x, int y, int width, int height);
    virtual bool Create(const char* className, const char* title, DWORD style, DWORD exStyle,
                        const DRect& rect, HMENU menu, DWindow* parent);
    virtual bool Create(const char* className, const char* title, DWORD style, DWORD exStyle,
                        const DRect& rect);
    virtual bool Create(const char* className, const char* title, DWORD style, DWORD exStyle,
                        HMENU menu, DWindow* parent);
    virtual bool Create(const char* className, const char* title, DWORD style, DWORD exStyle);
    // Destroys the window when this object created it; then drops the record.
    virtual void Release();
    // Hides and destroys the window, unlinks every hook, and clears the HWND
    // in the shared record. False without a record.
    virtual bool Destroy();
    virtual LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam);
    virtual bool Post(UINT message, WPARAM wParam, LPARAM lParam);
    // TranslateMessage; returns false (true would send the message to
    // DefWindowProcA only).
    virtual bool PreTranslateMessage(MSG* msg);
    virtual bool GetClientDC(DWindowDC& dc);
    virtual bool GetWindowDC(DWindowDC& dc);
    virtual bool Show(int showCommand);
    virtual bool ShowDefault();
    virtual bool BringToFront();
    virtual bool Hide();
    virtual bool GetPlacement(WINDOWPLACEMENT* placement);
    virtual bool SetPlacement(const WINDOWPLACEMENT* placement);
    // The placement kept as "Placement" of a section of the settings store:
    // ten numbers joined by "_" (flags, showCmd, min x, min y, max x, max y,
    // normal left, top, right, bottom).
    virtual bool LoadPlacement(const char* section);
    virtual bool LoadPosition(const char* section);
    virtual bool SavePlacement(const char* section);
    virtual LONG GetStyle();
    virtual LONG SetStyle(LONG style);
    virtual LONG GetExStyle();
    virtual LONG SetExStyle(LONG exStyle);
    // Through DMessageBox, with this window as owner.
    virtual int ShowMessageBox(const char* text, const char* caption, UINT type);
    virtual bool SetSize(DPoint size);
    virtual bool Move(const DRect& rect);
    // Negative values keep the current ones; a child window moves in its
    // parent's client coordinates.
    virtual bool Move(int x, int y, int width, int height);
    virtual bool Resize(DPoint size);
    virtual bool Resize(int width, int height);
    virtual bool SetClientSize(DPoint size);
    virtual bool SetClientSize(int width, int height);
    virtual bool CenterOnScreen();
    virtual bool SetZOrder(DWindow* insertAfter);
    virtual DRect GetWindowRect();
    virtual DRect GetClientRect();
    virtual DPoint ClientToWindowSize(DPoint size);
    virtual DPoint ClientToWindowSize(DWORD style, DWORD exStyle, bool forceMenu, DPoint size);
    virtual DPoint WindowToClientSize(DPoint size);
    virtual DPoint WindowToClientSize(DWORD style, DWORD exStyle, bool forceMenu, DPoint size);
    virtual bool IsChildOf(DWindow* parent);
    virtual bool IsIconic();
    virtual bool IsWindow();
    virtual bool IsZoomed();
    virtual bool IsVisible();
    virtual DString GetText();
    virtual bool SetText(const char* text);
    virtual bool Enable(bool enable);
    virtual bool IsEnabled();
    virtual DWindow GetParent();
    virtual DWindow SetParent(DWindow* parent);
    virtual LONG GetId();
    virtual LONG SetId(LONG id);
    virtual bool Update();
    virtual bool Invalidate(const DRect* rect, bool erase);
    virtual bool Validate(const DRect* rect);
    virtual bool Redraw();
    virtual bool SetMenu(DMenu* menu);
    virtual DMenu GetMenu();
    virtual bool RemoveMenu();
    virtual bool GetScrollRange(int bar, int* minimum, int* maximum);
    virtual bool SetScrollRange(int bar, int minimum, int maximum, bool redraw);
    virtual int GetScrollPos(int bar);
    virtual int SetScrollPos(int bar, int position, bool redraw);
    virtual bool EnableScrollBar(UINT flags, UINT arrows);
    virtual bool ShowScrollBar(int bar, bool show);
    virtual bool GetScrollInfo(int bar, SCROLLINFO* info);
    virtual int SetScrollInfo(int bar, const SCROLLINFO* info, bool redraw);
    virtual bool CreateCaret(DBitmap* bitmap, int width, int height);
    virtual bool CreateCaret(int width, int height);
    virtual bool DestroyCaret();
    virtual UINT GetCaretBlinkTime();
    virtual DPoint GetCaretPos();
    virtual bool HideCaret();
    virtual bool SetCaretBlinkTime(UINT milliseconds);
    virtual bool SetCaretPos(DPoint position);
    virtual bool SetCaretPos(int x, int y);
    virtual bool ShowCaret();
    virtual DWindow GetDlgItem(int id);
    virtual LRESULT SendToItem(int id, UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT GetCheck(int id);
    virtual LRESULT SetCheck(int id, WPARAM state);
    virtual UINT_PTR SetTimer(UINT_PTR id, UINT milliseconds, TIMERPROC proc);
    virtual bool KillTimer(UINT_PTR id);
    // The window's own message handler, after the hooks; DefWindowProcA.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    // Appends the hook to the chain; false without a window, and for a hook
    // already attached to this or another chain.
    bool AddHook(DWindowHook* hook);
    bool RemoveHook(DWindowHook* hook);
    bool DetachAllHooks();
    HWND GetHandle() const { return record_ ? record_->hwnd : nullptr; }
    bool IsCreated() const { return created_; }

    // The window procedure of both framework classes.
    static LRESULT CALLBACK WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    // A fresh record holding hwnd (no hooks).
    void Bind(HWND hwnd);
    bool HasRecord() const { return static_cast<bool>(record_); }
    // Clears the HWND in the shared record and drops this object's reference.
    void ClearRecord();
    void SetCreated(bool created) { created_ = created; }
    // Walks the hook chain for one message: true with *result when a hook
    // handled it.
    bool RunHooks(LRESULT* result, UINT message, WPARAM wParam, LPARAM lParam);
    // The MSG record the window procedures hand to the pre-translation step.
    static MSG MakeMessageRecord(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

private:
    // Clears owner and next of every hook in the chain and empties it.
    static void UnlinkHooks(DWindowHookChain& chain);

    DRefPtr<DWindowHookChain> record_;
    bool created_ = false;
};

// Registers a copy of the template with cbSize and the window procedure set
// to the framework's.
bool DwndRegisterClass(const WNDCLASSEXA& templ);

// Dispatches every waiting message (no TranslateMessage); false as soon as
// WM_QUIT is taken from the queue, true when the queue is empty.
bool DwndPumpMessages();
// GetMessageA / DispatchMessageA until WM_QUIT; returns its wParam.
int DwndRunMessageLoop();
// GetMessageA for every window of the thread; false on WM_QUIT.
bool DwndGetMessage(MSG* msg);
// PeekMessageA for every window of the thread with the given PM_ flag.
bool DwndPeekMessage(MSG* msg, UINT removeFlag);

// Keeps the exception being handled for DwndRethrowPending (the first one
// wins); called by the framework's window and dialog procedures.
void DwndKeepPendingException() noexcept;
// Throws the kept exception, if any, and forgets it.
void DwndRethrowPending();

// The lock that serialises window creation, and the object whose window is
// being created (taken, and the slot cleared, when it is bound at
// WM_NCCREATE).
DCriticalSection& DwndCreationLock();
extern DWindow* g_creatingWindow;

}  // namespace kevra

#endif
