// The 2D screen (Windows only): the display of the Draw unit. It finds the
// display's 16-bit layout (RGB555 or RGB565), keeps a top-down 16-bit DIB
// section as the back buffer (its capacity only grows), and presents it to
// the main window: the whole buffer stretched when a mapping is set, the whole
// buffer when whole-screen presentation is on, otherwise the runs of dirty
// cells of its compositor. It switches between the window and exclusive
// DirectDraw 7 full screen at 16 bits (primary with one back buffer), keeps a
// counted GDI mode so that dialogs stay visible in full screen, and changes
// the screen size. A refused full-screen mode leaves the window as it was.
//
// The compositor (the sprite screen) draws into the back buffer and owns the
// dirty map; the screen reads the map and never clears it.
#ifndef KS_GRAPHICS_DSCREEN_H
#define KS_GRAPHICS_DSCREEN_H

#include <windows.h>

#include <ddraw.h>

#include <cstdint>

#include "base/ddc.h"
#include "base/dgdi.h"
#include "framework/dwindow.h"
#include "image/dimage.h"

namespace kevra {

// What the screen needs of its compositor.
class DScreenCompositor {
public:
    virtual ~DScreenCompositor();
    // The dirty map (columns × rows bytes, row by row) and its cell size;
    // null when there is none.
    virtual const uint8_t* GetDirtyMap(int32_t& columns, int32_t& rows, int32_t& cellSize) = 0;
    virtual void MarkAllDirty() = 0;
    // The back buffer was made anew (a new size): compose into it from now on.
    virtual bool SetTarget(DImage& backBuffer) = 0;
};

// The DirectDraw entry points the screen uses, one replaceable table (tests
// count or refuse them); the default calls ddraw.dll.
struct DScreenDirectDraw {
    HRESULT(WINAPI* create)(GUID* guid, void** out, REFIID iid, IUnknown* outer);
};
const DScreenDirectDraw* DScreenSetDirectDraw(const DScreenDirectDraw* table);

// The pixel format the next display probe reports instead of asking the
// display: 4 or 6; 0 (the default) probes.
void DScreenForcePixelFormat(int32_t format);

class DScreen : public DWindowHook {
public:
    static constexpr int32_t kDefaultWidth = 640;
    static constexpr int32_t kDefaultHeight = 480;

    DScreen() = default;
    ~DScreen() override;

    // Hooks the main window, probes the display, makes the 640 × 480 back
    // buffer (black). False, with everything undone, on any failure or when
    // the screen is already attached.
    bool Create(DWindow& window);
    // False when not attached; otherwise leaves full screen and frees the
    // back buffer.
    bool Destroy();
    bool IsCreated() const { return hwnd_ != nullptr; }

    // The compositor that draws into the back buffer (null: none; then every
    // present copies the whole buffer).
    bool SetCompositor(DScreenCompositor* compositor);

    int32_t GetPixelFormat() const { return format_; }
    DPoint GetWindowSize() const { return size_; }
    DPoint GetCapacity() const { return capacity_; }
    DImage& GetBackBuffer() { return view_; }
    bool IsFullscreen() const { return ddraw_ != nullptr; }
    int32_t GetGdiCount() const { return gdiCount_; }

    void SetFlipscreen(bool on);
    void SetFlipMapping(bool on, const DRect& destination, const DRect& source);
    bool CheckFullscreenSize(int32_t width, int32_t height);
    bool SetFullscreen(bool on);
    void UseGdi(bool on);
    bool SetWindowSize(int32_t width, int32_t height, bool resizeWindow);
    void Present();

    bool OnMessage(LRESULT* result, DWindow& window, UINT message, WPARAM wParam,
                   LPARAM lParam) override;

private:
    int32_t ProbeDisplay();
    static int32_t ProbeDirectDraw();
    bool CreateBackBuffer();
    bool EnterFullscreen();
    void ExitFullscreen();
    // Puts the saved style, extended style, menu and placement back.
    void RestoreWindow();
    // A clipper on the window for the primary surface, and GDI's surface in
    // front, so that GDI drawing (dialogs, menus) shows on the full screen.
    void AttachGdiClipper();
    void MarkAllDirty();
    // Draws the back buffer into dc: stretched, whole, or the dirty runs.
    void DrawTo(HDC dc, const RECT* paint);
    // The surface's DC, retrying while DirectDraw is still drawing.
    static HDC SurfaceDC(IDirectDrawSurface7* surface);
    static void WaitForBlits(IDirectDrawSurface7* surface);

    HWND hwnd_ = nullptr;
    int32_t format_ = DPF_RGB565;
    DPoint size_;
    uint32_t displayFlags_ = 0;
    int32_t gdiCount_ = 0;
    DScreenCompositor* compositor_ = nullptr;
    DDeviceContext memoryDC_;
    DPoint capacity_;
    HBITMAP dib_ = nullptr;  // the back buffer's DIB section, owned
    uint8_t* bits_ = nullptr;
    HGDIOBJ oldBitmap_ = nullptr;
    DImageView view_;
    IDirectDraw7* ddraw_ = nullptr;
    bool exclusive_ = false;  // the exclusive full-screen level was granted
    IDirectDrawSurface7* primary_ = nullptr;
    IDirectDrawSurface7* back_ = nullptr;
    WINDOWPLACEMENT savedPlacement_ = {};
    LONG_PTR savedStyle_ = 0;
    LONG_PTR savedExStyle_ = 0;
    HMENU savedMenu_ = nullptr;
    bool stretch_ = false;
    DRect destination_;
    DRect source_;
};

}  // namespace kevra

#endif
