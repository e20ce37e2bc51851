// The image object host functions in the engine over a Draw-unit stand-in
// (an image list in RGB565, a sprite screen with four levels and a screen
// image): creation with its size checks and zeroed pixels, loading with the
// alpha and mask flags, copies that own or share their pixels, writing that
// never damages an existing file, the screen image and TSS mode.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "blit/dimgblt.h"
#include "engine/engine.h"
#include "graphics/dimgload.h"
#include "graphics/dimgsave.h"
#include "graphics/dscreenimages.h"
#include "graphics/dspriteimage.h"
#include "graphics/dspritescreen.h"
#include "hostapi/hostcell.h"
#include "hostapi/ks_builtins.h"
#include "hostapi/ks_hostapi.h"
#include "tests/engine/engine_support.h"
#include "hostapi/ks_image.h"
#include "tests/vm/vm_support.h"
#include "vm/vmbuiltin.h"
#include "vm/vmbuiltinregs.h"

using namespace kevra;
using namespace enginetest;

namespace {

using Bytes = std::vector<uint8_t>;

// Reads the whole file into memory; a file that cannot be opened gives an empty vector, so
// byte-for-byte comparisons of a file before and after a refused write need no separate existence
// check.
Bytes DiskBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The blitter's RGB565 value of a colour.
uint16_t Rgb565(int r, int g, int b) {
    // Converts one pixel through the blitter itself, so the expected values carry the same
    // rounding as the images under test rather than a hand-written RGB565 formula.
    DMemImage from, to;
    from.Create(1, 1, DPF_RGB24);
    to.Create(1, 1, DPF_RGB565);
    uint8_t* p = from.GetPixelAddress(0, 0);
    p[0] = uint8_t(r), p[1] = uint8_t(g), p[2] = uint8_t(b);
    DimgCopyConvert(to, from, 1, 1, 0, 0, 0, 0);
    uint16_t v;
    std::memcpy(&v, to.GetPixelAddress(0, 0), 2);
    return v;
}

// The blitter's RGB24 colour of an RGB565 value.
std::vector<int> Rgb(uint16_t v) {
    // The inverse trip through the blitter, used to compare pixels read back from written files
    // against the RGB565 pixels they came from.
    DMemImage from, to;
    from.Create(1, 1, DPF_RGB565);
    to.Create(1, 1, DPF_RGB24);
    std::memcpy(from.GetPixelAddress(0, 0), &v, 2);
    DimgCopyConvert(to, from, 1, 1, 0, 0, 0, 0);
    const uint8_t* p = to.GetPixelAddress(0, 0);
    return {p[0], p[1], p[2]};
}

class ImageFunctions : public ::testing::Test {
protected:
    void SetUp() override {
        // Each process gets its own folder, and the engine image path points into it; the tests
        // save pictures to folder + name and then load or write them by bare name, so bare names
        // resolve against this folder.
        folder = Slashes(ProcessFolder("ks_image_test"));
        std::string image = folder + "main.mei";
        std::strncpy(Engine().imagePath, image.c_str(), sizeof Engine().imagePath - 1);

        // Images made through this list are RGB565, which is why Pixel reads exactly 2 bytes per
        // pixel.
        list.SetImageFormat(DPF_RGB565);
        // The 64-pixel width here is what the screen image test expects from ksGetScreen.
        ASSERT_TRUE(backBuffer.Create(64, 48, DPF_RGB565));
        screenImage.Create(1);
        ASSERT_TRUE(screenImage->Attach(&list, &backBuffer));
        ASSERT_TRUE(sprites.Create(DRefPtr<DSpriteImage>(screenImage)));
        // Four levels means only 0 to 3 are valid; the creation and load tests rely on level 4 and
        // level 7 being refused.
        ASSERT_TRUE(sprites.SetLevelCount(4));
        KsImageDisplay display;
        display.images = &list;
        display.sprites = &sprites;
        // This screen is attached to the same sprite image as the sprite screen; the slot test
        // compares the object a script gets for the screen with it.
        display.screen.Create(1);
        ASSERT_TRUE(display.screen->Attach(DRefPtr<DSpriteImage>(screenImage)));
        g_imageDisplay.Set(&display);
    }
    void TearDown() override {
        // TSS mode is switched off first, so a test that fails while in TSS mode cannot leave
        // later tests refusing every image call; the display is removed before the sprite screen
        // it points to is destroyed.
        VmSetTssMode(false);
        g_imageDisplay.Set(nullptr);
        sprites.Destroy();
        DeleteFolderFiles(folder);
        RemoveDirectoryA(folder.c_str());
    }
    // Looks the handle up in the host cell table as an image cell; a destroyed or foreign handle
    // yields a null sprite, which the tests use to prove that a destroy took effect or was
    // ignored.
    static DRefPtr<DSpriteImage> Sprite(ksHandle h) {
        DRefPtr<CImage> image = HostCellObject(h, KS_CELL_IMAGE, "test").StaticCast<CImage>();
        return image ? image->GetImage() : DRefPtr<DSpriteImage>();
    }
    // Reads the raw 2-byte pixel at (x, y); this is valid only for RGB565 images, which is the
    // list format set in SetUp.
    static uint16_t Pixel(ksHandle h, int x, int y) {
        DRefPtr<DImage> pixels = Sprite(h)->GetPixels();
        uint16_t v;
        std::memcpy(&v, pixels->GetPixelAddress(x, y), 2);
        return v;
    }
    // An RGBA32 picture saved as PNG (alpha kept) in the folder.
    void SavePicture(const std::string& name, int w, int h, void (*colour)(int, int, uint8_t*)) {
        // The callback writes 4 bytes per pixel (R, G, B, A in that order), and the file is PNG so
        // that the alpha the load flags read is kept.
        DMemImage picture;
        ASSERT_TRUE(picture.Create(uint32_t(w), uint32_t(h), DPF_RGBA32));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                colour(x, y, picture.GetPixelAddress(x, y));
        ASSERT_TRUE(DimgSaveFile((folder + name).c_str(), DIMG_SAVE_PNG, picture));
    }

