// Test support for the 2D sprites: the HAL held for one test, a screen image
// list in a chosen format, a deterministic generator, image helpers, a sprite
// screen's full recomposition and what its Render must draw.
#ifndef KS_TESTS_GRAPHICS_SPRITE_SUPPORT_H
#define KS_TESTS_GRAPHICS_SPRITE_SUPPORT_H

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "blit/dhal.h"
#include "graphics/dscreenimages.h"
#include "graphics/dspritescreen.h"
#include "graphics/dspriteimage.h"
#include "tests/support/test_rng.h"

namespace spritetest {

using namespace kevra;

using kstest::Rng;

// The HAL started for one format while the object lives.
class HalScope {
public:
    explicit HalScope(int32_t format) : ok_(DhalInit(format)) {}
    ~HalScope() {
        if (ok_)
            DhalRelease();
    }
    bool ok() const { return ok_; }

private:
    bool ok_;
};

// A screen image list of one format with the HAL started for it.
class Screen {
public:
    explicit Screen(int32_t format = DPF_RGB565) : hal_(format) { list.SetImageFormat(format); }
    DRefPtr<DSpriteImage> Make(int32_t w, int32_t h) { return list.CreateImage(w, h); }

    HalScope hal_;
    DScreenImageList list;
};

// Every pixel, row by row.
inline std::vector<uint16_t> Pixels(const DSpriteImage& image) {
    std::vector<uint16_t> out;
    for (int32_t y = 0; y < image.GetHeight(); ++y)
        for (int32_t x = 0; x < image.GetWidth(); ++x)
            out.push_back(uint16_t(image.GetPixel(x, y)));
    return out;
}

// True when two images of one size hold the same pixels (rows compared whole).
inline bool SamePixels(const DSpriteImage& a, const DSpriteImage& b) {
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight())
        return false;
    const DImage& pa = *a.GetSurface()->pixels;
    const DImage& pb = *b.GetSurface()->pixels;
    for (int32_t y = 0; y < a.GetHeight(); ++y) {
        if (std::memcmp(pa.GetPixelAddress(0, y), pb.GetPixelAddress(0, y),
                        size_t(a.GetWidth()) * 2) != 0)
            return false;
    }
    return true;
}

// Random pixels; about `keyPercent` of them the key, in runs.
inline void FillRandom(DSpriteImage& image, Rng& rng, uint16_t key, uint32_t keyPercent) {
    for (int32_t y = 0; y < image.GetHeight(); ++y) {
        int32_t x = 0;
        while (x < image.GetWidth()) {
            const int32_t n = rng.Range(1, 40);
            const bool isKey = rng.Chance(keyPercent);
            for (int32_t i = 0; i < n && x < image.GetWidth(); ++i, ++x) {
                uint16_t v = uint16_t(rng.Next() >> 48);
                if (v == key)
                    v ^= 1;
                image.PutPixel(x, y, isKey ? key : v);
            }
        }
    }
}

inline void FillAlphaRandom(DSpriteImage& image, Rng& rng) {
    uint8_t* plane = image.GetAlphaPlaneRef().Get();
    const size_t n = size_t(image.GetWidth()) * size_t(image.GetHeight());
    for (size_t i = 0; i < n; ++i)
        plane[i] = uint8_t(rng.Below(32));
}

// The full recomposition of a sprite screen onto `picture`: every registered
// sprite that is drawn, blitted whole at its position, level by level, keyed
// and blended.
inline void Recompose(DSpriteScreen& ss, DSpriteImage& picture) {
    for (int32_t i = 0; i < ss.GetLevelCount(); ++i) {
        DList<DSprite>& list = ss.GetLevel(i);
        for (auto it = list.Begin(); it != list.End(); it = it.Next()) {
            DSprite* s = it.Get().Get();
            if (!s->IsDraw())
                continue;
            const DPoint p = s->GetAbsPos();
            const DRect r = s->GetRect();
            // A sprite whose rectangle is empty or negative shows nothing (a
            // blit call would read a negative size as a very large one).
            if (r.width > 0 && r.height > 0)
                picture.Blt(p.x, p.y, r.width, r.height, s, r.x, r.y, kBltUseKey | kBltUseBlend);
        }
    }
}

// What Render must draw over `picture`: within each dirty area, level by
// level, every registered sprite that is drawn and touched the grid at the
// last Update, at its screen position from that Update, with its current
// source rectangle.
inline void ExpectedRender(DSpriteScreen& ss, DSpriteImage& picture) {
    for (const DSpriteScreen::Area& a : ss.GetDirtyAreas()) {
        for (int32_t i = 0; i < ss.GetLevelCount(); ++i) {
            DList<DSprite>& list = ss.GetLevel(i);
            for (auto it = list.Begin(); it != list.End(); it = it.Next()) {
                DSprite* s = it.Get().Get();
                const uint32_t shown = DSprite::kDraw | DSprite::kOnGrid;
                if ((s->GetFlags() & shown) != shown)
                    continue;
                const DPoint p = s->GetScreenPos();
                const DRect r = s->GetRect();
                const int64_t x0 = std::max<int64_t>(p.x, a.x);
                const int64_t y0 = std::max<int64_t>(p.y, a.y);
                const int64_t x1 = std::min<int64_t>(int64_t(p.x) + r.width, a.x + a.width);
                const int64_t y1 = std::min<int64_t>(int64_t(p.y) + r.height, a.y + a.height);
                // A source position beyond 32 bits lies outside any image.
                const int64_t sx = r.x + x0 - p.x, sy = r.y + y0 - p.y;
                if (x1 <= x0 || y1 <= y0 || sx < INT32_MIN || sx > INT32_MAX ||
                    sy < INT32_MIN || sy > INT32_MAX)
                    continue;
                picture.Blt(int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0), s,
                            int32_t(sx), int32_t(sy), 3);
            }
        }
    }
}

}  // namespace spritetest

#endif
