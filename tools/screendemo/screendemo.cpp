// screendemo: the Draw unit's composed scene in a window.
//   screendemo shot DIR           present the scene, write DIR/back.raw (the
//                                 back buffer, 640 × 480 16-bit words) and
//                                 DIR/ready ("format x y" of the client area),
//                                 then wait for DIR/done (at most 60 s)
//   screendemo bench FRAMES       time FRAMES frames: sprite moves, Update and
//                                 Render, Present; prints a table
//   screendemo fullscreen FORMAT FILE
//                                 FORMAT 4 forces RGB555, 6 RGB565, 0 probes;
//                                 enters full screen, presents, leaves, and
//                                 writes what happened to FILE
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/dclock.h"
#include "framework/dapplication.h"
#include "framework/dwindow.h"
#include "graphics/cimage.h"
#include "graphics/ddrawscreen.h"
#include "graphics/dtextrenderer.h"
#include "graphics/dwipe.h"

using namespace kevra;

namespace {

constexpr int kWidth = 640, kHeight = 480, kSprites = 500;

void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// The scene: a gradient background, 500 moving 16 × 16 sprites (keyed, some
// at an alpha level, some half-blended), a text image, and an overlay whose
// alpha plane a wipe opens frame by frame.
class Scene {
public:
    bool Build(DDrawScreen& draw) {
        draw_ = &draw;
        DScreenImageList& images = draw.GetImages();
        DSpriteScreen& screen = draw.GetSpriteScreen();
        if (!screen.SetLevelCount(4))
            return false;
        const int32_t format = images.GetImageFormat();

        background_ = images.CreateImage(kWidth, kHeight);
        if (!background_)
            return false;
        for (int y = 0; y < kHeight; ++y)
            background_->FillRect(0, y, kWidth, 1, y * 31 / kHeight, 8, 31 - y * 31 / kHeight);
        for (int x = 0; x < kWidth; x += 40)
            background_->FillRect(x, 0, 2, kHeight, 20, 20, 20);
        background_->SetLevel(&screen, 0);

        // The sprite picture: a ring on the key colour (magenta).
        ball_ = images.CreateImage(16, 16);
        if (!ball_)
            return false;
        ball_->Fill(31, 0, 31);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const int d = (x - 8) * (x - 8) + (y - 8) * (y - 8);
                if (d < 56)
                    ball_->PutColor(x, y, 31, 31 - d / 3, d / 3);
            }
        ball_->SetTrans(true, 31, 0, 31);
        ball_->SetFastTrans(true);
        uint32_t seed = 12345;
        auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) & 0x7FFF;
        };
        for (int i = 0; i < kSprites; ++i) {
            DRefPtr<DSpriteImage> s = images.DuplicateImage(ball_);
            if (!s)
                return false;
            Ball b;
            b.x = static_cast<float>(next() % (kWidth - 16));
            b.y = static_cast<float>(next() % (kHeight - 16));
            b.dx = static_cast<float>(static_cast<int>(next() % 7) - 3) + 0.5f;
            b.dy = static_cast<float>(static_cast<int>(next() % 7) - 3) + 0.5f;
            if (i % 5 == 1) {
                s->SetBlend(kBlendLevel);
                s->SetAlphaLevel(10 + i % 12);
            } else if (i % 7 == 2) {
                s->SetBlend(kBlendAdd);
            }
            s->SetPos(static_cast<int32_t>(b.x), static_cast<int32_t>(b.y));
            s->SetLevel(&screen, 1);
            s->MarkUpdate();
            b.sprite = s;
            balls_.push_back(b);
        }

        // Text, drawn once by the text renderer into a keyed image.
        text_ = images.CreateImage(360, 72);
        if (!text_)
            return false;
        text_->Fill16(0);
        textFont_ = CText::Create(24, 700);
        if (!textFont_ || !DGetTextRenderer().Init())
            return false;
        DRefPtr<DImage> pixels = text_->GetPixels();
        DGetTextRenderer().Render(*pixels.Get(), textFont_->font,
                                  DimgPackColor16(format, 31, 31, 0), 0, 0,
                                  DRect(0, 0, 360, 72),
                                  "スクリーン デモ ｶﾀｶﾅ\nkestrune 2D screen", 0, 0x218);
        text_->SetTrans(true, 0, 0, 0);
        text_->SetFastTrans(true);
        text_->SetPos(140, 200);
        text_->SetLevel(&screen, 3);
        text_->MarkUpdate();

        // The wipe: a dark overlay under the text, shown through its alpha
        // plane and opened by a radial mask (blue: distance from the centre).
        overlay_ = images.CreateImage(kWidth, kHeight);
        DRefPtr<DSpriteImage> mask = images.CreateImage(kWidth, kHeight);
        if (!overlay_ || !mask || !overlay_->EnableAlpha(true))
            return false;
        overlay_->Fill(2, 2, 6);
        for (int y = 0; y < kHeight; y += 2)
            for (int x = 0; x < kWidth; x += 2) {
                const double d = std::sqrt(double((x - 320) * (x - 320) + (y - 240) * (y - 240)));
                const int v = static_cast<int>(d * 31.0 / 400.0);
                mask->FillRect(x, y, 2, 2, 0, 0, v > 31 ? 31 : v);
            }
        DRefPtr<DImage> maskPixels = mask->GetPixels();
        wipe_ = images.CreateWipe(*maskPixels.Get(), 0);
        mask->Release();
        if (!wipe_)
            return false;
        overlay_->SetBlend(kBlendAlpha);
        overlay_->SetLevel(&screen, 2);
        SetWipe(0);
        return true;
    }

    // The wipe's threshold for a frame: the hole grows from the centre.
    void SetWipe(int frame) {
        const uint32_t threshold = static_cast<uint32_t>((8000 + frame * 400) % 32768);
        overlay_->FillAlphaWipe(0, 0, kWidth, kHeight, 31, 12, *wipe_.Get(), threshold, 1);
        overlay_->MarkUpdate();
    }

    // What a script does each frame: moves every sprite, opens the wipe.
    void Step(int frame) {
        for (Ball& b : balls_) {
            b.x += b.dx;
            b.y += b.dy;
            if (b.x < 0 || b.x > kWidth - 16)
                b.dx = -b.dx;
            if (b.y < 0 || b.y > kHeight - 16)
                b.dy = -b.dy;
            b.sprite->SetPos(static_cast<int32_t>(b.x), static_cast<int32_t>(b.y));
        }
        if (frame % 4 == 0)
            SetWipe(frame / 4);
    }