    std::string folder;
    DScreenImageList list;
    DMemImage backBuffer;
    DRefPtr<DScreenImage> screenImage;
    DSpriteScreen sprites;
};

// Zero, negative and oversized sizes are all refused, including the 0x7FFFFFFF square, whose pixel
// count cannot be held in 32 bits.
TEST_F(ImageFunctions, CreateChecksSizesAndLevelsAndClearsPixels) {
    for (auto size : {std::pair<int, int>{0, 10}, {10, 0}, {-1, 10}, {10, -5}, {40000, 1},
                      {0x7FFFFFFF, 0x7FFFFFFF}, {16384, 16384}})
        EXPECT_EQ(ksCreateImage(size.first, size.second, 0, 8), nullptr) << size.first << "x" << size.second;
    // With flag 0 the level must exist; flag 8 (see the next case) accepts even level 99.
    EXPECT_EQ(ksCreateImage(8, 8, 4, 0), nullptr);   // no such level
    EXPECT_EQ(ksCreateImage(8, 8, -1, 0), nullptr);
    ksHandle any = ksCreateImage(8, 8, 99, 8);        // flag 8 ignores the level
    ASSERT_NE(any, nullptr);
    // A level with flag 0 gives an image that is drawn; flag 2 (the hidden image below) gives one
    // that is not.
    ksHandle shown = ksCreateImage(13, 7, 3, 0);
    ASSERT_NE(shown, nullptr);
    DRefPtr<DSpriteImage> s = Sprite(shown);
    EXPECT_EQ(s->GetWidth(), 13);
    EXPECT_EQ(s->GetHeight(), 7);
    EXPECT_TRUE(s->IsDraw());
    // Each pixel of a new image is 0.
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x)
            ASSERT_EQ(Pixel(shown, x, y), 0);
    ksHandle hidden = ksCreateImage(4, 4, 0, 2);
    ASSERT_NE(hidden, nullptr);
    EXPECT_FALSE(Sprite(hidden)->IsDraw());
    // After destroy, Sprite on the handle finds no image, so the handle is dead rather than
    // dangling.
    for (ksHandle h : {any, shown, hidden})
        ksDestroyImage(h);
    EXPECT_EQ(Sprite(any), nullptr);
}

