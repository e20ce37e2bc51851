// Speed of the sprite screen: a 640 × 480 RGB565 scene of 500 sprites (keyed
// by scanning, keyed through run tables, alpha-plane and blended ones) over an
// opaque background, with 10 % of the sprites moving each frame. It measures
// Update + Render of the dirty cells against a full recomposition of the same
// scene (every sprite blitted whole, and every cell marked dirty and rendered)
// and prints one table.
//   sprite_bench [frames] [sprites] [movers percent] [cell size] [min size] [max size] [path]
// The optional path (dirty, full, all or static) measures that path alone, for
// profiling; the table then shows only its row.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <vector>

#include "blit/dhal.h"
#include "graphics/dscreenimages.h"
#include "graphics/dspritescreen.h"
#include "tests/graphics/sprite_support.h"

using namespace kevra;

namespace {

using spritetest::Rng;

// Level 0 holds the background; sprites go on levels 1 to kLevels - 1.
constexpr int32_t kWidth = 640, kHeight = 480, kLevels = 8;
// Pixels equal to this value are transparent once SetTrans16 is set on a sprite.
constexpr uint16_t kKey = 0xF81F;

// Seconds from the steady clock, as a double.
double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A round shape on the key colour, the way game sprites look.
void Paint(DSpriteImage& s, Rng& rng) {
    const int32_t w = s.GetWidth(), h = s.GetHeight();
    // The colour is the top 16 bits of Next's result with the bits that 0xF7DE clears removed.
    // Each pixel then adds 0..7 from x ^ y.
    const uint16_t colour = uint16_t(rng.Next() >> 48) & 0xF7DE;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // Doubled coordinates measure from pixel centres. The ellipse test (dx/w)² + (dy/h)² ≤
            // 1 is multiplied by w²h² to stay in integers, in int64. For w = h = 4: pixel (0, 0)
            // has dx = dy = -3, 288 > 256, and gets the key; pixel (1, 1) gives 32 and is inside.
            const int64_t dx = 2 * x + 1 - w, dy = 2 * y + 1 - h;
            const bool inside = dx * dx * h * h + dy * dy * w * w <= int64_t(w) * w * h * h;
            s.PutPixel(x, y, inside ? uint16_t(colour + ((x ^ y) & 7)) : kKey);
        }
}

