// The skin file: defaults, every section and key, later lines over earlier
// ones, images and fonts through the factories, and the failures.
#include <cstring>
#include <string>
#include <vector>

#include "game/frame/skin.h"
#include "game/frame/sysfatal.h"
#include "tests/game/frame/frame_support.h"

using Kind = FakeHost::Kind;
using SkinTest = FrameTest;

namespace {

// The skin path used by every test here. The missing-file message names it as well.
const char kPath[] = "data/sys/prop.txt";

// Copies n values into a vector so that EXPECT_EQ compares whole arrays and prints both sides on
// failure.
std::vector<int32_t> V(const int32_t* values, int n) { return std::vector<int32_t>(values, values + n); }
std::vector<float> V(const float* values, int n) { return std::vector<float>(values, values + n); }

}  // namespace

TEST_F(SkinTest, AnEmptySkinGivesTheDefaultsAndBothFonts)
{
    host.AddFile(kPath, "");
    // Values left over from before show that sysLoadProp resets every field before reading the
    // file.
    std::strcpy(g_skin.title, "left over");
    g_skin.version = 7;
    sysLoadProp(kPath);
    EXPECT_STREQ(g_skin.title, "Kestrune Plugin Library");
    EXPECT_EQ(g_skin.version, 0);
    EXPECT_EQ(g_skin.cursorLevel, 127);
    EXPECT_STREQ(g_skin.fontName, "ＭＳ ゴシック");
    EXPECT_EQ(g_skin.fontSize, 12);
    EXPECT_EQ(g_skin.fontLineHeight, 12);
    EXPECT_EQ(V(g_skin.titleColor, 4), (std::vector<float>{0, 0, 0, 1}));
    EXPECT_EQ(V(g_skin.frameParts[kPartPanel], 4), (std::vector<int32_t>{0, 0, 0, 0}));
    // An empty skin names no files, so no image is loaded.
    EXPECT_FALSE(g_skin.cursorImage || g_skin.frameImage || g_skin.buttonImages[0]);
    // The two fonts: regular and bold, fixed pitch, glyph flags 0x21.
    EXPECT_EQ(host.CallsOf("ksCreateChar"),
              (std::vector<std::string>{"ksCreateChar ＭＳ ゴシック 12 3", "ksCreateChar ＭＳ ゴシック 12 6"}));
    // Both fonts are made even with no @font line, from the default name and size.
    EXPECT_TRUE(g_skin.textFont && g_skin.titleFont);
    // Version 0 is formatted with two decimals, as "0.00".
    EXPECT_STREQ(sysGetVersionText(), "0.00");
    // Releasing the skin returns both fonts to the host.
    sysReleaseSkin();
    EXPECT_EQ(host.Live(Kind::Char), 0);
}

