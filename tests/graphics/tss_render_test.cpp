// The TSS unit on Wine's Direct3D 7 (wined3d over llvmpipe, in a window on
// Xvfb): pixels of the back buffer after a render for opaque and blended
// quads, rotation, levels and wipes; draw calls counted through a hook
// device; a forced single-texture device, lost surfaces, failed uploads,
// texture sizes and edges, and the refused levels and clamped windows.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "framework/dwindow.h"
#include "graphics/tssmanager.h"
#include "tests/framework/fw_support.h"

namespace kevra {
namespace {

constexpr int kW = 320, kH = 240;

// Fills a BGRA picture of w x h pixels from colour(x, y); false when it
// cannot be made.
template <class Colour>
bool Picture(DMemImage& pic, int w, int h, Colour colour) {
    if (!pic.Create(w, h, DPF_BGRA32)) return false;
    for (int y = 0; y < h; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(pic.GetPixelAddress(0, y));
        for (int x = 0; x < w; ++x) row[x] = colour(x, y);
    }
    return true;
}

// Each colour channel of a 0xRRGGBB pixel is the grey level v within 1.
void ExpectGrey(uint32_t p, int v) {
    for (int shift : {0, 8, 16}) {
        EXPECT_NEAR(static_cast<int>((p >> shift) & 0xFF), v, 1) << std::hex << p;
    }
}

// Counts and forwards the render pass's device calls.
class CountingDevice : public DtssDevice {
public:
    explicit CountingDevice(DtssManager& m) : m_(m) {}
    void SetRenderState(uint32_t state, uint32_t value) override {
        ++states;
        m_.RealDevice()->SetRenderState(state, value);
    }
    void SetTexture(uint32_t stage, void* texture) override {
        ++textures;
        m_.RealDevice()->SetTexture(stage, texture);
    }
    void SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) override {
        if (type == kD3dTssMagFilter && stage == 0) ++filters;
        m_.RealDevice()->SetTextureStageState(stage, type, value);
    }
    void DrawIndexedPrimitive(const DtssVertex* v, uint32_t n, const uint16_t* i,
                              uint32_t m) override {
        ++draws;
        vertices += n;
        m_.RealDevice()->DrawIndexedPrimitive(v, n, i, m);
    }
    int draws = 0, states = 0, textures = 0, filters = 0;
    uint64_t vertices = 0;

private:
    DtssManager& m_;
};

class TssRender : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        window_ = fwtest::CreateSuiteWindow("tss test", WS_POPUP | WS_VISIBLE, 0, kW, kH);
        ASSERT_NE(window_, nullptr);
    }
    static void TearDownTestSuite() { fwtest::DestroySuiteWindow(window_); }
    void TearDown() override {
        m_.Destroy();
        fwtest::Pump();
    }
    // Starts the unit with point sampling (exact texels) and, unless asked
    // not to, a black opaque background sprite at level 0.
    void Start(uint32_t flags = TSS_POINT_SAMPLING, bool background = true) {
        ASSERT_NE(window_, nullptr);
        fwtest::Pump();
        ASSERT_TRUE(m_.Create(*window_, flags));
        if (background) {
            bg_ = Sprite(Solid(8, 8, 0xFF000000u), 0);
            bg_->SetSize(kW, kH);
        }
    }
    DRefPtr<DtssImage> Solid(int w, int h, uint32_t bgra) {
        DMemImage pic;
        EXPECT_TRUE(Picture(pic, w, h, [bgra](int, int) { return bgra; }));
        return m_.CreateImage(0, 0, pic);
    }
    DRefPtr<DtssSprite> Sprite(const DRefPtr<DtssImage>& image, int32_t level, int x = 0,
                               int y = 0) {
        DRefPtr<DtssSprite> s = m_.CreateSprite(image, level);
        EXPECT_TRUE(s);
        if (s) {
            s->SetPos(x, y);
            s->SetDraw(true);
        }
        return s;
    }
    void Frame() {
        ASSERT_TRUE(m_.Render());
        ASSERT_TRUE(m_.ReadBackBuffer(back_));
    }
    uint32_t Px(int x, int y) {
        return *reinterpret_cast<const uint32_t*>(back_.GetPixelAddress(x, y)) & 0xFFFFFFu;
    }

    static DWindow* window_;
    DtssManager m_;
    DRefPtr<DtssSprite> bg_;
    DMemImage back_;
};
DWindow* TssRender::window_ = nullptr;

