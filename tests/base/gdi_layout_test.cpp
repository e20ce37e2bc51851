// The Shift-JIS text layout of DDeviceContext, measured and read back from a
// DIB. Positions are checked relative to measured glyph widths and line
// heights, never as absolute pixels.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "base/ddc.h"
#include "base/dgdi.h"

using namespace kevra;

namespace {

constexpr int kSize = 320;

struct Box {
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;  // inclusive
    bool Empty() const { return left > right; }
};

class BaseGdiLayout : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dc_.CreateCompatible());
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
        bi.bmiHeader.biWidth = kSize;
        bi.bmiHeader.biHeight = -kSize;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        pixels_ = static_cast<uint32_t*>(bitmap_.CreateDIBSection(dc_, &bi, DIB_RGB_COLORS));
        ASSERT_NE(pixels_, nullptr);
        oldBitmap_ = dc_.SelectObject(bitmap_);
        LOGFONTA lf = {};
        lf.lfHeight = 16;
        lf.lfCharSet = SHIFTJIS_CHARSET;
        lf.lfQuality = NONANTIALIASED_QUALITY;
        lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
        std::strcpy(lf.lfFaceName, "ＭＳ ゴシック");
        ASSERT_TRUE(font_.CreateIndirect(&lf));
        oldFont_ = dc_.SelectObject(font_);
        dc_.SetTextColor(RGB(0, 0, 0));
        dc_.SetBkMode(TRANSPARENT);
        Clear();
        blank_ = dc_.GetTextExtent(" ", 0);
        ASSERT_GT(blank_.x, 0);
        ASSERT_GT(blank_.y, 0);
        lineHeight_ = dc_.GetTextExtent("A", 0).y;
    }
    void TearDown() override {
        dc_.SelectObject(oldFont_);
        dc_.SelectObject(oldBitmap_);
    }

    void Clear() {
        GdiFlush();
        for (int i = 0; i < kSize * kSize; ++i)
            pixels_[i] = 0xFFFFFF;
    }
    // Bounding box of the ink inside [x0, x1) x [y0, y1).
    Box Ink(int x0 = 0, int y0 = 0, int x1 = kSize, int y1 = kSize) {
        GdiFlush();
        Box b;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if ((pixels_[y * kSize + x] & 0xFFFFFF) != 0xFFFFFF) {
                    b.left = std::min(b.left, x);
                    b.right = std::max(b.right, x);
                    b.top = std::min(b.top, y);
                    b.bottom = std::max(b.bottom, y);
                }
        return b;
    }
    int Width(const char* text) { return dc_.GetTextExtent(text, 0).x; }
    DRect Measure(const char* text, int width, uint32_t flags = 0, DPoint scroll = DPoint(0, 0),
                  int tab = 8) {
        return dc_.LayoutText(text, 0, DRect(0, 0, width, 200), scroll, tab,
                              flags | DLAYOUT_MEASURE_ONLY);
    }
    // Draws into a cleared DIB and returns the ink box.
    Box Draw(const char* text, const DRect& rect, uint32_t flags = 0, DPoint scroll = DPoint(0, 0)) {
        Clear();
        dc_.LayoutText(text, 0, rect, scroll, 8, flags);
        return Ink();
    }

    DDeviceContext dc_;
    DBitmap bitmap_;
    DFont font_;
    DGdiObject oldBitmap_, oldFont_;
    uint32_t* pixels_ = nullptr;
    DPoint blank_;
    int lineHeight_ = 0;
};

TEST_F(BaseGdiLayout, LinesBreaksAndAFullWidthSpaceReadBackFromTheDib) {
    // "漢字" on the first line; the second starts with a full-width space.
    const char* text = "漢字\n　ab";
    DRect size = dc_.LayoutText(text, DRect(10, 20, 200, 100), 0);
    EXPECT_EQ(size.width, std::max(Width("漢字"), Width("　ab")));
    EXPECT_EQ(size.height, 2 * lineHeight_);
    // The full-width space is twice a blank in this fixed-pitch font.
    EXPECT_EQ(Width("　"), 2 * blank_.x);

    Box line1 = Ink(0, 20, kSize, 20 + lineHeight_);
    Box line2 = Ink(0, 20 + lineHeight_, kSize, 20 + 2 * lineHeight_);
    ASSERT_FALSE(line1.Empty());
    ASSERT_FALSE(line2.Empty());
    EXPECT_GE(line1.left, 10);
    EXPECT_LE(line1.right, 10 + Width("漢字"));
    Box outside = Ink(0, 20 + 2 * lineHeight_, kSize, kSize);
    EXPECT_TRUE(outside.Empty());

    // The same "ab" drawn alone starts exactly one full-width space earlier.
    Box alone = Draw("ab", DRect(10, 20, 200, 100));
    EXPECT_EQ(line2.left - alone.left, Width("　"));
    EXPECT_EQ(line2.right - alone.right, Width("　"));
    EXPECT_EQ(line2.top - alone.top, lineHeight_);
}

