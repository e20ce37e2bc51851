// The 2D screen under Wine on Xvfb: the back buffer, presentation of dirty
// runs, whole-screen and stretched presents read back from the window, size
// changes, GDI-mode counting, and the roll-back when full screen is refused.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "../framework/fw_support.h"
#include "graphics/dscreen.h"

using namespace kevra;

namespace {

// A compositor with a real dirty map over the screen's grid.
class TestCompositor : public DScreenCompositor {
public:
    const uint8_t* GetDirtyMap(int32_t& columns, int32_t& rows, int32_t& cellSize) override {
        columns = columns_;
        rows = rows_;
        cellSize = 24;
        return map_.empty() ? nullptr : map_.data();
    }
    void MarkAllDirty() override {
        ++markAll;
        std::fill(map_.begin(), map_.end(), 1);
    }
    bool SetTarget(DImage& target) override {
        ++targets;
        columns_ = (target.GetWidth() + 23) / 24;
        rows_ = (target.GetHeight() + 23) / 24;
        map_.assign(static_cast<size_t>(columns_) * rows_, 1);
        lastWidth = target.GetWidth();
        lastHeight = target.GetHeight();
        return true;
    }
    void Clear() { std::fill(map_.begin(), map_.end(), 0); }
    void Mark(int c, int r) { map_[r * columns_ + c] = 1; }

    int markAll = 0, targets = 0, lastWidth = 0, lastHeight = 0;

private:
    int32_t columns_ = 0, rows_ = 0;
    std::vector<uint8_t> map_;
};

class Screen : public ::testing::Test {
protected:
    // One window for every test: destroying a visible window costs Wine about
    // two seconds on a display without a window manager.
    static void SetUpTestSuite() {
        // Never activated: an engine run in another test pauses while its window
        // is inactive.
        window_ = fwtest::CreateSuiteWindow("screen test", WS_POPUP | WS_VISIBLE, WS_EX_NOACTIVATE,
                                            640, 480);
        ASSERT_NE(window_, nullptr);
    }
    static void TearDownTestSuite() { fwtest::DestroySuiteWindow(window_); }
    void SetUp() override {
        ASSERT_NE(window_, nullptr);
        window_->SetClientSize(640, 480);
        fwtest::Pump();
        ASSERT_TRUE(screen_.Create(*window_));
    }
    void TearDown() override {
        screen_.Destroy();
        DScreenForcePixelFormat(0);
        DScreenSetDirectDraw(nullptr);
        fwtest::Pump();
    }

    void FillBack(uint16_t value) {
        DImage& back = screen_.GetBackBuffer();
        for (int y = 0; y < back.GetHeight(); ++y) {
            uint16_t* row = reinterpret_cast<uint16_t*>(back.GetPixelAddress(0, y));
            std::fill(row, row + back.GetWidth(), value);
        }
        GdiFlush();
    }
    void FillRect(int x0, int y0, int w, int h, uint16_t value) {
        DImage& back = screen_.GetBackBuffer();
        for (int y = y0; y < y0 + h; ++y) {
            uint16_t* row = reinterpret_cast<uint16_t*>(back.GetPixelAddress(0, y));
            std::fill(row + x0, row + x0 + w, value);
        }
        GdiFlush();
    }
    // The window's client area as 0x00RRGGBB words.
    std::vector<uint32_t> ReadWindow(int w = 640, int h = 480) {
        HDC windowDC = GetDC(window_->GetHandle());
        HDC mem = CreateCompatibleDC(windowDC);
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HBITMAP dib = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(mem, dib);
        BitBlt(mem, 0, 0, w, h, windowDC, 0, 0, SRCCOPY);
        GdiFlush();
        std::vector<uint32_t> out(static_cast<const uint32_t*>(bits),
                                  static_cast<const uint32_t*>(bits) + w * h);
        SelectObject(mem, old);
        DeleteObject(dib);
        DeleteDC(mem);
        ReleaseDC(window_->GetHandle(), windowDC);
        for (uint32_t& p : out)
            p &= 0xFFFFFF;
        return out;
    }