TEST_F(TssRender, CreatesTheHardwareDeviceWithBgraTextures) {
    Start();
    EXPECT_TRUE(m_.IsCreated());
    EXPECT_TRUE(m_.IsHardware());
    EXPECT_TRUE(m_.IsMultitexture());
    EXPECT_EQ(m_.TextureFormat(), 2);
    EXPECT_EQ(m_.BackFormat(), 2);
    int32_t w = 0, h = 0;
    m_.GetWindowSize(&w, &h);
    EXPECT_EQ(w, kW);
    EXPECT_EQ(h, kH);
    EXPECT_FALSE(m_.Create(*window_, 0));  // already created
    EXPECT_TRUE(m_.SetWindowSize(kW, kH)); // the same size does nothing
}

TEST_F(TssRender, GdiModeCountNeverGoesBelowZero) {
    Start();
    // A leave without an enter keeps the count at 0, so the next enter
    // still turns GDI mode on.
    m_.UseGdi(false);
    EXPECT_EQ(m_.GdiCount(), 0);
    m_.UseGdi(true);
    m_.UseGdi(true);
    EXPECT_EQ(m_.GdiCount(), 2);
    m_.UseGdi(false);
    EXPECT_EQ(m_.GdiCount(), 1);
    m_.UseGdi(false);
    m_.UseGdi(false);
    EXPECT_EQ(m_.GdiCount(), 0);
}

TEST_F(TssRender, SoftwareFlagChoosesTheEmulationDevice) {
    Start(TSS_SOFTWARE | TSS_NO_HALF_PIXEL);
    EXPECT_FALSE(m_.IsHardware());
    EXPECT_EQ(m_.Flags() & (TSS_NO_HALF_PIXEL | TSS_POINT_SAMPLING), uint32_t{TSS_POINT_SAMPLING});
    // Point sampling cannot be chosen on the software device.
    m_.SetLinearMode(false);
    EXPECT_EQ(m_.Flags() & TSS_POINT_SAMPLING, 0u);
    auto red = Sprite(Solid(4, 4, 0xFFFF0000u), 1, 10, 10);
    red->SetSize(20, 20);
    Frame();
    EXPECT_EQ(Px(10, 10), 0xFF0000u);
    EXPECT_EQ(Px(29, 29), 0xFF0000u);
    EXPECT_EQ(Px(30, 30), 0u);
}

TEST_F(TssRender, OpaqueQuadHasExactEdges) {
    Start();
    auto red = Sprite(Solid(16, 16, 0xFFFF0000u), 1, 100, 50);
    red->SetSize(100, 40);
    Frame();
    EXPECT_EQ(Px(99, 60), 0u);
    EXPECT_EQ(Px(100, 60), 0xFF0000u);
    EXPECT_EQ(Px(199, 60), 0xFF0000u);
    EXPECT_EQ(Px(200, 60), 0u);
    EXPECT_EQ(Px(150, 49), 0u);
    EXPECT_EQ(Px(150, 50), 0xFF0000u);
    EXPECT_EQ(Px(150, 89), 0xFF0000u);
    EXPECT_EQ(Px(150, 90), 0u);
}

TEST_F(TssRender, HalfAlphaWhiteOverBlackIsHalfGrey) {
    Start();
    // Texture alpha 128 and the vertex alpha 1.0, blend mode 1.
    auto white = Sprite(Solid(8, 8, 0x80FFFFFFu), 1, 20, 20);
    white->SetBlend(1);
    white->SetSize(40, 40);
    // Opaque texture, vertex alpha 0.5.
    auto white2 = Sprite(Solid(8, 8, 0xFFFFFFFFu), 1, 100, 20);
    white2->SetBlend(1);
    white2->SetSize(40, 40);
    const float half = 0.5f;
    for (int c = 0; c < 4; ++c) white2->SetColor(c, &half, 3, 1);
    Frame();
    ExpectGrey(Px(40, 40), 0x80);
    ExpectGrey(Px(120, 40), 0x80);
    EXPECT_EQ(Px(19, 40), 0u);
}