TEST_F(ImageFunctions, LoadPlainWithAlphaAndMasked) {
    // Pixel (x, y) gets R = 40x, G = 100 + 50y, B = 200, A = 50x + 10; for example (2, 1) is R 80,
    // G 150, B 200, the value checked below.
    SavePicture("pic.png", 5, 3, [](int x, int y, uint8_t* p) {
        p[0] = uint8_t(40 * x), p[1] = uint8_t(100 + 50 * y), p[2] = 200, p[3] = uint8_t(50 * x + 10);
    });
    EXPECT_EQ(ksLoadImage("missing.png", 0, 8), nullptr);
    EXPECT_EQ(ksLoadImage("pic.png", 7, 0), nullptr);  // no such level
    // Flag 0 loads the colour only and leaves the alpha plane disabled.
    ksHandle plain = ksLoadImage("pic.png", 1, 0);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(Sprite(plain)->GetWidth(), 5);
    EXPECT_EQ(Pixel(plain, 2, 1), Rgb565(80, 150, 200));
    EXPECT_FALSE(Sprite(plain)->IsAlphaEnabled());
    // With flag 1 the plane holds the loaded alpha (transparency) shifted to 5 bits.
    ksHandle alpha = ksLoadImage("pic.png", 0, 1 | 8);
    ASSERT_NE(alpha, nullptr);
    ASSERT_TRUE(Sprite(alpha)->IsAlphaEnabled());
    const uint8_t* plane = Sprite(alpha)->GetAlphaPlane().Get();
    // Row 1 of the 5-wide plane starts at index 5, and alpha depends only on x. For x = 0, A = 10
    // gives (255 - 10) >> 3 = 30; for x = 4, A = 210 gives 45 >> 3 = 5.
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(plane[5 + x], (255 - (50 * x + 10)) >> 3) << x;
    // Flag 16 on an odd width: colour from the left 2 columns, mask from columns 2 and 3.
    ksHandle masked = ksLoadImage("pic.png", 0, 16 | 8);
    ASSERT_NE(masked, nullptr);
    EXPECT_EQ(Sprite(masked)->GetWidth(), 2);
    EXPECT_EQ(Pixel(masked, 1, 2), Rgb565(40, 200, 200));
    const uint8_t* mask = Sprite(masked)->GetAlphaPlane().Get();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x) {
            // The mask is the rounded grey of the mask column, shifted to 5 bits. For x = 0, y = 0
            // (column 2): 80 × 0.3 + 100 × 0.59 + 200 × 0.11 = 105, and 105 >> 3 = 13.
            const double grey = (40.0 * (x + 2)) * 0.3 + (100.0 + 50 * y) * 0.59 + 200 * 0.11;
            EXPECT_EQ(mask[y * 2 + x], int(std::lrint(grey)) >> 3) << x << "," << y;
        }
    for (ksHandle h : {plain, alpha, masked})
        ksDestroyImage(h);
}

TEST_F(ImageFunctions, CopyOwnsDuplicateSharesAndFlags) {
    ksHandle source = ksCreateImage(6, 4, 0, 2);
    ASSERT_NE(source, nullptr);
    // The red pixel is set before copying, so both the copy and the duplicate must show it.
    Sprite(source)->PutPixel(1, 1, 0xF800);
    ksHandle copy = ksCopyImage(source, 0, 8);
    ksHandle dup = ksDuplicateImage(source, 0, 6 | 8);
    ksHandle hiddenDup = ksDuplicateImage(dup, 1, 2);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(dup, nullptr);
    ASSERT_NE(hiddenDup, nullptr);
    // With flag 8 a copy keeps the source's hidden state. Flags 6 = 2 | 4 on the duplicate end up
    // drawn, so 4 wins over 2.
    EXPECT_FALSE(Sprite(copy)->IsDraw());  // the source's draw flag
    EXPECT_TRUE(Sprite(dup)->IsDraw());     // 2 then 4
    EXPECT_FALSE(Sprite(hiddenDup)->IsDraw());
    // A change to the source after copying shows through the duplicate, which shares its pixels,
    // but not through the copy, which owns its own.
    Sprite(source)->PutPixel(2, 2, 0x07E0);
    EXPECT_EQ(Pixel(copy, 1, 1), 0xF800);
    EXPECT_EQ(Pixel(copy, 2, 2), 0);
    EXPECT_EQ(Pixel(dup, 2, 2), 0x07E0);
    // A null source and a missing level (9) both refuse.
    EXPECT_EQ(ksCopyImage(nullptr, 0, 8), nullptr);
    EXPECT_EQ(ksCopyImage(source, 9, 0), nullptr);
    for (ksHandle h : {source, copy, dup, hiddenDup})
        ksDestroyImage(h);
}

