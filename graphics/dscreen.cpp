// The 2D screen: display probe, back buffer, presentation, full screen through
// DirectDraw 7, GDI mode and size changes.
#include "graphics/dscreen.h"

#include <algorithm>
#include <cstring>

#include "base/dcomrelease.h"
#include "graphics/dscreenruns.h"

namespace kevra {

namespace {

// Every DirectDraw object is made through g_directDraw, which DScreenSetDirectDraw can point at
// another table; a null table restores this one. A forced format of 0 means the display is probed.
const DScreenDirectDraw kSystemDirectDraw = {DirectDrawCreateEx};
const DScreenDirectDraw* g_directDraw = &kSystemDirectDraw;
int32_t g_forcedFormat = 0;

// The largest edge of a back buffer: keeps every pitch and size product far
// inside 32 bits.
constexpr int32_t kMaxEdge = 16384;

IDirectDraw7* CreateDirectDraw() {
    void* out = nullptr;
    if (FAILED(g_directDraw->create(nullptr, &out, IID_IDirectDraw7, nullptr)))
        return nullptr;
    return static_cast<IDirectDraw7*>(out);
}

// True only for a mode that gives a pixel format and is RGB at 16 bits a pixel.
bool IsRgb16(const DDSURFACEDESC2& desc) {
    return (desc.dwFlags & DDSD_PIXELFORMAT) && (desc.ddpfPixelFormat.dwFlags & DDPF_RGB) &&
           desc.ddpfPixelFormat.dwRGBBitCount == 16;
}

// The first 16-bit mode with 5-5-5 channel masks gives ARGB1555 and one with 5-6-5 gives RGB565,
// and enumeration stops there; other modes let it continue, so the caller's default stands when
// none match.
HRESULT WINAPI ProbeMode(DDSURFACEDESC2* desc, void* context) {
    if (!desc || !IsRgb16(*desc))
        return DDENUMRET_OK;
    const DDPIXELFORMAT& pf = desc->ddpfPixelFormat;
    int32_t* format = static_cast<int32_t*>(context);
    if (pf.dwRBitMask == 0x7C00 && pf.dwGBitMask == 0x3E0 && pf.dwBBitMask == 0x1F) {
        *format = DPF_ARGB1555;
        return DDENUMRET_CANCEL;
    }
    if (pf.dwRBitMask == 0xF800 && pf.dwGBitMask == 0x7E0 && pf.dwBBitMask == 0x1F) {
        *format = DPF_RGB565;
        return DDENUMRET_CANCEL;
    }
    return DDENUMRET_OK;
}

struct SizeQuery {
    DWORD width, height;
    bool found;
};

// A mode counts only when it reports width, height and pixel format, has the asked size and is
// 16-bit RGB.
HRESULT WINAPI FindSize(DDSURFACEDESC2* desc, void* context) {
    SizeQuery* q = static_cast<SizeQuery*>(context);
    const DWORD need = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    if (desc && (desc->dwFlags & need) == need && desc->dwWidth == q->width &&
        desc->dwHeight == q->height && IsRgb16(*desc)) {
        q->found = true;
        return DDENUMRET_CANCEL;
    }
    return DDENUMRET_OK;
}

}  // namespace

DScreenCompositor::~DScreenCompositor() = default;

const DScreenDirectDraw* DScreenSetDirectDraw(const DScreenDirectDraw* table) {
    const DScreenDirectDraw* old = g_directDraw;
    g_directDraw = table ? table : &kSystemDirectDraw;
    return old;
}

void DScreenForcePixelFormat(int32_t format) {
    // Any value other than the two 16-bit formats turns forcing off.
    g_forcedFormat = (format == DPF_ARGB1555 || format == DPF_RGB565) ? format : 0;
}

DScreen::~DScreen() { Destroy(); }

// A forced format bypasses the cached probe and is not stored in it, so turning forcing off
// returns to the probed value.
int32_t DScreen::ProbeDisplay() {
    if (g_forcedFormat)
        return g_forcedFormat;
    // The display's 16-bit layout does not change while the program runs, and
    // starting DirectDraw is slow: probed once.
    static int32_t probed = 0;
    if (probed)
        return probed;
    probed = ProbeDirectDraw();
    return probed;
}

int32_t DScreen::ProbeDirectDraw() {
    // RGB565 is the answer when DirectDraw cannot be started or its caps cannot be read.
    int32_t format = DPF_RGB565;
    IDirectDraw7* dd = CreateDirectDraw();
    if (!dd)
        return format;
    DDCAPS caps;
    std::memset(&caps, 0, sizeof(caps));
    caps.dwSize = sizeof(caps);
    if (SUCCEEDED(dd->GetCaps(&caps, nullptr)))
        dd->EnumDisplayModes(0, nullptr, &format, ProbeMode);
    dd->Release();
    return format;
}

bool DScreen::Create(DWindow& window) {
    // Refused when already created or when the hook is already attached to a window.
    if (hwnd_ || GetOwner())
        return false;
    if (!Attach(window))
        return false;
    // hwnd_ is set only after Attach succeeds, so Destroy, which needs hwnd_, can undo the attach
    // on a later failure.
    hwnd_ = window.GetHandle();
    gdiCount_ = 0;
    displayFlags_ = 0;
    format_ = ProbeDisplay();
    size_ = DPoint(kDefaultWidth, kDefaultHeight);
    capacity_ = DPoint(0, 0);
    stretch_ = false;
    // On failure Destroy detaches from the window and frees whatever was made.
    if (!memoryDC_.CreateCompatible() || !CreateBackBuffer()) {
        Destroy();
        return false;
    }
    // Black: every row of the whole capacity.
    std::memset(view_.LockMemory(), 0,
                static_cast<size_t>(view_.GetPitch()) * static_cast<size_t>(capacity_.y));
    return true;
}

// When the hook cannot be detached nothing is freed and false is returned.
bool DScreen::Destroy() {
    if (!hwnd_)
        return false;
    if (GetOwner() && !Detach())
        return false;
    ExitFullscreen();
    compositor_ = nullptr;
    view_.Free();
    // The DC's first bitmap is selected back before the section is deleted, since GDI does not
    // delete a bitmap still selected into a DC.
    if (oldBitmap_ && memoryDC_.GetHandle())
        SelectObject(memoryDC_.GetHandle(), oldBitmap_);
    oldBitmap_ = nullptr;
    if (dib_)
        DeleteObject(dib_);
    dib_ = nullptr;
    bits_ = nullptr;
    memoryDC_.Release();
    capacity_ = DPoint(0, 0);
    hwnd_ = nullptr;
    return true;
}

bool DScreen::SetCompositor(DScreenCompositor* compositor) {
    compositor_ = compositor;
    // Before Create there is no view, so the compositor gets its target later from Create or
    // SetWindowSize.
    if (compositor_ && hwnd_)
        return compositor_->SetTarget(view_);
    return true;
}

bool DScreen::CreateBackBuffer() {
    if (size_.x <= 0 || size_.y <= 0 || size_.x > kMaxEdge || size_.y > kMaxEdge)
        return false;
    // The section only grows: example, capacity 640x480 and size 800x400 give a new section of
    // 800x480; a size that fits reuses the old bits.
    if (capacity_.x < size_.x || capacity_.y < size_.y || !dib_) {
        const DPoint grown(std::max(capacity_.x, size_.x), std::max(capacity_.y, size_.y));
        const DDib16Info info = DMakeDib16Info(grown.x, grown.y, format_ == DPF_RGB565);
        // The new section is made before the old one goes, so a failure keeps
        // the old buffer (and the view over it) intact.
        void* bits = nullptr;
        HBITMAP fresh =
            CreateDIBSection(memoryDC_.GetHandle(), info.Get(), DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!fresh || !bits) {
            if (fresh)
                DeleteObject(fresh);
            return false;
        }
        HGDIOBJ previous = SelectObject(memoryDC_.GetHandle(), fresh);
        // Only the DC's original bitmap is kept, so Destroy restores that one and not an earlier
        // section.
        if (!oldBitmap_)
            oldBitmap_ = previous;
        view_.Free();
        if (dib_)
            DeleteObject(dib_);
        dib_ = fresh;
        capacity_ = grown;
        bits_ = static_cast<uint8_t*>(bits);
    }
    // Rows follow the section's width, not the view's: capacity 801 gives (1602 + 3) & ~3 = 1604
    // bytes a row.
    const uint32_t pitch = (static_cast<uint32_t>(capacity_.x) * 2u + 3u) & ~3u;
    view_.Free();
    return view_.Attach(DRefPtr<uint8_t>::Unowned(bits_), static_cast<uint32_t>(size_.x),
                        static_cast<uint32_t>(size_.y), pitch, static_cast<uint32_t>(format_));
}

void DScreen::MarkAllDirty() {
    if (compositor_)
        compositor_->MarkAllDirty();
}

void DScreen::SetFlipscreen(bool on) {
    if (on)
        displayFlags_ |= 1u;
    else
        displayFlags_ &= ~1u;
}

void DScreen::SetFlipMapping(bool on, const DRect& destination, const DRect& source) {
    stretch_ = on;
    destination_ = destination;
    source_ = source;
}

bool DScreen::CheckFullscreenSize(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0)
        return false;
    // A new DirectDraw object is made and released for each check.
    IDirectDraw7* dd = CreateDirectDraw();
    if (!dd)
        return false;
    SizeQuery q = {static_cast<DWORD>(width), static_cast<DWORD>(height), false};
    dd->EnumDisplayModes(0, nullptr, &q, FindSize);
    dd->Release();
    return q.found;
}