TEST_F(TssRender, BlendModesMatchTheirArithmetic) {
    Start();
    // Grey 0x40 under each sprite, then a sprite of 0xC0 grey with alpha 0x80.
    struct Case {
        int32_t mode;
        int expect;
    } cases[] = {
        {0, 0xC0},                              // opaque
        {1, (0xC0 * 128 + 0x40 * 127) / 255},   // alpha blend
        {2, 0x40 + 0xC0 * 128 / 255},           // additive weighted
        {3, 0xC0 + 0x40 * 127 / 255},           // premultiplied
        {4, 0xC0 * 0x40 / 255},                 // multiply
        {5, 0xC0 * (255 - 0x40) / 255},         // inverse destination
        {6, 0xC0 * 0x40 / 255 + 0x40},          // multiply, added
    };
    std::vector<DRefPtr<DtssSprite>> keep;
    auto grey = Solid(4, 4, 0xFF404040u);
    auto top = Solid(4, 4, 0x80C0C0C0u);
    int x = 0;
    for (const Case& c : cases) {
        auto under = Sprite(grey, 1, x, 0);
        under->SetSize(20, 20);
        auto over = Sprite(top, 2, x, 0);
        over->SetSize(20, 20);
        over->SetBlend(c.mode);
        keep.push_back(under);
        keep.push_back(over);
        x += 30;
    }
    Frame();
    x = 0;
    for (const Case& c : cases) {
        const int v = static_cast<int>(Px(x + 10, 10) & 0xFF);
        EXPECT_NEAR(v, std::min(c.expect, 255), 2) << "mode " << c.mode;
        x += 30;
    }
}

TEST_F(TssRender, LevelsDrawUpwardsAndInLinkOrder) {
    Start();
    auto red = Sprite(Solid(4, 4, 0xFFFF0000u), 5, 10, 10);
    auto green = Sprite(Solid(4, 4, 0xFF00FF00u), 3, 10, 10);
    red->SetSize(20, 20);
    green->SetSize(20, 20);
    Frame();
    EXPECT_EQ(Px(15, 15), 0xFF0000u);
    EXPECT_TRUE(green->SetLevel(7));
    Frame();
    EXPECT_EQ(Px(15, 15), 0x00FF00u);
    // Same level, showing again moves to the end of the chain.
    EXPECT_TRUE(red->SetLevel(7));
    Frame();
    EXPECT_EQ(Px(15, 15), 0xFF0000u);
    green->SetDraw(true);
    Frame();
    EXPECT_EQ(Px(15, 15), 0x00FF00u);
    // Level -1 hides; a level back in range shows again.
    EXPECT_FALSE(green->SetLevel(-1));
    Frame();
    EXPECT_EQ(Px(15, 15), 0xFF0000u);
    EXPECT_TRUE(green->SetLevel(9));
    Frame();
    EXPECT_EQ(Px(15, 15), 0x00FF00u);
}

TEST_F(TssRender, LevelsOutsideTheTableAreRefusedAndChangeNothing) {
    Start();
    auto image = Solid(4, 4, 0xFFFF0000u);
    EXPECT_FALSE(m_.CreateSprite(image, -2));
    EXPECT_FALSE(m_.CreateSprite(image, DtssLevelTable::kMaxLevel + 1));
    EXPECT_FALSE(m_.CreateSprite(image, INT32_MAX));
    EXPECT_FALSE(m_.CreateSprite(image, -1));
    auto s = Sprite(image, 4, 10, 10);
    s->SetSize(20, 20);
    for (int32_t level : {-2, INT32_MIN, DtssLevelTable::kMaxLevel + 1, INT32_MAX}) {
        EXPECT_FALSE(s->SetLevel(level)) << level;
        EXPECT_EQ(s->Level(), 4);
        EXPECT_EQ(s->chainLevel, 4);
    }
    EXPECT_TRUE(s->SetLevel(DtssLevelTable::kMaxLevel));
    EXPECT_EQ(m_.Levels().Capacity(), 65536u);
    Frame();
    EXPECT_EQ(Px(15, 15), 0xFF0000u);
}