TEST_F(ImageFunctions, WriteBothTypesAndNeverDamageAFile) {
    ksHandle image = ksCreateImage(3, 2, 0, 8);
    ASSERT_NE(image, nullptr);
    Sprite(image)->PutPixel(0, 0, 0xF81F);
    // Type 1 writes BMP and type 2 writes PNG; each returns 1 on success.
    EXPECT_EQ(ksWriteImage("out.bmp", 1, image), 1);
    EXPECT_EQ(ksWriteImage("out.png", 2, image), 1);
    // A 3x2 24-bit BMP has a 54-byte header and rows of 3 × 3 = 9 bytes padded to 12, so 54 + 2 ×
    // 12 = 78 bytes.
    EXPECT_EQ(DiskBytes(folder + "out.bmp").size(), 54u + 2u * 12u);
    DFile f;
    ASSERT_TRUE(f.Open((folder + "out.png").c_str(), DFILE_READ));
    DMemImage back;
    ASSERT_TRUE(DimgLoad(f, back));
    EXPECT_EQ(back.GetFormat(), DPF_RGB24);  // RGB565 has no alpha
    const uint8_t* p = back.GetPixelAddress(0, 0);
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2]}), Rgb(0xF81F));
    // The green byte is 0 because the green bits of 0xF81F are all zero.
    EXPECT_EQ(p[1], 0);
    f.Close();
    // An unknown type and a failing write keep the old file.
    const Bytes old = DiskBytes(folder + "out.bmp");
    EXPECT_EQ(ksWriteImage("out.bmp", 3, image), 0);
    EXPECT_EQ(ksWriteImage("out.bmp", 0, image), 0);
    EXPECT_EQ(DiskBytes(folder + "out.bmp"), old);
    EXPECT_EQ(ksWriteImage("no/such/folder.bmp", 1, image), 0);
    EXPECT_EQ(ksWriteImage("out.bmp", 1, nullptr), 0);
    EXPECT_EQ(ksWriteImage(nullptr, 1, image), 0);
    // Names that do not fit a path write nothing: "./" steps whose first 260
    // bytes end at "cut.bm", cut there, would write that file.
    std::string steps;
    // 127 steps of "./" are 254 bytes, and 254 + 6 for "cut.bm" makes exactly 260.
    for (int i = 0; i < 127; ++i)
        steps += "./";
    EXPECT_EQ(ksWriteImage((steps + "cut.bmp-and-more.bmp").c_str(), 1, image), 0);
    // The truncated name must not exist, which shows that an over-long name is refused rather than
    // cut.
    EXPECT_EQ(GetFileAttributesA((folder + "cut.bm").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(ksWriteImage((std::string(300, 'w') + ".bmp").c_str(), 1, image), 0);
    ksDestroyImage(image);
}

TEST_F(ImageFunctions, ScreenImageAndTssMode) {
    ksHandle a = ksGetScreen();
    // Each call gives a new handle, but both handles resolve to the same sprite, so destroying one
    // leaves the other usable.
    ksHandle b = ksGetScreen();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(Sprite(a), Sprite(b));
    EXPECT_EQ(Sprite(a)->GetWidth(), 64);
    EXPECT_EQ(ksWriteImage("screen.bmp", 1, a), 1);
    ksHandle image = ksCreateImage(4, 4, 0, 8);
    // In TSS mode screen access, creation, copying and writing all refuse.
    VmSetTssMode(true);
    EXPECT_EQ(ksGetScreen(), nullptr);
    EXPECT_EQ(ksCreateImage(4, 4, 0, 8), nullptr);
    EXPECT_EQ(ksCopyImage(image, 0, 8), nullptr);
    EXPECT_EQ(ksWriteImage("tss.bmp", 1, image), 0);
    // Destroy is also ignored in TSS mode, so the handle still resolves once the mode is switched
    // off and must be destroyed again.
    ksDestroyImage(image);  // nothing in TSS mode
    VmSetTssMode(false);
    EXPECT_NE(Sprite(image), nullptr);
    for (ksHandle h : {a, b, image})
        ksDestroyImage(h);
}

// Without the Draw unit every image function fails.
TEST_F(ImageFunctions, NothingWithoutTheDrawUnit) {
    // The picture exists on disk, so a null result from load comes only from the missing display.
    g_imageDisplay.Set(nullptr);
    SavePicture("p.png", 2, 2, [](int, int, uint8_t* p) { p[0] = p[1] = p[2] = p[3] = 9; });
    EXPECT_EQ(ksCreateImage(4, 4, 0, 8), nullptr);
    EXPECT_EQ(ksLoadImage("p.png", 0, 8), nullptr);
    EXPECT_EQ(ksGetScreen(), nullptr);
}

// The built-in slots from a script: load a picture, make it current, copy it,
// write it, set and read the text layout, take the screen image; and the
// run-time errors of failed loads, creations and writes.
std::vector<std::string>* g_errors = nullptr;
// Collects the built-in run-time error messages while a test has pointed g_errors at its vector,
// and drops them otherwise.
void RecordError(const char* message, CVmContext*) {
    if (g_errors)
        g_errors->push_back(message);
}

// Adds the registered image built-ins and error capture on top of the Draw-unit fixture.
class ImageSlots : public ImageFunctions {
protected:
    void SetUp() override {
        ImageFunctions::SetUp();
        HostRegisterImageBuiltins();
        g_errors = &errors;
        VmSetBuiltinErrorHandler(&RecordError);
    }
    void TearDown() override {
        // Script state is released before the base TearDown removes the display and the folder.
        h.Reset();
        VmClearRegisters();
        VmSetBuiltinErrorHandler(nullptr);
        g_errors = nullptr;
        ImageFunctions::TearDown();
    }
    // Runs the body; true when the script went on to its end.
    bool Script(const std::string& body) { return h.RunBody(body, 12, 11, 1000); }
    vmtest::Harness h;
    std::vector<std::string> errors;
};

TEST_F(ImageSlots, LoadSelectCopyWriteAndTextLayout) {
    SavePicture("pic.png", 4, 3, [](int x, int y, uint8_t* p) {
        p[0] = uint8_t(60 * x), p[1] = uint8_t(80 * y), p[2] = 30, p[3] = 255;
    });
    // The results land in g6 (loaded), g7 (copy), g10 (duplicate), g8 (layout array), g9 (screen)
    // and g5 (a new 5-wide image); the checks below read them back from those registers.
    ASSERT_TRUE(Script(
        "  movs g1, \"pic.png\"\n  movi g2, 0\n  movi g3, 8\n  call @74 (g1, g2, g3)\n  mov g6, g0\n"
        "  call @149 (g6)\n"
        "  movi g2, 0\n  movi g3, 8\n  call @177 (g2, g3)\n  mov g7, g0\n"
        "  movi g2, 0\n  movi g3, 8\n  call @161 (g2, g3)\n  mov g10, g0\n"
        "  movs g1, \"written.bmp\"\n  movi g2, 1\n  call @216 (g1, g2)\n"
        "  movi g1, 1\n  movi g2, 2\n  movi g3, 30\n  movi g4, 40\n  call @83 (g1, g2, g3, g4)\n"
        "  movi g1, 1\n  call @84 (g1)\n"
        "  call @82 (g8)\n"
        "  call @150 ()\n  mov g9, g0\n"
        "  movi g1, 5\n  movi g2, 6\n  movi g3, 0\n  movi g4, 8\n  call @105 (g1, g2, g3, g4)\n  mov g5, g0\n"));
    EXPECT_TRUE(errors.empty()) << errors.front();
    ASSERT_EQ(h.G(6).kind, VALUE_IMAGE);
    auto* loaded = static_cast<CImage*>(h.G(6).Object());
    auto* copy = static_cast<CImage*>(h.G(7).Object());
    auto* dup = static_cast<CImage*>(h.G(10).Object());
    auto* made = static_cast<CImage*>(h.G(5).Object());
    ASSERT_TRUE(loaded && copy && dup && made);
    // The copy has its own pixel buffer, while the duplicate's pixel pointer equals the loaded
    // image's.
    EXPECT_NE(copy->GetImage()->GetPixels().Get(), loaded->GetImage()->GetPixels().Get());
    EXPECT_EQ(dup->GetImage()->GetPixels().Get(), loaded->GetImage()->GetPixels().Get());
    EXPECT_EQ(made->GetImage()->GetWidth(), 5);
    EXPECT_EQ(loaded->textMode, 1);
    // The layout array is keyed "0" to "3" and holds the four values the script passed in.
    EXPECT_EQ(h.G(8).GetArrayItem("0")->ToInt(), 1);
    EXPECT_EQ(h.G(8).GetArrayItem("1")->ToInt(), 2);
    EXPECT_EQ(h.G(8).GetArrayItem("2")->ToInt(), 30);
    EXPECT_EQ(h.G(8).GetArrayItem("3")->ToInt(), 40);
    EXPECT_EQ(h.G(9).Object(), g_imageDisplay.Get().screen.Get());
    // The written file holds the loaded picture in the screen's colours.
    DFile f;
    ASSERT_TRUE(f.Open((folder + "written.bmp").c_str(), DFILE_READ));
    DMemImage back;
    ASSERT_TRUE(DimgLoad(f, back));
    ASSERT_EQ(back.GetWidth(), 4);
    // Each written pixel is compared with the loaded RGB565 pixel converted by the blitter, so
    // only the file writing itself is under test.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const uint8_t* p = back.GetPixelAddress(x, y);
            uint16_t v;
            std::memcpy(&v, loaded->GetImage()->GetPixels()->GetPixelAddress(x, y), 2);
            EXPECT_EQ((std::vector<int>{p[0], p[1], p[2]}), Rgb(v)) << x << "," << y;
        }
}