private:
    struct Ball {
        float x = 0, y = 0, dx = 0, dy = 0;
        DRefPtr<DSpriteImage> sprite;
    };
    DDrawScreen* draw_ = nullptr;
    DRefPtr<DSpriteImage> background_, ball_, text_, overlay_;
    DRefPtr<DWipe> wipe_;
    DRefPtr<CText> textFont_;
    std::vector<Ball> balls_;
};

bool FileExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

int Shot(DDrawScreen& draw, DWindow& window, const std::string& dir) {
    Scene scene;
    if (!scene.Build(draw))
        return 3;
    for (int f = 0; f < 30; ++f) {
        scene.Step(f);
        draw.Frame();
        Pump();
    }
    GdiFlush();
    DImage& back = draw.GetScreen().GetBackBuffer();
    FILE* out = std::fopen((dir + "/back.raw").c_str(), "wb");
    if (!out)
        return 4;
    for (int y = 0; y < kHeight; ++y)
        std::fwrite(back.GetPixelAddress(0, y), 2, kWidth, out);
    std::fclose(out);
    POINT origin = {0, 0};
    ClientToScreen(window.GetHandle(), &origin);
    FILE* ready = std::fopen((dir + "/ready.tmp").c_str(), "w");
    if (!ready)
        return 4;
    std::fprintf(ready, "%d %ld %ld\n", draw.GetScreen().GetPixelFormat(), origin.x, origin.y);
    std::fclose(ready);
    MoveFileA((dir + "/ready.tmp").c_str(), (dir + "/ready").c_str());
    for (int i = 0; i < 600 && !FileExists(dir + "/done"); ++i) {
        Pump();
        Sleep(100);
    }
    return 0;
}