void DScreen::DrawTo(HDC dc, const RECT* paint) {
    HDC src = memoryDC_.GetHandle();
    // With a mapping set, the whole source rectangle is scaled to the destination and the paint
    // rectangle and dirty map are ignored.
    if (stretch_) {
        StretchBlt(dc, destination_.x, destination_.y, destination_.width, destination_.height,
                   src, source_.x, source_.y, source_.width, source_.height, SRCCOPY);
        return;
    }
    if (paint) {
        BitBlt(dc, paint->left, paint->top, paint->right - paint->left,
               paint->bottom - paint->top, src, paint->left, paint->top, SRCCOPY);
        return;
    }
    int32_t columns = 0, rows = 0, cell = 0;
    const uint8_t* map = compositor_ ? compositor_->GetDirtyMap(columns, rows, cell) : nullptr;
    // With flipping and no GDI user, or without a dirty map, the whole view is copied: after a
    // flip the surface drawn to holds an older frame, so copying only changed cells would leave
    // stale areas.
    if (((displayFlags_ & 1u) && gdiCount_ <= 0) || !map) {
        BitBlt(dc, 0, 0, size_.x, size_.y, src, 0, 0, SRCCOPY);
        return;
    }
    // Otherwise only the runs of dirty cells in the compositor's map are copied.
    DScreenForEachRun(map, columns, rows, cell, [&](int32_t x, int32_t y, int32_t w, int32_t h) {
        BitBlt(dc, x, y, w, h, src, x, y, SRCCOPY);
    });
}

