// The text renderer and the anti-aliased character sets under Wine, with the
// prefix's "ＭＳ ゴシック" (mapped to IPAGothic, font smoothing off). Layout
// pictures and glyph coverage are compared with golden PNG files that the
// first run wrote.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "blit/dhal.h"
#include "golden_png.h"
#include "graphics/daacharset.h"
#include "image/dimage.h"
#include "graphics/dtextrenderer.h"

using namespace kevra;

namespace {

// Sets up the hardware layer once in RGB565 before any test in the binary runs, and releases it
// after all of them.
class HalEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(DhalInit(DPF_RGB565)); }
    void TearDown() override { DhalRelease(); }
};
// gtest owns the environment object; the pointer exists only so that the registration runs during
// static initialisation.
const auto* const g_hal = ::testing::AddGlobalTestEnvironment(new HalEnvironment);

// Builds a Shift-JIS, fixed-pitch, modern-family font of the shared face; the height goes straight
// into lfHeight, where a positive value means cell height in LOGFONT.
LOGFONTA GothicFont(int height) {
    LOGFONTA lf = {};
    lf.lfHeight = height;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    // kTextFaceName must fit in the LF_FACESIZE buffer of LOGFONTA, including its terminating
    // zero.
    std::strcpy(lf.lfFaceName, kTextFaceName);
    return lf;
}

// ---- anti-aliased character sets ----------------------------------------------

TEST(AaCharSet, MapsTheJapaneseFace) {
    DAACharSet set;
    ASSERT_TRUE(set.Create(0, GothicFont(24)));
    EXPECT_EQ(set.GetMetrics().tmCharSet, SHIFTJIS_CHARSET);
    // Flags of 0 give 8-bit grey glyphs at an output depth of 8 bits.
    EXPECT_EQ(set.GetGlyphFormat(), GGO_GRAY8_BITMAP);
    EXPECT_EQ(set.GetOutputBits(), 8);
}

// Holds the Create flags, the GetGlyphOutline format they should choose and the output depth in
// bits that they should give.
struct LevelCase {
    uint32_t flags;
    int format, outBits;
};

TEST(AaCharSet, LevelsReachTheOutputTop) {
    // Each flag set maps to a glyph format and a depth; for example, 0x20 keeps GGO_GRAY8_BITMAP
    // but narrows the output to 5 bits.
    const LevelCase cases[] = {
        {0x01 | 0x20, GGO_BITMAP, 5}, {0x02, GGO_GRAY2_BITMAP, 8}, {0x04 | 0x10, GGO_GRAY4_BITMAP, 4},
        {0x00, GGO_GRAY8_BITMAP, 8},  {0x20, GGO_GRAY8_BITMAP, 5}, {0x03 | 0x30, GGO_BITMAP, 4},
    };
    for (const LevelCase& c : cases) {
        DAACharSet set;
        ASSERT_TRUE(set.Create(c.flags, GothicFont(24)));
        EXPECT_EQ(set.GetGlyphFormat(), c.format) << c.flags;
        EXPECT_EQ(set.GetOutputBits(), c.outBits) << c.flags;
        // Covers a single-byte ASCII code, a double-byte kanji and a single-byte half-width
        // katakana.
        for (uint16_t code : {uint16_t('A'), uint16_t(0x8A6D) /* 確 */, uint16_t(0xB1) /* ｱ */}) {
            ASSERT_TRUE(set.RenderChar(code)) << c.flags << " " << code;
            const DAAGlyph* g = set.GetCurrent();
            ASSERT_NE(g, nullptr);
            EXPECT_GT(g->size.x, 0);
            EXPECT_GT(g->size.y, 0);
            // The pitch is the width rounded up to a multiple of 4, so a 13-pixel-wide glyph gets
            // a pitch of 16.
            EXPECT_EQ(g->pitch, (g->size.x + 3) & ~3);
            EXPECT_GT(g->advance.x, 0);
            EXPECT_GT(g->advance.y, 0);
            uint8_t top = 0;
            for (int y = 0; y < g->size.y; ++y)
                for (int x = 0; x < g->size.x; ++x)
                    top = std::max(top, g->bits[y * g->pitch + x]);
            // The brightest level must reach the full scale of the output depth, so levels are
            // stretched from the source range: GGO_GRAY2_BITMAP's 0…4 at 8 bits must reach 255,
            // and any format at 5 bits must reach 31.
            EXPECT_EQ(top, (1 << c.outBits) - 1) << c.flags << " " << code;
        }
    }
}

