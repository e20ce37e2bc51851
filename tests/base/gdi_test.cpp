// GDI object wrappers and device contexts: ownership, the creation rule,
// font records, and the frame drawing read back from a DIB.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/ddc.h"
#include "base/dgdi.h"

using namespace kevra;

namespace {

// Each font is read back with GetLogFont, so the checks see what the wrapper put into the LOGFONTA
// record: height, weight, Shift-JIS charset, pitch and family, and face.
TEST(BaseGdi, FixedFontIsAShiftJisModernFontWithItsFaceCut) {
    DFont font;
    ASSERT_TRUE(font.CreateFixed(16, FW_NORMAL, "ＭＳ ゴシック"));
    EXPECT_TRUE(font.IsCreated());
    LOGFONTA lf;
    ASSERT_TRUE(font.GetLogFont(&lf));
    EXPECT_EQ(lf.lfHeight, 16);
    EXPECT_EQ(lf.lfWeight, FW_NORMAL);
    EXPECT_EQ(lf.lfCharSet, SHIFTJIS_CHARSET);
    EXPECT_EQ(lf.lfPitchAndFamily, FIXED_PITCH | FF_MODERN);
    EXPECT_STREQ(lf.lfFaceName, "ＭＳ ゴシック");

    DFont variable;
    ASSERT_TRUE(variable.CreateVariable(12, FW_BOLD, nullptr));
    ASSERT_TRUE(variable.GetLogFont(&lf));
    EXPECT_EQ(lf.lfPitchAndFamily, VARIABLE_PITCH | FF_DONTCARE);
    EXPECT_STREQ(lf.lfFaceName, "");

    std::string face(40, 'F');
    DFont longFace;
    ASSERT_TRUE(longFace.CreateFixed(16, FW_NORMAL, face.c_str()));
    ASSERT_TRUE(longFace.GetLogFont(&lf));
    // lfFaceName holds LF_FACESIZE, 32, bytes including the terminator, so a 40-character face is
    // expected to be cut to its first 31 characters.
    EXPECT_EQ(std::string(lf.lfFaceName), std::string(31, 'F'));
}

// For a pen, a device context, a bitmap and a brush, a second create call on a wrapper that
// already holds a handle fails and leaves the first handle and its settings in place.
TEST(BaseGdi, CreationIsRefusedWhileAHandleIsHeld) {
    DPen pen;
    ASSERT_TRUE(pen.Create(PS_SOLID, 1, RGB(255, 0, 0)));
    HGDIOBJ first = pen.GetHandle();
    EXPECT_FALSE(pen.Create(PS_DASH, 2, RGB(0, 0, 255)));
    EXPECT_EQ(pen.GetHandle(), first);
    LOGPEN lp;
    ASSERT_TRUE(pen.GetLogPen(&lp));
    EXPECT_EQ(lp.lopnColor, RGB(255, 0, 0));

    DDeviceContext dc;
    ASSERT_TRUE(dc.CreateCompatible());
    HDC firstDc = dc.GetHandle();
    EXPECT_FALSE(dc.CreateCompatible());
    EXPECT_EQ(dc.GetHandle(), firstDc);

    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = 4;
    bi.bmiHeader.biHeight = 4;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    DBitmap bitmap;
    void* bits = bitmap.CreateDIBSection(dc, &bi, DIB_RGB_COLORS);
    ASSERT_NE(bits, nullptr);
    HGDIOBJ firstBitmap = bitmap.GetHandle();
    // CreateDIBSection reports the refusal with a null bits pointer instead of false.
    EXPECT_EQ(bitmap.CreateDIBSection(dc, &bi, DIB_RGB_COLORS), nullptr);
    EXPECT_EQ(bitmap.GetHandle(), firstBitmap);
    DIBSECTION ds;
    ASSERT_TRUE(bitmap.GetDIBSection(&ds));
    EXPECT_EQ(ds.dsBm.bmWidth, 4);
    EXPECT_EQ(ds.dsBm.bmBitsPixel, 32);

    DBrush brush;
    ASSERT_TRUE(brush.CreateSolid(RGB(1, 2, 3)));
    // The rule holds across create methods: a hatch brush is refused on a wrapper made by
    // CreateSolid.
    EXPECT_FALSE(brush.CreateHatch(HS_CROSS, 0));
    LOGBRUSH lb;
    ASSERT_TRUE(brush.GetLogBrush(&lb));
    EXPECT_EQ(lb.lbColor, RGB(1, 2, 3));
}

// Copies name the owner's handle without owning it, and the test expects them to see the owner's
// deletion: once the owner leaves its scope the copy reads null.
TEST(BaseGdi, OwnersDeleteCopiesAndWrappersOnlyName) {
    HGDIOBJ handle;
    DFont copy;
    {
        DFont owner;
        ASSERT_TRUE(owner.CreateFixed(16, FW_NORMAL, "ＭＳ ゴシック"));
        handle = owner.GetHandle();
        copy = owner;
        EXPECT_FALSE(copy.IsCreated());
        EXPECT_EQ(copy.GetHandle(), handle);
        { DFont wrapper(handle); }  // a wrapper of the bare handle never deletes
        EXPECT_EQ(GetObjectType(handle), static_cast<DWORD>(OBJ_FONT));
    }
    // The owner is gone: the handle was deleted and the copy reads null.
    EXPECT_EQ(copy.GetHandle(), nullptr);
    // GetObjectType returns 0 for a handle that no longer names an object, which shows the owner's
    // destructor deleted the font.
    EXPECT_EQ(GetObjectType(handle), 0u);

    // Delete through a copy clears the handle for the owner too.
    DBrush owner;
    ASSERT_TRUE(owner.CreateSolid(RGB(9, 9, 9)));
    HGDIOBJ brush = owner.GetHandle();
    DBrush other(owner);
    // Delete succeeds here although other never called a create method itself; the brush is gone,
    // as GetObjectType shows below.
    EXPECT_TRUE(other.Delete());
    EXPECT_EQ(owner.GetHandle(), nullptr);
    EXPECT_EQ(GetObjectType(brush), 0u);
    EXPECT_FALSE(other.Delete());  // no record
    EXPECT_TRUE(owner.CreateSolid(RGB(1, 1, 1)));  // free again
}

// SetStock swaps the held handle for a stock object and gives up ownership; an invalid stock index
// makes it return false.
TEST(BaseGdi, StockObjectsAreNamedNotOwned) {
    DBrush brush;
    ASSERT_TRUE(brush.CreateSolid(RGB(5, 5, 5)));
    HGDIOBJ created = brush.GetHandle();
    // SetStock replaces what was held without deleting it.
    ASSERT_TRUE(brush.SetStock(BLACK_BRUSH));
    EXPECT_FALSE(brush.IsCreated());
    EXPECT_EQ(brush.GetHandle(), GetStockObject(BLACK_BRUSH));
    EXPECT_EQ(GetObjectType(created), static_cast<DWORD>(OBJ_BRUSH));
    // The wrapper no longer owns the solid brush, so the test deletes it itself; the stock brush
    // the wrapper names is unaffected.
    DeleteObject(created);
    EXPECT_EQ(brush.GetObjectType(), static_cast<DWORD>(OBJ_BRUSH));
    EXPECT_FALSE(brush.SetStock(-5));
}

// The wrapper returned by SelectObject names the former selection but is not an owner, so letting
// it go out of scope does not delete the context's default font.
TEST(BaseGdi, SelectObjectHandsBackTheFormerSelectionUnowned) {
    DDeviceContext dc;
    ASSERT_TRUE(dc.CreateCompatible());
    DFont font;
    ASSERT_TRUE(font.CreateFixed(16, FW_NORMAL, "ＭＳ ゴシック"));
    DGdiObject before = dc.SelectObject(font);
    EXPECT_NE(before.GetHandle(), nullptr);
    EXPECT_FALSE(before.IsCreated());
    EXPECT_EQ(dc.GetCurrentFont().GetHandle(), font.GetHandle());
    // Selecting the former font back leaves font unselected when its destructor runs at the end of
    // the test.
    DGdiObject again = dc.SelectObject(before);
    EXPECT_EQ(again.GetHandle(), font.GetHandle());
    EXPECT_FALSE(again.IsCreated());
}

TEST(BaseGdi, PointSizeToLogicalFollowsTheScreenResolution) {
    DDeviceContext dc;
    ASSERT_TRUE(dc.CreateCompatible());
    int dpi = dc.GetDeviceCaps(LOGPIXELSY);
    // The argument is in tenths of a point and 720 tenths make an inch; at 96 dpi, 120 * 96 / 720
    // = 16.
    EXPECT_EQ(dc.PointSizeToLogical(120), 120 * dpi / 720);
    if (dpi == 96) {
        EXPECT_EQ(dc.PointSizeToLogical(120), 16);
    }
}

TEST(BaseGdi, Frame3DDrawsTwoPensAndLeavesTheLastCorner) {
    DDeviceContext dc;
    ASSERT_TRUE(dc.CreateCompatible());
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = 16;
    bi.bmiHeader.biHeight = -16;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    DBitmap bitmap;
    auto* px = static_cast<uint32_t*>(bitmap.CreateDIBSection(dc, &bi, DIB_RGB_COLORS));
    ASSERT_NE(px, nullptr);
    std::memset(px, 0, 16 * 16 * 4);
    dc.SelectObject(bitmap);
    DPen red, blue;
    ASSERT_TRUE(red.Create(PS_SOLID, 1, RGB(255, 0, 0)));
    ASSERT_TRUE(blue.Create(PS_SOLID, 1, RGB(0, 0, 255)));
    // The rectangle reads as left 2, top 3, width 10, height 8, so the frame's pixels run from x 2
    // to 11 and y 3 to 10; the first pen draws the top and left edges, the second the right and
    // bottom.
    dc.DrawFrame3D(DRect(2, 3, 10, 8), red, blue);
    GdiFlush();
    auto at = [&](int x, int y) { return px[y * 16 + x] & 0xFFFFFF; };
    const uint32_t kRed = 0xFF0000, kBlue = 0x0000FF;
    EXPECT_EQ(at(2, 3), kRed);    // top-left corner
    EXPECT_EQ(at(6, 3), kRed);    // top edge
    EXPECT_EQ(at(2, 7), kRed);    // left edge
    EXPECT_EQ(at(11, 3), kBlue);  // right edge starts at the top
    EXPECT_EQ(at(11, 6), kBlue);
    EXPECT_EQ(at(5, 10), kBlue);  // bottom edge
    EXPECT_EQ(at(11, 10), 0u);    // LineTo leaves the end point
    EXPECT_EQ(at(6, 6), 0u);      // inside stays empty
    // The second pen is left selected, so the stock black pen is selected back before blue is
    // destroyed.
    EXPECT_EQ(dc.GetCurrentPen().GetHandle(), blue.GetHandle());
    dc.SelectObject(DGdiObject(GetStockObject(BLACK_PEN)));
}

TEST(BaseGdi, Dib16InfoMakesATopDownSectionOfEitherLayout) {
    DDeviceContext dc;
    ASSERT_TRUE(dc.CreateCompatible());
    for (bool rgb565 : {false, true}) {
        SCOPED_TRACE(rgb565 ? "RGB565" : "RGB555");
        // Both are the usual 5-5-5 and 5-6-5 layouts: red and green masks differ, blue is the low
        // five bits in each.
        const DDib16Info info = DMakeDib16Info(6, 3, rgb565);
        EXPECT_EQ(info.header.biCompression, static_cast<DWORD>(BI_BITFIELDS));
        EXPECT_EQ(info.masks[0], rgb565 ? 0xF800u : 0x7C00u);
        EXPECT_EQ(info.masks[1], rgb565 ? 0x07E0u : 0x03E0u);
        EXPECT_EQ(info.masks[2], 0x001Fu);
        DBitmap bitmap;
        auto* bits = static_cast<uint16_t*>(bitmap.CreateDIBSection(dc, info.Get(), DIB_RGB_COLORS));
        ASSERT_NE(bits, nullptr);
        DIBSECTION ds;
        ASSERT_TRUE(bitmap.GetDIBSection(&ds));
        EXPECT_EQ(ds.dsBm.bmWidth, 6);
        EXPECT_EQ(ds.dsBm.bmHeight, 3);
        EXPECT_EQ(ds.dsBm.bmBitsPixel, 16);
        EXPECT_EQ(ds.dsBitfields[1], rgb565 ? 0x07E0u : 0x03E0u);
        // Top-down: the first row in memory is the top row; white fills every field.
        std::memset(bits, 0, 6 * 3 * sizeof(uint16_t));
        DGdiObject previous = dc.SelectObject(bitmap);
        SetPixel(dc.GetHandle(), 0, 0, RGB(255, 255, 255));
        GdiFlush();
        // White sets every field: all 16 bits for 5-6-5, and all but the unused top bit for 5-5-5.
        EXPECT_EQ(bits[0], rgb565 ? 0xFFFF : 0x7FFF);
        // Index 12 is the first pixel of the last row, which stays clear, so row 0 in memory is
        // the top row.
        EXPECT_EQ(bits[2 * 6], 0);
        // Restoring the former selection leaves the bitmap unselected when it is destroyed at the
        // end of the iteration.
        dc.SelectObject(previous);
    }
}

}  // namespace
