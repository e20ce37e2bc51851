// The fake host's own behaviour, once, so that the game's tests can trust it:
// file look-up, the sprite tree and rotations, the frame clock and exit cap, scripted input,
// messages, and the handle checks.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/testhost/fakehost.h"

using Kind = FakeHost::Kind;

TEST(FakeHostFiles, LookUpIgnoresLetterCaseAndSlashDirection)
{
    FakeHost host;
    host.AddFile("Data/Sys/Prop.txt", "a\r\nb\n");
    const struct {
        const char* name;
        int exists;
    } cases[] = {{"Data/Sys/Prop.txt", 1}, {"data/sys/prop.txt", 1}, {"DATA\\SYS\\PROP.TXT", 1},
                 {"data/sys/prop", 0},     {"data/sys", 0},          {"", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(g_host.ksIsFileExist(c.name), c.exists) << c.name;

    // Read through the engine's own line rules.
    ksHandle file = g_host.ksCreateFile("data\\SYS\\prop.TXT", 1);
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(g_host.ksReadFileLine(file), "a");
    EXPECT_STREQ(g_host.ksReadFileLine(file), "b");
    EXPECT_EQ(g_host.ksReadFileLine(file), nullptr);
    g_host.ksDestroyFile(file);

    // A missing file opened for reading fails and creates nothing; writing
    // goes to the scratch folder.
    EXPECT_EQ(g_host.ksCreateFile("none.txt", 1), nullptr);
    EXPECT_FALSE(host.HasFile("none.txt"));
    ksHandle out = g_host.ksCreateFile("out.txt", 2);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(g_host.ksWriteFileLine(out, "line"), 1);
    g_host.ksDestroyFile(out);
    std::ifstream written(host.ScratchFolder() + "out.txt", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "line\n");

    // Replacing and removing a file.
    host.AddFile("data/sys/prop.txt", "c");
    file = g_host.ksCreateFile("data/sys/prop.txt", 1);
    EXPECT_STREQ(g_host.ksReadFileLine(file), "c");
    g_host.ksDestroyFile(file);
    host.RemoveFile("DATA/sys/prop.txt");
    EXPECT_EQ(g_host.ksIsFileExist("data/sys/prop.txt"), 0);
    EXPECT_TRUE(host.Errors().empty());
}

TEST(FakeHostFiles, AFolderIsServedByItsRelativeNames)
{
    namespace fs = std::filesystem;
    FakeHost host;
    fs::path root = fs::path(host.ScratchFolder()) / "root";
    fs::create_directories(root / "data" / "Chara");
    std::ofstream(root / "data" / "Chara" / "prop.prp", std::ios::binary) << "1234";
    std::ofstream(root / "config.ini", std::ios::binary) << "x";
    ASSERT_TRUE(host.AddFolder(root.string()));
    EXPECT_FALSE(host.AddFolder((root / "missing").string()));
    EXPECT_EQ(g_host.ksIsFileExist("data/chara/PROP.prp"), 1);
    EXPECT_EQ(g_host.ksIsFileExist("config.ini"), 1);
    ksHandle file = g_host.ksCreateFile("data/chara/prop.prp", 1);
    int32_t value = 0;
    EXPECT_EQ(g_host.ksReadFileNumber(&value, file), 1);
    EXPECT_EQ(value, 0x34333231);
    EXPECT_EQ(g_host.ksReadFileNumber(&value, file), 0);
    g_host.ksDestroyFile(file);
}

TEST(FakeHostImages, ImagesKeepSizeAndPixels)
{
    FakeHost host;
    host.AddImageFile("data/a.bmp", 3, 2, 0x11223344u);
    ksHandle loaded = g_host.kstsLoadImage(0, 0, "DATA/A.BMP", 2);
    ASSERT_NE(loaded, nullptr);
    const FakeHost::Image* image = host.FindImage(loaded);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 3);
    EXPECT_EQ(image->height, 2);
    EXPECT_EQ(image->rgba[0], 0x11);
    EXPECT_EQ(image->rgba[1], 0x22);
    EXPECT_EQ(image->rgba[2], 0x33);
    EXPECT_EQ(image->rgba[3], 0x44);  // the alpha comes back from the mask
    EXPECT_EQ(g_host.kstsLoadImage(0, 0, "data/none.png", 2), nullptr);

    ksHandle made = g_host.kstsCreateImage(4, 4);
    g_host.kstsFillImage(made, 1.0f, 0.0f, 0.5f, 0.0f);
    g_host.kstsFillImageRect(made, 2, 2, 10, 10, 0.0f, 0.0f, 0.0f, 1.0f);
    const FakeHost::Image* m = host.FindImage(made);
    EXPECT_EQ(m->rgba[0], 255);
    EXPECT_EQ(m->rgba[2], 128);
    EXPECT_EQ(m->rgba[3], 0);
    EXPECT_EQ(m->rgba[(3 * 4 + 3) * 4 + 3], 255);  // (3, 3) inside the clipped rectangle
    EXPECT_EQ(m->rgba[(1 * 4 + 3) * 4 + 3], 0);    // (3, 1) outside it
    KsSize size = {};
    g_host.kstsGetImageSize(&size, made);
    EXPECT_EQ(size.width, 4);
    EXPECT_EQ(g_host.kstsCreateImage(0, 4), nullptr);
    EXPECT_EQ(host.Live(Kind::Image), 2);
}

// Without pixels an image keeps its size and name; loads, fills and text
// draws write nothing and misuse nothing.
TEST(FakeHostImages, WithoutPixelsImagesKeepOnlyTheirSize)
{
    FakeHost host;
    host.SetPixels(false);
    host.AddImageFile("data/a.bmp", 3, 2, 0x11223344u);
    ksHandle loaded = g_host.kstsLoadImage(0, 0, "data/a.bmp", 2);
    ksHandle made = g_host.kstsCreateImage(640, 480);
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(made, nullptr);
    g_host.kstsFillImage(made, 1.0f, 0.0f, 0.5f, 0.0f);
    g_host.kstsFillImageRect(made, 2, 2, 10, 10, 0.0f, 0.0f, 0.0f, 1.0f);
    ksHandle font = g_host.ksCreateChar("Gothic", 16, 400, 0, 0, 0);
    ASSERT_EQ(g_host.ksRenderChar(font, 'A'), 1);
    g_host.kstsDrawChar(made, 0, 0, font);
    const FakeHost::Image* l = host.FindImage(loaded);
    const FakeHost::Image* m = host.FindImage(made);
    EXPECT_EQ(l->width, 3);
    EXPECT_EQ(l->height, 2);
    EXPECT_TRUE(l->rgba.empty());
    EXPECT_EQ(m->width, 640);
    EXPECT_TRUE(m->rgba.empty());
    EXPECT_TRUE(host.Errors().empty());
}

// A 24-bit bitmap of 0xRRGGBB pixels, rows bottom up in B, G, R order, each
// row padded to 4 bytes.
std::vector<uint8_t> Bitmap24(int32_t width, int32_t height, uint32_t (*rgb)(int32_t x, int32_t y))
{
    const uint32_t stride = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
    std::vector<uint8_t> bytes;
    auto put = [&](uint32_t value, int count) {
        for (int i = 0; i < count; ++i)
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    put('B' | 'M' << 8, 2), put(54 + stride * height, 4), put(0, 4), put(54, 4);
    put(40, 4), put(width, 4), put(height, 4), put(1, 2), put(24, 2), put(0, 4);
    put(stride * height, 4), put(2835, 4), put(2835, 4), put(0, 4), put(0, 4);
    for (int32_t y = height - 1; y >= 0; --y) {
        for (int32_t x = 0; x < width; ++x)
            put(rgb(x, y), 3);
        for (uint32_t pad = width * 3; pad < stride; ++pad)
            bytes.push_back(0);
    }
    return bytes;
}

TEST(FakeHostImages, LoadFlagsFollowTheEngine)
{
    // 4 x 3: left half red, right half a mask black (row 0), grey 0x40 (row 1)
    // and white (row 2).
    FakeHost host;
    host.AddFile("data/m.bmp", Bitmap24(4, 3, [](int32_t x, int32_t y) -> uint32_t {
                     if (x < 2)
                         return 0xFF1000u;
                     const uint32_t greys[] = {0x000000u, 0x404040u, 0xFFFFFFu};
                     return greys[y];
                 }));
    const FakeHost::Image* masked = host.FindImage(g_host.kstsLoadImage(0, 0, "data/m.bmp", 2));
    ASSERT_NE(masked, nullptr);
    EXPECT_EQ(masked->width, 2);
    EXPECT_EQ(masked->height, 3);
    const uint8_t alphas[] = {255, 255 - 0x40, 0};
    for (int32_t y = 0; y < 3; ++y) {
        const uint8_t* p = &masked->rgba[static_cast<size_t>(y) * 2 * 4 + 4];  // (1, y)
        EXPECT_EQ(p[0], 0xFF) << y;
        EXPECT_EQ(p[1], 0x10) << y;
        EXPECT_EQ(p[2], 0x00) << y;
        EXPECT_EQ(p[3], alphas[y]) << y;
    }
    // Without flag 2 the whole file is the picture; no flags make it opaque.
    const FakeHost::Image* whole = host.FindImage(g_host.kstsLoadImage(0, 0, "data/m.bmp", 0));
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->width, 4);
    EXPECT_EQ(whole->rgba[(2 * 4 + 3) * 4 + 3], 255);
    // A picture one pixel wide has no half to take.
    host.AddFile("data/thin.bmp", Bitmap24(1, 4, [](int32_t, int32_t) -> uint32_t { return 0; }));
    EXPECT_EQ(g_host.kstsLoadImage(0, 0, "data/thin.bmp", 2), nullptr);
}

TEST(FakeHostSprites, TheTreeKeepsParentsPositionsAndDrawOrder)
{
    FakeHost host;
    ksHandle image = g_host.kstsCreateImage(32, 16);
    ksHandle a = g_host.kstsCreateSprite(image, 5, 0);
    ksHandle b = g_host.kstsCreateSprite(image, 5, 2);
    ksHandle c = g_host.kstsCreateSprite(image, 1, 1);
    EXPECT_EQ(host.DrawOrder(), (std::vector<ksHandle>{c, a, b}));
    const FakeHost::Sprite* sb = host.FindSprite(b);
    EXPECT_FALSE(sb->shown);
    EXPECT_EQ(sb->width, 32);
    EXPECT_EQ(sb->map.height, 16);

    // Shown again or moved to another level: to the end of its level.
    g_host.kstsSetSpriteDraw(a, 1);
    EXPECT_EQ(host.DrawOrder(), (std::vector<ksHandle>{c, b, a}));
    g_host.kstsSetSpriteLevel(b, 5);  // its own level: no change
    EXPECT_EQ(host.DrawOrder(), (std::vector<ksHandle>{c, b, a}));
    g_host.kstsSetSpriteLevel(c, 9);
    EXPECT_EQ(host.DrawOrder(), (std::vector<ksHandle>{b, a, c}));

    // Positions add up along the parents.
    g_host.kstsSetSpritePos(a, 10, 20);
    g_host.kstsSetSpritePos(b, 1, 2);
    g_host.kstsSetSpritePos(c, 100, 200);
    g_host.kstsConnectSprite(b, a);
    g_host.kstsConnectSprite(c, b);
    KsPoint p = {};
    g_host.kstsGetSpriteAbsPos(&p, c);
    EXPECT_EQ(p.x, 111);
    EXPECT_EQ(p.y, 222);
    g_host.kstsConnectSprite(a, c);  // a cycle is refused
    EXPECT_EQ(host.Errors().size(), 1u);
    g_host.kstsSetSpriteBlend(a, 3);
    g_host.kstsSetSpriteBlend(a, 8);  // out of range: ignored
    g_host.kstsSetSpriteMap(a, 1, 2, 3, 4);
    std::string id = [](ksHandle h) { return std::to_string(FakeHost::Id(h)); }(image);
    EXPECT_EQ(host.DumpSprites(),
              "#" + std::to_string(FakeHost::Id(a)) + " L5 pos(10,20) size(32x16) map(1,2,3,4) shown blend3 image#" + id +
                  "\n  #" + std::to_string(FakeHost::Id(b)) + " L5 pos(1,2) size(32x16) map(0,0,32,16) hidden blend0 image#" +
                  id + "\n    #" + std::to_string(FakeHost::Id(c)) +
                  " L9 pos(100,200) size(32x16) map(0,0,32,16) shown blend0 image#" + id + "\n");

    // Destroying an image detaches it; destroying a parent frees its children.
    g_host.kstsDestroyImage(image);
    EXPECT_EQ(host.FindSprite(a)->image, nullptr);
    g_host.kstsDestroySprite(a);
    EXPECT_EQ(host.FindSprite(b)->parent, nullptr);
    // A second destroy of one handle is an error of the caller.
    g_host.kstsDestroySprite(a);
    EXPECT_EQ(host.Errors().size(), 2u);
    EXPECT_EQ(host.Destroyed(Kind::Sprite), 1);
    EXPECT_EQ(host.Live(Kind::Sprite), 2);
}

// kstsRotateSpriteNone takes back every rotation, as the engine resets the
// sprite's whole rotation matrix; the pivot stays. A mirror turn drawn again
// each frame (none, then 180 about Y) stays one turn.
TEST(FakeHostSprites, RotateNoneTakesBackEveryRotation)
{
    FakeHost host;
    ksHandle image = g_host.kstsCreateImage(32, 16);
    ksHandle s = g_host.kstsCreateSprite(image, 0, 0);
    const FakeHost::Sprite* sprite = host.FindSprite(s);
    g_host.kstsSetSpritePivot(s, 0.5f, 0.0f);
    g_host.kstsRotateSpriteY(s, 180.0f);
    g_host.kstsRotateSpriteZ(s, 90.0f);
    g_host.kstsRotateSpriteNone(s);
    EXPECT_EQ(sprite->rotationY, 0.0f);
    EXPECT_EQ(sprite->rotationZ, 0.0f);
    EXPECT_EQ(sprite->pivotX, 0.5f);
    for (int frame = 0; frame < 3; ++frame) {
        g_host.kstsRotateSpriteNone(s);
        g_host.kstsRotateSpriteY(s, 180.0f);
    }
    EXPECT_EQ(sprite->rotationY, 180.0f);
    EXPECT_TRUE(host.Errors().empty());
}

TEST(FakeHostTime, WaitsAdvanceTheFrameClockAndTheCapEndsTheGame)
{
    FakeHost host;
    host.SetExitFrame(3);
    host.SetLateFrames({1});
    g_host.ksSetFPS(50);
    EXPECT_EQ(g_host.ksIsExit(), 0);
    EXPECT_EQ(g_host.ksWaitTime(), 0);
    EXPECT_EQ(g_host.ksWaitTime(), 1);  // frame 1 is late
    EXPECT_EQ(g_host.ksIsDelayTime(), 1);
    EXPECT_EQ(host.Frame(), 2);
    EXPECT_EQ(g_host.ksGetTimeCount(), 40);
    EXPECT_EQ(g_host.ksIsExit(), 0);
    g_host.kstsRenderWait();
    EXPECT_EQ(host.Frame(), 3);
    EXPECT_EQ(g_host.ksIsExit(), 1);
    EXPECT_EQ(g_host.ksWaitEvent(-1), 1);

    FakeHost other;  // a new host is current and starts afresh
    EXPECT_EQ(FakeHost::Current(), &other);
    EXPECT_EQ(g_host.ksIsExit(), 0);
    g_host.ksExit();
    EXPECT_EQ(g_host.ksIsExit(), 1);
}

TEST(FakeHostInput, ScriptedStatesAppearFromTheirFrame)
{
    FakeHost host;
    int pad = host.AddPad("Pad A");
    EXPECT_EQ(pad, 1);
    EXPECT_EQ(g_host.ksGetInputCount(), 2);
    char name[8];
    g_host.ksGetInputName(name, sizeof name, 1);
    EXPECT_STREQ(name, "Pad A");
    host.ScriptInput(pad, 2, 1u << 4 | 1u << 0);
    host.ScriptInput(pad, 4, 0);
    ksHandle input = g_host.ksGetInputDevice(pad);
    int32_t seen[6] = {};
    for (int frame = 0; frame < 6; ++frame) {
        g_host.ksClearInput(input);
        seen[frame] = g_host.ksGetInputState(input, 4);
        if (frame == 2) {
            int32_t button = -1, state = -1;
            EXPECT_EQ(g_host.ksGetInputEvent(&button, &state, input), 1);
            EXPECT_EQ(button, 0);
            EXPECT_EQ(g_host.ksGetInputEvent(&button, &state, input), 1);
            EXPECT_EQ(button, 4);
            EXPECT_EQ(state, 1);
            EXPECT_EQ(g_host.ksGetInputEvent(&button, &state, input), 0);
        }
        g_host.ksWaitTime();
    }
    EXPECT_EQ(std::vector<int32_t>(seen, seen + 6), (std::vector<int32_t>{0, 0, 1, 1, 0, 0}));
    EXPECT_EQ(g_host.ksGetInputState(input, 36), 0);
    g_host.ksDestroyInput(input);
    EXPECT_EQ(g_host.ksGetInputDevice(2), nullptr);

    // Mouse events are taken from their frame on.
    host.ScriptMouse(1, 0, 5, 6);
    host.ScriptMouse(0, 3, 1, 2);
    FakeHost::MouseEvent got = {};
    g_host.ksClearMouse();  // frame 6: both
    EXPECT_EQ(g_host.ksGetMouse(&got.type, &got.x, &got.y), 1);
    EXPECT_EQ(got.type, 3);
    EXPECT_EQ(g_host.ksGetMouse(&got.type, &got.x, &got.y), 1);
    EXPECT_EQ(got.x, 5);
    EXPECT_EQ(g_host.ksGetMouse(&got.type, &got.x, &got.y), 0);
    int32_t x = 0, y = 0;
    g_host.ksGetMousePos(&x, &y);
    EXPECT_EQ(y, 6);
    EXPECT_TRUE(host.Errors().empty());
}

TEST(FakeHostWindow, MessagesAreRecordedAndAnsweredInTurn)
{
    FakeHost host;
    host.AnswerMessages({1});
    EXPECT_EQ(g_host.ksMessage("q", "cap", 1), 1);
    EXPECT_EQ(g_host.ksMessage("r", "cap", 0), 0);
    ASSERT_EQ(host.Messages().size(), 2u);
    EXPECT_EQ(host.Messages()[0].caption, "cap");
    EXPECT_EQ(host.Messages()[1].text, "r");
    g_host.ksSetTitle("title");
    EXPECT_EQ(host.Title(), "title");
    EXPECT_EQ(host.CallsOf("ksMessage"), (std::vector<std::string>{"ksMessage q", "ksMessage r"}));
    // Functions the host does not model are recorded and give 0.
    EXPECT_EQ(g_host.ksPlayMidi(), 0);
    EXPECT_EQ(host.Count("ksPlayMidi"), 1);
}

TEST(FakeHostLifetime, AfterTheHostTheTableDoesNothing)
{
    ksHandle image;
    {
        FakeHost host;
        image = g_host.kstsCreateImage(2, 2);
    }
    EXPECT_EQ(FakeHost::Current(), nullptr);
    g_host.kstsDestroyImage(image);  // a late release is harmless
    EXPECT_EQ(g_host.ksIsFileExist("x"), 0);
}