struct Mover {
    DSpriteImage* sprite;
    int32_t dx, dy;
};

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 400;
    const int count = argc > 2 ? std::atoi(argv[2]) : 500;
    const int moversPercent = argc > 3 ? std::atoi(argv[3]) : 10;
    const int cellSize = argc > 4 ? std::atoi(argv[4]) : DSpriteScreen::kDefaultCellSize;
    const int minSize = argc > 5 ? std::atoi(argv[5]) : 12;
    const int maxSize = argc > 6 ? std::atoi(argv[6]) : 40;
    const char* only = argc > 7 ? argv[7] : nullptr;

    DScreenImageList list;
    list.SetImageFormat(DPF_RGB565);
    // `target` is what the screen renders into. `full` receives the reference recomposition and is
    // compared with it at the end.
    DRefPtr<DSpriteImage> target = list.CreateImage(kWidth, kHeight);
    DRefPtr<DSpriteImage> full = list.CreateImage(kWidth, kHeight);
    DSpriteScreen screen;
    if (!target || !full || !screen.Create(target) || !screen.SetLevelCount(kLevels)) {
        std::fprintf(stderr, "sprite_bench: set-up failed\n");
        return 1;
    }
    if (!screen.SetCellSize(cellSize)) {
        std::fprintf(stderr, "sprite_bench: bad cell size\n");
        return 1;
    }
    Rng rng(7);
    std::vector<DRefPtr<DSpriteImage>> sprites;
    DRefPtr<DSpriteImage> back = list.CreateImage(kWidth, kHeight);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            back->PutPixel(x, y, uint32_t((x * 7 + y * 13) & 0xFFFF));
    back->MarkUpdate();
    back->SetLevel(&screen, 0);
    // The background is element 0 of `sprites`. moveSome picks only from 1 to count, so it never
    // moves.
    sprites.push_back(back);
    int kinds[4] = {0, 0, 0, 0};
    for (int i = 0; i < count; ++i) {
        DRefPtr<DSpriteImage> s = list.CreateImage(rng.Range(minSize, maxSize), rng.Range(minSize, maxSize));
        Paint(*s, rng);
        // Kinds are dealt round-robin, so their counts differ by at most one: 500 sprites give 125
        // of each.
        const int kind = i % 4;
        ++kinds[kind];
        s->SetTrans16(true, kKey);
        if (kind == 0) {
            s->SetFastTrans(false);  // keyed by scanning
        } else if (kind == 1) {
            s->SetFastTrans(true);  // keyed through the run table
        } else if (kind == 2) {
            s->SetFastTrans(true);  // alpha plane: a soft edge
            s->EnableAlpha(true);
            uint8_t* a = s->GetAlphaPlaneRef().Get();
            for (int32_t y = 0; y < s->GetHeight(); ++y)
                for (int32_t x = 0; x < s->GetWidth(); ++x)
                    a[y * s->GetWidth() + x] = uint8_t((x + y) % 24);
            s->SetBlend(kBlendAlpha);
        } else {
            s->SetFastTrans(true);  // blended: half, add, a level, subtract
            const int32_t blends[] = {kBlendHalf, kBlendAdd, kBlendLevel, kBlendSub};
            // Kind-3 sprites are i = 3, 7, 11…, so i / 4 runs 0, 1, 2… and the four blends take
            // turns.
            s->SetBlend(blends[(i / 4) % 4]);
            s->SetAlphaLevel(10);
        }
        // Positions run from -20 to the far edge minus 4, so some sprites hang off every side.
        // moveSome keeps moves within the same bounds.
        s->SetPos(rng.Range(-20, kWidth - 4), rng.Range(-20, kHeight - 4));
        s->MarkUpdate();
        // A random level above the background.
        s->SetLevel(&screen, rng.Range(1, kLevels - 1));
        sprites.push_back(s);
    }
    // One first full pass, then ClearDirty, so the starting scene leaves no dirty cells behind.
    screen.Update();
    screen.Render();
    screen.ClearDirty();

    // The same sequence of moves for both paths.
    auto moveSome = [&](Rng& r) {
        // Integer division: 500 sprites at 10 % give 50 moves per frame. The same sprite may be
        // picked more than once.
        const int movers = count * moversPercent / 100;
        for (int m = 0; m < movers; ++m) {
            DSpriteImage& s = *sprites[size_t(1 + r.Range(0, count - 1))];
            DPoint p = s.GetPos();
            int32_t nx = p.x + r.Range(-3, 3), ny = p.y + r.Range(-3, 3);
            // A move that would leave the bounds keeps that axis where it was.
            if (nx < -20 || nx > kWidth - 4)
                nx = p.x;
            if (ny < -20 || ny > kHeight - 4)
                ny = p.y;
            s.SetPos(nx, ny);
        }
    };

    // The scene's starting positions, restored before each measured run so
    // that every path and every repeat sees the same frames.
    std::vector<DPoint> start;
    for (auto& s : sprites)
        start.push_back(s->GetPos());
    // Puts every sprite back and renders every cell, so the target shows the starting scene. It
    // then clears the dirty state, so a run counts only its own changes.
    auto restore = [&] {
        for (size_t i = 0; i < sprites.size(); ++i)
            sprites[i]->SetPos(start[i].x, start[i].y);
        screen.Update();
        screen.MarkAllDirty();
        screen.Render();
        screen.ClearDirty();
    };

    // Full recomposition: every registered sprite blitted whole, level by level.
    auto recompose = [&] { spritetest::Recompose(screen, *full); };

    enum Path { kDirty, kFull, kAll, kStatic, kPaths };
    const char* const pathNames[kPaths] = {"dirty", "full", "all", "static"};
    // With no path argument every path runs. Otherwise the skipped paths keep 1e30, and row leaves
    // them out.
    auto measured = [&](int path) { return !only || std::strcmp(only, pathNames[path]) == 0; };
    double best[kPaths] = {1e30, 1e30, 1e30, 1e30};
    double updateTime = 1e30;
    int64_t dirtyCells = 0, cellPixels = 0, dirtyPixels = 0, dirtyAreas = 0;
    bool same = true;
    for (int rep = 0; rep < 5; ++rep) {
        for (int path = 0; path < kPaths; ++path) {
            if (!measured(path))
                continue;
            restore();
            // The move generator is reseeded with 11 on each run, so every path and repeat sees
            // the same moves.
            Rng moves(11);
            double total = 0, update = 0;
            int64_t cells = 0, inCells = 0, pixels = 0, areas = 0;
            for (int f = 0; f < frames; ++f) {
                // The static path moves nothing, which times Update and Render when no cell has
                // changed.
                if (path != kStatic)
                    moveSome(moves);
                const double t0 = Now();
                if (path == kFull) {
                    // The full path times only the recomposition into `full`; the screen is
                    // neither updated nor rendered during it.
                    recompose();
                    total += Now() - t0;
                    continue;
                }
                screen.Update();
                const double t1 = Now();
                // Marking every cell after Update makes Render redraw the whole screen, for the
                // "every cell dirty" row.
                if (path == kAll)
                    screen.MarkAllDirty();
                screen.Render();
                const double t2 = Now();
                total += t2 - t0;
                update += t1 - t0;
                // Counted after t2, outside the timing. Each run's width is rounded up to whole
                // cells: w = 40 with 16-pixel cells counts 3.
                screen.ForEachDirtyRun([&](int32_t, int32_t, int32_t w, int32_t h) {
                    inCells += int64_t(w) * h;
                    cells += (w + cellSize - 1) / cellSize;
                });
                for (const DSpriteScreen::Area& a : screen.GetDirtyAreas()) {
                    pixels += int64_t(a.width) * a.height;
                    ++areas;
                }
                // Clearing after the counts keeps each frame's dirty state separate from the next.
                screen.ClearDirty();
            }
            best[path] = std::min(best[path], total);
            if (path == kDirty) {
                updateTime = std::min(updateTime, update);
                // These counts are overwritten on each repeat, so the last repeat's values are
                // printed.
                dirtyCells = cells;
                cellPixels = inCells;
                dirtyPixels = pixels;
                dirtyAreas = areas;
                // After the same moves the dirty render and a full
                // recomposition must give the same picture.
                recompose();
                // Compared row by row over kWidth × 2 bytes, the pixel bytes of one RGB565 row.
                // `same` starts true, so it stays true when the dirty path is not run.
                for (int32_t y = 0; y < kHeight; ++y)
                    same = same && std::memcmp(target->GetPixels()->GetPixelAddress(0, y),
                                               full->GetPixels()->GetPixelAddress(0, y),
                                               kWidth * 2) == 0;
            }
        }
    }
    const double dirtyTime = best[kDirty], fullTime = best[kFull], allTime = best[kAll];

    const double screenPixels = double(kWidth) * kHeight;
    const double dirtyPerFrame = double(dirtyPixels) / frames;
    // Gives ms per frame, fps, ns per pixel and full time divided by this time; above 1 means
    // faster than the full path.
    auto row = [&](const char* name, double seconds, double pixels) {
        if (seconds >= 1e30)
            return;
        // For example, 0.8 s over 400 frames gives 2 ms per frame and 500 fps.
        const double ms = seconds * 1e3 / frames;
        std::printf("| %-40s | %8.3f | %8.0f | %10.2f | %6.2fx |\n", name, ms, 1e3 / ms,
                    seconds * 1e9 / (pixels * frames),
                    fullTime < 1e30 ? fullTime / seconds : 0.0);
    };
    std::printf("sprite_bench: %dx%d RGB565, %d sprites (scan-keyed %d, run-table %d, "
                "alpha plane %d, blended %d), sizes %d-%d, %d%% moving, %d-pixel cells, %d frames, "
                "HAL set %d (best of 5)\n",
                kWidth, kHeight, count, kinds[0], kinds[1], kinds[2], kinds[3], minSize, maxSize,
                moversPercent, cellSize, frames, int(DhalCurrentSet()));
    std::printf("dirty cells per frame: %.1f cells, %.0f pixels (%.1f %% of the screen)\n",
                double(dirtyCells) / frames, double(cellPixels) / frames,
                100.0 * double(cellPixels) / frames / screenPixels);
    std::printf("redrawn per frame: %.1f areas, %.0f pixels (%.1f %% of the screen)\n",
                double(dirtyAreas) / frames, dirtyPerFrame, 100.0 * dirtyPerFrame / screenPixels);
    std::printf("| %-40s | %8s | %8s | %10s | %7s |\n", "path", "ms/frame", "fps",
                "ns/pixel", "vs full");
    std::printf("|%s|%s|%s|%s|%s|\n", "------------------------------------------", "----------",
                "----------", "------------", "---------");
    // The dirty path divides by the pixels actually redrawn; the other rows divide by the whole
    // screen.
    row("Update + Render, dirty cells", dirtyTime, dirtyPerFrame);
    row("full recomposition (every sprite whole)", fullTime, screenPixels);
    row("Update + Render, every cell dirty", allTime, screenPixels);
    row("Update + Render, nothing moves", best[kStatic], screenPixels);
    std::printf("of the dirty path, Update alone: %.3f ms/frame\n", updateTime * 1e3 / frames);
    std::printf("ns/pixel: per redrawn pixel for the dirty path, per screen pixel otherwise\n");
    std::printf("pictures after the same moves: %s\n", same ? "identical" : "DIFFERENT");
    // Exit status 1 reports a picture that differs from the recomposition.
    return same ? 0 : 1;
}