HDC DScreen::SurfaceDC(IDirectDrawSurface7* surface) {
    if (!surface)
        return nullptr;
    HDC dc = nullptr;
    HRESULT hr;
    // Retries while the surface is still busy with a blit; any other failure gives null.
    while ((hr = surface->GetDC(&dc)) == DDERR_WASSTILLDRAWING) {
    }
    return SUCCEEDED(hr) ? dc : nullptr;
}

void DScreen::WaitForBlits(IDirectDrawSurface7* surface) {
    while (surface && surface->GetBltStatus(DDGBS_ISBLTDONE) == DDERR_WASSTILLDRAWING) {
    }
}

void DScreen::Present() {
    if (!hwnd_)
        return;
    if (ddraw_) {
        // Drawing goes to the back buffer when flipping or when GDI is in use, and straight to the
        // primary surface otherwise.
        IDirectDrawSurface7* target = ((displayFlags_ & 1u) || gdiCount_ > 0) ? back_ : primary_;
        HDC dc = SurfaceDC(target);
        if (!dc)
            return;
        DrawTo(dc, nullptr);
        target->ReleaseDC(dc);
        GdiFlush();
        // A GDI user gets a clipped blit to the primary, which leaves the GDI surface in front;
        // without one the surfaces flip without waiting.
        if (target == back_) {
            WaitForBlits(back_);
            if (gdiCount_ > 0)
                primary_->Blt(nullptr, back_, nullptr, DDBLT_WAIT, nullptr);
            else
                primary_->Flip(nullptr, DDFLIP_DONOTWAIT);
        }
        return;
    }
    // In a window the view goes straight to the window's DC.
    HDC dc = GetDC(hwnd_);
    if (!dc)
        return;
    DrawTo(dc, nullptr);
    ReleaseDC(hwnd_, dc);
    GdiFlush();
}