TEST_F(TssRender, RotationTurnsAboutThePivot) {
    Start();
    auto s = Sprite(Solid(4, 4, 0xFF0000FFu), 1, 100, 100);
    s->SetSize(40, 10);
    s->SetPivot(0.5f, 0.5f);
    s->Rotate(2, 45.0f);
    s->Rotate(2, 45.0f);  // two eighths of a turn: upright
    Frame();
    // Centre (120, 105); upright it spans x 115..124, y 85..124.
    EXPECT_EQ(Px(120, 88), 0x0000FFu);
    EXPECT_EQ(Px(120, 122), 0x0000FFu);
    EXPECT_EQ(Px(102, 105), 0u);
    EXPECT_EQ(Px(138, 105), 0u);
    s->ResetRotation();
    Frame();
    EXPECT_EQ(Px(102, 105), 0x0000FFu);
    EXPECT_EQ(Px(120, 88), 0u);
}

TEST_F(TssRender, ChildrenFollowTheirParent) {
    Start();
    auto parent = Sprite(Solid(4, 4, 0xFFFF0000u), 1, 100, 50);
    auto child = Sprite(Solid(4, 4, 0xFF00FF00u), 2, 5, 5);
    parent->SetSize(10, 10);
    child->SetSize(10, 10);
    child->SetParent(parent.Get());
    child->MarkTreeDirty();
    EXPECT_EQ(child->AbsPos().x, 105);
    EXPECT_EQ(child->AbsPos().y, 55);
    Frame();
    EXPECT_EQ(Px(107, 57), 0x00FF00u);
    // A parent inside the sprite's own subtree is refused and changes
    // nothing: a sprite that has a parent keeps it.
    parent->SetParent(child.Get());
    EXPECT_EQ(parent->Parent(), nullptr);
    auto top = Sprite(Solid(4, 4, 0xFF0000FFu), 1, 20, 30);
    parent->SetParent(top.Get());
    parent->MarkTreeDirty();
    child->SetParent(child.Get());
    parent->SetParent(child.Get());
    EXPECT_EQ(parent->Parent(), top.Get());
    EXPECT_EQ(child->Parent(), parent.Get());
    parent->MarkTreeDirty();
    EXPECT_EQ(child->AbsPos().x, 125);
    EXPECT_EQ(child->AbsPos().y, 85);
    parent->SetParent(nullptr);
    child->SetParent(nullptr);
    child->MarkTreeDirty();
    EXPECT_EQ(child->AbsPos().x, 5);
    Frame();
    EXPECT_EQ(Px(7, 7), 0x00FF00u);
}

// A wipe picture whose green is 0 on the left half and 255 on the right.
void HalfWipe(DMemImage& pic, int w, int h) {
    Picture(pic, w, h, [w](int x, int) { return x < w / 2 ? 0xFF000000u : 0xFF00FF00u; });
}

TEST_F(TssRender, WipeMasksCutTheSpriteByLevel) {
    Start();
    DMemImage pic;
    HalfWipe(pic, 64, 64);
    auto wipe = m_.CreateWipe(pic);
    ASSERT_TRUE(wipe);
    EXPECT_EQ(wipe->Level(), 0);
    auto s = Sprite(Solid(4, 4, 0xFFFFFFFFu), 1, 0, 0);
    s->SetSize(64, 64);
    s->SetBlend(1);
    s->SetWipe(wipe, 0);
    Frame();
    // Level 0: mode 0 shows everything.
    EXPECT_EQ(Px(10, 10), 0xFFFFFFu);
    EXPECT_EQ(Px(50, 10), 0xFFFFFFu);
    wipe->SetLevel(128);
    Frame();
    EXPECT_EQ(Px(10, 10), 0u);
    EXPECT_EQ(Px(50, 10), 0xFFFFFFu);
    // Mode 1 hides where the grey value is above the level.
    s->SetWipe(wipe, 1);
    Frame();
    EXPECT_EQ(Px(10, 10), 0xFFFFFFu);
    EXPECT_EQ(Px(50, 10), 0u);
    // The mask repeats on the wipe's period across a wider sprite.
    s->SetWipe(wipe, 0);
    s->SetSize(128, 64);
    Frame();
    EXPECT_EQ(Px(74, 10), 0u);
    EXPECT_EQ(Px(114, 10), 0xFFFFFFu);
    // Releasing the wipe detaches its sprites.
    wipe->Release();
    Frame();
    EXPECT_EQ(Px(10, 10), 0xFFFFFFu);
}