TEST_F(BaseGdiLayout, TabsLineFeedsAndControlBytes) {
    struct Case {
        const char* text;
        const char* sameAs;  // a text of one line with the same width
        int lines;
    } cases[] = {
        {"abc\tx", "abc     x", 1},
        {"12345678\tx", "12345678        x", 1},
        {"\tx", "        x", 1},
        {"abc\n", "abc", 1},            // a final line feed adds no line
        {"abc\n\nxyz", "abc", 3},       // two line feeds: one empty line
        {"ab\r\ncd", "ab", 2},          // CR is dropped
        {"a\x01" "b\x7F", "ab\x7F", 1},  // control bytes below 0x20 are skipped
        {"a\x80\xA0\xFD" "b", "ab", 1},  // bytes that start no character are skipped
    };
    for (const Case& c : cases) {
        DRect r = Measure(c.text, 300);
        EXPECT_EQ(r.width, Width(c.sameAs)) << c.sameAs;
        EXPECT_EQ(r.height, c.lines * lineHeight_) << c.sameAs;
    }
    // The empty line is as high as a blank.
    EXPECT_EQ(Measure("a\n\nb", 300).height, 2 * lineHeight_ + blank_.y);
    EXPECT_EQ(Measure("", 300).height, 0);
    // A lead byte without its trail byte is dropped.
    EXPECT_EQ(Measure("ab\x88", 300).width, Width("ab"));
    // A tab stop distance below 1 counts every tab as one blank.
    EXPECT_EQ(Measure("a\tb", 300, 0, DPoint(0, 0), 0).width, Width("a b"));
}

TEST_F(BaseGdiLayout, HalfWidthKatakanaIsLaidOut) {
    // "ｱｲｳ" is 0xB1 0xB2 0xB3: three single-byte characters.
    const char* kana = "ｱｲｳ";
    ASSERT_EQ(std::strlen(kana), 3u);
    DRect r = Measure(kana, 300);
    EXPECT_GT(r.width, 0);
    EXPECT_EQ(r.width, Width(kana));
    EXPECT_EQ(r.width, 3 * Width("ｱ"));
    Box ink = Draw("ｱｲｳ", DRect(0, 0, 300, 100));
    EXPECT_FALSE(ink.Empty());
}

TEST_F(BaseGdiLayout, WrappingAtTheRectangleWidth) {
    int w = Width("a");
    // Room for three and a half characters: lines of three.
    DRect r = Measure("abcdefg", 3 * w + w / 2, DLAYOUT_WRAP);
    EXPECT_EQ(r.width, 3 * w);
    EXPECT_EQ(r.height, 3 * lineHeight_);
    // Without wrapping the text stays one clipped line.
    r = Measure("abcdefg", 3 * w + w / 2, 0);
    EXPECT_EQ(r.width, 7 * w);
    EXPECT_EQ(r.height, lineHeight_);
    // Double-byte characters and tabs wrap as a whole.
    r = Measure("漢字漢字", Width("漢字") + w, DLAYOUT_WRAP);
    EXPECT_EQ(r.height, 2 * lineHeight_);
    // A character wider than the rectangle stands on a line of its own.
    r = Measure("abc", w / 2, DLAYOUT_WRAP);
    EXPECT_EQ(r.height, 3 * lineHeight_);
    EXPECT_EQ(r.width, w);
}

TEST_F(BaseGdiLayout, LongLinesContinueAfterTheBuffer) {
    std::string longLine(1500, 'x');
    DRect r = Measure(longLine.c_str(), 100000);
    EXPECT_EQ(r.height, 2 * lineHeight_);
    EXPECT_EQ(r.width, Width(std::string(1024, 'x').c_str()));
    // A double-byte character that would pass the buffer starts the next line.
    std::string mixed(1023, 'x');
    mixed += "漢";
    r = Measure(mixed.c_str(), 100000);
    EXPECT_EQ(r.height, 2 * lineHeight_);
}

