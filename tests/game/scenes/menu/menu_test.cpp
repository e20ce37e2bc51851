// The menu widgets' geometry against the fake host's sprites, and the shared
// menu routines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/frame/config.h"
#include "game/frame/factories.h"
#include "game/frame/sysfatal.h"
#include "game/match/courseinfo.h"
#include "game/match/netseam.h"
#include "game/match/segroup.h"
#include "game/scenes/menu/menucontrollers.h"
#include "game/scenes/menu/menuresources.h"
#include "game/scenes/menu/menuwidgets.h"
#include "tests/game/frame/frame_support.h"

namespace {

// Every test here runs on FrameTest's fake host, and the destructor calls menuReleaseAll so menu
// resources one test acquires are gone before the next test starts.
class MenuTest : public FrameTest {
protected:
    ~MenuTest() override { menuReleaseAll(); }
    // Returns the fake host's sprite record by value, so each check sees the sprite as it was at
    // the call; the sprite must already exist in the host.
    FakeHost::Sprite At(ksHandle sprite) { return *host.FindSprite(sprite); }
};

}  // namespace

TEST_F(MenuTest, TheFrameCutsNinePartsAndStretchesTheMiddleSlices)
{
    struct Row {
        CMenuFrame::Part part;
        int32_t w, h, x, y;
    };
    // A 608 x 110 frame.
    const Row rows[] = {
        {CMenuFrame::kLeftTop, 17, 19, 0, 0},       {CMenuFrame::kLeftBottom, 17, 23, 0, 87},
        {CMenuFrame::kRightTop, 20, 19, 588, 0},    {CMenuFrame::kRightBottom, 20, 23, 588, 87},
        {CMenuFrame::kTop, 571, 19, 17, 0},         {CMenuFrame::kLeft, 17, 68, 0, 19},
        {CMenuFrame::kCentre, 571, 68, 17, 19},     {CMenuFrame::kRight, 20, 68, 588, 19},
        {CMenuFrame::kBottom, 571, 23, 17, 87},
    };
    // The 37 x 42 image is the corner sizes summed (17 + 20, 19 + 23), so the middle slices are
    // stretched: 608 - 17 - 20 = 571 wide and 110 - 19 - 23 = 68 high, with the right column at
    // 608 - 20 = 588 and the bottom row at 110 - 23 = 87.
    host.AddImageFile("data/menu/menu_frame.png", 37, 42);
    CMenuFrame frame;
    frame.Create(608, 110, 3);
    // Only the anchor is moved: the left-top part shows that absolute x and has no parent, while
    // the other eight parts are children of the anchor, so their x and y stay at the offsets in
    // rows.
    g_host.kstsSetSpritePos(frame.Anchor(), 16, 300);
    for (const Row& r : rows) {
        CMenuFrame::Layout l = CMenuFrame::PartLayout(r.part, 608, 110);
        FakeHost::Sprite s = At(hostHandle(frame.parts[r.part]));
        EXPECT_EQ(s.width, r.w) << r.part;
        EXPECT_EQ(s.height, r.h) << r.part;
        // The source cut is compared with PartLayout itself, so this checks that Create applies
        // the layout rather than fixing the layout's values.
        EXPECT_EQ(s.map.x, l.srcX) << r.part;
        EXPECT_EQ(s.map.width, l.srcW) << r.part;
        EXPECT_EQ(s.level, 3);
        EXPECT_EQ(s.blend, 1);
        if (r.part == CMenuFrame::kLeftTop) {
            EXPECT_EQ(s.x, 16);
            EXPECT_EQ(s.parent, nullptr);
        } else {
            EXPECT_EQ(s.x, r.x) << r.part;
            EXPECT_EQ(s.y, r.y) << r.part;
            EXPECT_EQ(s.parent, frame.Anchor()) << r.part;
        }
    }
    // The image is loaded once for every frame.
    CMenuFrame second;
    second.Create(100, 50, 3);
    EXPECT_EQ(host.Count("kstsLoadImage"), 1);
}