// A wipe of 2 x 2 across a 320 x 240 sprite would need a grid of 77,924
// vertices, past what one sprite may have: the sprite is still drawn, faded
// as a whole by the wipe level.
TEST_F(TssRender, AWipeGridPastTheVertexCapFadesTheWholeSprite) {
    Start();
    DMemImage pic;
    HalfWipe(pic, 2, 2);
    auto wipe = m_.CreateWipe(pic);
    ASSERT_TRUE(wipe);
    auto s = Sprite(Solid(4, 4, 0xFFFFFFFFu), 1, 0, 0);
    s->SetSize(kW, kH);
    s->SetBlend(1);
    s->SetWipe(wipe, 0);
    Frame();
    EXPECT_EQ(s->Mesh().vertexCount, 4u);
    EXPECT_EQ(Px(10, 10), 0xFFFFFFu);
    EXPECT_EQ(Px(311, 231), 0xFFFFFFu);
    wipe->SetLevel(255);
    Frame();
    EXPECT_EQ(Px(10, 10), 0u);
    EXPECT_EQ(Px(311, 231), 0u);
    // A wipe of a period the grid can follow is a mask again.
    s->SetSize(64, 64);
    wipe->SetLevel(0);
    Frame();
    EXPECT_GT(s->Mesh().vertexCount, 4u);
}

TEST_F(TssRender, SingleTextureDeviceFadesTheWholeSprite) {
    m_.seams.forceSingleTexture = true;
    Start();
    EXPECT_FALSE(m_.IsMultitexture());
    DMemImage pic;
    HalfWipe(pic, 64, 64);
    auto wipe = m_.CreateWipe(pic);
    ASSERT_TRUE(wipe);
    EXPECT_EQ(wipe->MaskSource(0), nullptr);
    auto s = Sprite(Solid(4, 4, 0xFFFFFFFFu), 1, 0, 0);
    s->SetSize(64, 64);
    s->SetBlend(1);
    s->SetWipe(wipe, 0);
    wipe->SetLevel(255);
    Frame();
    // Mode 0 at level 255: every colour channel 0, fully transparent.
    EXPECT_EQ(s->Mesh().vertices[0].diffuse, 0u);
    EXPECT_EQ(Px(10, 10), 0u);
    EXPECT_EQ(Px(50, 10), 0u);
    wipe->SetLevel(128);
    Frame();
    const int v = static_cast<int>(Px(10, 10) & 0xFF);
    EXPECT_NEAR(v, 127 * 127 / 255, 2);
    m_.seams.forceSingleTexture = false;
}

TEST_F(TssRender, LinearModeDrawsOneToOneSpritesExactly) {
    CountingDevice dev(m_);
    m_.seams.hookDevice = &dev;
    Start(0);  // linear sampling
    // A one-pixel checkerboard of red and blue.
    DMemImage pic;
    ASSERT_TRUE(Picture(pic, 16, 16, [](int x, int y) {
        return (x + y) % 2 != 0 ? 0xFF0000FFu : 0xFFFF0000u;
    }));
    auto image = m_.CreateImage(0, 0, pic);
    auto exact = Sprite(image, 1, 10, 10);
    auto scaled = Sprite(image, 2, 100, 10);
    scaled->SetSize(24, 24);
    Frame();
    int wrong = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            wrong += Px(10 + x, 10 + y) != ((x + y) % 2 != 0 ? 0x0000FFu : 0xFF0000u);
        }
    }
    EXPECT_EQ(wrong, 0);
    // The scaled sprite is still filtered: mixes of red and blue inside.
    int mixed = 0;
    for (int y = 2; y < 22; ++y) {
        for (int x = 2; x < 22; ++x) {
            const uint32_t p = Px(100 + x, 10 + y);
            mixed += p != 0xFF0000u && p != 0x0000FFu;
        }
    }
    EXPECT_GT(mixed, 0);
    // The background and the scaled sprite linear, the one-to-one sprite
    // point-sampled between them.
    EXPECT_EQ(dev.filters, 2);
    m_.seams.hookDevice = nullptr;
}

