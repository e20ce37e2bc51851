// The battle overlay and its guide panel through the fake host's sprite
// recorder: the layout file (exact size, one byte short), the faces, the
// place digit and mark, the HP gauge, state labels, score pop-ups and the
// timed messages with their flashes, on the generated guide data (guide.cpp
// of mkgamedata: digits 16 x 24 at (16 d, 0), pivots as listed there).
#include "game/frame/factories.h"
#include "game/match/charadata.h"
#include "game/match/match.h"
#include "tests/game/match/match_support.h"

namespace {

class OverlayTest : public MatchTest {
protected:
    CMatchHud& Hud() { return match->hud; }

    // A match of characters 1-4 with its overlay loaded.
    void LoadHud(const std::string& variant = "")
    {
        // The data set is chosen before the match is created and the overlay loaded, so Load reads
        // that set's files; the one-byte-short variant relies on this order.
        UseSet(variant);
        match.Create(1);
        // Ids are set before Load because each face's image is found by character name; slot i
        // gets character i + 1.
        for (int32_t i = 0; i < 4; ++i)
            match->charaId[i] = i + 1;
        match->hud.Load(match.Get());
    }

    // Looks up the sprite that the fake host recorded for a reference. A missing sprite fails the
    // current test through EXPECT_NE, but a static default is returned so the caller can still
    // read fields without a null dereference.
    const FakeHost::Sprite& S(const CSpriteRef& sprite)
    {
        static const FakeHost::Sprite none{};
        const FakeHost::Sprite* s = host.FindSprite(hostHandle(sprite));
        EXPECT_NE(s, nullptr);
        return s ? *s : none;
    }

    // Position, size and source rectangle of a sprite, as one text.
    std::string Box(const CSpriteRef& sprite)
    {
        const FakeHost::Sprite& s = S(sprite);
        char text[128];
        std::snprintf(text, sizeof text, "L%d pos(%d,%d) size(%dx%d) map(%d,%d,%d,%d)", s.level, s.x, s.y, s.width,
                      s.height, s.map.x, s.map.y, s.map.width, s.map.height);
        return text;
    }

    // Only the alpha of the first corner colour is read; the tests set it as one value for the
    // whole sprite.
    float Alpha(const CSpriteRef& sprite) { return S(sprite).color[0][3]; }