TEST_F(MenuTest, AStripOf100PixelTilesScrollsAndWraps)
{
    host.AddImageFile("data/menu/strip.png", 100, 20);
    CMenuScroll strip;
    // Speed 0.6 becomes 154 in 1/256 pixel steps (0.6 × 256 = 153.6, rounded), the unit the tile 0
    // check below divides by.
    strip.Load("data/menu/strip", 1, 30, 0.6f);
    ASSERT_EQ(strip.count, 8);  // 739 / 100 = 7, plus 1
    EXPECT_EQ(strip.speed, 154);
    EXPECT_EQ(At(hostHandle(strip.tiles[7])).x, 700);
    // After one frame the last tile wraps back by the strip's full length, 8 tiles × 100 = 800.
    strip.Update();
    // The tile reaching 700 jumps back by 800.
    EXPECT_EQ(At(hostHandle(strip.tiles[7])).x, -100);
    // Ten frames in all: 10 × 154 = 1540 sub-steps, which is 6 whole pixels.
    for (int i = 1; i < 10; ++i)
        strip.Update();
    EXPECT_EQ(At(hostHandle(strip.tiles[0])).x, 6);  // 1540 / 256
    EXPECT_EQ(At(hostHandle(strip.tiles[0])).y, 30);

    // Bars: the bottom strip shares the image, moves the other way.
    CMenuBars bars;
    bars.Load("data/menu/strip", 1, 20, 0.6f);
    // The bottom strip mirrors the top one: its lower edge is 20 above 480, as the top strip is 20
    // below 0, so its y is 480 - 20 - 20 = 440.
    EXPECT_EQ(At(hostHandle(bars.bottom.tiles[0])).y, 480 - 20 - 20);
    EXPECT_EQ(bars.bottom.speed, -154);
    EXPECT_EQ(hostHandle(bars.top.image), hostHandle(bars.bottom.image));
    bars.Update();
    // One frame at -154/256 of a pixel leaves the whole-pixel positions at 0 and 700, and no tile
    // wraps.
    EXPECT_EQ(At(hostHandle(bars.bottom.tiles[0])).x, 0);
    EXPECT_EQ(At(hostHandle(bars.bottom.tiles[7])).x, 700);
}

TEST_F(MenuTest, TheBackgroundDriftsFourRightAndThreeDownInFiveFrames)
{
    host.AddImageFile("data/menu/menu_back.png", 128, 128);
    // Acquiring twice loads the image once, yet one menuReleaseAll frees it, so acquisitions are
    // not counted.
    menuAcquireBack();
    menuAcquireBack();
    EXPECT_EQ(host.Count("kstsLoadImage"), 1);
    CMenuBack* back = menuBack();
    ASSERT_NE(back, nullptr);
    // Thirty 128-pixel tiles in 6 columns and 5 rows put tile 29 at 5 × 128 = 640 and 4 × 128 =
    // 512; the grid spans 768 by 640.
    EXPECT_EQ(At(hostHandle(back->tiles[29])).x, 640);
    EXPECT_EQ(At(hostHandle(back->tiles[29])).y, 512);
    for (int i = 0; i < 5; ++i)
        back->Update();
    EXPECT_EQ(At(hostHandle(back->tiles[0])).x, 4);
    EXPECT_EQ(At(hostHandle(back->tiles[0])).y, 3);
    EXPECT_EQ(back->fractionX, 1);
    EXPECT_EQ(back->fractionY, 2);
    // The last column and row wrapped over the grid.
    EXPECT_EQ(At(hostHandle(back->tiles[29])).x, 640 + 4 - 768);
    EXPECT_EQ(At(hostHandle(back->tiles[29])).y, 512 + 3 - 640);
    menuReleaseAll();
    // A second release with nothing held does nothing; the release leaves no sprite or image alive
    // and stops no stream.
    menuReleaseAll();
    EXPECT_EQ(menuBack(), nullptr);
    EXPECT_EQ(host.Live(FakeHost::Kind::Sprite), 0);
    EXPECT_EQ(host.Live(FakeHost::Kind::Image), 0);
    EXPECT_EQ(host.Count("ksStopStream"), 0);
}