TEST_F(TssRender, BatchingCountedThroughAHookDevice) {
    CountingDevice dev(m_);
    m_.seams.hookDevice = &dev;
    Start();
    auto image = Solid(8, 8, 0xFFFF0000u);
    std::vector<DRefPtr<DtssSprite>> sprites;
    for (int i = 0; i < 10; ++i) sprites.push_back(Sprite(image, 1 + i, i * 10, 0));
    Frame();
    // The background's image, then one call for the ten sprites.
    EXPECT_EQ(dev.draws, 2);
    dev.draws = 0;
    sprites[5]->SetBlend(2);
    Frame();
    EXPECT_EQ(dev.draws, 4);
    dev.draws = 0;
    m_.SetBatching(false);
    Frame();
    EXPECT_EQ(dev.draws, 11);
    m_.SetBatching(true);
    m_.seams.hookDevice = nullptr;
}

TEST_F(TssRender, LostSurfacesAreRestoredAndTexturesUploadedAgain) {
    Start();
    auto s = Sprite(Solid(8, 8, 0xFF00FF00u), 1, 10, 10);
    s->SetSize(20, 20);
    Frame();
    EXPECT_EQ(Px(15, 15), 0x00FF00u);
    m_.seams.loseSurfaces = true;
    Frame();
    EXPECT_EQ(m_.seams.restores, 1);
    EXPECT_EQ(Px(15, 15), 0x00FF00u);
    EXPECT_FALSE(m_.ImagesNeedUpload());
    // A primary that cannot be restored: everything is made again.
    m_.seams.loseSurfaces = true;
    m_.seams.failRestore = true;
    const int before = m_.seams.recreations;
    Frame();
    EXPECT_EQ(m_.seams.recreations, before + 1);
    EXPECT_NE(s->Image()->Texture(), nullptr);
    EXPECT_EQ(Px(15, 15), 0x00FF00u);
}

TEST_F(TssRender, FailedUploadsEvictAndRetry) {
    Start();
    auto s = Sprite(Solid(8, 8, 0xFF00FF00u), 1, 10, 10);
    s->SetSize(20, 20);
    m_.seams.failUploads = 1;  // the retry after the mild eviction succeeds
    Frame();
    EXPECT_EQ(Px(15, 15), 0x00FF00u);
    auto s2 = Sprite(Solid(8, 8, 0xFF0000FFu), 2, 10, 10);
    s2->SetSize(20, 20);
    m_.seams.failUploads = 3;  // every try fails: nothing drawn, the flag stays
    EXPECT_FALSE(m_.Render());
    EXPECT_TRUE(m_.ImagesNeedUpload());
    Frame();
    EXPECT_EQ(Px(15, 15), 0x0000FFu);
}

TEST_F(TssRender, TextureSizesAndExtendedEdges) {
    m_.seams.forceTextureCaps = D3DPTEXTURECAPS_POW2;
    Start();
    DMemImage pic;
    ASSERT_TRUE(Picture(pic, 100, 60, [](int x, int y) {
        return 0xFF000000u | static_cast<uint32_t>(x << 16 | y);
    }));
    auto image = m_.CreateImage(0, 0, pic);
    ASSERT_TRUE(image);
    auto s = Sprite(image, 1);
    Frame();
    EXPECT_EQ(image->TextureSize().x, 128);
    EXPECT_EQ(image->TextureSize().y, 64);
    DDSURFACEDESC2 sd = {};
    sd.dwSize = sizeof sd;
    ASSERT_EQ(image->Texture()->Lock(nullptr, &sd, DDLOCK_WAIT | DDLOCK_READONLY, nullptr), DD_OK);
    auto texel = [&](int x, int y) {
        return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(sd.lpSurface) +
                                                 y * sd.lPitch)[x];
    };
    for (int y : {0, 30, 59}) EXPECT_EQ(texel(100, y), texel(99, y)) << y;
    for (int x : {0, 50, 99}) EXPECT_EQ(texel(x, 60), texel(x, 59)) << x;
    EXPECT_EQ(texel(100, 60), texel(99, 59));
    image->Texture()->Unlock(nullptr);
    m_.seams.forceTextureCaps = -1;
}