    static DWindow* window_;
    DScreen screen_;
    TestCompositor compositor_;
};

DWindow* Screen::window_ = nullptr;

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00;

TEST_F(Screen, CreateMakesABlackBackBuffer) {
    EXPECT_EQ(screen_.GetPixelFormat(), DPF_RGB565);  // every 16-bit mode of Wine is 565
    DImage& back = screen_.GetBackBuffer();
    EXPECT_EQ(back.GetWidth(), 640);
    EXPECT_EQ(back.GetHeight(), 480);
    EXPECT_EQ(back.GetPitch(), 1280);
    EXPECT_EQ(back.GetFormat(), DPF_RGB565);
    const uint8_t* p = back.GetMemory();
    EXPECT_TRUE(std::all_of(p, p + 1280 * 480, [](uint8_t b) { return b == 0; }));
    EXPECT_FALSE(screen_.Create(*window_));  // already attached
    EXPECT_FALSE(screen_.IsFullscreen());
    EXPECT_TRUE(screen_.Destroy());
    EXPECT_FALSE(screen_.Destroy());
}

TEST_F(Screen, PresentsOnlyDirtyCells) {
    ASSERT_TRUE(screen_.SetCompositor(&compositor_));
    FillBack(0x001F);  // blue in 565
    screen_.Present();  // every cell dirty after SetTarget
    compositor_.Clear();
    FillBack(0xF800);  // red, but only cell (3, 2) is presented
    compositor_.Mark(3, 2);
    screen_.Present();
    const std::vector<uint32_t> shot = ReadWindow();
    for (int y = 0; y < 480; y += 4)
        for (int x = 0; x < 640; x += 4) {
            const bool inCell = x >= 72 && x < 96 && y >= 48 && y < 72;
            ASSERT_EQ(shot[y * 640 + x], inCell ? kRed : kBlue) << x << "," << y;
        }
    // A frame with nothing dirty presents nothing.
    compositor_.Clear();
    FillBack(0x07E0);
    screen_.Present();
    EXPECT_EQ(ReadWindow()[0], kBlue);
}

TEST_F(Screen, WholeScreenFlagAndGdiMode) {
    ASSERT_TRUE(screen_.SetCompositor(&compositor_));
    FillBack(0x001F);
    screen_.Present();
    compositor_.Clear();
    screen_.SetFlipscreen(true);
    FillBack(0x07E0);
    screen_.Present();  // whole buffer although no cell is dirty
    EXPECT_EQ(ReadWindow()[640 * 300 + 500], kGreen);
    screen_.UseGdi(true);
    compositor_.Clear();
    FillBack(0xF800);
    screen_.Present();  // GDI mode falls back to the (empty) dirty runs
    EXPECT_EQ(ReadWindow()[640 * 300 + 500], kGreen);
    screen_.UseGdi(false);
}

TEST_F(Screen, StretchedMapping) {
    FillBack(0x001F);
    FillRect(0, 0, 320, 240, 0xF800);
    screen_.SetFlipMapping(true, DRect(0, 0, 640, 480), DRect(0, 0, 320, 240));
    screen_.Present();
    const std::vector<uint32_t> shot = ReadWindow();
    EXPECT_EQ(shot[0], kRed);
    EXPECT_EQ(shot[640 * 479 + 639], kRed);
    EXPECT_EQ(shot[640 * 240 + 320], kRed);
    screen_.SetFlipMapping(false, DRect(), DRect());
    screen_.Present();  // no compositor: the whole buffer
    EXPECT_EQ(ReadWindow()[640 * 479 + 639], kBlue);
}

TEST_F(Screen, PaintDrawsTheBackBuffer) {
    FillBack(0x07E0);
    InvalidateRect(window_->GetHandle(), nullptr, FALSE);
    UpdateWindow(window_->GetHandle());
    EXPECT_EQ(ReadWindow()[640 * 100 + 100], kGreen);
    LRESULT result = 0;
    EXPECT_FALSE(screen_.OnMessage(&result, *window_, WM_ERASEBKGND, 0, 0));
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(screen_.OnMessage(&result, *window_, WM_SETCURSOR, 0, 0));  // windowed: default
}

TEST_F(Screen, ForcedRgb555) {
    screen_.Destroy();
    DScreenForcePixelFormat(DPF_ARGB1555);
    ASSERT_TRUE(screen_.Create(*window_));
    EXPECT_EQ(screen_.GetPixelFormat(), DPF_ARGB1555);
    EXPECT_EQ(screen_.GetBackBuffer().GetFormat(), DPF_ARGB1555);
    FillBack(0x7C00);  // red in 555
    FillRect(0, 0, 10, 10, 0x03E0);
    screen_.Present();
    const std::vector<uint32_t> shot = ReadWindow();
    EXPECT_EQ(shot[640 * 200 + 200], kRed);
    EXPECT_EQ(shot[0], kGreen);
}

TEST_F(Screen, WindowSizeGrowsTheBufferOnly) {
    ASSERT_TRUE(screen_.SetCompositor(&compositor_));
    const int marks = compositor_.markAll;
    EXPECT_TRUE(screen_.SetWindowSize(640, 480, true));
    EXPECT_EQ(compositor_.markAll, marks);  // same size: nothing at all
    ASSERT_TRUE(screen_.SetWindowSize(800, 600, true));
    EXPECT_EQ(screen_.GetBackBuffer().GetPitch(), 1600);
    EXPECT_EQ(compositor_.lastWidth, 800);
    EXPECT_EQ(compositor_.lastHeight, 600);
    const DRect client = window_->GetClientRect();
    EXPECT_EQ(client.width, 800);
    EXPECT_EQ(client.height, 600);
    ASSERT_TRUE(screen_.SetWindowSize(640, 480, false));
    EXPECT_EQ(screen_.GetCapacity().x, 800);
    EXPECT_EQ(screen_.GetCapacity().y, 600);
    EXPECT_EQ(screen_.GetBackBuffer().GetWidth(), 640);
    EXPECT_EQ(screen_.GetBackBuffer().GetPitch(), 1600);
    EXPECT_EQ(window_->GetClientRect().width, 800);  // window left alone
    // Sizes no buffer can have are refused and change nothing.
    for (auto wh : {std::pair<int, int>{0, 480}, {640, -1}, {100000, 480}, {640, 0x7FFFFFFF}}) {
        EXPECT_FALSE(screen_.SetWindowSize(wh.first, wh.second, true));
        EXPECT_EQ(screen_.GetWindowSize().x, 640);
        EXPECT_EQ(screen_.GetWindowSize().y, 480);
    }
    // An odd width keeps a 4-byte pitch.
    ASSERT_TRUE(screen_.SetWindowSize(801, 10, false));
    EXPECT_EQ(screen_.GetCapacity().x, 801);
    EXPECT_EQ(screen_.GetBackBuffer().GetPitch(), 1604);
}

TEST_F(Screen, GdiModeIsCounted) {
    screen_.UseGdi(false);
    EXPECT_EQ(screen_.GetGdiCount(), -1);
    screen_.UseGdi(true);
    EXPECT_EQ(screen_.GetGdiCount(), 0);
    screen_.UseGdi(true);
    EXPECT_EQ(screen_.GetGdiCount(), 1);
}

struct WindowState {
    LONG_PTR style, exStyle;
    HMENU menu;
    RECT rect;
};
WindowState StateOf(HWND hwnd) {
    WindowState s;
    s.style = GetWindowLongPtrA(hwnd, GWL_STYLE);
    s.exStyle = GetWindowLongPtrA(hwnd, GWL_EXSTYLE);
    s.menu = GetMenu(hwnd);
    GetWindowRect(hwnd, &s.rect);
    return s;
}
void ExpectSameState(const WindowState& a, const WindowState& b) {
    EXPECT_EQ(a.style, b.style);
    EXPECT_EQ(a.exStyle & ~static_cast<LONG_PTR>(WS_EX_TOPMOST), b.exStyle);
    EXPECT_FALSE(b.exStyle & WS_EX_TOPMOST);
    EXPECT_EQ(a.menu, b.menu);
    EXPECT_EQ(a.rect.left, b.rect.left);
    EXPECT_EQ(a.rect.top, b.rect.top);
    EXPECT_EQ(a.rect.right, b.rect.right);
    EXPECT_EQ(a.rect.bottom, b.rect.bottom);
}

HRESULT WINAPI RefuseDirectDraw(GUID*, void**, REFIID, IUnknown*) { return E_FAIL; }
const DScreenDirectDraw kRefusing = {RefuseDirectDraw};

TEST_F(Screen, FullscreenRefusedRollsBack) {
    HMENU menu = CreateMenu();
    AppendMenuA(menu, MF_STRING, 1, "File");
    SetMenu(window_->GetHandle(), menu);
    fwtest::Pump();
    const WindowState before = StateOf(window_->GetHandle());
    // Without DirectDraw at all: the window is put back as it was.
    DScreenSetDirectDraw(&kRefusing);
    EXPECT_FALSE(screen_.SetFullscreen(true));
    EXPECT_FALSE(screen_.IsFullscreen());
    fwtest::Pump();
    ExpectSameState(before, StateOf(window_->GetHandle()));
    FillBack(0x001F);
    screen_.Present();
    EXPECT_EQ(ReadWindow()[640 * 10 + 10], kBlue);
    DScreenSetDirectDraw(nullptr);
    // A size no display mode has: refused by the display, rolled back. (Plain
    // Xvfb has no 640 × 480 16-bit mode either, but once Wine's virtual
    // desktop ran in the same session its mode list is what every desktop
    // reports, so a size no list has keeps this case the same in any order.)
    ASSERT_TRUE(screen_.SetWindowSize(640, 479, false));
    EXPECT_FALSE(screen_.CheckFullscreenSize(640, 479));
    EXPECT_FALSE(screen_.SetFullscreen(true));
    EXPECT_FALSE(screen_.IsFullscreen());
    fwtest::Pump();
    ExpectSameState(before, StateOf(window_->GetHandle()));
    EXPECT_TRUE(screen_.SetFullscreen(false));  // already windowed
    // Still presenting in the window.
    fwtest::Pump();
    FillBack(0xF800);
    screen_.Present();
    EXPECT_EQ(ReadWindow()[640 * 10 + 10], kRed);
    EXPECT_EQ(ReadWindow()[640 * 400 + 600], kRed);
    SetMenu(window_->GetHandle(), nullptr);
    DestroyMenu(menu);
}

}  // namespace