TEST_F(MenuTest, ZoomKeepsTheCentre)
{
    CMenuSprite s;
    s.CreateFilled(10, 10, 0, 0, 0, 1, 2, false);
    s.SetPos(100, 100);
    // Zoom scales around the centre: 10 becomes 20 and x moves back by half the growth, 100 - 10 /
    // 2 = 95, so the centre stays at 105.
    s.Zoom(2, 2);
    FakeHost::Sprite got = At(s.Sprite());
    EXPECT_EQ(got.width, 20);
    EXPECT_EQ(got.height, 20);
    EXPECT_EQ(got.x, 95);
    EXPECT_EQ(got.y, 95);
    EXPECT_EQ(got.blend, 0);
    s.Release();
    EXPECT_EQ(host.Live(FakeHost::Kind::Image), 0);
}

TEST_F(MenuTest, HpTextIsRoundedAndPaddedOnTwoLines)
{
    struct Case {
        float current, maximum;
        const char* first;
        const char* second;
    };
    // Halves do not all round up: 99.5 gives 100 but 0.5 gives 0 and 100.5 gives 100; values under
    // 100 are padded with spaces to three places.
    const Case cases[] = {{99.5f, 150.0f, "HP100", " /150"}, {7.0f, 80.0f, "HP  7", " / 80"},
                          {0.5f, 100.5f, "HP  0", " /100"}};
    CImageRef image = sysCreateImage(64, 40);
    CCharRef font = menuCreateFont(16, 3, 0, 1, 0x21);
    EXPECT_EQ(host.CallsOf("ksCreateChar"), std::vector<std::string>{"ksCreateChar ＭＳ ゴシック 16 3"});
    for (const Case& c : cases) {
        host.ClearCalls();
        menuDrawHp(c.current, c.maximum, image, font);
        std::string codes[2];
        // Each drawn glyph is logged with its image id, position and character code, and the codes
        // are gathered per row to rebuild the two lines.
        for (const std::string& call : host.CallsOf("kstsDrawChar")) {
            int id, x, y, code;
            ASSERT_EQ(sscanf(call.c_str(), "kstsDrawChar #%d %d %d %d", &id, &x, &y, &code), 4);
            ASSERT_TRUE(y == 0 || y == 18) << call;
            // The second line is drawn 18 pixels below the first, so y / 18 selects row 0 or 1.
            codes[y / 18] += static_cast<char>(code);
        }
        EXPECT_EQ(codes[0], c.first);
        EXPECT_EQ(codes[1], c.second);
    }
    host.ClearCalls();
    // An empty string makes no host call at all.
    menuDrawText(image, 0, font, "", 0);
    EXPECT_TRUE(host.Calls().empty());
}

TEST_F(MenuTest, AGlyphTheFontCannotRenderIsFatal)
{
    CImageRef image = sysCreateImage(64, 20);
    CCharRef font = menuCreateFont(16, 3, 0, 1, 0x21);
    // A renderer that returns 0 for every glyph makes menuDrawText throw CExceptGame after posting
    // exactly one message.
    g_host.ksRenderChar = [](ksHandle, int32_t) -> int32_t { return 0; };
    EXPECT_THROW(menuDrawText(image, 0, font, "A", 0), CExceptGame);
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Messages()[0].text, "文字が表示できません。");
}