TEST_F(TssRender, WindowsArePagedAndHeldInsideThePicture) {
    Start();
    DMemImage pic;
    ASSERT_TRUE(
        Picture(pic, 128, 64, [](int x, int) { return x < 32 ? 0xFFFF0000u : 0xFF00FF00u; }));
    auto image = m_.CreateImage(32, 64, pic);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->WindowSize().x, 32);
    EXPECT_EQ(image->PictureSize().x, 128);
    auto s = Sprite(image, 1, 0, 0);
    Frame();
    EXPECT_EQ(Px(5, 5), 0xFF0000u);
    image->SetPos(32, 0);
    Frame();
    EXPECT_EQ(Px(5, 5), 0x00FF00u);
    image->SetPos(200, 0);
    EXPECT_EQ(image->WindowPos().x, 96);
    // A window larger than the picture is held to the picture.
    auto big = m_.CreateImage(500, 300, pic);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->WindowSize().x, 128);
    EXPECT_EQ(big->WindowSize().y, 64);
    auto s2 = Sprite(big, 2, 100, 100);
    Frame();
    EXPECT_EQ(Px(100, 100), 0xFF0000u);
    EXPECT_EQ(Px(227, 163), 0x00FF00u);
    EXPECT_EQ(Px(228, 100), 0u);
}

TEST_F(TssRender, FillsAndDirtyRectangles) {
    Start();
    auto image = Solid(32, 32, 0xFF000000u);
    auto s = Sprite(image, 1, 0, 0);
    Frame();
    image->Fill(8, 8, 100, 100, 1.0f, 0.5f, 0.0f, 1.0f);  // cut at the picture's border
    EXPECT_EQ(image->DirtyRect().x, 8);
    EXPECT_EQ(image->DirtyRect().width, 24);
    Frame();
    EXPECT_EQ(Px(20, 20), 0xFF7F00u);
    EXPECT_EQ(Px(5, 5), 0u);
    image->AddDirtyRect(10, 5, 10, 5);
    image->AddDirtyRect(30, 5, 30, 5);
    EXPECT_EQ(image->DirtyRect().x, 10);
    EXPECT_EQ(image->DirtyRect().y, 10);
    EXPECT_EQ(image->DirtyRect().width, 25);
    EXPECT_EQ(image->DirtyRect().height, 25);
}

// Dirty rectangles at the ends of the int32 range (a character drawn far off
// the picture) are held to that range instead of wrapping, and the upload
// still clips them to the window.
TEST_F(TssRender, DirtyRectanglesAtExtremeCoordinatesAreHeld) {
    Start();
    DMemImage pic;
    ASSERT_TRUE(Picture(pic, 128, 64, [](int, int) { return 0xFF00FF00u; }));
    auto image = m_.CreateImage(32, 64, pic);
    ASSERT_TRUE(image);
    auto s = Sprite(image, 1, 0, 0);
    Frame();
    image->SetPos(64, 0);
    Frame();
    // Left of the range once the window's offset is taken off: no width.
    image->AddDirtyRect(INT32_MIN, 5, INT32_MIN + 2, 5);
    EXPECT_EQ(image->DirtyRect().x, INT32_MIN);
    EXPECT_EQ(image->DirtyRect().y, INT32_MIN + 2);
    EXPECT_EQ(image->DirtyRect().width, 0);
    EXPECT_EQ(image->DirtyRect().height, 5);
    // The far edges stop at the largest coordinate.
    image->AddDirtyRect(INT32_MAX - 2, 10, INT32_MAX - 2, 10);
    EXPECT_EQ(image->DirtyRect().x, INT32_MAX - 66);
    EXPECT_EQ(image->DirtyRect().y, INT32_MAX - 2);
    EXPECT_EQ(image->DirtyRect().width, 10);
    EXPECT_EQ(image->DirtyRect().height, 2);
    // A union wider than the range.
    image->AddDirtyRect(-100, 10, 0, 10);
    EXPECT_EQ(image->DirtyRect().x, -164);
    EXPECT_EQ(image->DirtyRect().y, 0);
    EXPECT_EQ(image->DirtyRect().width, INT32_MAX);
    EXPECT_EQ(image->DirtyRect().height, INT32_MAX);
    Frame();
    EXPECT_EQ(Px(10, 10), 0x00FF00u);
}

