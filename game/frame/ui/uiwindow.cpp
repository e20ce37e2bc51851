// Windows, controls, focus, mouse dispatch and the frame pump.
#include "game/frame/ui/uiwindow.h"

#include <algorithm>
#include <cstring>

#include "game/frame/factories.h"
#include "game/frame/ui/uiframe.h"
#include "game/frame/ui/uikit.h"

namespace {

// Index 0 is the frontmost window, and uiSetLevel gives it the highest level.
std::vector<CUiWindow*> g_windows;  // front first

bool Inside(int32_t px, int32_t py, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // Right and bottom edges are excluded: x 10 with width 5 covers 10 to 14.
    return x <= px && px < x + width && y <= py && py < y + height;
}

}  // namespace

// --- CUiControl ---
CUiControl::~CUiControl() { Detach(); }

void CUiControl::Detach()
{
    if (owner_) {
        // owner_ is cleared before the window is told, so a second Detach during the removal finds
        // no owner and does nothing.
        CUiWindow* owner = owner_;
        owner_ = nullptr;
        owner->RemoveControl(this);
    }
    // The capture is released even for a control that had no owner.
    uiReleaseCapture(this);
    visible_ = false;
}

void CUiControl::Close() { Detach(); }

bool CUiControl::OnMouse(int32_t, int32_t, int32_t) { return false; }

void CUiControl::SetFocus()
{
    // The base CanFocus is false, so a plain control never takes the focus.
    if (CanFocus())
        focused_ = true;
}

void CUiControl::Attach(CUiWindow* window)
{
    visible_ = true;
    owner_ = window;
    window->AddControl(this);
}

// --- CUiTitle ---
CUiTitle::~CUiTitle() { CUiTitle::Close(); }

void CUiTitle::Create(CUiWindow* window, const char* text)
{
    CUiTitle::Close();
    Attach(window);
    const CUiSkin& skin = uiSkin();
    int32_t length = static_cast<int32_t>(std::strlen(text));
    // One byte of text is a half font size wide; the title allows 2 pixels
    // more per byte and above, so a wider glyph is not cut.
    image_ = sysCreateImage(std::max(1, length * (uiGetHalfFontSize() + 2)), skin.fontSize + 2);
    // The image is filled with the title colour before the text is drawn onto it.
    g_host.kstsFillImage(hostHandle(image_), skin.titleColor[0], skin.titleColor[1], skin.titleColor[2], 0);
    uiDrawText(image_, 0, skin.titleFont, text, 0);
    sprite_ = sysCreateSprite(image_, window->GetLevel() + 1, 0);
    // Connected straight to the root at the skin's title position, not through AttachSprite, so
    // the position is relative to the whole window, not its client area.
    g_host.kstsConnectSprite(hostHandle(sprite_), window->GetRootSprite());
    g_host.kstsSetSpritePos(hostHandle(sprite_), skin.titlePos[0], skin.titlePos[1]);
    g_host.kstsSetSpriteBlend(hostHandle(sprite_), 1);
}

void CUiTitle::Close()
{
    Detach();
    sprite_.Release();
    image_.Release();
}

void CUiTitle::SetLevel()
{
    if (owner_ && sprite_)
        g_host.kstsSetSpriteLevel(hostHandle(sprite_), owner_->GetLevel() + 1);
}

// --- CUiWindow ---
CUiWindow::~CUiWindow() { Destroy(); }

