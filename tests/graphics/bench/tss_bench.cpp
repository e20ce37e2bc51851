// TSS renderer speed under Wine: frame time and draw calls per frame for
// 100, 500 and 2000 sprites of a mixed scene (four textures, two blend
// modes, alpha, half of them rotated and turning every frame), with the
// vertex batch on and off. "submit" is the time in Render() (vertex builds,
// batching and the device calls); "render" adds the wait until the back
// buffer is drawn (a read-only Lock of one pixel waits for the device);
// "+present" adds the window present. Those three wait for the device every
// frame, and that one-pixel Lock makes Wine copy the whole back buffer back
// from the GL renderer, which a real frame never does. "frame ms" is what a
// game's loop sees: Render and Present back to back for every frame, the
// device waited for once after the last frame (every frame fully drawn and
// presented), total time over the frame count. "cpu ms" is the process's
// processor time (all threads, the GL driver's included) per frame of that
// loop: on a busy machine the wall time grows with the load, the work does
// not. Prints a table and the draw-call ratio; asserts nothing.
//   tss_bench [FRAMES [SIDE [COUNT]]]   frames per row (60), the sprites'
//                                       side (32), only the row of COUNT sprites
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/dclock.h"
#include "framework/dwindow.h"
#include "tests/framework/fw_support.h"
#include "graphics/tssmanager.h"

using namespace kevra;

namespace {

class CountingDevice : public DtssDevice {
public:
    explicit CountingDevice(DtssManager& m) : m_(m) {}
    void SetRenderState(uint32_t s, uint32_t v) override { m_.RealDevice()->SetRenderState(s, v); }
    void SetTexture(uint32_t stage, void* t) override { m_.RealDevice()->SetTexture(stage, t); }
    void SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) override {
        m_.RealDevice()->SetTextureStageState(stage, type, value);
    }
    void DrawIndexedPrimitive(const DtssVertex* v, uint32_t n, const uint16_t* i,
                              uint32_t m) override {
        ++draws;
        m_.RealDevice()->DrawIndexedPrimitive(v, n, i, m);
    }
    uint64_t draws = 0;

private:
    DtssManager& m_;
};

// User and kernel time of the whole process, in milliseconds.
double CpuNow() {
    FILETIME created, ended, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user)) return 0.0;
    auto ms = [](const FILETIME& t) {
        return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) |
                                   t.dwLowDateTime) / 10000.0;
    };
    return ms(kernel) + ms(user);
}