TEST_F(TssRender, DynamicImagesCopyTheBackBuffer) {
    Start();
    auto red = Sprite(Solid(4, 4, 0xFFFF0000u), 1, 0, 0);
    red->SetSize(16, 16);
    Frame();
    auto dyn = m_.CreateDynamicImage(64, 64);
    ASSERT_TRUE(dyn);
    EXPECT_TRUE(dyn->IsLost());
    EXPECT_FALSE(dyn->IsLost());
    dyn->CopyFromBackBuffer(&m_);
    red->SetDraw(false);
    auto copy = Sprite(dyn, 2, 100, 100);
    Frame();
    EXPECT_EQ(Px(105, 105), 0xFF0000u);
    EXPECT_EQ(Px(120, 120), 0u);
}

TEST_F(TssRender, FreeCornerSprite) {
    Start();
    auto s = Sprite(Solid(8, 8, 0xFFFFFF00u), 1, 50, 50);
    s->SetFreeCorner(true);
    const float xs[4] = {0, 30, 0, 30}, ys[4] = {0, 0, 20, 20};
    for (int i = 0; i < 4; ++i) {
        s->SetCornerPos(i, xs[i], ys[i]);
        s->SetCornerTexel(i, i % 2 ? 8 : 0, i / 2 ? 8 : 0);
    }
    Frame();
    EXPECT_EQ(Px(50, 50), 0xFFFF00u);
    EXPECT_EQ(Px(79, 69), 0xFFFF00u);
    EXPECT_EQ(Px(80, 60), 0u);
}

TEST_F(TssRender, ReleasedImagesTakeTheirSpritesAlong) {
    Start();
    auto image = Solid(4, 4, 0xFFFF0000u);
    auto s = Sprite(image, 1, 0, 0);
    EXPECT_EQ(image->SpriteCount(), 1u);
    image->Release();
    EXPECT_FALSE(s->IsBound());
    EXPECT_EQ(m_.ImageCount(), 1u);  // only the background's image is left
    Frame();
    EXPECT_EQ(Px(1, 1), 0u);
}

TEST_F(TssRender, FullscreenRefusedRollsBack) {
    Start();
    HWND hwnd = window_->GetHandle();
    HMENU menu = CreateMenu();
    AppendMenuA(menu, MF_STRING, 1, "File");
    SetMenu(hwnd, menu);
    // A size no display mode has (plain Xvfb has few modes, Wine's virtual
    // desktop more, none of them this one): the mode is refused.
    ASSERT_TRUE(m_.SetWindowSize(kW, kH - 1));
    fwtest::Pump();
    RECT before = {};
    GetWindowRect(hwnd, &before);
    const LONG_PTR style = GetWindowLongPtrA(hwnd, GWL_STYLE);
    const LONG_PTR exStyle = GetWindowLongPtrA(hwnd, GWL_EXSTYLE);
    auto red = Sprite(Solid(4, 4, 0xFFFF0000u), 1, 10, 10);
    red->SetSize(20, 20);
    Frame();
    EXPECT_FALSE(m_.CheckFullscreenSize(kW, kH - 1));
    EXPECT_FALSE(m_.SetFullscreen(true));
    EXPECT_FALSE(m_.IsFullscreen());
    fwtest::Pump();
    // The window is as it was: style, extended style (not left topmost),
    // menu and place.
    RECT after = {};
    GetWindowRect(hwnd, &after);
    EXPECT_EQ(GetWindowLongPtrA(hwnd, GWL_STYLE), style);
    EXPECT_EQ(GetWindowLongPtrA(hwnd, GWL_EXSTYLE), exStyle);
    EXPECT_FALSE(GetWindowLongPtrA(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(GetMenu(hwnd), menu);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.right, before.right);
    EXPECT_EQ(after.bottom, before.bottom);
    int32_t w = 0, h = 0;
    m_.GetWindowSize(&w, &h);
    EXPECT_EQ(w, kW);
    EXPECT_EQ(h, kH - 1);
    // The unit renders in the window again, its textures uploaded anew.
    ASSERT_NE(m_.BackBuffer(), nullptr);
    Frame();
    EXPECT_EQ(Px(15, 15), 0xFF0000u);
    EXPECT_EQ(Px(35, 35), 0u);
    m_.Present();
    EXPECT_TRUE(m_.SetFullscreen(false));  // already windowed
    SetMenu(hwnd, nullptr);
    DestroyMenu(menu);
    ASSERT_TRUE(m_.SetWindowSize(kW, kH));
}

}  // namespace
}  // namespace kevra