void CUiWindow::Create(const char* title, int32_t x, int32_t y, int32_t width, int32_t height, int32_t flags)
{
    if (open_)
        Destroy();
    flags_ = flags;
    x_ = x, y_ = y, width_ = width, height_ = height;
    open_ = true;
    active_ = false;
    level_ = 0;
    lastFocused_ = nullptr;

    const CUiSkin& skin = uiSkin();
    const int32_t* margin = skin.frameMargin;
    // The client area is inset by the frame margin plus the left and top parts' sizes (the third
    // and fourth entries of their part rects). Example: width 200, margins 4 and side parts 8 give
    // a client width of 200 - 8 - 16 = 176.
    client_.x = margin[0] + skin.frameParts[kPartLeft][2];
    client_.y = margin[1] + skin.frameParts[kPartTop][3];
    client_.width = width - margin[2] - margin[0] - skin.frameParts[kPartLeft][2] - skin.frameParts[kPartRight][2];
    client_.height = height - margin[3] - margin[1] - skin.frameParts[kPartTop][3] - skin.frameParts[kPartBottom][3];

    root_ = sysCreateSprite(uiGetBlankImage(), 0, 2);
    g_host.kstsSetSpritePos(hostHandle(root_), x, y);
    // The frame is drawn inactive first; BringToFront then activates the window, which redraws the
    // frame active.
    DrawFrame(1);
    Register();
    BringToFront();
    // The title is created after BringToFront, so its level + 1 comes from the level uiSetLevel
    // has just assigned.
    if (title && *title)
        title_.Create(this, title);
}

void CUiWindow::Destroy()
{
    if (!open_)
        return;
    title_.Close();
    // Each child's Close detaches it, and RemoveControl erases it from children_; the loop ends
    // only because of that removal.
    while (!children_.empty())
        children_.front()->Close();
    children_.clear();
    // Unregister may bring another window to the front or switch text input off, before this
    // window's sprites are released.
    Unregister();
    for (CSpriteRef& part : parts_)
        part.Release();
    root_.Release();
    open_ = false;
    active_ = false;
}

void CUiWindow::Register() { g_windows.insert(g_windows.begin(), this); }

void CUiWindow::Unregister()
{
    auto found = std::find(g_windows.begin(), g_windows.end(), this);
    if (found != g_windows.end())
        g_windows.erase(found);
    _uiEnsureActiveWindow();
    if (g_windows.empty() && uiIsTextInputOn())
        uiSetTextInput(false, false);
}

void CUiWindow::AddControl(CUiControl* control) { children_.push_back(control); }

void CUiWindow::RemoveControl(CUiControl* control)
{
    auto found = std::find(children_.begin(), children_.end(), control);
    if (found != children_.end())
        children_.erase(found);
    // Forgetting the control keeps Activate from refocusing a control that has left.
    if (lastFocused_ == control)
        lastFocused_ = nullptr;
    // In an active window, the first focusable remaining child takes the focus when no child holds
    // it.
    CheckFocus();
}

bool CUiWindow::Contains(const CUiControl* control) const
{
    return std::find(children_.begin(), children_.end(), control) != children_.end();
}

void CUiWindow::SetLevel(int32_t level)
{
    level_ = level;
    for (CSpriteRef& part : parts_)
        if (part)
            g_host.kstsSetSpriteLevel(hostHandle(part), level);
    // Children re-level themselves from level_, so level_ must be set before this loop.
    for (size_t i = 0; i < children_.size(); ++i)
        children_[i]->SetLevel();
}

void CUiWindow::Activate()
{
    // Activating an active window does nothing, so it is not redrawn and its focus is not changed.
    if (active_)
        return;
    active_ = true;
    DrawFrame(0);
    for (size_t i = 0; i < children_.size(); ++i)
        if (children_[i] == lastFocused_) {
            FocusControl(children_[i]);
            break;
        }
    CheckFocus();
}

void CUiWindow::Deactivate()
{
    if (!active_)
        return;
    active_ = false;
    DrawFrame(1);
    // If several children hold the focus, the last one in the list is remembered.
    for (size_t i = 0; i < children_.size(); ++i)
        if (children_[i]->HasFocus())
            lastFocused_ = children_[i];
    for (size_t i = 0; i < children_.size(); ++i)
        children_[i]->KillFocus();
}

