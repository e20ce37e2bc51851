#include "framework/dwindow.h"

#include <exception>

#include "base/dmsgbox.h"
#include "base/dstr.h"
#include "framework/dapplication.h"
#include "framework/dplacementtext.h"
#include "framework/dwindowdc.h"

namespace kevra {

// The object inside Create, read at WM_NCCREATE; null outside Create and once WndProc has taken
// it.
DWindow* g_creatingWindow = nullptr;

DCriticalSection& DwndCreationLock() {
    // Made on first use and never deleted, so it exists whatever the order of static construction
    // and destruction.
    static DCriticalSection* lock = new DCriticalSection;
    return *lock;
}

namespace {

// One slot for the whole process: the first exception caught in a window or dialog procedure, held
// until the next rethrow point.
std::exception_ptr g_pendingException;

int ApplicationShowCommand() {
    // Before the application exists, windows are shown with SW_SHOWDEFAULT.
    return g_application ? g_application->GetShowCommand() : SW_SHOWDEFAULT;
}

const char kPlacementKey[] = "Placement";
// Parsed, it gives flags 0, show command 1 and a normal rectangle from 0,0 to 640,480.
const char kPlacementDefault[] = "0_1_0_0_0_0_0_0_640_480";
constexpr uint32_t kPlacementTextMax = 255;

// "Placement" of the section, cut to 255 characters.
void ReadPlacementText(const char* section, const char* defaultValue, char* out) {
    out[0] = 0;
    // Without an application object the default text is used as it stands.
    if (!g_application) {
        DStrCopyN(out, defaultValue, kPlacementTextMax + 1);
        return;
    }
    DString text = g_application->ReadString(section, kPlacementKey, defaultValue);
    DStrCopyN(out, text.GetChars(), kPlacementTextMax + 1);
}

}  // namespace

void DwndKeepPendingException() noexcept {
    // An exception caught while an earlier one is still parked is dropped; only the first is kept.
    if (!g_pendingException)
        g_pendingException = std::current_exception();
}

void DwndRethrowPending() {
    if (!g_pendingException)
        return;
    std::exception_ptr e = g_pendingException;
    // Cleared before rethrowing, so the next rethrow point does not throw the same exception
    // again.
    g_pendingException = nullptr;
    std::rethrow_exception(e);
}

// ---- DWindowHook ----

DWindowHook::~DWindowHook() {
    // A hook destroyed while attached takes itself out of the chain, leaving no dangling link
    // behind.
    if (owner_)
        Detach();
}

// Returning true passes the message on to the next hook; a hook returns false, after setting
// *result, to end the walk and have the procedure return that result.
bool DWindowHook::OnMessage(LRESULT*, DWindow&, UINT, WPARAM, LPARAM) { return true; }

bool DWindowHook::Attach(DWindow& window) {
    // A hook already attached to a window is refused; AddHook does the linking.
    if (owner_)
        return false;
    return window.AddHook(this);
}

bool DWindowHook::Detach() {
    if (!owner_)
        return false;
    // The local reference keeps the chain alive while it is walked. The link that names this hook
    // is made to skip it; a hook not found there only has its own fields cleared.
    DRefPtr<DWindowHookChain> chain = chain_;
    if (chain) {
        DWindowHook** link = &chain->firstHook;
        while (*link && *link != this)
            link = &(*link)->next_;
        if (*link)
            *link = next_;
    }
    owner_ = nullptr;
    next_ = nullptr;
    chain_.Release();
    return true;
}

// ---- DWindow: records and ownership ----

DWindow::DWindow(HWND hwnd) { Bind(hwnd); }

// The copy shares the record but starts with created_ false, so destroying a copy never destroys
// the window.
DWindow::DWindow(const DWindow& other) : DObject(other), record_(other.record_) {}

DWindow& DWindow::operator=(const DWindow& other) {
    if (this != &other) {
        // Taken before Release, so the other's record is still held when Release drops this
        // object's own; the result names the window without owning it.
        DRefPtr<DWindowHookChain> keep = other.record_;
        Release();
        record_ = keep;
        created_ = false;
    }
    return *this;
}

DWindow& DWindow::operator=(HWND hwnd) {
    Release();
    Bind(hwnd);
    return *this;
}

// Qualified, so the destructor runs DWindow's own Release.
DWindow::~DWindow() { DWindow::Release(); }

void DWindow::Bind(HWND hwnd) {
    DRefPtr<DWindowHookChain> record;
    // A new record, not the one that copies share: rebinding leaves the old copies, and the hooks
    // in the old chain, where they were.
    record.Create(1);
    record->hwnd = hwnd;
    record->firstHook = nullptr;
    record_ = record;
}

void DWindow::ClearRecord() {
    // The handle is cleared in the shared record, so every copy sees no window from now on; the
    // hooks are not unlinked here.
    if (record_)
        record_->hwnd = nullptr;
    record_.Release();
}

void DWindow::Release() {
    // Only the creating object destroys the window; any other object just lets go of its share.
    if (created_)
        Destroy();
    record_.Release();
    created_ = false;
}

// ---- hooks ----

bool DWindow::AddHook(DWindowHook* hook) {
    // A hook lives in one chain at a time: linked into a second one it would
    // be left behind there, dangling, when it is destroyed.
    if (!hook || !record_ || !record_->hwnd || hook->owner_ || hook->chain_)
        return false;
    // Appended at the tail, so hooks run in the order they were attached.
    DWindowHook** link = &record_->firstHook;
    while (*link)
        link = &(*link)->next_;
    *link = hook;
    hook->next_ = nullptr;
    hook->owner_ = this;
    hook->chain_ = record_;
    return true;
}

bool DWindow::RemoveHook(DWindowHook* hook) {
    // Also false when the hook is not in this window's chain.
    if (!hook || !record_ || !record_->hwnd)
        return false;
    DWindowHook** link = &record_->firstHook;
    while (*link && *link != hook)
        link = &(*link)->next_;
    if (!*link)
        return false;
    *link = hook->next_;
    hook->next_ = nullptr;
    hook->owner_ = nullptr;
    hook->chain_.Release();
    return true;
}

void DWindow::UnlinkHooks(DWindowHookChain& chain) {
    DWindowHook* hook = chain.firstHook;
    // The head is cleared first and each hook's fields are reset, so no hook destroyed later walks
    // a chain it is no longer in.
    chain.firstHook = nullptr;
    while (hook) {
        DWindowHook* next = hook->next_;
        hook->next_ = nullptr;
        hook->owner_ = nullptr;
        hook->chain_.Release();
        hook = next;
    }
}

bool DWindow::DetachAllHooks() {
    if (!record_ || !record_->hwnd)
        return false;
    // Held locally so that the record stays alive while its hooks are unlinked.
    DRefPtr<DWindowHookChain> chain = record_;
    UnlinkHooks(*chain);
    return true;
}

bool DWindow::RunHooks(LRESULT* result, UINT message, WPARAM wParam, LPARAM lParam) {
    // The local reference keeps the chain alive when a hook releases or destroys the window during
    // the walk.
    DRefPtr<DWindowHookChain> chain = record_;
    if (!chain)
        return false;
    for (DWindowHook* hook = chain->firstHook; hook;) {
        if (!hook->OnMessage(result, *this, message, wParam, lParam))
            return true;
        // Read after the call: a hook that detached itself ends the walk.
        hook = hook->next_;
    }
    // No hook claimed the message, so the caller goes on to WindowProc.
    return false;
}

// ---- creation and the window procedure ----

MSG DWindow::MakeMessageRecord(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg;
    msg.hwnd = hwnd;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    // The time and cursor position belong to the message being processed; the position is split
    // out of its packed DWORD.
    msg.time = static_cast<DWORD>(GetMessageTime());
    DWORD pos = GetMessagePos();
    msg.pt.x = LOWORD(pos);
    msg.pt.y = HIWORD(pos);
    return msg;
}

bool DWindow::Create(const char* className, const char* title, DWORD style, DWORD exStyle, int x,
                     int y, int width, int height, HMENU menu, DWindow* parent) {
    // Refused while the object holds a window.
    if (GetHandle())
        return false;
    bool ok = false;
    {
        // The lock keeps another thread's Create from taking the creation slot between here and
        // WM_NCCREATE.
        DLock lock(DwndCreationLock());
        // WndProc sets created_ back to false at WM_NCCREATE; it becomes true for good only when
        // CreateWindowExA returns a handle.
        created_ = true;
        // The previous value is restored afterwards, so a Create nested inside another window's
        // creation leaves the outer slot as it found it.
        DWindow* previous = g_creatingWindow;
        g_creatingWindow = this;
        // A null or empty class name falls back to the framework's basic class.
        const char* cls = (className && *className) ? className : kDBasicWindowClass;
        HWND hwnd = CreateWindowExA(exStyle, cls, title, style, x, y, width, height,
                                    parent ? parent->GetHandle() : nullptr, menu,
                                    ApplicationInstance(), nullptr);
        g_creatingWindow = previous;
        if (hwnd) {
            // Keep the record bound at WM_NCCREATE, and with it the hooks
            // attached while the window was being created.
            if (!record_ || record_->hwnd != hwnd)
                Bind(hwnd);
            created_ = true;
            ok = true;
        } else {
            // The window was refused while being created and is gone: the
            // object holds no window, as before the call.
            created_ = false;
            if (record_ && record_->hwnd && !::IsWindow(record_->hwnd)) {
                DetachAllHooks();
                ClearRecord();
            }
        }
    }
    // Rethrown only after the lock is released, so an exception from a creation message reaches
    // the caller here.
    DwndRethrowPending();
    return ok;
}

bool DWindow::Create(const char* className, const char* title, DWORD style, DWORD exStyle, int x,
                     int y, int width, int height) {
    return Create(className, title, style, exStyle, x, y, width, height, nullptr, nullptr);
}

bool DWindow::Create(const char* className, const char* title, DWORD style, DWORD exStyle,
                     const DRect& rect, HMENU menu, DWindow* parent) {
    return Create(className, title, style, exStyle, rect.x, rect.y, rect.width, rect.height, menu,
                  parent);
}

bool DWindow::Create(const char* className, const char* title, DWORD style, DWORD exStyle,
                     const DRect& rect) {
    return Create(className, title, style, exStyle, rect.x, rect.y, rect.width, rect.height);
}

bool DWindow::Create(const char* className, const char* title, DWORD style, DWORD exStyle,
                     HMENU menu, DWindow* parent) {
    // With x and width set to CW_USEDEFAULT, the system picks the position and size of an
    // overlapped window.
    return Create(className, title, style, exStyle, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, menu,
                  parent);
}

bool DWindow::Create(const char* className, const char* title, DWORD style, DWORD exStyle) {
    return Create(className, title, style, exStyle, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0);
}

LRESULT CALLBACK DWindow::WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!hwnd)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    MSG msg = MakeMessageRecord(hwnd, message, wParam, lParam);

    DWindow* window = reinterpret_cast<DWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    // Messages that arrive before WM_NCCREATE, and every message of a window of these classes made
    // without Create, go to DefWindowProcA.
    if (!window) {
        if (message != WM_NCCREATE || !g_creatingWindow)
            return DefWindowProcA(hwnd, message, wParam, lParam);
        // The slot names the window of this Create only: it is taken here, so
        // a framework window created later inside this one's creation (in
        // its WM_CREATE, say) is never bound to this object.
        window = g_creatingWindow;
        g_creatingWindow = nullptr;
        window->Bind(hwnd);
        window->created_ = false;
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
    }
    try {
        // A true result from PreTranslateMessage skips the hooks and WindowProc and gives the
        // default handling.
        if (window->PreTranslateMessage(&msg))
            return DefWindowProcA(hwnd, message, wParam, lParam);
        LRESULT result = 0;
        if (window->RunHooks(&result, message, wParam, lParam))
            return result;
        return window->WindowProc(message, wParam, lParam);
    } catch (...) {
        DwndKeepPendingException();
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

bool DWindow::Destroy() {
    // Works on any held record, not only a window this object created; false when there is none.
    DRefPtr<DWindowHookChain> record = record_;
    if (!record)
        return false;
    if (record->hwnd) {
        Show(SW_HIDE);
        DestroyWindow(record->hwnd);
    }
    UnlinkHooks(*record);
    // The handle is cleared in the shared record, so copies see the window as gone.
    record->hwnd = nullptr;
    record_.Release();
    created_ = false;
    return true;
}

// ---- thin calls ----

LRESULT DWindow::Send(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = ::SendMessageA(GetHandle(), message, wParam, lParam);
    // SendMessageA can run the window procedure on this thread, so an exception parked there
    // surfaces here; Post runs nothing and rethrows nothing.
    DwndRethrowPending();
    return result;
}

bool DWindow::Post(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::PostMessageA(GetHandle(), message, wParam, lParam) != 0;
}

bool DWindow::PreTranslateMessage(MSG* msg) {
    // Key messages produce character messages here, inside the procedure, because the pumps below
    // dispatch without translating; false lets the message go on.
    TranslateMessage(msg);
    return false;
}

bool DWindow::GetClientDC(DWindowDC& dc) { return dc.Get(*this, true); }

bool DWindow::GetWindowDC(DWindowDC& dc) { return dc.Get(*this, false); }

bool DWindow::Show(int showCommand) {
    // ShowWindow's result tells whether the window was visible before, not whether the call
    // worked; Update then paints at once.
    BOOL result = ShowWindow(GetHandle(), showCommand);
    Update();
    return result != 0;
}

bool DWindow::ShowDefault() { return Show(ApplicationShowCommand()); }

bool DWindow::BringToFront() {
    // A wrapper of a null handle: SetZOrder passes null, which is HWND_TOP.
    DWindow top(static_cast<HWND>(nullptr));
    SetZOrder(&top);
    SetForegroundWindow(GetHandle());
    return BringWindowToTop(GetHandle()) != 0;
}

bool DWindow::Hide() { return Show(SW_HIDE); }

bool DWindow::GetPlacement(WINDOWPLACEMENT* placement) {
    if (!GetHandle() || !placement)
        return false;
    // The API needs length set; SetPlacement sets it on a copy, so the caller's record is left
    // untouched.
    placement->length = sizeof(WINDOWPLACEMENT);
    return GetWindowPlacement(GetHandle(), placement) != 0;
}

bool DWindow::SetPlacement(const WINDOWPLACEMENT* placement) {
    if (!GetHandle() || !placement)
        return false;
    WINDOWPLACEMENT copy = *placement;
    copy.length = sizeof(WINDOWPLACEMENT);
    return SetWindowPlacement(GetHandle(), &copy) != 0;
}

bool DWindow::LoadPlacement(const char* section) {
    if (!GetHandle())
        return false;
    char text[kPlacementTextMax + 1];
    // An empty default makes a missing entry fail to parse, which leads to the fallback below.
    ReadPlacementText(section, "", text);
    int32_t v[kDwndPlacementCount];
    if (DwndParsePlacement(text, v)) {
        WINDOWPLACEMENT placement = {};
        placement.length = sizeof(placement);
        placement.flags = static_cast<UINT>(v[0]);
        placement.showCmd = static_cast<UINT>(v[1]);
        placement.ptMinPosition.x = v[2];
        placement.ptMinPosition.y = v[3];
        placement.ptMaxPosition.x = v[4];
        placement.ptMaxPosition.y = v[5];
        placement.rcNormalPosition.left = v[6];
        placement.rcNormalPosition.top = v[7];
        placement.rcNormalPosition.right = v[8];
        placement.rcNormalPosition.bottom = v[9];
        // SetWindowPlacement also applies the saved show command.
        return SetPlacement(&placement);
    }
    // Fallback: a client area of 640 by 480, centred and shown with the application's show
    // command.
    SetClientSize(640, 480);
    CenterOnScreen();
    Show(ApplicationShowCommand());
    return true;
}

bool DWindow::LoadPosition(const char* section) {
    if (!GetHandle())
        return false;
    char text[kPlacementTextMax + 1];
    // Only the normal rectangle's left and top are used and the size is kept; an entry that fails
    // to parse moves the window to 0,0.
    ReadPlacementText(section, kPlacementDefault, text);
    int32_t v[kDwndPlacementCount];
    int32_t left = 0, top = 0;
    if (DwndParsePlacement(text, v)) {
        left = v[6];
        top = v[7];
    }
    return Move(left, top, -1, -1);
}

bool DWindow::SavePlacement(const char* section) {
    WINDOWPLACEMENT p = {};
    if (!GetPlacement(&p))
        return false;
    if (IsZoomed())
        p.flags |= WPF_RESTORETOMAXIMIZED;
    const int32_t values[kDwndPlacementCount] = {
        static_cast<int32_t>(p.flags),         static_cast<int32_t>(p.showCmd),
        p.ptMinPosition.x,                     p.ptMinPosition.y,
        p.ptMaxPosition.x,                     p.ptMaxPosition.y,
        p.rcNormalPosition.left,               p.rcNormalPosition.top,
        p.rcNormalPosition.right,              p.rcNormalPosition.bottom};
    char text[kDwndPlacementTextSize];
    DwndFormatPlacement(text, values);
    // Returns true once the placement was read, whether or not a settings store took the text.
    if (g_application)
        g_application->WriteString(section, kPlacementKey, text);
    return true;
}

LONG DWindow::GetStyle() { return GetWindowLongA(GetHandle(), GWL_STYLE); }
LONG DWindow::SetStyle(LONG style) { return SetWindowLongA(GetHandle(), GWL_STYLE, style); }
LONG DWindow::GetExStyle() { return GetWindowLongA(GetHandle(), GWL_EXSTYLE); }
LONG DWindow::SetExStyle(LONG exStyle) { return SetWindowLongA(GetHandle(), GWL_EXSTYLE, exStyle); }

int DWindow::ShowMessageBox(const char* text, const char* caption, UINT type) {
    return DMessageBox(GetHandle(), text, caption, type);
}

bool DWindow::SetSize(DPoint size) { return Move(-1, -1, size.x, size.y); }

bool DWindow::Move(const DRect& rect) { return Move(rect.x, rect.y, rect.width, rect.height); }

bool DWindow::Move(int x, int y, int width, int height) {
    DRect current = GetWindowRect();
    // Only a child window is placed in its parent's client coordinates; an
    // owned top-level window (GetParent gives its owner) stays in screen
    // coordinates.
    HWND parent = ::GetParent(GetHandle());
    if (parent && (GetStyle() & WS_CHILD)) {
        POINT corner = {current.x, current.y};
        ScreenToClient(parent, &corner);
        current.x = corner.x;
        current.y = corner.y;
    }
    // Any negative argument keeps the current value: Move(-1, -1, 300, 200) resizes in place, and
    // a negative coordinate cannot be set this way.
    if (x < 0)
        x = current.x;
    if (y < 0)
        y = current.y;
    if (width < 0)
        width = current.width;
    if (height < 0)
        height = current.height;
    return MoveWindow(GetHandle(), x, y, width, height, TRUE) != 0;
}

bool DWindow::Resize(DPoint size) { return Resize(size.x, size.y); }

bool DWindow::Resize(int width, int height) { return Move(-1, -1, width, height); }

bool DWindow::SetClientSize(DPoint size) { return SetSize(ClientToWindowSize(size)); }

bool DWindow::SetClientSize(int width, int height) { return SetClientSize(DPoint(width, height)); }

bool DWindow::CenterOnScreen() {
    // These metrics give the client area of a full-screen window on the primary monitor, not the
    // whole screen. Example: a width of 1920 and a window 800 wide give x = 960 - 400 = 560.
    int cx = GetSystemMetrics(SM_CXFULLSCREEN);
    int cy = GetSystemMetrics(SM_CYFULLSCREEN);
    DRect r = GetWindowRect();
    DRect target(cx / 2 - r.width / 2, cy / 2 - r.height / 2, r.width, r.height);
    return Move(target);
}

bool DWindow::SetZOrder(DWindow* insertAfter) {
    // A null insertAfter is a null handle, which places the window at the top.
    return SetWindowPos(GetHandle(), insertAfter ? insertAfter->GetHandle() : nullptr, 0, 0, 0, 0,
                        SWP_NOMOVE | SWP_NOSIZE) != 0;
}

DRect DWindow::GetWindowRect() {
    RECT r = {0, 0, 0, 0};
    ::GetWindowRect(GetHandle(), &r);
    return DRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

DRect DWindow::GetClientRect() {
    RECT r = {0, 0, 0, 0};
    ::GetClientRect(GetHandle(), &r);
    return DRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

DPoint DWindow::ClientToWindowSize(DPoint size) {
    return ClientToWindowSize(static_cast<DWORD>(GetStyle()), static_cast<DWORD>(GetExStyle()),
                              false, size);
}

DPoint DWindow::ClientToWindowSize(DWORD style, DWORD exStyle, bool forceMenu, DPoint size) {
    RECT r = {0, 0, size.x, size.y};
    // forceMenu counts a menu bar even when the window has none.
    BOOL menu = forceMenu ? TRUE : (::GetMenu(GetHandle()) != nullptr);
    AdjustWindowRectEx(&r, style, menu, exStyle);
    return DPoint(r.right - r.left, r.bottom - r.top);
}

DPoint DWindow::WindowToClientSize(DPoint size) {
    return WindowToClientSize(static_cast<DWORD>(GetStyle()), static_cast<DWORD>(GetExStyle()),
                              false, size);
}

DPoint DWindow::WindowToClientSize(DWORD style, DWORD exStyle, bool forceMenu, DPoint size) {
    DPoint a = ClientToWindowSize(style, exStyle, forceMenu, size);
    // Takes off the frame that the same size would gain as a client area. Example: a 656 by 518
    // window with a 16 by 38 frame gives 2 × 656 − 672 = 640 and 2 × 518 − 556 = 480. This holds
    // while the frame does not depend on the size.
    return DPoint(2 * size.x - a.x, 2 * size.y - a.y);
}

bool DWindow::IsChildOf(DWindow* parent) {
    return IsChild(parent ? parent->GetHandle() : nullptr, GetHandle()) != 0;
}

bool DWindow::IsIconic() { return ::IsIconic(GetHandle()) != 0; }
bool DWindow::IsWindow() { return ::IsWindow(GetHandle()) != 0; }
bool DWindow::IsZoomed() { return ::IsZoomed(GetHandle()) != 0; }
bool DWindow::IsVisible() { return IsWindowVisible(GetHandle()) != 0; }

DString DWindow::GetText() {
    // One more byte for the terminator.
    int length = GetWindowTextLengthA(GetHandle()) + 1;
    DString text;
    if (length < 1)
        return text;
    text.Reserve(static_cast<uint32_t>(length));
    char* buffer = text.GetBuffer();
    if (!buffer)
        return text;
    buffer[0] = 0;
    GetWindowTextA(GetHandle(), buffer, length);
    buffer[length - 1] = 0;
    // The length is taken again from the buffer, since the reported length can exceed what was
    // copied.
    text.UpdateLength();
    return text;
}

bool DWindow::SetText(const char* text) { return SetWindowTextA(GetHandle(), text) != 0; }

bool DWindow::Enable(bool enable) { return EnableWindow(GetHandle(), enable ? TRUE : FALSE) != 0; }

bool DWindow::IsEnabled() { return IsWindowEnabled(GetHandle()) != 0; }

// The parent comes back as a wrapper with created_ false, so releasing it never destroys the
// parent.
DWindow DWindow::GetParent() { return DWindow(::GetParent(GetHandle())); }

DWindow DWindow::SetParent(DWindow* parent) {
    return DWindow(::SetParent(GetHandle(), parent ? parent->GetHandle() : nullptr));
}

LONG DWindow::GetId() { return GetWindowLongA(GetHandle(), GWL_ID); }
LONG DWindow::SetId(LONG id) { return SetWindowLongA(GetHandle(), GWL_ID, id); }

bool DWindow::Update() { return UpdateWindow(GetHandle()) != 0; }

bool DWindow::Invalidate(const DRect* rect, bool erase) {
    if (!rect)
        return InvalidateRect(GetHandle(), nullptr, erase ? TRUE : FALSE) != 0;
    RECT r = ToRect(*rect);
    return InvalidateRect(GetHandle(), &r, erase ? TRUE : FALSE) != 0;
}

bool DWindow::Validate(const DRect* rect) {
    if (!rect)
        return ValidateRect(GetHandle(), nullptr) != 0;
    RECT r = ToRect(*rect);
    return ValidateRect(GetHandle(), &r) != 0;
}

bool DWindow::Redraw() {
    Invalidate(nullptr, false);
    return Update();
}

bool DWindow::SetMenu(DMenu* menu) {
    return ::SetMenu(GetHandle(), menu ? menu->GetHandle() : nullptr) != 0;
}

// A wrapper of a bare handle: releasing it never destroys the window's menu.
DMenu DWindow::GetMenu() { return DMenu(::GetMenu(GetHandle())); }

bool DWindow::RemoveMenu() { return ::SetMenu(GetHandle(), nullptr) != 0; }

bool DWindow::GetScrollRange(int bar, int* minimum, int* maximum) {
    return ::GetScrollRange(GetHandle(), bar, minimum, maximum) != 0;
}

bool DWindow::SetScrollRange(int bar, int minimum, int maximum, bool redraw) {
    return ::SetScrollRange(GetHandle(), bar, minimum, maximum, redraw ? TRUE : FALSE) != 0;
}

int DWindow::GetScrollPos(int bar) { return ::GetScrollPos(GetHandle(), bar); }

int DWindow::SetScrollPos(int bar, int position, bool redraw) {
    return ::SetScrollPos(GetHandle(), bar, position, redraw ? TRUE : FALSE);
}

bool DWindow::EnableScrollBar(UINT flags, UINT arrows) {
    return ::EnableScrollBar(GetHandle(), flags, arrows) != 0;
}

bool DWindow::ShowScrollBar(int bar, bool show) {
    return ::ShowScrollBar(GetHandle(), bar, show ? TRUE : FALSE) != 0;
}

bool DWindow::GetScrollInfo(int bar, SCROLLINFO* info) {
    return ::GetScrollInfo(GetHandle(), bar, info) != 0;
}

int DWindow::SetScrollInfo(int bar, const SCROLLINFO* info, bool redraw) {
    return ::SetScrollInfo(GetHandle(), bar, info, redraw ? TRUE : FALSE);
}

bool DWindow::CreateCaret(DBitmap* bitmap, int width, int height) {
    HBITMAP handle = bitmap ? static_cast<HBITMAP>(bitmap->GetHandle()) : nullptr;
    return ::CreateCaret(GetHandle(), handle, width, height) != 0;
}

bool DWindow::CreateCaret(int width, int height) {
    DBitmap none;
    return CreateCaret(&none, width, height);
}

bool DWindow::DestroyCaret() { return ::DestroyCaret() != 0; }

UINT DWindow::GetCaretBlinkTime() { return ::GetCaretBlinkTime(); }

DPoint DWindow::GetCaretPos() {
    POINT p;
    if (!::GetCaretPos(&p))
        return DPoint(0, 0);
    return DPoint(p.x, p.y);
}

bool DWindow::HideCaret() { return ::HideCaret(GetHandle()) != 0; }

bool DWindow::SetCaretBlinkTime(UINT milliseconds) { return ::SetCaretBlinkTime(milliseconds) != 0; }

bool DWindow::SetCaretPos(DPoint position) { return SetCaretPos(position.x, position.y); }

bool DWindow::SetCaretPos(int x, int y) { return ::SetCaretPos(x, y) != 0; }

bool DWindow::ShowCaret() { return ::ShowCaret(GetHandle()) != 0; }

DWindow DWindow::GetDlgItem(int id) { return DWindow(::GetDlgItem(GetHandle(), id)); }

LRESULT DWindow::SendToItem(int id, UINT message, WPARAM wParam, LPARAM lParam) {
    return ::SendDlgItemMessageA(GetHandle(), id, message, wParam, lParam);
}

LRESULT DWindow::GetCheck(int id) { return SendToItem(id, BM_GETCHECK, 0, 0); }

LRESULT DWindow::SetCheck(int id, WPARAM state) { return SendToItem(id, BM_SETCHECK, state, 0); }

UINT_PTR DWindow::SetTimer(UINT_PTR id, UINT milliseconds, TIMERPROC proc) {
    return ::SetTimer(GetHandle(), id, milliseconds, proc);
}

bool DWindow::KillTimer(UINT_PTR id) { return ::KillTimer(GetHandle(), id) != 0; }

LRESULT DWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Anything the overrides of WindowProc do not handle gets the system default.
    return DefWindowProcA(GetHandle(), message, wParam, lParam);
}

// ---- classes and the pump ----

bool DwndRegisterClass(const WNDCLASSEXA& templ) {
    // cbSize and the procedure are forced, so every class registered here routes to
    // DWindow::WndProc; a class that is already registered gives false.
    WNDCLASSEXA wc = templ;
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &DWindow::WndProc;
    return RegisterClassExA(&wc) != 0;
}

bool DwndPumpMessages() {
    MSG msg;
    // Handles only the messages already queued and never waits.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        BOOL r = GetMessageA(&msg, nullptr, 0, 0);
        // WM_QUIT was taken from the queue, and false tells the caller to stop.
        if (r == 0)
            return false;
        // A GetMessageA error ends this pump but reports no quit.
        if (r == -1)
            return true;
        DispatchMessageA(&msg);
        DwndRethrowPending();
    }
    return true;
}

int DwndRunMessageLoop() {
    MSG msg;
    BOOL r;
    // GetMessageA gives -1 on an error; that ends the loop as well.
    while ((r = GetMessageA(&msg, nullptr, 0, 0)) != 0 && r != -1) {
        DispatchMessageA(&msg);
        DwndRethrowPending();
    }
    // The exit code is WM_QUIT's wParam; an error ends the loop with 0.
    return r == 0 ? static_cast<int>(msg.wParam) : 0;
}

// False both for WM_QUIT and for an error.
bool DwndGetMessage(MSG* msg) { return GetMessageA(msg, nullptr, 0, 0) > 0; }

bool DwndPeekMessage(MSG* msg, UINT removeFlag) {
    return PeekMessageA(msg, nullptr, 0, 0, removeFlag) != 0;
}

}  // namespace kevra