int Bench(DDrawScreen& draw, int frames) {
    Scene scene;
    if (!scene.Build(draw))
        return 3;
    for (int f = 0; f < 20; ++f) {  // warm-up
        scene.Step(f);
        draw.Frame();
    }
    double script = 0, compose = 0, present = 0;
    DSpriteScreen& sprites = draw.GetSpriteScreen();
    for (int f = 0; f < frames; ++f) {
        const double t0 = DClockMilliseconds();
        scene.Step(20 + f);
        const double t1 = DClockMilliseconds();
        sprites.Update();
        sprites.Render();
        const double t2 = DClockMilliseconds();
        draw.GetScreen().Present();
        sprites.ClearDirty();
        const double t3 = DClockMilliseconds();
        script += t1 - t0;
        compose += t2 - t1;
        present += t3 - t2;
        Pump();
    }
    const double n = frames;
    std::printf("frame part (640x480, %d sprites, text, wipe)   ms/frame\n", kSprites);
    std::printf("sprite moves and wipe step (script's part)     %8.3f\n", script / n);
    std::printf("Update + Render                                %8.3f\n", compose / n);
    std::printf("Present                                        %8.3f\n", present / n);
    std::printf("total                                          %8.3f\n",
                (script + compose + present) / n);
    return 0;
}

int Fullscreen(DDrawScreen& draw, int format, const std::string& file) {
    Scene scene;
    if (!scene.Build(draw))
        return 3;
    DScreen& screen = draw.GetScreen();
    const bool available = screen.CheckFullscreenSize(kWidth, kHeight);
    const bool entered = screen.SetFullscreen(true);
    const bool inFull = screen.IsFullscreen();
    int matches = 0;
    if (inFull) {
        for (int f = 0; f < 10; ++f) {
            scene.Step(f);
            draw.Frame();
            Pump();
        }
        // GDI mode in full screen (a message box's case), then back.
        screen.UseGdi(true);
        draw.Frame();
        screen.UseGdi(false);
        draw.Frame();
        // Whole screen once more, then what the display shows at a few
        // places against the back buffer (5 bits a channel kept). A flip
        // the display was still busy for is tried again, up to 2 s.
        DImage& back = screen.GetBackBuffer();
        const int spots[][2] = {{5, 5}, {320, 240}, {600, 40}, {100, 400}, {639, 479}};
        screen.SetFlipscreen(true);
        for (int attempt = 0; attempt < 40 && matches < 5; ++attempt) {
            draw.Frame();
            Pump();
            Sleep(50);
            matches = 0;
            HDC dc = GetDC(nullptr);
            for (const auto& p : spots) {
                const COLORREF c = GetPixel(dc, p[0], p[1]);
                const uint16_t w =
                    *reinterpret_cast<const uint16_t*>(back.GetPixelAddress(p[0], p[1]));
                int32_t r, g, b;
                DimgSplitColor16(w, screen.GetPixelFormat(), r, g, b);
                if ((GetRValue(c) >> 3) == r && (GetGValue(c) >> 3) == g &&
                    (GetBValue(c) >> 3) == b)
                    ++matches;
            }
            ReleaseDC(nullptr, dc);
        }
        screen.SetFlipscreen(false);
    }
    const bool left = screen.SetFullscreen(false);
    FILE* out = std::fopen(file.c_str(), "w");
    if (!out)
        return 4;
    std::fprintf(out,
                 "forced %d format %d available %d entered %d fullscreen %d shown %d/5 left %d "
                 "windowed %d\n",
                 format, screen.GetPixelFormat(), available, entered, inFull, matches, left,
                 !screen.IsFullscreen());
    std::fclose(out);
    return entered && inFull && left ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: screendemo shot DIR | bench FRAMES | fullscreen FORMAT FILE\n");
        return 2;
    }
    const std::string mode = argv[1];
    if (mode == "fullscreen" && argc >= 4)
        DScreenForcePixelFormat(std::atoi(argv[2]));
    DApplication app;
    if (!app.Init(GetModuleHandleA(nullptr), SW_SHOW, ""))
        return 5;
    DWindow window;
    // Topmost and away from the corner where test windows open, so that a
    // screenshot sees the scene only.
    if (!window.Create("", "screendemo", WS_POPUP | WS_VISIBLE, WS_EX_TOPMOST, 300, 280, kWidth,
                       kHeight))
        return 5;
    Pump();
    DDrawScreen draw;
    if (!draw.Create(window))
        return 6;
    int rc = 2;
    if (mode == "shot" && argc >= 3)
        rc = Shot(draw, window, argv[2]);
    else if (mode == "bench")
        rc = Bench(draw, argc >= 3 ? std::atoi(argv[2]) : 300);
    else if (mode == "fullscreen" && argc >= 4)
        rc = Fullscreen(draw, std::atoi(argv[2]), argv[3]);
    draw.Destroy();
    DGetTextRenderer().Exit();
    std::fflush(stdout);
    // Skip the slow destruction of a visible window on a display without a
    // window manager.
    ExitProcess(static_cast<UINT>(rc));
}