TEST(AaCharSet, SpacesAreEmptyGlyphs) {
    // Runs both with and without the 0x80 flag, the flag the table test below uses.
    for (uint32_t table : {0u, 0x80u}) {
        DAACharSet set;
        ASSERT_TRUE(set.Create(0x20 | table, GothicFont(24)));
        for (uint16_t code : {uint16_t(' '), uint16_t(0x8140) /* full-width space */}) {
            ASSERT_TRUE(set.RenderChar(code)) << code;
            const DAAGlyph* g = set.GetCurrent();
            EXPECT_EQ(g->size.x, 0);
            EXPECT_EQ(g->size.y, 0);
            // An empty glyph has a pitch of 1, not the 0 that the rounding above would give for a
            // width of 0.
            EXPECT_EQ(g->pitch, 1);
            EXPECT_GT(g->advance.x, 0);
            // Putting an empty glyph writes nothing.
            std::vector<uint8_t> plane(16, 0x55);
            set.PutAlphaPlane(plane.data(), 0, 0, 4, 4, 4);
            // The plane was filled with 0x55, so a count of 16 shows that no byte of the 4 × 4
            // plane was touched.
            EXPECT_EQ(std::count(plane.begin(), plane.end(), 0x55), 16);
        }
        EXPECT_GT(set.GetCurrent()->advance.x, 0);
    }
}

TEST(AaCharSet, CodeFFFFIsRefused) {
    for (uint32_t table : {0u, 0x80u}) {
        DAACharSet set;
        ASSERT_TRUE(set.Create(table, GothicFont(16)));
        // 0xFFFF is refused in both modes, and the current glyph is cleared, not left pointing at
        // an earlier one.
        EXPECT_FALSE(set.RenderChar(0xFFFF));
        EXPECT_EQ(set.GetCurrent(), nullptr);
    }
    DAACharSet empty;
    // A set that was never created refuses every code.
    EXPECT_FALSE(empty.RenderChar('A'));
}

// This counter is a global because the hook is a plain function pointer that carries no user data.
int g_outlineCalls = 0;
DWORD CountingOutline(HDC dc, UINT code, UINT format, GLYPHMETRICS* gm, DWORD size, void* buffer,
                      const MAT2* matrix) {
    ++g_outlineCalls;
    return GetGlyphOutlineA(dc, code, format, gm, size, buffer, matrix);
}
// Supplies the outline call, wrapped to count calls, and the ABC width call that the character
// sets use in place of the GDI functions.
const DAAGdi kCounting = {CountingOutline, GetCharABCWidthsA};

TEST(AaCharSet, TableRendersEachCodeOnce) {
    DAACharSet set;
    ASSERT_TRUE(set.Create(0x80, GothicFont(20)));
    // DAASetGdi returns the table it replaces, which the test puts back at its end.
    const DAAGdi* old = DAASetGdi(&kCounting);
    g_outlineCalls = 0;
    ASSERT_TRUE(set.RenderChar(0x82A0));  // あ
    const int first = g_outlineCalls;
    EXPECT_GT(first, 0);
    const DAAGlyph* a = set.GetCurrent();
    // Keeps a copy of the bits so that the test can check the first glyph after another code has
    // been rendered.
    const std::vector<uint8_t> kept = a->bits;
    ASSERT_TRUE(set.RenderChar('B'));
    ASSERT_TRUE(set.RenderChar(0x82A0));
    // Rendering the same code again returns the same glyph object, so glyphs are stored per code.
    EXPECT_EQ(set.GetCurrent(), a);
    EXPECT_EQ(a->bits, kept);  // a later render left the first glyph alone
    const int afterB = g_outlineCalls;
    ASSERT_TRUE(set.RenderChar(0x82A0));
    // The count is taken after the second render of あ, so the third render must cost no outline
    // calls at all.
    EXPECT_EQ(g_outlineCalls, afterB);
    DAASetGdi(old);
}

// Makes every width query fail, leaving the outline call as the real GDI function.
BOOL FailingAbc(HDC, UINT, UINT, ABC*) { return FALSE; }
const DAAGdi kNoAbc = {GetGlyphOutlineA, FailingAbc};