void CUiWindow::BringToFront()
{
    // Every other window is deactivated first, so only this one stays active.
    for (size_t i = 0; i < g_windows.size(); ++i)
        if (g_windows[i] != this)
            g_windows[i]->Deactivate();
    Activate();
    // Only a registered window is moved to index 0; an unregistered one is activated but not
    // added.
    auto found = std::find(g_windows.begin(), g_windows.end(), this);
    if (found != g_windows.end()) {
        g_windows.erase(found);
        g_windows.insert(g_windows.begin(), this);
    }
    // Every window is re-levelled at the current base level to match the new order.
    uiSetLevel(uiGetLevel());
}

bool CUiWindow::FocusControl(CUiControl* control)
{
    // The focus changes only in an active window and only to one of its own children; otherwise
    // nothing changes and the result is false.
    if (!active_ || !Contains(control))
        return false;
    for (size_t i = 0; i < children_.size(); ++i)
        if (children_[i] != control)
            children_[i]->KillFocus();
    if (!control->HasFocus())
        control->SetFocus();
    return true;
}

void CUiWindow::FocusNext()
{
    if (!active_ || children_.empty())
        return;
    if (std::none_of(children_.begin(), children_.end(), [](CUiControl* c) { return c->CanFocus(); }))
        return;
    // The search starts after the focused child, or after index 0 when none has focus. Example:
    // three children with the focus at 2 try 0, then 1, then 2.
    size_t start = 0;
    for (size_t i = 0; i < children_.size(); ++i)
        if (children_[i]->HasFocus()) {
            start = i;
            break;
        }
    size_t n = children_.size();
    for (size_t step = 1; step <= n; ++step) {
        CUiControl* next = children_[(start + step) % n];
        if (next->CanFocus()) {
            FocusControl(next);
            return;
        }
    }
}

void CUiWindow::CheckFocus()
{
    if (!active_)
        return;
    for (CUiControl* child : children_)
        if (child->HasFocus())
            return;
    for (size_t i = 0; i < children_.size(); ++i)
        if (children_[i]->CanFocus()) {
            FocusControl(children_[i]);
            return;
        }
}

void CUiWindow::Update()
{
    // Runs each frame, so a window whose focused control has left gives the focus to its first
    // focusable child.
    CheckFocus();
    for (size_t i = 0; i < children_.size(); ++i)
        children_[i]->Update();
}

bool CUiWindow::OnMouse(int32_t type, int32_t px, int32_t py)
{
    bool inside = Inside(px, py, x_, y_, width_, height_);
    // An inactive window swallows every event inside it. A left-down only brings it to the front;
    // its controls do not get that event.
    if (!active_) {
        if (!inside)
            return false;
        if (type == kUiMouseLeftDown)
            BringToFront();
        return true;
    }
    // Children are asked in list order and the first to consume the event wins. Otherwise the
    // window consumes any event inside its bounds.
    for (size_t i = 0; i < children_.size(); ++i)
        if (children_[i]->OnMouse(type, px, py))
            return true;
    return inside;
}

void CUiWindow::DrawFrame(int32_t state)
{
    const CUiSkin& skin = uiSkin();
    // 0 picks the active frame image; any other state picks the inactive one.
    CImageRef image = state == 0 ? skin.frameImage : skin.frameImageInactive;
    uiBuildNine(parts_, image, skin.frameParts, width_, height_, level_, hostHandle(root_));
}

void CUiWindow::AttachSprite(ksHandle sprite, int32_t x, int32_t y) const
{
    g_host.kstsConnectSprite(sprite, hostHandle(root_));
    // The client offset is added, so x and y are relative to the client area.
    g_host.kstsSetSpritePos(sprite, client_.x + x, client_.y + y);
}

// --- The kit's window functions ---
const std::vector<CUiWindow*>& uiWindows() { return g_windows; }

void uiSetLevel(int32_t level)
{
    _uiSetBaseLevel(level);
    int32_t l = level;
    // Walks from the back: with three windows and level 100, the back one gets 100, the middle 105
    // and the front 110.
    for (size_t i = g_windows.size(); i-- > 0; l += 5)
        g_windows[i]->SetLevel(l);
}