bool DScreen::OnMessage(LRESULT* result, DWindow& window, UINT message, WPARAM wParam,
                        LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        *result = 0;
        // In full screen the whole view goes to the back buffer and then to the primary; the
        // window is validated so no further WM_PAINT follows for it.
        if (ddraw_) {
            HDC dc = SurfaceDC(back_);
            if (!dc)
                return false;
            if (stretch_)
                DrawTo(dc, nullptr);
            else
                BitBlt(dc, 0, 0, size_.x, size_.y, memoryDC_.GetHandle(), 0, 0, SRCCOPY);
            back_->ReleaseDC(dc);
            GdiFlush();
            ValidateRect(hwnd_, nullptr);
            WaitForBlits(back_);
            primary_->Blt(nullptr, back_, nullptr, DDBLT_WAIT, nullptr);
        } else {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd_, &ps);
            if (dc) {
                // Windowed without a mapping, only the damaged rectangle is copied.
                DrawTo(dc, stretch_ ? nullptr : &ps.rcPaint);
                EndPaint(hwnd_, &ps);
            }
            GdiFlush();
        }
        return false;
    case WM_ERASEBKGND:
        *result = 1;
        return false;
    case WM_ACTIVATEAPP:
        // On activation the surfaces are restored, since in exclusive mode they can be lost while
        // the application is inactive; any activation change repaints the window.
        if (wParam == 1) {
            if (primary_)
                primary_->Restore();
            if (back_)
                back_->Restore();
        }
        InvalidateRect(hwnd_, nullptr, FALSE);
        return true;
    case WM_SETCURSOR:
        // The cursor is hidden only in full screen while no GDI user is active.
        if (ddraw_ && gdiCount_ <= 0) {
            SetCursor(nullptr);
            *result = 1;
            return false;
        }
        return true;
    default:
        return DWindowHook::OnMessage(result, window, message, wParam, lParam);
    }
}

bool DScreen::SetFullscreen(bool on) {
    if (!hwnd_)
        return false;
    // The compositor is marked dirty even when the mode does not change.
    MarkAllDirty();
    if (on == IsFullscreen())
        return true;
    InvalidateRect(hwnd_, nullptr, FALSE);
    if (!on) {
        ExitFullscreen();
        return true;
    }
    return EnterFullscreen();
}

bool DScreen::EnterFullscreen() {
    // A size the display does not offer at 16 bits is refused before the
    // window or DirectDraw is touched: nothing to roll back, no exclusive
    // level taken (on Wine, a window that once had it no longer shows what
    // GDI draws into it), and the window is not activated.
    if (!CheckFullscreenSize(size_.x, size_.y))
        return false;
    // Style, extended style, menu and placement are saved first so RestoreWindow can put the
    // window back on failure or exit.
    savedStyle_ = GetWindowLongPtrA(hwnd_, GWL_STYLE);
    savedExStyle_ = GetWindowLongPtrA(hwnd_, GWL_EXSTYLE);
    savedMenu_ = GetMenu(hwnd_);
    savedPlacement_.length = sizeof(savedPlacement_);
    if (!GetWindowPlacement(hwnd_, &savedPlacement_))
        return false;
    SetMenu(hwnd_, nullptr);
    SetWindowLongPtrA(hwnd_, GWL_STYLE,
                      (savedStyle_ & ~static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW | WS_VSCROLL |
                                                            WS_HSCROLL)) |
                          WS_POPUP);
    SetWindowPos(hwnd_, HWND_TOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);

    bool ok = false;
    ddraw_ = CreateDirectDraw();
    // exclusive_ is set as soon as the level is taken, before SetDisplayMode can fail, so
    // ExitFullscreen gives the level back.
    if (ddraw_ &&
        SUCCEEDED(ddraw_->SetCooperativeLevel(hwnd_, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN)) &&
        (exclusive_ = true) &&
        SUCCEEDED(ddraw_->SetDisplayMode(static_cast<DWORD>(size_.x),
                                         static_cast<DWORD>(size_.y), 16, 0, 0))) {
        DDSURFACEDESC2 desc;
        std::memset(&desc, 0, sizeof(desc));
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        // A flipping primary with one back buffer attached, fetched below as back_.
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
        desc.dwBackBufferCount = 1;
        if (SUCCEEDED(ddraw_->CreateSurface(&desc, &primary_, nullptr))) {
            DDSCAPS2 caps;
            std::memset(&caps, 0, sizeof(caps));
            caps.dwCaps = DDSCAPS_BACKBUFFER;
            ok = SUCCEEDED(primary_->GetAttachedSurface(&caps, &back_));
        }
    }
    if (!ok) {
        // The mode was refused: back to the window exactly as it was.
        const bool hadDirectDraw = ddraw_ != nullptr;
        // ExitFullscreen restores the window only when it had a DirectDraw object, so the window
        // is restored here when creating one failed.
        ExitFullscreen();
        if (!hadDirectDraw)
            RestoreWindow();
        return false;
    }
    // GDI users that were active before the switch get the clipper at once.
    if (gdiCount_ > 0)
        AttachGdiClipper();
    return true;
}