void Sync(DtssManager& m) {
    DDSURFACEDESC2 sd = {};
    sd.dwSize = sizeof sd;
    RECT one = {0, 0, 1, 1};
    if (SUCCEEDED(m.BackBuffer()->Lock(&one, &sd, DDLOCK_WAIT | DDLOCK_READONLY, nullptr))) {
        m.BackBuffer()->Unlock(&one);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 60;
    // The sprites' side in pixels (2 to 256): the rasterizer's share of a
    // frame grows with it, the per-sprite share does not.
    const int side = argc > 2 ? std::max(2, std::min(256, std::atoi(argv[2]))) : 32;
    // One row only (its sprite count), for profiling a single case.
    const int only = argc > 3 ? std::atoi(argv[3]) : -1;
    fwtest::App();
    DWindow window;
    if (!window.Create("", "tss_bench", WS_POPUP | WS_VISIBLE, 0, 0, 0, 640, 480)) return 1;
    DtssManager m;
    CountingDevice dev(m);
    m.seams.hookDevice = &dev;
    if (!m.Create(window, 0)) {
        std::printf("tss_bench: the TSS unit did not start\n");
        return 1;
    }
    // Four textures of the sprite's size with a soft alpha edge.
    std::vector<DRefPtr<DtssImage>> images;
    const uint32_t tints[4] = {0xFF4080u, 0x80FF40u, 0x4080FFu, 0xFFFF80u};
    for (uint32_t tint : tints) {
        DMemImage pic;
        pic.Create(side, side, DPF_BGRA32);
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const int d = (std::abs(x - side / 2) + std::abs(y - side / 2)) * 32 / side;
                const uint32_t a = d < 24 ? 255u - static_cast<uint32_t>(d * 10) : 0u;
                reinterpret_cast<uint32_t*>(pic.GetPixelAddress(0, y))[x] = (a << 24) | tint;
            }
        }
        images.push_back(m.CreateImage(0, 0, pic));
    }
    std::printf("TSS bench: 640x480 window, %s device, %dx%d sprites, %d frames per row\n",
                m.IsHardware() ? "HAL" : "RGB", side, side, frames);
    std::printf("%8s %8s %12s %12s %12s %12s %12s %12s\n", "sprites", "batch", "submit ms",
                "render ms", "+present ms", "frame ms", "cpu ms", "draws/frame");
    const int counts[4] = {0, 100, 500, 2000};
    double draws[4][2] = {};
    for (int ci = 0; ci < 4; ++ci) {
        const int n = counts[ci];
        if (only >= 0 && n != only) continue;
        std::vector<DRefPtr<DtssSprite>> sprites;
        uint32_t seed = 12345;
        auto rnd = [&seed](uint32_t mod) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) % mod;
        };
        for (int i = 0; i < n; ++i) {
            // Sprites of one texture and blend share a level, as a scene's
            // layers do; eight layers.
            const int layer = i % 8;
            DRefPtr<DtssSprite> s = m.CreateSprite(images[layer % 4], layer);
            s->SetPos(static_cast<int32_t>(rnd(static_cast<uint32_t>(std::max(1, 640 - side)))),
                     static_cast<int32_t>(rnd(static_cast<uint32_t>(std::max(1, 480 - side)))));
            s->SetBlend(layer < 4 ? 1 : 2);
            s->SetPivot(0.5f, 0.5f);
            const float half = 0.75f;
            for (int c = 0; c < 4; ++c) s->SetColor(c, &half, 3, 1);
            s->SetDraw(true);
            sprites.push_back(s);
        }
        for (int batch = 1; batch >= 0; --batch) {
            m.SetBatching(batch != 0);
            m.Render();
            Sync(m);
            double submit = 0.0, render = 0.0, present = 0.0;
            dev.draws = 0;
            for (int f = 0; f < frames; ++f) {
                for (int i = 0; i < n; i += 2) sprites[i]->Rotate(2, 3.0f);
                const double t0 = DClockMilliseconds();
                m.Render();
                const double ts = DClockMilliseconds();
                Sync(m);
                const double t1 = DClockMilliseconds();
                submit += ts - t0;
                m.Present();
                const double t2 = DClockMilliseconds();
                render += t1 - t0;
                present += t2 - t0;
            }
            draws[ci][batch] = static_cast<double>(dev.draws) / frames;
            // The game loop's way: no wait per frame, one at the end.
            const double c0 = CpuNow();
            const double l0 = DClockMilliseconds();
            for (int f = 0; f < frames; ++f) {
                for (int i = 0; i < n; i += 2) sprites[i]->Rotate(2, 3.0f);
                m.Render();
                m.Present();
            }
            Sync(m);
            const double loop = DClockMilliseconds() - l0;
            const double cpu = CpuNow() - c0;
            std::printf("%8d %8s %12.3f %12.3f %12.3f %12.3f %12.3f %12.1f\n", n,
                        batch ? "on" : "off", submit / frames, render / frames, present / frames,
                        loop / frames, cpu / frames, draws[ci][batch]);
        }
        for (auto& s : sprites) s->Release();
    }
    for (int ci = 1; ci < 4; ++ci) {
        if (draws[ci][1] <= 0) continue;
        std::printf("draw calls cut by the batch at %d sprites: %.1fx\n", counts[ci],
                    draws[ci][1] > 0 ? draws[ci][0] / draws[ci][1] : 0.0);
    }
    m.seams.hookDevice = nullptr;
    m.Destroy();
    window.Destroy();
    return 0;
}