TEST_F(SkinTest, EverySectionFillsItsFields)
{
    // The seven images the skin below names, each stored with its png extension added.
    for (const char* image : {"data/sys/cursor.png", "data/sys/frame.png", "data/sys/frame2.png", "data/sys/btn0.png",
                              "data/sys/btn1.png", "data/sys/btn2.png", "data/sys/btn3.png"})
        host.AddImageFile(image, 32, 40);
    host.AddFile(kPath,
                 "@sysinfo title=\"テストゲーム\" ver=205\n"
                 "@mouse file=data/sys/cursor level=250\n"
                 "@font name=\"ＭＳ ゴシック\" size=14 fh=16\n"
                 "@ui level=90\n"
                 "@windowframe file=data/sys/frame file2=data/sys/frame2 lefttop=\"0 0 8 20\" top=\"8 0 16 20\" "
                 "righttop=\"24 0 8 20\" left=\"0 20 8 12\" panel=\"8 20 16 12\" right=\"24 20 8 12\" "
                 "leftbottom=\"0 32 8 8\" bottom=\"8 32 16 8\" rightbottom=\"24 32 8 8\" margin=\"2 3 4 5\"\n"
                 "@windowtitle color=\"1 0.5 0.25 1\" pos=\"8 3\"\n"
                 "@edit charcolor=\"0 0 0 1\" framecolor=\"0.2 0.2 0.2 1\" margin=\"2 2 2 2\" compcolor=\"0.6 0.8 1 1\" "
                 "comptargetcolor=\"0 0 0.5 1\" caretcolor=\"0 0 0 0.5\" caretblink=30 caretwidth=1\n"
                 "@btn normal=data/sys/btn0 pushed=data/sys/btn1 hot=data/sys/btn2 inactive=data/sys/btn3 "
                 "lefttop=\"0 0 4 4\" panel=\"4 4 4 4\" margin=\"4 2 4 2\"\n");
    sysLoadProp(kPath);
    EXPECT_STREQ(g_skin.title, "テストゲーム");
    // ver=205 shows as "2.05": the version divided by 100, with two decimals.
    EXPECT_STREQ(sysGetVersionText(), "2.05");
    EXPECT_EQ(g_skin.cursorLevel, 250);
    ASSERT_TRUE(g_skin.cursorImage);
    EXPECT_EQ(host.FindImage(hostHandle(g_skin.cursorImage))->name, "data/sys/cursor.png");
    EXPECT_EQ(g_skin.fontSize, 14);
    EXPECT_EQ(g_skin.fontLineHeight, 16);
    // The @font line changes the fonts' name and size, but it still yields just the two fonts.
    EXPECT_EQ(host.Count("ksCreateChar"), 2);
    EXPECT_EQ(g_skin.uiLevel, 90);
    EXPECT_TRUE(g_skin.frameImage && g_skin.frameImageInactive);
    EXPECT_EQ(V(g_skin.frameParts[kPartLeftTop], 4), (std::vector<int32_t>{0, 0, 8, 20}));
    EXPECT_EQ(V(g_skin.frameParts[kPartTop], 4), (std::vector<int32_t>{8, 0, 16, 20}));
    EXPECT_EQ(V(g_skin.frameParts[kPartRightBottom], 4), (std::vector<int32_t>{24, 32, 8, 8}));
    EXPECT_EQ(V(g_skin.frameMargin, 4), (std::vector<int32_t>{2, 3, 4, 5}));
    EXPECT_EQ(V(g_skin.titleColor, 4), (std::vector<float>{1, 0.5f, 0.25f, 1}));
    EXPECT_EQ(V(g_skin.titlePos, 2), (std::vector<int32_t>{8, 3}));
    EXPECT_EQ(V(g_skin.editFrameColor, 4), (std::vector<float>{0.2f, 0.2f, 0.2f, 1}));
    EXPECT_EQ(V(g_skin.editCompTargetColor, 4), (std::vector<float>{0, 0, 0.5f, 1}));
    EXPECT_EQ(g_skin.editCaretColor[3], 0.5f);
    EXPECT_EQ(g_skin.editCaretBlink, 30);
    EXPECT_EQ(g_skin.editCaretWidth, 1);
    for (const CImageRef& image : g_skin.buttonImages)
        EXPECT_TRUE(image);
    EXPECT_EQ(V(g_skin.buttonParts[kPartPanel], 4), (std::vector<int32_t>{4, 4, 4, 4}));
    // Parts that @btn does not set stay at zero.
    EXPECT_EQ(V(g_skin.buttonParts[kPartTop], 4), (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(V(g_skin.buttonMargin, 4), (std::vector<int32_t>{4, 2, 4, 2}));
    // Each of the seven named images is loaded once and held by the skin until sysReleaseSkin.
    EXPECT_EQ(host.Live(Kind::Image), 7);
    sysReleaseSkin();
    EXPECT_EQ(host.Live(Kind::Image), 0);
    EXPECT_EQ(host.Live(Kind::Char), 0);
}

TEST_F(SkinTest, LaterLinesOfASectionOverrideOnlyTheKeysTheySet)
{
    host.AddImageFile("a.png", 4, 4);
    host.AddImageFile("b.png", 4, 4);
    // Section and key names match without regard to case, so "@FONT NAME" sets the font name.
    host.AddFile(kPath,
                 "@font size=14\n"
                 "@FONT NAME=\"Other\"\n"
                 "@windowframe file=a lefttop=1 2 3 4\n"
                 "@windowframe file=b\n"
                 "@sysinfo ver=123 title=" + std::string(300, 't') + "\n");
    sysLoadProp(kPath);
    EXPECT_EQ(g_skin.fontSize, 14);
    EXPECT_STREQ(g_skin.fontName, "Other");
    // The fonts are created with the final values from both @font lines: the name from the second
    // line, the size from the first.
    EXPECT_EQ(host.CallsOf("ksCreateChar")[0], "ksCreateChar Other 14 3");
    // Written without quotes, a rectangle gives its first number only.
    EXPECT_EQ(V(g_skin.frameParts[kPartLeftTop], 4), (std::vector<int32_t>{1, 0, 0, 0}));
    // The second image replaced the first, which went back to the host once.
    EXPECT_EQ(host.FindImage(hostHandle(g_skin.frameImage))->name, "b.png");
    EXPECT_EQ(host.Destroyed(Kind::Image), 1);
    // The 300-byte title is cut to 255 bytes plus the terminator.
    EXPECT_EQ(std::strlen(g_skin.title), 255u);
    // ver=123 shows as "1.23".
    EXPECT_STREQ(sysGetVersionText(), "1.23");
    sysReleaseSkin();
}

TEST_F(SkinTest, ASkinWithoutImagesKeepsItsPartSizes)
{
    // Only part sizes and a level are set, and no file= key appears.
    host.AddFile(kPath, "@windowframe panel=\"8 20 16 12\"\n@btn lefttop=\"0 0 4 4\"\n@mouse level=200\n");
    sysLoadProp(kPath);
    EXPECT_FALSE(g_skin.frameImage || g_skin.frameImageInactive || g_skin.cursorImage);
    for (const CImageRef& image : g_skin.buttonImages)
        EXPECT_FALSE(image);
    EXPECT_EQ(V(g_skin.frameParts[kPartPanel], 4), (std::vector<int32_t>{8, 20, 16, 12}));
    EXPECT_EQ(V(g_skin.buttonParts[kPartLeftTop], 4), (std::vector<int32_t>{0, 0, 4, 4}));
    EXPECT_EQ(g_skin.cursorLevel, 200);
    // With no file keys, the host is never asked to load an image.
    EXPECT_EQ(host.Count("kstsLoadImage"), 0);
    sysReleaseSkin();
}

TEST_F(SkinTest, AMissingFileImageOrFontIsFatal)
{
    const struct {
        const char* what;
        const char* skin;  // null: no skin file
        const char* message;
        const char* caption;
    } cases[] = {
        {"no skin file", nullptr, "ファイル \"data/sys/prop.txt\" が開けません。", "Kestrune Plugin Library"},
        {"missing image", "@sysinfo title=T\n@mouse file=data/sys/none\n", "画像 \"data/sys/none\" が読み込めません。", "T"},
        {"unknown font", "@font name=Nothing\n", "フォント\"Nothing\"が存在しません。", "Kestrune Plugin Library"},
    };
    // The host treats the font "Nothing" as absent.
    host.SetMissingFont("Nothing");
    for (const auto& c : cases) {
        // The skin is reset for each case, so the caption depends only on that case's lines. The
        // default title is used when no @sysinfo line was read before the failure, and "T" when it
        // was.
        g_skin = CUiSkin();
        // The file is removed for every case and re-added only when the case has text, so "no skin
        // file" really has none.
        host.RemoveFile(kPath);
        if (c.skin)
            host.AddFile(kPath, c.skin);
        size_t before = host.Messages().size();
        EXPECT_THROW(sysLoadProp(kPath), CExceptGame) << c.what;
        ASSERT_EQ(host.Messages().size(), before + 1) << c.what;
        EXPECT_EQ(host.Messages().back().text, c.message) << c.what;
        EXPECT_EQ(host.Messages().back().caption, c.caption) << c.what;
        // Releases whatever the skin made before the failure, so the next case starts clean.
        sysReleaseSkin();
    }
}