    kevra::DRefPtr<CMatch> match;
};

// The file position after reading must equal the file size, so the reader consumes exactly
// kGuideLayoutBytes and leaves nothing over.
TEST_F(OverlayTest, LayoutOfExactlySixHundredSixteenBytes)
{
    UseSet();
    CFileRef file = sysCreateFile("data/guide/prop.prp", 1);
    CGuideLayout layout;
    guideReadLayout(file, layout);
    EXPECT_EQ(g_host.ksTellFile(hostHandle(file)), kGuideLayoutBytes);
    EXPECT_EQ(g_host.ksGetFileSize(hostHandle(file)), kGuideLayoutBytes);
    for (int32_t d = 0; d < 10; ++d) {
        EXPECT_EQ(layout.digit[d].rect.x, 16 * d);
        EXPECT_EQ(layout.digit[d].rect.w, 16);
        EXPECT_EQ(layout.digit[d].rect.h, 24);
    }
    EXPECT_EQ(layout.piece[kHudPlaceMark].rect.x, 160);
    EXPECT_EQ(layout.piece[kHudPlaceMark].pivotX, 4);
    EXPECT_EQ(layout.piece[kHudReady].pivotX, 64);
    EXPECT_EQ(layout.piece[kHudReady].pivotY, 16);
    EXPECT_EQ(layout.piece[kHudPointsMark].rect.x, 208);
    EXPECT_EQ(layout.gaugeFrame.x, 192);
    EXPECT_EQ(layout.gaugeArea.x, 2);
    EXPECT_EQ(layout.gaugeArea.w, 60);
    EXPECT_EQ(layout.gaugeEmpty.y, 100);
}

TEST_F(OverlayTest, LayoutOneByteShortIsFatal)
{
    UseSet("guide-prp-615");
    CGuideLayout layout;
    // The direct loader and the overlay's Load both stop with the same fatal message when the
    // layout is 615 bytes.
    EXPECT_FATAL(guideLoadLayout(layout), "ファイルから読み込めません。");
    match.Create(1);
    for (int32_t i = 0; i < 4; ++i)
        match->charaId[i] = i + 1;
    EXPECT_FATAL(match->hud.Load(match.Get()), "ファイルから読み込めません。");
}

TEST_F(OverlayTest, FacesStandOneHundredFortyApart)
{
    LoadHud();
    for (int32_t i = 0; i < 4; ++i) {
        const FakeHost::Sprite& s = S(Hud().faceSprite[i]);
        // For i = 0..3 this gives x = 32, 172, 312 and 452.
        EXPECT_EQ(s.x, 32 + 140 * i);
        EXPECT_EQ(s.y, 416);
        EXPECT_EQ(s.level, 80);
        EXPECT_EQ(s.blend, 1);
        const FakeHost::Image* image = host.FindImage(s.image);
        ASSERT_NE(image, nullptr);
        EXPECT_NE(image->name.find(charaName(i + 1)), std::string::npos) << image->name;
    }
    // Before any Draw a player has no shown rank (-1) and no status sprite.
    EXPECT_EQ(Hud().player[2].shownRank, -1);
    EXPECT_FALSE(Hud().player[2].status[0]);
}

TEST_F(OverlayTest, PlaceDigitAndMarkReplaceTheGauge)
{
    LoadHud();
    HudInput in;
    in.hp[1] = in.maxHp[1] = 100;
    Hud().Draw(in);
    // While playing, the first status sprite is the gauge frame, whose map starts at x 192.
    EXPECT_EQ(S(Hud().player[1].status[0]).map.x, 192);  // the gauge frame
    // The frame in which player 1 gets the first place.
    in.state[1] = PlayerFinished;
    in.rank[1] = 0;
    Hud().Draw(in);
    const HudPlayer& p = Hud().player[1];
    // The status column of player i starts at 92 + 140 i, so 232 for player 1. Rank 0 shows digit
    // 1, at map x 16.
    EXPECT_EQ(Box(p.status[0]), "L80 pos(232,440) size(16x24) map(16,0,16,24)");  // digit 1
    // x + 92 - digit pivot 0 + digit width 16 - mark pivot 4.
    EXPECT_EQ(Box(p.status[1]), "L80 pos(244,440) size(24x24) map(160,0,24,24)");
    EXPECT_FALSE(p.status[2]);
    // Fourth place: digit 4.
    in.rank[3] = 3;
    in.state[3] = PlayerFinished;
    Hud().Draw(in);
    // 92 + 140 * 3 = 512, and rank 3 shows digit 4, taken from 16 * 4 = 64.
    EXPECT_EQ(Box(Hud().player[3].status[0]), "L80 pos(512,440) size(16x24) map(64,0,16,24)");
}

TEST_F(OverlayTest, GaugeWidthsRoundHalvesToEven)
{
    LoadHud();
    struct Case {
        float hp, maxHp;
        int32_t filled;
    };
    // Bar of 60: 30/60 -> 30; 1/120 -> 0.5 -> 0; 3/120 -> 1.5 -> 2; 5/120 ->
    // 2.5 -> 2; no maximum -> empty; more than the maximum -> full.
    const Case cases[] = {{50, 100, 30}, {1, 120, 0}, {3, 120, 2}, {5, 120, 2}, {100, 100, 60},
                          {40, 0, 0},    {10, -5, 0}, {0, 100, 0}, {150, 100, 60}};
    for (const Case& c : cases) {
        HudInput in;
        in.hp[0] = c.hp;
        in.maxHp[0] = c.maxHp;
        Hud().Draw(in);
        const HudPlayer& p = Hud().player[0];
        // The frame keeps the same box whatever the ratio; only its two children change.
        EXPECT_EQ(Box(p.status[0]), "L80 pos(92,440) size(64x12) map(192,72,64,12)");
        EXPECT_EQ(S(p.status[0]).alphaTest, 0.5f);
        // Fill and empty parts always add up to the 60-pixel bar. Both start at the gauge area's
        // (2,2), and the empty part begins where the fill ends: 2 + filled.
        const std::string fill = "L80 pos(2,2) size(" + std::to_string(c.filled) + "x8) map(192,88,60,8)";
        const std::string empty = "L80 pos(" + std::to_string(2 + c.filled) + ",2) size(" +
                                  std::to_string(60 - c.filled) + "x8) map(192,100,60,8)";
        EXPECT_EQ(Box(p.status[1]), fill) << c.hp << "/" << c.maxHp;
        EXPECT_EQ(Box(p.status[2]), empty) << c.hp << "/" << c.maxHp;
        // Both bars are children of the frame, so their positions are relative to it.
        EXPECT_EQ(S(p.status[1]).parent, hostHandle(p.status[0]));
        EXPECT_EQ(S(p.status[2]).parent, hostHandle(p.status[0]));
    }
}

TEST_F(OverlayTest, StateLabelsAndTheGaugeComingBack)
{
    LoadHud();
    HudInput in;
    in.hp[2] = in.maxHp[2] = 80;
    // Each state from retired to returning picks a 64-wide label from the row at y 24.
    const int32_t labelX[] = {0, 64, 128, 192};  // pieces 1-4 for states 2-5
    for (int32_t state = PlayerRetired; state <= PlayerReturning; ++state) {
        in.state[2] = state;
        Hud().Draw(in);
        const HudPlayer& p = Hud().player[2];
        EXPECT_EQ(Box(p.status[0]), "L80 pos(372,440) size(64x16) map(" + std::to_string(labelX[state - 2]) +
                                        ",24,64,16)");
        EXPECT_FALSE(p.status[1]);
    }
    in.state[2] = PlayerPlaying;  // back from returning
    Hud().Draw(in);
    // Returning to playing rebuilds the gauge; since hp equals its maximum, the fill is the full
    // 60.
    EXPECT_EQ(Box(Hud().player[2].status[0]), "L80 pos(372,440) size(64x12) map(192,72,64,12)");
    EXPECT_EQ(S(Hud().player[2].status[1]).width, 60);
    // Finished without a place yet: nothing.
    in.state[2] = PlayerFinished;
    Hud().Draw(in);
    EXPECT_FALSE(Hud().player[2].status[0]);
}

TEST_F(OverlayTest, LossPopupShowsSignDigitsAndMarkForSixtyFrames)
{
    LoadHud();
    HudInput in;
    Hud().ShowScore(2, -10);
    Hud().Draw(in);
    const HudPlayer& p = Hud().player[2];
    // The popup row of player i starts at 47 + 140 i, so 327 for player 2. Each piece follows the
    // last by its width: 327 + 12 = 339, + 16 = 355, + 16 = 371.
    EXPECT_EQ(Box(p.sign), "L82 pos(327,410) size(12x12) map(196,0,12,12)");  // minus
    EXPECT_EQ(Box(p.tens), "L82 pos(339,410) size(16x24) map(16,0,16,24)");   // 1
    EXPECT_EQ(Box(p.units), "L82 pos(355,410) size(16x24) map(0,0,16,24)");   // 0
    EXPECT_EQ(Box(p.mark), "L82 pos(371,410) size(16x16) map(208,0,16,16)");
    for (const CSpriteRef* s : {&p.sign, &p.tens, &p.units, &p.mark})
        for (int corner = 0; corner < 4; ++corner) {
            // All four corners of every loss piece carry the same colour, so the popup is evenly
            // tinted.
            const float* c = S(*s).color[corner];
            EXPECT_FLOAT_EQ(c[0], 0.51f);
            EXPECT_FLOAT_EQ(c[1], 0.58f);
            EXPECT_FLOAT_EQ(c[2], 0.79f);
            EXPECT_FLOAT_EQ(c[3], 1.0f);
        }
    // The burst shrinks from 32 x 32 at 440 while dropping to 470.
    EXPECT_EQ(Box(p.burst), "L81 pos(356,424) size(32x32) map(160,72,32,32)");
    // The alpha is t / 0.7, held at 1. It stays full until t falls below 0.7: at frame 1, 30/30 /
    // 0.7 would exceed 1.
    EXPECT_FLOAT_EQ(Alpha(p.burst), 1.0f);
    Hud().Draw(in);  // t = 29/30
    EXPECT_EQ(Box(p.burst), "L81 pos(357,426) size(31x31) map(160,72,32,32)");
    for (int frame = 3; frame <= 21; ++frame)
        Hud().Draw(in);  // burst t = 10/30 on frame 21
    EXPECT_NEAR(Alpha(p.burst), (10.0f / 30.0f) / 0.7f, 1e-6);
    for (int frame = 22; frame <= 30; ++frame)
        Hud().Draw(in);
    // The burst lives 30 frames, so it is still present on frame 30.
    EXPECT_TRUE(p.burst);
    Hud().Draw(in);  // frame 31: the burst is over
    EXPECT_FALSE(p.burst);
    for (int frame = 32; frame <= 51; ++frame)
        Hud().Draw(in);  // number t = 9/60 on frame 52
    Hud().Draw(in);
    // The digits fade the same way over the last 30 percent of their 60 frames: t / 0.3 with t =
    // 9/60 gives 0.5.
    EXPECT_NEAR(Alpha(p.units), (9.0f / 60.0f) / 0.3f, 1e-6);
    for (int frame = 53; frame <= 60; ++frame)
        Hud().Draw(in);
    EXPECT_TRUE(p.mark);
    Hud().Draw(in);  // frame 61
    EXPECT_FALSE(p.sign);
    EXPECT_FALSE(p.tens);
    EXPECT_FALSE(p.units);
    EXPECT_FALSE(p.mark);
}

TEST_F(OverlayTest, GainPopupsAndTheirDigits)
{
    LoadHud();
    HudInput in;
    const HudPlayer& p = Hud().player[0];
    Hud().ShowScore(0, 5);
    Hud().Draw(in);
    // Player 0's row starts at 47. With a single digit no tens sprite is made, so the units sit
    // right after the plus sign, at 47 + 12 = 59.
    EXPECT_EQ(Box(p.sign), "L82 pos(47,410) size(12x12) map(184,0,12,12)");  // plus
    EXPECT_FALSE(p.tens);
    EXPECT_EQ(Box(p.units), "L82 pos(59,410) size(16x24) map(80,0,16,24)");  // 5
    EXPECT_EQ(Box(p.mark), "L82 pos(75,410) size(16x16) map(208,0,16,16)");
    // Gains use a different tint, checked here on the third corner of the units digit.
    EXPECT_FLOAT_EQ(S(p.units).color[2][0], 0.95f);
    EXPECT_FLOAT_EQ(S(p.units).color[2][1], 0.43f);
    EXPECT_FLOAT_EQ(S(p.units).color[2][2], 0.49f);
    // The gain burst grows from nothing at 500 while rising to 440.
    EXPECT_EQ(Box(p.burst), "L81 pos(92,500) size(0x0) map(128,72,32,32)");
    Hud().Draw(in);  // s = 1/30
    // The gain burst grows by one pixel a frame while rising three pixels a frame.
    EXPECT_EQ(Box(p.burst), "L81 pos(91,497) size(1x1) map(128,72,32,32)");
    // 123 shows its last two digits.
    Hud().ShowScore(0, 123);
    Hud().Draw(in);
    EXPECT_EQ(S(p.tens).map.x, 32);
    EXPECT_EQ(S(p.units).map.x, 48);
    // A large loss cannot overflow.
    Hud().ShowScore(0, INT32_MIN);
    Hud().Draw(in);
    EXPECT_EQ(S(p.sign).map.x, 196);
    // The magnitude of INT32_MIN, 2147483648, does not fit in int32_t; the popup must still show
    // its last two digits.
    EXPECT_EQ(S(p.tens).map.x, 16 * 4);  // 2147483648: 4, 8
    EXPECT_EQ(S(p.units).map.x, 16 * 8);
    // ClearPopups drops every piece, the burst included, before the next Draw.
    Hud().ClearPopups();
    Hud().Draw(in);
    EXPECT_FALSE(p.burst);
    EXPECT_FALSE(p.units);
}

TEST_F(OverlayTest, MessagesFadeAfterThreeWhiteFrames)
{
    LoadHud();
    HudInput in;
    // Ready: 30 frames, alpha 30/30 down to 1/30.
    Hud().StartReady();
    for (int frame = 1; frame <= 30; ++frame) {
        Hud().Draw(in);
        ASSERT_TRUE(Hud().readySprite);
        // Frame 1 shows full alpha and frame 30 shows 1/30; frame 31 removes the message.
        EXPECT_FLOAT_EQ(Alpha(Hud().readySprite), (31 - frame) / 30.0f);
    }
    EXPECT_EQ(Box(Hud().readySprite), "L80 pos(256,224) size(128x32) map(0,40,128,32)");
    Hud().Draw(in);
    EXPECT_FALSE(Hud().readySprite);

    // Start: three white frames, then the message fades over 30.
    Hud().StartGo();
    // 33 is the three white frames plus the 30 frames of fading.
    EXPECT_EQ(Hud().goTimer, 33);
    for (int frame = 1; frame <= 3; ++frame) {
        Hud().Draw(in);
        ASSERT_TRUE(Hud().flashSprite) << frame;
        // The flash covers the whole 640 x 480 screen; only the prefix is compared because the
        // source rectangle of the one-pixel image is not checked.
        EXPECT_EQ(Box(Hud().flashSprite).substr(0, 28), "L80 pos(0,0) size(640x480) m");
        // The start message already appears under the third white frame, at full alpha.
        EXPECT_EQ(Hud().goSprite.Get() != nullptr, frame == 3);
    }
    const FakeHost::Image* white = host.FindImage(S(Hud().flashSprite).image);
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(white->rgba, std::vector<uint8_t>({255, 255, 255, 255}));
    EXPECT_FLOAT_EQ(Alpha(Hud().goSprite), 1.0f);
    EXPECT_EQ(Box(Hud().goSprite), "L80 pos(256,224) size(128x32) map(128,40,128,32)");
    Hud().Draw(in);
    EXPECT_FALSE(Hud().flashSprite);
    // Once the flash is gone the fade starts, and each later frame lowers the alpha by 1/30.
    EXPECT_FLOAT_EQ(Alpha(Hud().goSprite), 29 / 30.0f);
    for (int frame = 5; frame <= 32; ++frame)
        Hud().Draw(in);
    EXPECT_FLOAT_EQ(Alpha(Hud().goSprite), 1 / 30.0f);
    Hud().Draw(in);
    EXPECT_FALSE(Hud().goSprite);

    // Finish: three white frames, then 90 frames.
    Hud().StartFinish();
    int flashes = 0, shown = 0;
    for (int frame = 1; frame <= 100; ++frame) {
        Hud().Draw(in);
        flashes += Hud().finishFlashSprite ? 1 : 0;
        shown += Hud().finishSprite ? 1 : 0;
        if (frame == 3) {
            EXPECT_FLOAT_EQ(Alpha(Hud().finishSprite), 1.0f);
        }
    }
    // Of 100 drawn frames the finish flash is seen for 3 and the finish message for 90.
    EXPECT_EQ(flashes, 3);
    EXPECT_EQ(shown, 90);
}

TEST_F(OverlayTest, ReleaseLeavesNothing)
{
    LoadHud();
    HudInput in;
    in.maxHp[0] = 10;
    Hud().ShowScore(1, 12);
    Hud().StartGo();
    Hud().Draw(in);
    // The gauge, the score popup and the start flash together leave more than four sprites alive,
    // so Release has real work to undo.
    EXPECT_GT(host.Live(FakeHost::Kind::Sprite), 4);
    Hud().Release();
    // Release frees every sprite and image the overlay created, popups and messages included.
    EXPECT_EQ(host.Live(FakeHost::Kind::Sprite), 0);
    EXPECT_EQ(host.Live(FakeHost::Kind::Image), 0);
}

}  // namespace
