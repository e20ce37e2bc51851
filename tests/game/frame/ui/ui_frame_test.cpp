// The nine-part frame and the button against the fake host: layout tables
// (odd sizes, zero margins, sizes below the corners), a skin without
// pictures, the button's size from its caption, its looks and click rule.
#include <string>
#include <vector>

#include "game/frame/ui/uibutton.h"
#include "game/frame/ui/uiframe.h"
#include "tests/game/frame/ui/ui_support.h"

namespace {

// One rectangle of four values per part, in the slot order of kNames below; columns 2 and 3 hold
// the part's width and height, as the expected layouts bear out.
struct Rects {
    int32_t r[kPartCount][4];
};

// Parts of different sizes: TL 5x7, RT 6x4, LB 3x2, RB 4x5, L 2, T 3, R 1, B 6.
Rects Uneven()
{
    Rects s = {};
    // Rows in part order lt, rt, lb, rb, l, t, r, b, p. For an edge only its thickness counts, so
    // l is 2 wide and its height of 1 is stretched, and t is 3 high.
    const int32_t sizes[kPartCount][2] = {{5, 7}, {6, 4}, {3, 2}, {4, 5}, {2, 1}, {1, 3}, {1, 1}, {1, 6}, {2, 2}};
    for (int i = 0; i < kPartCount; ++i) {
        s.r[i][0] = i * 10;
        s.r[i][2] = sizes[i][0];
        s.r[i][3] = sizes[i][1];
    }
    return s;
}

// Every part, panel included, gets an n by n size.
Rects Square(int32_t n)
{
    Rects s = {};
    for (auto& r : s.r)
        r[2] = r[3] = n;
    return s;
}

// Lays the parts out for a w by h window and prints them in the order uiNineLayout fills the
// array. Each part is named by its part field rather than its slot, so a string checks both order
// and placement: round the border from lt clockwise, then the panel.
std::string Layout(const Rects& rects, int32_t w, int32_t h)
{
    CUiNinePart parts[kPartCount];
    uiNineLayout(rects.r, w, h, parts);
    static const char* const kNames[kPartCount] = {"lt", "rt", "lb", "rb", "l", "t", "r", "b", "p"};
    std::string out;
    for (const CUiNinePart& p : parts)
        out += std::string(kNames[p.part]) + "(" + std::to_string(p.x) + "," + std::to_string(p.y) + " " +
               std::to_string(p.width) + "x" + std::to_string(p.height) + ") ";
    return out;
}

TEST(UiNineLayout, Table)
{
    struct Case {
        Rects rects;
        int32_t w, h;
        const char* expected;
    };
    // Uneven case traced: rt sits at 31 - 6 = 25, and r spans 17 - 4 - 5 = 8 between rt and rb.
    // The panel starts at lt's corner (5,7), but its size is the window less the edges'
    // thicknesses: 31 - 2 - 1 = 28 by 17 - 3 - 6 = 8.
    const Case cases[] = {
        // The window of 200 x 100 with 8 x 8 parts.
        {Square(8), 200, 100,
         "lt(0,0 8x8) t(8,0 184x8) rt(192,0 8x8) r(192,8 8x84) rb(192,92 8x8) b(8,92 184x8) lb(0,92 8x8) "
         "l(0,8 8x84) p(8,8 184x84) "},
        // Odd sizes and uneven parts: each edge between its own corners.
        {Uneven(), 31, 17,
         "lt(0,0 5x7) t(5,0 20x3) rt(25,0 6x4) r(30,4 1x8) rb(27,12 4x5) b(3,11 24x6) lb(0,15 3x2) "
         "l(0,7 2x8) p(5,7 28x8) "},
        // Parts of size 0: every part empty, the panel the whole size.
        {Square(0), 9, 5, "lt(0,0 0x0) t(0,0 9x0) rt(9,0 0x0) r(9,0 0x5) rb(9,5 0x0) b(0,5 9x0) lb(0,5 0x0) "
                          "l(0,0 0x5) p(0,0 9x5) "},
        // Smaller than the corners: edges and panel get size 0, never less.
        {Square(8), 10, 6,
         "lt(0,0 8x8) t(8,0 0x8) rt(2,0 8x8) r(2,8 8x0) rb(2,-2 8x8) b(8,-2 0x8) lb(0,-2 8x8) l(0,8 8x0) "
         "p(8,8 0x0) "},
        {Square(8), 0, 0,
         "lt(0,0 8x8) t(8,0 0x8) rt(-8,0 8x8) r(-8,8 8x0) rb(-8,-8 8x8) b(8,-8 0x8) lb(0,-8 8x8) "
         "l(0,8 8x0) p(8,8 0x0) "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Layout(c.rects, c.w, c.h), c.expected) << c.w << "x" << c.h;
}

// No window or Start here; each test calls Start itself, some after changing the skin first.
class UiFrameTest : public UiTest {
protected:
    // Each event is kind, x, y, scripted at the host's current frame; one update runs, then the
    // host's wait closes the frame.
    void Frame(std::vector<std::vector<int32_t>> events = {})
    {
        for (const auto& e : events)
            host.ScriptMouse(host.Frame(), e[0], e[1], e[2]);
        uiUpdate(1);
        g_host.ksWaitTime();
    }
};

TEST_F(UiFrameTest, TheFrameIsRebuiltInTheLookOfTheActivation)
{
    Start();
    CUiWindow first, second;
    first.Create("first", 0, 0, 200, 100, 0);
    EXPECT_EQ(Dump(first.GetRootSprite()),
              // Re-levelled after the activation, in the order of the parts.
              "L90 (0,0) 8x8 shown\n"
              "L90 (192,0) 8x8 shown\n"
              "L90 (0,92) 8x8 shown\n"
              "L90 (192,92) 8x8 shown\n"
              "L90 (0,8) 8x84 shown\n"
              "L90 (8,0) 184x8 shown\n"
              "L90 (192,8) 8x84 shown\n"
              "L90 (8,92) 184x8 shown\n"
              "L90 (8,8) 184x84 shown\n"
              "L91 (0,0) 40x14 shown\n");
    // Image of the first frame part drawn, found as the first sprite in draw order whose parent is
    // the window's root; a null handle when there is none.
    auto frameImage = [&](const CUiWindow& w) {
        for (ksHandle s : host.DrawOrder())
            if (host.FindSprite(s)->parent == w.GetRootSprite())
                return host.FindSprite(s)->image;
        return ksHandle();
    };
    EXPECT_EQ(frameImage(first), hostHandle(g_skin.frameImage));
    // Creating the second window takes the activation, so the first window's parts are rebuilt
    // with the inactive picture.
    second.Create("", 10, 10, 50, 50, 0);
    EXPECT_EQ(frameImage(first), hostHandle(g_skin.frameImageInactive));
    EXPECT_EQ(frameImage(second), hostHandle(g_skin.frameImage));
}

TEST_F(UiFrameTest, ASkinWithoutPicturesGivesHiddenPartsOfTheRightSizes)
{
    // The skin is chosen before Start, so the kit starts with no pictures.
    SetSkin(false);
    Start();
    EXPECT_EQ(_uiCursorSprite(), nullptr);  // the system cursor stays
    CUiWindow window;
    window.Create("", 0, 0, 40, 30, 0);
    CUiButton button;
    button.Create(&window, "ab", 0, 0);
    uiUpdate(0);
    std::string dump = Dump(window.GetRootSprite());
    // A 40 by 30 window with 8-pixel parts leaves a 24 by 14 panel, and the hidden panel keeps
    // that size.
    EXPECT_NE(dump.find("L90 (8,8) 24x14 hidden"), std::string::npos) << dump;
    // Only the caption's text line is shown.
    size_t first = dump.find(" shown");
    EXPECT_NE(first, std::string::npos) << dump;
    EXPECT_EQ(dump.find(" shown", first + 1), std::string::npos) << dump;
    // The button "ab" is 2 * 6 + 14 = 26 wide and 18 high; less its 3-pixel corners, that leaves a
    // 20 by 12 panel.
    EXPECT_NE(dump.find("L91 (3,3) 20x12 hidden"), std::string::npos) << dump;  // the button's panel
    EXPECT_TRUE(host.Messages().empty());
}

TEST_F(UiFrameTest, AButtonIsAsWideAsItsCaptionAndItsMargins)
{
    Start();
    CUiWindow window;
    window.Create("", 0, 0, 300, 100, 0);
    CUiButton button;
    button.Create(&window, "0123456789", 5, 6);
    // Ten characters of 6 pixels, then 4 and 3 on each side, the 3 being the frame corner the dump
    // below shows; the height is the 14-pixel line plus 4.
    EXPECT_EQ(button.GetWidth(), 60 + 4 + 3 + 4 + 3);
    EXPECT_EQ(button.GetHeight(), 14 + 4);
    EXPECT_EQ(button.GetState(), kUiButtonNone);
    // The caption's line at the window's level + 2, inside the margins.
    ASSERT_EQ(button.Caption().LinesMade(), 1);
    const FakeHost::Sprite* line = host.FindSprite(button.Caption().Line(0).GetSprite());
    ASSERT_NE(line, nullptr);
    // The window sits at 90, its button parts at 91, and the caption line one above them.
    EXPECT_EQ(line->level, 92);
    // 10, plus the button's x of 5, plus the 4 and 3 of its left side gives 22; y is 10 + 6 + 2.
    EXPECT_EQ(line->x, 10 + 5 + 4 + 3);
    EXPECT_EQ(line->y, 10 + 6 + 2);
    EXPECT_EQ(line->width, 60);
    uiUpdate(0);
    // The state stays kUiButtonNone until the first update gives the button a look.
    EXPECT_EQ(button.GetState(), kUiButtonNormal);
    std::string dump = Dump(button.GetRootSprite());
    // 74 by 18 with 3-pixel corners leaves edges of 74 - 6 = 68 and 18 - 6 = 12, laid out round
    // the border, then the panel.
    EXPECT_EQ(dump,
              "L91 (0,0) 3x3 shown\n"
              "L91 (3,0) 68x3 shown\n"
              "L91 (71,0) 3x3 shown\n"
              "L91 (71,3) 3x12 shown\n"
              "L91 (71,15) 3x3 shown\n"
              "L91 (3,15) 68x3 shown\n"
              "L91 (0,15) 3x3 shown\n"
              "L91 (0,3) 3x12 shown\n"
              "L91 (3,3) 68x12 shown\n");
}

TEST_F(UiFrameTest, ClickRules)
{
    Start();
    CUiWindow window;
    window.Create("", 0, 0, 300, 100, 0);
    CUiButton button;
    button.Create(&window, "OK", 0, 0);
    const CUiClientRect& c = window.GetClientRect();
    // The out point lies inside the 300 by 100 window but well clear of a two-character button.
    const int32_t in_x = c.x + 5, in_y = c.y + 5, out_x = 250, out_y = 80;

    // Press, drag out, release outside: no click.
    Frame({{kUiMouseLeftDown, in_x, in_y}});
    EXPECT_EQ(button.GetState(), kUiButtonPushed);
    host.SetMousePos(out_x, out_y);
    Frame();
    // While the button is held, the pointer leaving it drops the pushed look to normal without
    // ending the press.
    EXPECT_EQ(button.GetState(), kUiButtonNormal);
    Frame({{kUiMouseLeftUp, out_x, out_y}});
    EXPECT_FALSE(button.TakeClicked());
    EXPECT_EQ(uiGetCapture(), nullptr);

    // Press, out, back in, release inside: one click.
    Frame({{kUiMouseLeftDown, in_x, in_y}, {kUiMouseLeftUp, in_x, in_y}});
    EXPECT_TRUE(button.TakeClicked());
    EXPECT_FALSE(button.TakeClicked());
    Frame({{kUiMouseLeftDown, in_x, in_y}});
    host.SetMousePos(out_x, out_y);
    Frame();
    host.SetMousePos(in_x, in_y);
    Frame();
    // Coming back over the button while it is still held restores the pushed look.
    EXPECT_EQ(button.GetState(), kUiButtonPushed);
    Frame({{kUiMouseLeftUp, in_x, in_y}});
    EXPECT_TRUE(button.TakeClicked());
    // The pointer is still over the button after the release, hence the hot look.
    EXPECT_EQ(button.GetState(), kUiButtonHot);

    // A cancel ends a press without a click.
    Frame({{kUiMouseLeftDown, in_x, in_y}, {kUiMouseCancel, in_x, in_y}});
    EXPECT_FALSE(button.TakeClicked());
    EXPECT_FALSE(button.IsPressed());
}

TEST_F(UiFrameTest, APressInAnInactiveWindowOnlyBringsItToTheFront)
{
    Start();
    CUiWindow window, front;
    window.Create("", 0, 0, 300, 100, 0);
    CUiButton button;
    button.Create(&window, "OK", 0, 0);
    // The front window takes the activation, so after the next update the button shows the
    // inactive look.
    front.Create("", 200, 200, 50, 50, 0);
    uiUpdate(0);
    EXPECT_EQ(button.GetState(), kUiButtonInactive);
    const CUiClientRect& c = window.GetClientRect();
    Frame({{kUiMouseLeftDown, c.x + 5, c.y + 5}});
    EXPECT_TRUE(window.IsActive());
    // The press only activates the window; the button is never pressed, so the later release makes
    // no click.
    EXPECT_FALSE(button.IsPressed());
    EXPECT_EQ(button.GetState(), kUiButtonHot);  // left the inactive look the same frame
    Frame({{kUiMouseLeftUp, c.x + 5, c.y + 5}});
    EXPECT_FALSE(button.TakeClicked());
}

TEST_F(UiFrameTest, ANewCaptionRebuildsTheHotLookAtTheNewSize)
{
    Start();
    CUiWindow window;
    window.Create("", 0, 0, 300, 100, 0);
    CUiButton button;
    button.Create(&window, "OK", 0, 0);
    const CUiClientRect& c = window.GetClientRect();
    host.SetMousePos(c.x + 2, c.y + 2);
    uiUpdate(0);
    ASSERT_EQ(button.GetState(), kUiButtonHot);
    button.SetCaption("Cancel");
    EXPECT_EQ(button.GetState(), kUiButtonHot);
    // Six characters of 6 pixels plus the 14 of the sides make 50, and the panel below is 50 - 6 =
    // 44 wide.
    EXPECT_EQ(button.GetWidth(), 36 + 14);
    std::string dump = Dump(button.GetRootSprite());
    EXPECT_NE(dump.find("L91 (3,3) 44x12 shown"), std::string::npos) << dump;
    // Every part is of the hot picture.
    for (ksHandle s : host.DrawOrder()) {
        if (host.FindSprite(s)->parent == button.GetRootSprite()) {
            EXPECT_EQ(host.FindSprite(s)->image, hostHandle(g_skin.buttonImages[kUiButtonHot]));
        }
    }
    // A new caption reuses the label's one line instead of adding one, as the child count
    // confirms.
    EXPECT_EQ(button.Caption().LinesMade(), 1);
    EXPECT_EQ(window.Children().size(), 3u);  // the button, its caption label and the label's one line
}

TEST_F(UiFrameTest, ATitleIsDrawnInItsColourAtItsPosition)
{
    // Set before Start so the title is made with them; a red of 1 comes out as 255 in the image's
    // first channel.
    g_skin.titleColor[0] = 1;
    g_skin.titlePos[0] = 8;
    g_skin.titlePos[1] = 3;
    Start();
    CUiWindow window;
    window.Create("Hi", 0, 0, 100, 100, 0);
    const FakeHost::Sprite* title = host.FindSprite(window.Title().GetSprite());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->x, 8);
    EXPECT_EQ(title->y, 3);
    EXPECT_EQ(title->blend, 1);
    const FakeHost::Image* image = host.FindImage(title->image);
    ASSERT_NE(image, nullptr);
    // Two characters at 6 pixels plus 2 each make 16; the height is the 14-pixel line.
    EXPECT_EQ(image->width, 2 * (6 + 2));
    EXPECT_EQ(image->height, 14);
    EXPECT_EQ(image->rgba[0], 255);  // red, the glyph's alpha set
    EXPECT_EQ(image->rgba[3], 255);
    // The last pixel of the first row has alpha 0, so nothing is drawn past the glyphs.
    EXPECT_EQ(image->rgba[(image->width - 1) * 4 + 3], 0);
}

}  // namespace
