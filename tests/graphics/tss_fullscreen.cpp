// tss_fullscreen: the TSS unit in full screen, run under Wine's virtual
// desktop (where display modes can be set).
//   tss_fullscreen DEPTH FILE   DEPTH 16 or 32: enters the 640 x 480 mode of
//                               that depth, renders a scene and flips, reads
//                               what the display shows back from the front
//                               buffer, presents in GDI mode and by blit,
//                               leaves (the window back in its place, style
//                               and z-order), renders in the window again,
//                               and writes one line of what happened to FILE
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/dwindow.h"
#include "graphics/tssmanager.h"
#include "tests/framework/fw_support.h"

using namespace kevra;

namespace {

constexpr int kWidth = 640, kHeight = 480;

DRefPtr<DtssImage> Solid(DtssManager& m, uint32_t bgra) {
    DMemImage pic;
    pic.Create(8, 8, DPF_BGRA32);
    for (int y = 0; y < 8; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(pic.GetPixelAddress(0, y));
        for (int x = 0; x < 8; ++x) row[x] = bgra;
    }
    return m.CreateImage(0, 0, pic);
}

// A pixel of a locked surface as 0xRRGGBB (16-bit formats widened with
// their low bits 0).
uint32_t SurfacePixel(const DDSURFACEDESC2& sd, int x, int y) {
    const uint8_t* row = static_cast<const uint8_t*>(sd.lpSurface) + y * sd.lPitch;
    const DDPIXELFORMAT& pf = sd.ddpfPixelFormat;
    if (pf.dwRGBBitCount == 32) {
        uint32_t v;
        std::memcpy(&v, row + 4 * x, 4);
        return v & 0xFFFFFFu;
    }
    uint16_t w;
    std::memcpy(&w, row + 2 * x, 2);
    if (pf.dwGBitMask == 0x03E0) {
        return ((w >> 10) & 31u) << 19 | ((w >> 5) & 31u) << 11 | (w & 31u) << 3;
    }
    return ((w >> 11) & 31u) << 19 | ((w >> 5) & 63u) << 10 | (w & 31u) << 3;
}

// True when the channels agree within what a 16-bit format keeps.
bool Near(uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16}) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d < -9 || d > 9) return false;
    }
    return true;
}

struct Spot {
    int x, y;
    uint32_t rgb;
};

// The scene's colours at a few places: black ground, a red quad at
// (100, 100)-(299, 199), a white quad at half alpha over black at
// (400, 300)-(499, 399).
const Spot kSpots[] = {
    {5, 5, 0}, {150, 150, 0xFF0000u}, {299, 199, 0xFF0000u}, {300, 150, 0},
    {450, 350, 0x808080u}, {639, 479, 0},
};

// How many spots of a surface match the scene; -1 when it cannot be locked.
int Matches(IDirectDrawSurface7* surface) {
    if (surface == nullptr) return -1;
    DDSURFACEDESC2 sd = {};
    sd.dwSize = sizeof sd;
    if (FAILED(surface->Lock(nullptr, &sd, DDLOCK_WAIT | DDLOCK_READONLY, nullptr))) return -1;
    int n = 0;
    if (sd.dwWidth >= kWidth && sd.dwHeight >= kHeight) {
        for (const Spot& s : kSpots) n += Near(SurfacePixel(sd, s.x, s.y), s.rgb) ? 1 : 0;
    }
    surface->Unlock(nullptr);
    return n;
}

// Presents until the front buffer shows the scene (a flip the display is
// still busy with is tried again), up to about 2 s; the spots matched.
int ShownAfterPresents(DtssManager& m) {
    int best = -1;
    for (int attempt = 0; attempt < 40; ++attempt) {
        m.Render();
        m.Present();
        fwtest::Pump();
        const int n = Matches(m.Primary());
        if (n > best) best = n;
        if (best == static_cast<int>(sizeof kSpots / sizeof kSpots[0])) break;
        Sleep(50);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: tss_fullscreen DEPTH FILE\n");
        return 2;
    }
    const int depth = std::atoi(argv[1]);
    const std::string file = argv[2];
    fwtest::App();
    DWindow window;
    if (!window.Create("", "tss_fullscreen", WS_POPUP | WS_VISIBLE, 0, 40, 30, kWidth, kHeight))
        return 5;
    fwtest::Pump();
    RECT before = {};
    GetWindowRect(window.GetHandle(), &before);
    const LONG_PTR styleBefore = GetWindowLongPtrA(window.GetHandle(), GWL_STYLE);
    DtssManager m;
    if (!m.Create(window, TSS_POINT_SAMPLING | (depth == 16 ? TSS_DEPTH16 : TSS_DEPTH32)))
        return 6;
    auto black = Solid(m, 0xFF000000u);
    auto red = Solid(m, 0xFFFF0000u);
    auto white = Solid(m, 0x80FFFFFFu);
    DRefPtr<DtssSprite> ground = m.CreateSprite(black, 0);
    DRefPtr<DtssSprite> quad = m.CreateSprite(red, 1);
    DRefPtr<DtssSprite> half = m.CreateSprite(white, 2);
    if (!ground || !quad || !half) return 7;
    ground->SetSize(kWidth, kHeight);
    quad->SetPos(100, 100);
    quad->SetSize(200, 100);
    half->SetPos(400, 300);
    half->SetSize(100, 100);
    half->SetBlend(1);
    for (DtssSprite* s : {ground.Get(), quad.Get(), half.Get()}) s->SetDraw(true);

    const bool available = m.CheckFullscreenSize(kWidth, kHeight);
    const bool entered = m.SetFullscreen(true);
    const bool inFull = m.IsFullscreen();
    int flipped = -1, gdi = -1, blit = -1;
    if (inFull) {
        // Flipping, as a game runs.
        flipped = ShownAfterPresents(m);
        // GDI mode (a dialog's case): the back buffer is blitted.
        m.UseGdi(true);
        gdi = ShownAfterPresents(m);
        m.UseGdi(false);
        // Presents by blit instead of flips.
        m.SetFlipscreen(false);
        blit = ShownAfterPresents(m);
        m.SetFlipscreen(true);
    }
    const bool left = m.SetFullscreen(false);
    const bool windowed = !m.IsFullscreen();
    fwtest::Pump();
    RECT after = {};
    GetWindowRect(window.GetHandle(), &after);
    const bool placed = std::memcmp(&before, &after, sizeof before) == 0 &&
                        GetWindowLongPtrA(window.GetHandle(), GWL_STYLE) == styleBefore &&
                        !(GetWindowLongPtrA(window.GetHandle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    // The window renders the scene again from textures uploaded anew.
    int drawn = -1;
    if (m.Render()) drawn = Matches(m.BackBuffer());
    const int spots = static_cast<int>(sizeof kSpots / sizeof kSpots[0]);
    FILE* out = std::fopen(file.c_str(), "w");
    if (out == nullptr) return 4;
    std::fprintf(out,
                 "depth %d available %d entered %d fullscreen %d flipped %d/%d gdi %d/%d "
                 "blit %d/%d left %d windowed %d placed %d drawn %d/%d\n",
                 depth, available, entered, inFull, flipped, spots, gdi, spots, blit, spots, left,
                 windowed, placed, drawn, spots);
    std::fclose(out);
    for (DtssSprite* s : {ground.Get(), quad.Get(), half.Get()}) s->Release();
    m.Destroy();
    window.Destroy();
    std::fflush(stdout);
    return entered && inFull && left ? 0 : 1;
}