TEST_F(ImageSlots, FailuresAreRunTimeErrors) {
    // Each run is separate, and errors accumulate in order across runs; the three failures are a
    // missing file, a zero-width creation, and a write with type 3.
    Script("  movs g1, \"missing.png\"\n  movi g2, 0\n  movi g3, 8\n  call @74 (g1, g2, g3)\n");
    Script("  movi g1, 0\n  movi g2, 6\n  movi g3, 0\n  movi g4, 8\n  call @105 (g1, g2, g3, g4)\n");
    Script("  movi g1, 4\n  movi g2, 4\n  movi g3, 0\n  movi g4, 8\n  call @105 (g1, g2, g3, g4)\n"
           "  call @149 (g0)\n  movs g1, \"x.bmp\"\n  movi g2, 3\n  call @216 (g1, g2)\n");
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0], "イメージを読み込めません。\n\"missing.png\"");
    EXPECT_EQ(errors[1], "イメージを作成できません。\nメモリが不足しています。");
    EXPECT_EQ(errors[2], "イメージを書き出せません。\n\"x.bmp\"");
    // The refused write left no file behind.
    EXPECT_EQ(GetFileAttributesA((folder + "x.bmp").c_str()), INVALID_FILE_ATTRIBUTES);
    // Selecting an integer raises the type mismatch and leaves no current image.
    Script("  movi g1, 3\n  call @149 (g1)\n");
    EXPECT_EQ(VmCurrentObject(VALUE_IMAGE)->Get(), nullptr);
}

}  // namespace