void uiFocusControl(CUiControl* control)
{
    // Windows are deactivated before the owner is activated. If no window holds the control, all
    // stay inactive until _uiEnsureActiveWindow runs in the next uiUpdate.
    for (size_t i = 0; i < g_windows.size(); ++i)
        if (!g_windows[i]->Contains(control))
            g_windows[i]->Deactivate();
    for (size_t i = 0; i < g_windows.size(); ++i)
        if (g_windows[i]->Contains(control)) {
            g_windows[i]->Activate();
            g_windows[i]->FocusControl(control);
            return;
        }
}

void _uiEnsureActiveWindow()
{
    if (g_windows.empty())
        return;
    for (CUiWindow* window : g_windows)
        if (window->IsActive())
            return;
    // BringToFront also re-levels every window.
    g_windows.front()->BringToFront();
}

void _uiDispatchMouse(int32_t type, int32_t x, int32_t y)
{
    // Move, middle and right events are dropped here.
    if (type != kUiMouseLeftDown && type != kUiMouseLeftUp && type != kUiMouseCancel)
        return;
    // A captured control gets the event directly while any window still holds it; otherwise the
    // stale capture is dropped and normal dispatch follows.
    if (CUiControl* holder = uiGetCapture()) {
        for (CUiWindow* window : g_windows)
            if (window->Contains(holder)) {
                holder->OnMouse(type, x, y);
                return;
            }
        uiReleaseCapture(holder);
    }
    // The walk stops at the window that took the event and behind a modal
    // window; a window brought to the front reorders the list, so the walk
    // goes over the order it started with.
    std::vector<CUiWindow*> order = g_windows;
    for (CUiWindow* window : order) {
        // Skips windows that an earlier handler in this walk has closed.
        if (std::find(g_windows.begin(), g_windows.end(), window) == g_windows.end())
            continue;
        // A modal window ends the walk even when it did not consume the event, so windows behind
        // it never see the mouse.
        if (window->OnMouse(type, x, y) || (window->GetFlags() & kUiWindowModal))
            return;
    }
}

void uiUpdate(int32_t flags)
{
    _uiTrackMouse();
    _uiEnsureActiveWindow();
    if (flags & 1) {
        g_host.ksClearMouse();
        int32_t type = 0, x = 0, y = 0;
        // Queued events are dispatched in order until ksGetMouse returns false.
        while (g_host.ksGetMouse(&type, &x, &y))
            _uiDispatchMouse(type, x, y);
    }
    // The list is copied, so a window destroyed during another window's Update is skipped and not
    // called.
    std::vector<CUiWindow*> order = g_windows;
    for (CUiWindow* window : order)
        if (std::find(g_windows.begin(), g_windows.end(), window) != g_windows.end())
            window->Update();
}

void uiClientToWindowSize(int32_t* width, int32_t* height)
{
    // The same sums Create takes away for the client area. Example: client width 176 with margins
    // 4 and side parts 8 gives 200.
    const CUiSkin& skin = uiSkin();
    *width += skin.frameMargin[0] + skin.frameMargin[2] + skin.frameParts[kPartRight][2] +
              skin.frameParts[kPartLeft][2];
    *height += skin.frameMargin[1] + skin.frameMargin[3] + skin.frameParts[kPartBottom][3] +
               skin.frameParts[kPartTop][3];
}

void _uiCloseAllWindows()
{
    while (!g_windows.empty()) {
        CUiWindow* front = g_windows.front();
        // Destroy unregisters an open window. For a window that is not open Destroy returns at
        // once, so the erase below is what lets the loop end.
        front->Destroy();
        // A window that was registered without being open leaves the list too.
        auto found = std::find(g_windows.begin(), g_windows.end(), front);
        if (found != g_windows.end())
            g_windows.erase(found);
    }
}