void DScreen::AttachGdiClipper() {
    IDirectDrawClipper* clipper = nullptr;
    // The primary keeps its own reference to the clipper, so this one is released;
    // FlipToGDISurface puts the surface GDI draws on in front.
    if (SUCCEEDED(ddraw_->CreateClipper(0, &clipper, nullptr))) {
        clipper->SetHWnd(0, hwnd_);
        ddraw_->FlipToGDISurface();
        primary_->SetClipper(clipper);
        clipper->Release();
    }
}

void DScreen::RestoreWindow() {
    SetWindowLongPtrA(hwnd_, GWL_STYLE, savedStyle_);
    SetWindowLongPtrA(hwnd_, GWL_EXSTYLE, savedExStyle_);
    SetMenu(hwnd_, savedMenu_);
    SetWindowPlacement(hwnd_, &savedPlacement_);
    // Not topmost any more: entering made the window topmost, and restoring
    // the extended style cannot take that back.
    SetWindowPos(hwnd_, HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED | SWP_NOACTIVATE);
}

// Surfaces are released before the DirectDraw object that made them; with no DirectDraw object,
// nothing was changed and the window is left alone.
void DScreen::ExitFullscreen() {
    SafeRelease(back_);
    SafeRelease(primary_);
    if (ddraw_) {
        // Only a level that was taken is given back: on Wine, the normal level
        // on a window leaves it showing no GDI drawing afterwards.
        if (exclusive_)
            ddraw_->SetCooperativeLevel(hwnd_, DDSCL_NORMAL);
        exclusive_ = false;
        SafeRelease(ddraw_);
        RestoreWindow();
    }
}

// Calls nest: only the first user attaches the clipper and only the last one removes it.
void DScreen::UseGdi(bool on) {
    MarkAllDirty();
    if (on) {
        if (++gdiCount_ == 1 && primary_ && ddraw_) {
            AttachGdiClipper();
            InvalidateRect(hwnd_, nullptr, FALSE);
        }
    } else {
        if (--gdiCount_ == 0 && primary_)
            primary_->SetClipper(nullptr);
    }
}

bool DScreen::SetWindowSize(int32_t width, int32_t height, bool resizeWindow) {
    if (!hwnd_)
        return false;
    // The same size succeeds at once, before the range check and without marking anything dirty.
    if (width == size_.x && height == size_.y)
        return true;
    if (width <= 0 || height <= 0 || width > kMaxEdge || height > kMaxEdge)
        return false;
    MarkAllDirty();
    const bool wasFullscreen = IsFullscreen();
    // Full screen is left first, since the display mode matches the old size, and re-entered at
    // the new size below.
    if (wasFullscreen) {
        InvalidateRect(hwnd_, nullptr, FALSE);
        ExitFullscreen();
    }
    const DPoint old = size_;
    size_ = DPoint(width, height);
    // On failure the old size is put back; it fits the capacity, which never shrinks, so the
    // second call only attaches the view again.
    if (!CreateBackBuffer()) {
        size_ = old;
        CreateBackBuffer();
        return false;
    }
    if (resizeWindow) {
        DWindow window(hwnd_);
        window.SetClientSize(size_);
    }
    // The compositor gets the new view, which may now lie over a new section.
    if (compositor_)
        compositor_->SetTarget(view_);
    if (wasFullscreen) {
        MarkAllDirty();
        EnterFullscreen();
    }
    return true;
}

}  // namespace kevra