TEST_F(MenuTest, PlayersTwoToFourGetAPadControllerOnlyForAnAttachedPad)
{
    host.AddPad("Pad A");  // input devices: the keyboard and one pad
    g_config = CGameConfig();
    g_config.padDevice[0] = 0;  // player 1 always gets one
    g_config.padDevice[1] = 1;
    g_config.padDevice[2] = 2;  // not attached
    g_config.padDevice[3] = 0;
    CMenuControllers slots;
    // Device 1 is the attached pad and device 2 lies past the two inputs, while device 0 gives a
    // controller only to player 1, so slot 3 stays empty.
    menuCreatePlayerControllers(slots);
    EXPECT_TRUE(slots[0]);
    EXPECT_TRUE(slots[1]);
    EXPECT_FALSE(slots[2]);
    EXPECT_FALSE(slots[3]);
    EXPECT_EQ(slots[0]->GetType(), ControllerPad);
    // A new controller replaces the one in its slot; others stay.
    CControllerRef first = slots[0];
    // Recreating puts a new controller object in slot 0 rather than reusing the old one.
    menuCreatePlayerControllers(slots);
    EXPECT_NE(slots[0].Get(), first.Get());
    // Per player, type 2 gives a net controller and 1 a pad, while 3 and 0 leave the slot empty.
    const int32_t types[4] = {2, 3, 1, 0};
    CMenuControllers made;
    menuCreateControllers(made, types);
    EXPECT_EQ(made[0]->GetType(), ControllerNet);
    EXPECT_FALSE(made[1]);  // the CPU is made elsewhere
    EXPECT_EQ(made[2]->GetType(), ControllerPad);
    EXPECT_FALSE(made[3]);
    EXPECT_FALSE(menuAnyButtonPressed(made, 0));
    menuReleaseControllers(slots);
    menuReleaseControllers(made);
    EXPECT_FALSE(slots[0]);
}

namespace {

// The exchange of a net course as the menu's net controllers see it: player
// 3 presses Front; every word is current on phase 0.
uint32_t NetWord(int32_t player) { return player == 2 ? 3u << 10 : 0u; }
int32_t NetPhase() { return 0; }
int32_t NetStep() { return 0; }
// Bound to sessionDown below, so returning false keeps the session up.
bool NetUp() { return false; }

}  // namespace

TEST_F(MenuTest, InNetPlayEachOfTheFourPlayersGetsANetController)
{
    g_config = CGameConfig();
    CNetSeam seam;
    seam.updateInput = NetStep;
    seam.currentWord = NetWord;
    seam.phase = NetPhase;
    seam.sessionDown = NetUp;
    struct Case {
        bool netCourse, sessionUp, net;
    };
    // After a net course the flag stays set; with its session gone the pads
    // count again (the title after net play).
    const Case cases[] = {{true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
    for (const Case& c : cases) {
        courseNetMode = c.netCourse;
        // No seam means no net session, even while courseNetMode is still set.
        g_netSeam.Set(c.sessionUp ? &seam : nullptr);
        CMenuControllers slots;
        menuCreatePlayerControllers(slots);
        for (int32_t p = 0; p < 4; ++p) {
            if (c.net) {
                ASSERT_TRUE(slots[p]) << p;
                EXPECT_EQ(slots[p]->GetType(), ControllerNet) << p;
            } else if (p == 0) {
                ASSERT_TRUE(slots[p]);
                EXPECT_EQ(slots[p]->GetType(), ControllerPad);
            } else {
                EXPECT_FALSE(slots[p]) << p;
            }
        }
        // The fake pads press nothing, so a press can come only from the net word of player 3
        // (index 2), which makes the check follow c.net.
        menuUpdateControllers(slots);
        EXPECT_EQ(menuAnyButtonPressed(slots, 0), c.net) << c.netCourse << c.sessionUp;
        menuReleaseControllers(slots);
    }
    // Both globals are restored so later tests start outside net play.
    courseNetMode = false;
    g_netSeam.Set(nullptr);
}

TEST_F(MenuTest, TheMenuSoundGroupLoadsOnceAndGoesWithTheOtherMenuResources)
{
    // The property file lists one sound group named menu.
    host.AddFile("data/se/prop.txt", "@menu count=1\r\n");
    menuAcquireSe();
    ASSERT_NE(menuSe(), nullptr);
    CSeGroup* group = menuSe();
    menuAcquireSe();
    EXPECT_EQ(menuSe(), group);
    // The second acquire reuses the group, so the property file is opened once.
    EXPECT_EQ(host.Count("ksCreateFile"), 1);
    menuReleaseAll();
    EXPECT_EQ(menuSe(), nullptr);
    // A second release with nothing held is harmless, and no sound handle stays alive.
    menuReleaseAll();
    EXPECT_EQ(host.Live(FakeHost::Kind::Sound), 0);
}
