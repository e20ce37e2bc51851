// The TSS manager's window: its style saved and restored around full screen,
// the exclusive mode and display mode, window and full-screen sizes, GDI
// output over the device, presentation and the window messages it handles.
#include "graphics/tssmanager.h"

#include "base/ddebuglog.h"

namespace kevra {

namespace {

// The query EnumModeCallback matches against: width, height and bit depth. found is set once a
// mode matches all three.
struct ModeSearch {
    DWORD width, height, bits;
    bool found = false;
};

// A mode is compared only when its description carries width, height and pixel format. The first
// exact match sets found and cancels the enumeration, so CheckFullscreenSize reads the answer from
// the struct.
HRESULT WINAPI EnumModeCallback(LPDDSURFACEDESC2 sd, LPVOID context) {
    ModeSearch* s = static_cast<ModeSearch*>(context);
    const DWORD need = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    if ((sd->dwFlags & need) == need && sd->dwWidth == s->width && sd->dwHeight == s->height &&
        sd->ddpfPixelFormat.dwRGBBitCount == s->bits) {
        s->found = true;
        return DDENUMRET_CANCEL;
    }
    return DDENUMRET_OK;
}

// Spins, yielding with Sleep(0), first until an earlier flip has finished and then until the
// surface can flip again.
void WaitFlip(IDirectDrawSurface7* s) {
    while (s->GetFlipStatus(DDGFS_ISFLIPDONE) == DDERR_WASSTILLDRAWING) Sleep(0);
    while (s->GetFlipStatus(DDGFS_CANFLIP) == DDERR_WASSTILLDRAWING) Sleep(0);
}

}  // namespace

// Acts only in full screen and only once. windowSaved_ keeps a second call from saving the
// full-screen style over the original. If the placement can't be read, it returns false before
// anything has changed and windowSaved_ stays unset.
bool DtssManager::SetWindowSetting() {
    if (!fullscreen_ || windowSaved_) return true;
    savedStyle_ = GetWindowLongPtrA(hwnd_, GWL_STYLE);
    savedExStyle_ = GetWindowLongPtrA(hwnd_, GWL_EXSTYLE);
    savedMenu_ = GetMenu(hwnd_);
    savedPlacement_ = {};
    savedPlacement_.length = sizeof savedPlacement_;
    if (!GetWindowPlacement(hwnd_, &savedPlacement_)) {
        g_debugLog << "[DtssManager::_SetWindowSetting] can't get window information.\n";
        return false;
    }
    // Set before any change, so a later ResetWindowSetting undoes all the steps below.
    windowSaved_ = true;
    SetMenu(hwnd_, nullptr);
    // The new style is derived from savedStyle_ rather than the current style, and savedStyle_
    // itself stays untouched, so restoring it gives back the original window.
    SetWindowLongPtrA(hwnd_, GWL_STYLE, (savedStyle_ & ~static_cast<LONG_PTR>(0x00FF0000)) | WS_POPUP);
    // The client area takes the display-mode size before the window is raised topmost and shown.
    if (window_ != nullptr) window_->SetClientSize(width_, height_);
    SetWindowPos(hwnd_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW);
    return true;
}

// A no-op unless SetWindowSetting saved the window. Clearing windowSaved_ at the end lets the next
// full-screen entry save afresh.
void DtssManager::ResetWindowSetting() {
    if (!windowSaved_) return;
    SetWindowLongPtrA(hwnd_, GWL_STYLE, savedStyle_);
    SetWindowLongPtrA(hwnd_, GWL_EXSTYLE, savedExStyle_);
    SetMenu(hwnd_, savedMenu_);
    SetWindowPlacement(hwnd_, &savedPlacement_);
    // Entering made the window topmost and restoring the extended style
    // cannot take that back: only a window that was topmost stays so.
    SetWindowPos(hwnd_, (savedExStyle_ & WS_EX_TOPMOST) ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0,
                 0, SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW | SWP_FRAMECHANGED | SWP_NOACTIVATE);
    windowSaved_ = false;
}

// Full screen takes the exclusive level for hwnd_ and then switches to width_ x height_ x depth_.
// Windowed takes the normal level with no window. Each failure is logged and returns false.
bool DtssManager::SetExclusive() {
    if (fullscreen_) {
        if (FAILED(ddraw_->SetCooperativeLevel(hwnd_, DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT |
                                                          DDSCL_EXCLUSIVE | DDSCL_FPUSETUP))) {
            g_debugLog << "[DtssManager::_SetExclusive] can't set cooperative level(full).\n";
            return false;
        }
        if (FAILED(ddraw_->SetDisplayMode(width_, height_, depth_, 0, 0))) {
            g_debugLog << "[DtssManager::_SetExclusive] can't set diplay mode(" << width_ << "x"
                       << height_ << "x" << depth_ << ").\n";
            return false;
        }
        return true;
    }
    if (FAILED(ddraw_->SetCooperativeLevel(nullptr, DDSCL_NORMAL | DDSCL_NOWINDOWCHANGES |
                                                        DDSCL_ALLOWREBOOT | DDSCL_FPUSETUP))) {
        g_debugLog << "[DtssManager::_SetExclusive] can't set cooperative level(normal).\n";
        return false;
    }
    return true;
}

// Does nothing until both primary and back surfaces exist. In full screen it blits instead of
// flipping while GDI output is on (gdiCount_ > 0) or TSS_PRESENT_BLIT is set.
void DtssManager::Present() {
    if (primary_ == nullptr || back_ == nullptr) return;
    if (fullscreen_) {
        if (gdiCount_ > 0 || (flags_ & TSS_PRESENT_BLIT)) {
            DtssBltWait(primary_, back_, nullptr, nullptr, DDBLT_WAIT, nullptr);
        } else {
            WaitFlip(primary_);
            WaitFlip(back_);
            primary_->Flip(nullptr, DDFLIP_WAIT);
        }
        return;
    }
    // Windowed: the back buffer goes to the client area in screen coordinates kept by WM_MOVE. For
    // example, a client at (100,50) sized 640x480 gives {100,50,740,530}.
    RECT dst = {screen_.x, screen_.y, screen_.x + screen_.width, screen_.y + screen_.height};
    DtssBltWait(primary_, back_, &dst, nullptr, DDBLT_WAIT, nullptr);
}

// Calls nest by count. Only the 0-to-1 enter in full screen flips to the GDI surface and gives the
// primary a clipper bound to the window. The local clipper reference is dropped once the primary
// holds it. The count still rises when the clipper can't be made.
void DtssManager::UseGdi(bool enter) {
    if (enter) {
        if (++gdiCount_ == 1 && fullscreen_ && ddraw_ != nullptr && primary_ != nullptr) {
            IDirectDrawClipper* clipper = nullptr;
            if (FAILED(ddraw_->CreateClipper(0, &clipper, nullptr))) return;
            clipper->SetHWnd(0, hwnd_);
            ddraw_->FlipToGDISurface();
            primary_->SetClipper(clipper);
            clipper->Release();
        }
        return;
    }
    // The count never goes below 0, so a later enter still shows GDI output.
    if (gdiCount_ <= 0) return;
    // Only the 1-to-0 leave takes the clipper off again.
    if (--gdiCount_ == 0 && fullscreen_ && primary_ != nullptr) primary_->SetClipper(nullptr);
}

// Point sampling is kept only on a hardware device; a software device always ends up linear
// whatever is asked. ApplyFilter then puts the choice into effect.
void DtssManager::SetLinearMode(bool linear) {
    if (linear) {
        flags_ &= ~static_cast<uint32_t>(TSS_POINT_SAMPLING);
    } else {
        flags_ |= TSS_POINT_SAMPLING;
    }
    if (!hardware_) flags_ &= ~static_cast<uint32_t>(TSS_POINT_SAMPLING);
    ApplyFilter();
}

// true clears TSS_PRESENT_BLIT, so full-screen Present flips; false makes it blit.
void DtssManager::SetFlipscreen(bool flip) {
    if (flip) {
        flags_ &= ~static_cast<uint32_t>(TSS_PRESENT_BLIT);
    } else {
        flags_ |= TSS_PRESENT_BLIT;
    }
}

void DtssManager::GetWindowSize(int32_t* width, int32_t* height) const {
    if (width != nullptr) *width = width_;
    if (height != nullptr) *height = height_;
}

// Whether a display mode of this size exists at the current depth_. It is false for a non-positive
// size, a missing DirectDraw or a failed enumeration.
bool DtssManager::CheckFullscreenSize(int32_t width, int32_t height) {
    if (ddraw_ == nullptr || width <= 0 || height <= 0) return false;
    ModeSearch s;
    s.width = static_cast<DWORD>(width);
    s.height = static_cast<DWORD>(height);
    s.bits = static_cast<DWORD>(depth_);
    if (FAILED(ddraw_->EnumDisplayModes(0, nullptr, &s, EnumModeCallback))) return false;
    return s.found;
}

// Tears down device, surfaces and window style, then rebuilds in the new mode. On any failure it
// tears down again, rebuilds in the old mode and returns false. If that rebuild fails too, device
// and surfaces stay released.
bool DtssManager::SetFullscreen(bool on) {
    if (hwnd_ == nullptr || ddraw_ == nullptr) return false;
    if (on == fullscreen_) return true;
    const bool old = fullscreen_;
    ReleaseDevice();
    ReleaseDisplaySurfaces();
    ResetWindowSetting();
    fullscreen_ = on;
    if (SetWindowSetting() && SetExclusive() && Recreate()) return true;
    ReleaseDevice();
    ReleaseDisplaySurfaces();
    ResetWindowSetting();
    fullscreen_ = old;
    if (!(SetWindowSetting() && SetExclusive() && Recreate())) {
        ReleaseDevice();
        ReleaseDisplaySurfaces();
    }
    return false;
}

// An unchanged size returns true before the non-positive check. After the release, each failure
// leaves device and display surfaces released.
bool DtssManager::SetWindowSize(int32_t width, int32_t height) {
    if (hwnd_ == nullptr || ddraw_ == nullptr) return false;
    if (width == width_ && height == height_) return true;
    if (width <= 0 || height <= 0) return false;
    ReleaseDevice();
    ReleaseDisplaySurfaces();
    const bool full = fullscreen_;
    if (full) {
        fullscreen_ = false;
        if (!SetExclusive()) {
            fullscreen_ = full;
            return false;
        }
    }
    ResetWindowSetting();
    width_ = width;
    height_ = height;
    if (window_ != nullptr) window_->SetClientSize(width, height);
    fullscreen_ = full;
    if (!SetWindowSetting()) return false;
    if (fullscreen_ && !SetExclusive()) return false;
    return Recreate();
}

// Returns false, with *result set, for the messages it answers itself. It returns true for all
// others, WM_MOVE included, which it only observes.
bool DtssManager::OnMessage(LRESULT* result, DWindow&, UINT message, WPARAM, LPARAM) {
    switch (message) {
    // Windowed only: keeps the client origin in screen coordinates for Present's blit destination.
    case WM_MOVE:
        if (hwnd_ != nullptr && !fullscreen_) {
            POINT p = {0, 0};
            ClientToScreen(hwnd_, &p);
            screen_.x = p.x;
            screen_.y = p.y;
        }
        return true;
    case WM_PAINT:
        // The client area is validated and the frame drawn by Render and Present, with no
        // BeginPaint.
        ValidateRect(hwnd_, nullptr);
        if (hwnd_ != nullptr) {
            Render();
            Present();
        }
        *result = 0;
        return false;
    // A nonzero result tells Windows the background counts as erased, so nothing is painted under
    // the frame.
    case WM_ERASEBKGND:
        *result = 1;
        return false;
    // The cursor is hidden in full screen unless GDI output is on; otherwise default handling sets
    // it.
    case WM_SETCURSOR:
        if (fullscreen_ && gdiCount_ <= 0) {
            SetCursor(nullptr);
            *result = 1;
            return false;
        }
        return true;
    default:
        return true;
    }
}

}  // namespace kevra