TEST(AaCharSet, FailedWidthsLeaveTheEntryUnrendered) {
    DAACharSet set;
    ASSERT_TRUE(set.Create(0x80, GothicFont(20)));
    const DAAGdi* old = DAASetGdi(&kNoAbc);
    EXPECT_FALSE(set.RenderChar('Q'));
    // A second failure shows that the first failed attempt did not mark the entry as rendered;
    // with the real functions back, the same code renders.
    EXPECT_FALSE(set.RenderChar('Q'));  // tried again, not taken as rendered
    DAASetGdi(old);
    EXPECT_TRUE(set.RenderChar('Q'));
    EXPECT_GT(set.GetCurrent()->advance.x, 0);
}

// The glyph 確 at several glyph formats and depths, each in a 32 × 32 cell at
// its origin, levels spread to 0 … 255.
TEST(AaCharSet, GoldenLevels) {
    // Each flag set gets its own 32-pixel-wide column in one picture.
    const uint32_t flags[] = {0x01, 0x02, 0x04, 0x00, 0x02 | 0x20, 0x00 | 0x20, 0x04 | 0x10};
    const int n = static_cast<int>(sizeof(flags) / sizeof(flags[0]));
    golden::Picture pic;
    pic.width = 32 * n;
    pic.height = 32;
    pic.bytes.assign(static_cast<size_t>(pic.width) * pic.height, 0);
    for (int i = 0; i < n; ++i) {
        DAACharSet set;
        ASSERT_TRUE(set.Create(flags[i], GothicFont(24)));
        ASSERT_TRUE(set.RenderChar(0x8A6D));
        const DAAGlyph* g = set.GetCurrent();
        // The top level scales every glyph's levels to 0…255; at 5 bits the top is 31, so level 16
        // becomes 16 × 255 / 31 = 131.
        const int top = (1 << set.GetOutputBits()) - 1;
        for (int y = 0; y < g->size.y; ++y)
            for (int x = 0; x < g->size.x; ++x) {
                const int px = i * 32 + g->origin.x + x, py = g->origin.y + y;
                // Skips pixels that the glyph origin would push outside its own cell, so a glyph
                // never writes into its neighbour's cell or past the picture.
                if (px < i * 32 || px >= i * 32 + 32 || py < 0 || py >= 32)
                    continue;
                pic.bytes[py * pic.width + px] =
                    static_cast<uint8_t>(g->bits[y * g->pitch + x] * 255 / top);
            }
    }
    // Check returns an empty string when the picture matches the stored file.
    EXPECT_EQ(golden::Check("aa_levels", pic), "");
}

// ---- text renderer ------------------------------------------------------------

class TextRenderer : public ::testing::Test {
protected:
    // Each test gets a fresh renderer and a text object created with 16 and 400, and TearDown
    // calls Exit.
    void SetUp() override {
        ASSERT_TRUE(renderer_.Init());
        text_ = CText::Create(16, 400);
        ASSERT_NE(text_.Get(), nullptr);
    }
    void TearDown() override { renderer_.Exit(); }

    // Fill addresses each row from its start, since the pitch may be wider than width × 2 bytes.
    static void Fill(DImage& image, uint16_t value) {
        for (int y = 0; y < image.GetHeight(); ++y) {
            uint16_t* row = reinterpret_cast<uint16_t*>(image.GetPixelAddress(0, y));
            std::fill(row, row + image.GetWidth(), value);
        }
    }
    static uint16_t At(DImage& image, int x, int y) {
        return *reinterpret_cast<uint16_t*>(image.GetPixelAddress(x, y));
    }
    // Turns the image into a mask: 255 where a pixel equals the colour exactly and 0 elsewhere, so
    // the golden file depends only on the ink.
    static golden::Picture ToPicture(DImage& image, uint16_t colour) {
        golden::Picture pic;
        pic.width = image.GetWidth();
        pic.height = image.GetHeight();
        pic.bytes.resize(static_cast<size_t>(pic.width) * pic.height);
        for (int y = 0; y < pic.height; ++y)
            for (int x = 0; x < pic.width; ++x)
                pic.bytes[y * pic.width + x] = At(image, x, y) == colour ? 255 : 0;
        return pic;
    }
    DRect Draw(DImage& image, const char* s, int x, int y, const DRect& area,
               uint32_t flags = kTextDefaultFlags, uint16_t colour = 0xFFFF) {
        return renderer_.Render(image, text_.Get()->font, colour, x, y, area, s, 0, flags);
    }