TEST_F(BaseGdiLayout, ScrollingLeavesOutLinesAndColumns) {
    EXPECT_EQ(Measure("l1\nl2\nl3\nl4", 300, 0, DPoint(0, 2)).height, 2 * lineHeight_);
    EXPECT_EQ(Measure("abcdef", 300, 0, DPoint(3, 0)).width, Width("def"));

    // Byte 3 is the trail byte of "漢": the character is left out and the
    // line moves one blank width to the right.
    DRect rect(10, 10, 200, 100);
    Box scrolled = Draw("ab漢字", rect, 0, DPoint(3, 0));
    Box alone = Draw("字", rect);
    ASSERT_FALSE(scrolled.Empty());
    EXPECT_EQ(scrolled.left - alone.left, blank_.x);
    EXPECT_EQ(scrolled.right - alone.right, blank_.x);

    // Left-out lines are neither drawn nor counted.
    Box two = Draw("l1\nl2\nl3", rect, 0, DPoint(0, 2));
    Box one = Draw("l3", rect);
    EXPECT_EQ(two.top, one.top);
    EXPECT_EQ(two.left, one.left);
}

TEST_F(BaseGdiLayout, AlignmentAndVerticalPlacement) {
    const char* block = "ab\ncd\nef";
    DRect tall(0, 10, 120, 100);
    Box top = Draw(block, tall);
    Box centred = Draw(block, tall, DLAYOUT_VCENTER);
    EXPECT_EQ(centred.top - top.top, (100 - 3 * lineHeight_) / 2);
    Box bottom = Draw(block, tall, DLAYOUT_BOTTOM | DLAYOUT_VCENTER);
    EXPECT_EQ(bottom.top - top.top, 100 - 3 * lineHeight_);

    // A block taller than the rectangle starts at its top unless 0x100 asks
    // for its end to show.
    DRect low(0, 100, 120, 20);
    Box lowTop = Draw(block, low, DLAYOUT_VCENTER | DLAYOUT_BOTTOM);
    Box reference = Draw("ab", DRect(0, 100, 120, 200));
    EXPECT_EQ(lowTop.top, reference.top);
    Box lowEnd = Draw(block, DRect(0, 100, 120, 3 * lineHeight_ - 4), DLAYOUT_BOTTOM_OVERFLOW);
    Box lastLine = Draw("ef", DRect(0, 100 + 2 * lineHeight_ - 4, 120, 200));
    EXPECT_EQ(lowEnd.bottom, lastLine.bottom);

    // Horizontal: right and centre for lines that fit; 0x80 for wider ones.
    Box left = Draw("ab", DRect(20, 10, 100, 40));
    Box right = Draw("ab", DRect(20, 10, 100, 40), DLAYOUT_RIGHT);
    EXPECT_EQ(right.left - left.left, 100 - Width("ab"));
    Box centre = Draw("ab", DRect(20, 10, 100, 40), DLAYOUT_CENTER);
    EXPECT_EQ(centre.left - left.left, (100 - Width("ab")) / 2);
    std::string wide(20, 'w');
    int ww = Width(wide.c_str());
    ASSERT_GT(ww, 60);
    Box wideRight = Draw(wide.c_str(), DRect(20, 10, 60, 40), DLAYOUT_RIGHT);
    Box wideEnd = Draw(wide.c_str(), DRect(20, 10, 60, 40), DLAYOUT_RIGHT_OVERFLOW);
    // DLAYOUT_RIGHT does not move a line wider than the rectangle; 0x80 shows
    // its end, clipped to the rectangle.
    EXPECT_EQ(wideRight.left, Draw(wide.c_str(), DRect(20, 10, 60, 40)).left);
    EXPECT_LE(wideEnd.right, 20 + 60 - 1);
    EXPECT_GE(wideEnd.left, 20);
    Box tail = Draw("ww", DRect(20 + 60 - Width("ww"), 10, 100, 40));
    EXPECT_EQ(wideEnd.right, tail.right);
}

TEST_F(BaseGdiLayout, MeasureOnlyDrawsNothing) {
    Clear();
    DRect r = dc_.LayoutText("ab\ncd", DRect(0, 0, 100, 100), DLAYOUT_MEASURE_ONLY);
    EXPECT_EQ(r.height, 2 * lineHeight_);
    EXPECT_TRUE(Ink().Empty());
    // Drawing gives the same size.
    DRect drawn = dc_.LayoutText("ab\ncd", DRect(0, 0, 100, 100), 0);
    EXPECT_EQ(drawn.width, r.width);
    EXPECT_EQ(drawn.height, r.height);
    EXPECT_FALSE(Ink().Empty());
    // Lines are clipped to the rectangle.
    Box clipped = Draw("abcdefgh\nline2\nline3", DRect(30, 30, 2 * Width("a"), lineHeight_));
    EXPECT_GE(clipped.left, 30);
    EXPECT_LT(clipped.right, 30 + 2 * Width("a"));
    EXPECT_LT(clipped.bottom, 30 + lineHeight_);
}

}  // namespace