    DTextRenderer renderer_;
    DRefPtr<CText> text_;
};

TEST_F(TextRenderer, OtherFormatsGetNothing) {
    for (uint32_t format : {DPF_RGBA32, DPF_RGB24, DPF_BGRA32, DPF_ARGB4444}) {
        DMemImage image;
        ASSERT_TRUE(image.Create(32, 16, format));
        // Fills the whole pitch of every row, padding included, so that the check below also
        // catches writes into the padding.
        std::memset(image.GetMemory(), 0x5A, static_cast<size_t>(image.GetPitch()) * 16);
        const DRect r = Draw(image, "ABC", 0, 0, DRect(0, 0, 32, 16));
        EXPECT_EQ(r.width, 0);
        EXPECT_EQ(r.height, 0);
        const uint8_t* p = image.GetMemory();
        EXPECT_TRUE(std::all_of(p, p + image.GetPitch() * 16, [](uint8_t b) { return b == 0x5A; }));
    }
    // A canvas size of 0 shows that the renderer returned before creating a canvas for any of
    // these formats.
    EXPECT_EQ(renderer_.GetCanvasSize().x, 0);  // no canvas was needed
}

TEST_F(TextRenderer, CanvasGrowsToEvenSizes) {
    DMemImage image;
    ASSERT_TRUE(image.Create(900, 20, DPF_RGB565));
    Draw(image, "A", 0, 0, DRect(0, 0, 100, 20));
    // The first draw creates a canvas of at least 640 × 480, even though it needs only 100 × 20.
    EXPECT_EQ(renderer_.GetCanvasSize().x, 640);
    EXPECT_EQ(renderer_.GetCanvasSize().y, 480);
    Draw(image, "A", 0, 0, DRect(0, 0, 801, 10));
    // A width of 801 pushes the canvas width to the next even number, 802, while the height stays
    // at 480.
    EXPECT_EQ(renderer_.GetCanvasSize().x, 802);
    EXPECT_EQ(renderer_.GetCanvasSize().y, 480);
    Draw(image, "A", 0, 0, DRect(0, 0, 200, 10));
    EXPECT_EQ(renderer_.GetCanvasSize().x, 802);  // only grows
}

TEST_F(TextRenderer, BackgroundKeepsItsPixels) {
    DMemImage image;
    ASSERT_TRUE(image.Create(64, 24, DPF_RGB565));
    Fill(image, 0x1234);
    const DRect r = Draw(image, "Ag漢", 0, 0, DRect(0, 0, 64, 24), kTextDefaultFlags, 0xF800);
    EXPECT_GT(r.width, 0);
    EXPECT_GT(r.height, 0);
    int ink = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 64; ++x) {
            const uint16_t p = At(image, x, y);
            // Every pixel is either the background or exactly the ink colour, so text is drawn
            // without blending into the background.
            ASSERT_TRUE(p == 0x1234 || p == 0xF800);
            ink += p == 0xF800;
            // Pixels outside the rect that Draw returns must keep the background.
            if (x >= r.width || y >= r.height) {
                EXPECT_EQ(p, 0x1234) << x << "," << y;
            }
        }
    EXPECT_GT(ink, 10);
}

TEST_F(TextRenderer, NegativePositionShiftsTheText) {
    DMemImage a, b;
    ASSERT_TRUE(a.Create(80, 20, DPF_RGB565));
    ASSERT_TRUE(b.Create(80, 20, DPF_RGB565));
    Fill(a, 0);
    Fill(b, 0);
    Draw(a, "WXYZ", 0, 0, DRect(0, 0, 80, 20));
    // Drawing at x = −5 must equal the drawing at 0 moved 5 pixels left, so only x up to 74 is
    // compared.
    Draw(b, "WXYZ", -5, 0, DRect(0, 0, 80, 20));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x + 5 < 80; ++x)
            EXPECT_EQ(At(b, x, y), At(a, x + 5, y)) << x << "," << y;
}

TEST_F(TextRenderer, AreaOutsideTheImageIsCut) {
    DMemImage image;
    ASSERT_TRUE(image.Create(20, 10, DPF_ARGB1555));
    Fill(image, 0);
    // Corner left of and above the image; a huge negative corner; past the end.
    Draw(image, "HHHHHHHH", 0, 0, DRect(-7, -4, 40, 30), kTextDefaultFlags, 0x7FFF);
    Draw(image, "HHHH", 0, 0, DRect(-2000000000, -2000000000, 40, 30), kTextDefaultFlags, 0x7C00);
    Draw(image, "HHHH", 3, 2, DRect(18, 8, 40, 30), kTextDefaultFlags, 0x03E0);
    Draw(image, "HHHH", -100, -100, DRect(0, 0, 40, 30), kTextDefaultFlags, 0x001F);
    int ink = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            ink += At(image, x, y) == 0x7FFF;
    EXPECT_GT(ink, 0);
}

TEST_F(TextRenderer, SmallerCallCarriesNoStaleText) {
    DMemImage image;
    ASSERT_TRUE(image.Create(200, 100, DPF_RGB565));
    Fill(image, 0);
    // The large draw fills much of the reused canvas, and the small draw after it must copy none
    // of those leftover pixels.
    Draw(image, "MMMMMMMMMMMM\nMMMMMMMMMMMM\nMMMMMMMMMMMM", 0, 0, DRect(0, 0, 200, 100));
    Fill(image, 0);
    Draw(image, "i", 0, 0, DRect(0, 0, 10, 20));
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            if (x >= 10 || y >= 20) {
                // Everything outside the small 10 × 20 area must stay 0.
                EXPECT_EQ(At(image, x, y), 0) << x << "," << y;
            }
}

TEST_F(TextRenderer, ExtentMeasuresOnly) {
    DMemImage image;
    ASSERT_TRUE(image.Create(300, 60, DPF_RGB565));
    Fill(image, 0);
    const DRect measured = renderer_.GetExtent(*text_.Get(), "あいう\nABCDEFG");
    EXPECT_GT(measured.width, 0);
    // GetExtent measures without creating the canvas.
    EXPECT_EQ(renderer_.GetCanvasSize().x, 0);  // measuring needs no canvas
    const DRect drawn = Draw(image, "あいう\nABCDEFG", 0, 0, DRect(0, 0, 300, 60));
    // The measured size and the drawn size must agree for the same multi-line string.
    EXPECT_EQ(drawn.width, measured.width);
    EXPECT_EQ(drawn.height, measured.height);
    // The result is not checked; the call only has to complete with the text origin placed below
    // the area.
    const DRect none = Draw(image, "ZZZ", 0, 100, DRect(0, 0, 300, 60), kTextDefaultFlags | 1);
    (void)none;
}

TEST_F(TextRenderer, TextObjectUsesTheGothicFace) {
    LOGFONTA lf = {};
    ASSERT_TRUE(text_.Get()->font.GetLogFont(&lf));
    EXPECT_STREQ(lf.lfFaceName, kTextFaceName);
    EXPECT_EQ(lf.lfCharSet, SHIFTJIS_CHARSET);
    // The text object's font keeps the 16 it was created with as its lfHeight.
    EXPECT_EQ(lf.lfHeight, 16);
}

// Shift-JIS text with line breaks, half-width katakana and every alignment.
TEST_F(TextRenderer, GoldenLayout) {
    struct Cell {
        uint32_t flags;
        const char* text;
    };
    // The flags choose left, centred, right, bottom and centred-vertical alignment, and the last
    // cell needs wrapping to fit its width.
    const Cell cells[] = {
        {0x212, "左寄せ ABC\nｱｲｳｴｵ ｶﾅ\n漢字テスト"},
        {0x218, "中央\nｾﾝﾀｰ\ncenter"},
        {0x214, "右寄せ\nﾐｷﾞ\nright"},
        {0x232, "下\nbottom"},
        {0x24A, "中央\n縦"},
        {0x202, "折り返しのある長い行です。ｶﾀｶﾅもあります。"},
    };
    const int cw = 160, ch = 64;
    DMemImage image;
    ASSERT_TRUE(image.Create(cw * 3, ch * 2, DPF_RGB565));
    Fill(image, 0);
    for (int i = 0; i < 6; ++i) {
        // Cells run three to a row, so i = 4 gets the area (160, 64, 160, 64).
        const DRect area((i % 3) * cw, (i / 3) * ch, cw, ch);
        const DRect r = Draw(image, cells[i].text, 0, 0, area, cells[i].flags, 0x07E0);
        EXPECT_GT(r.height, 0) << i;
    }
    // The whole 480 × 128 layout is compared as a mask of its green ink.
    EXPECT_EQ(golden::Check("text_layout", ToPicture(image, 0x07E0)), "");
}

}  // namespace
