// Image drawing host functions and built-in slots: blits (plain, stretched,
// rotated, mirrored, through a wipe), fills, lines and single pixels on the
// 2D images of the Draw mode. Each export and its slot call one routine; all
// of them mark the destination changed so that the sprite screen redraws it.
#include <algorithm>
#include <cmath>

#include "blit/dimg16.h"
#include "graphics/cimage.h"
#include "graphics/dspriteimage.h"
#include "graphics/dwipe.h"
#include "hostapi/hostcell.h"
#include "hostapi/hostguard.h"
#include "hostapi/hostimage.h"
#include "hostapi/ks_builtins.h"
#include "hostapi/ks_hostapi.h"
#include "vm/vmbuiltin.h"
#include "vm/vmbuiltinregs.h"
#include "vm/vmvalue.h"

namespace kevra {

namespace {

using Sprite = DRefPtr<DSpriteImage>;

// The blit mode of the host's flags: the flags switch the key and the blend off.
uint32_t ModeOf(int32_t flags) { return ~static_cast<uint32_t>(flags) & 3u; }

// Copies the w×h block at (sx, sy) of s to (x, y) of d; when either image is empty it returns
// before drawing, so d is not marked either.
void Blt(const Sprite& d, int32_t x, int32_t y, int32_t w, int32_t h, const Sprite& s, int32_t sx,
         int32_t sy, int32_t flags) {
    if (!d || !s)
        return;
    // ModeOf inverts the low two flag bits: flags 0 gives mode 3, flags 1 gives mode 2, flags 2
    // gives mode 1 and flags 3 gives mode 0, so each set flag bit clears one mode bit; higher flag
    // bits never reach the blitter.
    d->Blt(x, y, w, h, s.Get(), sx, sy, ModeOf(flags));
    d->MarkUpdate();
}

// Scales the sw×sh block at (sx, sy) of s onto the dw×dh block at (dx, dy) of d. Unlike Blt, bit 0
// of flags picks smooth scaling here, and the other bits go unused.
void BltStretch(const Sprite& d, int32_t dx, int32_t dy, int32_t dw, int32_t dh, const Sprite& s,
                int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t flags) {
    if (!d || !s)
        return;
    DRefPtr<DImage> dst = d->GetPixels(), src = s->GetPixels();
    // A zero or negative size on either side, or an image without pixels, skips the drawing but
    // still marks d changed below; the sizes are cast to unsigned only after this check, so none
    // of them wraps.
    if (dst && src && dw > 0 && dh > 0 && sw > 0 && sh > 0) {
        // Both frame locks are taken before the pixel locks and, being scoped to this block, are
        // released only after the Unlock calls below.
        DFrameLock from(s->GetSurface().Get()), to(d->GetSurface().Get());
        uint8_t* dRow = dst->Lock();
        // Locked through a const reference so that the const overload of Lock gives the read-only
        // source rows.
        const uint8_t* sRow = static_cast<const DImage&>(*src).Lock();
        if (flags & 1) {
            // Smooth scaling follows the source's format: an RGB565 source takes the 565 routine
            // and every other format the 1555 one.
            if (src->GetFormat() == DPF_RGB565)
                DimgSmoothStretch565(dRow, *dst, dx, dy, uint32_t(dw), uint32_t(dh), sRow, *src, sx,
                                     sy, uint32_t(sw), uint32_t(sh));
            else
                DimgSmoothStretch1555(dRow, *dst, dx, dy, uint32_t(dw), uint32_t(dh), sRow, *src,
                                      sx, sy, uint32_t(sw), uint32_t(sh));
        } else {
            DimgStretch16(dRow, *dst, dx, dy, uint32_t(dw), uint32_t(dh), sRow, *src, sx, sy,
                          uint32_t(sw), uint32_t(sh));
        }
        src->Unlock();
        dst->Unlock();
    }
    d->MarkUpdate();
}

// Rotates and scales s into d through DimgRotate16, with angle taken in degrees and zoom clamped
// before the call.
void BltRotate(const Sprite& d, int32_t x, int32_t y, const Sprite& s, int32_t cx, int32_t cy,
               double angle, double zoom) {
    if (!d || !s)
        return;
    DRefPtr<DImage> dst = d->GetPixels(), src = s->GetPixels();
    // A non-finite angle is refused, while an infinite zoom passes and is clamped below; a NaN
    // zoom would pass through std::min and std::max unchanged, so it is refused here.
    if (dst && src && std::isfinite(angle) && !std::isnan(zoom)) {
        DFrameLock from(s->GetSurface().Get()), to(d->GetSurface().Get());
        // Zoom is held to 0.25..4: 10 becomes 4, 0 and -1 become 0.25, and +infinity becomes 4.
        const float z = static_cast<float>(std::min(std::max(zoom, 0.25), 4.0));
        // 0.017453292 is π/180, turning degrees into radians: an angle of 90 becomes about 1.5708.
        DimgRotate16(*dst, x, y, *src, cx, cy, static_cast<float>(angle * 0.017453292), z);
    }
    d->MarkUpdate();
}

// The call runs on the source with the destination as its argument, and the low two flag bits go
// through as they are, not inverted as in Blt.
void BltMirror(const Sprite& d, int32_t x, int32_t y, int32_t w, int32_t h, const Sprite& s,
               int32_t sx, int32_t sy, int32_t flags) {
    if (!d || !s)
        return;
    s->BltMirror(*d, x, y, w, h, sx, sy, static_cast<uint32_t>(flags) & 3u);
    d->MarkUpdate();
}

void BltWipe(bool alpha, const Sprite& d, int32_t x, int32_t y, int32_t w, int32_t h,
             const Sprite& s, int32_t sx, int32_t sy, const DRefPtr<DWipe>& wipe, double level,
             int32_t reverse) {
    if (!d || !s || !wipe)
        return;
    // The blitter's rule: not reversed (direction 0) passes the pixels whose
    // wipe level is at or above the threshold, so level 0 passes every pixel;
    // reversed (1 only) those at or below it.
    const uint32_t threshold = HostWipeThreshold(level);
    // Only a reverse of exactly 1 reverses; 2 or -1 give direction 0, the same as 0.
    const int32_t direction = reverse == 1 ? 1 : 0;
    if (alpha)
        d->BltAlphaWipe(x, y, w, h, *s, sx, sy, *wipe, threshold, direction);
    else
        d->BltWipe(x, y, w, h, *s, sx, sy, *wipe, threshold, direction);
    d->MarkUpdate();
}

void Fill(const Sprite& d, int32_t r, int32_t g, int32_t b) {
    if (!d)
        return;
    d->Fill(r, g, b);
    d->MarkUpdate();
}

void FillRect(const Sprite& d, int32_t x, int32_t y, int32_t w, int32_t h, int32_t r, int32_t g,
              int32_t b) {
    if (!d)
        return;
    d->FillRect(x, y, w, h, r, g, b);
    d->MarkUpdate();
}

void Line(const Sprite& d, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t r, int32_t g,
          int32_t b) {
    if (!d)
        return;
    d->DrawLineColor(x1, y1, x2, y2, r, g, b);
    d->MarkUpdate();
}

void PutColor(const Sprite& d, int32_t x, int32_t y, int32_t r, int32_t g, int32_t b) {
    if (!d)
        return;
    d->PutColor(x, y, r, g, b);  // a pixel outside the image is ignored
    d->MarkUpdate();
}

// False, with nothing read, for a pixel outside the image.
bool GetColor(const Sprite& d, int32_t x, int32_t y, int32_t& r, int32_t& g, int32_t& b) {
    // For a 320×240 image, (319, 239) is read while x 320 or y -1 is refused; an empty image is
    // refused as well.
    if (!d || x < 0 || y < 0 || x >= d->GetWidth() || y >= d->GetHeight())
        return false;
    // The 16-bit pixel is decoded into r, g and b according to the image's own format.
    DimgSplitColor16(d->GetPixel(x, y), d->GetFormat(), r, g, b);
    return true;
}

// ---- built-in slots: the destination is the current image --------------------------

int32_t I(CVmContext* c, int32_t n) { return VmArgInt(c, n); }

// Script arguments count from 1: 1 to 4 are the destination rectangle, 5 the source image, 6 and 7
// the source corner and 8 the flags. Without a source image nothing is drawn and the current image
// is not marked.
void SlotBlt(CVmContext* c) {
    Sprite s = HostArgImage(c, 5);
    if (s)
        Blt(HostCurrentImage(), I(c, 1), I(c, 2), I(c, 3), I(c, 4), s, I(c, 6), I(c, 7), I(c, 8));
}
// Arguments 1 to 7 are laid out as in SlotBlt, then 8 and 9 are the source width and height and 10
// the flags.
void SlotBltStretch(CVmContext* c) {
    Sprite s = HostArgImage(c, 5);
    if (s)
        BltStretch(HostCurrentImage(), I(c, 1), I(c, 2), I(c, 3), I(c, 4), s, I(c, 6), I(c, 7),
                   I(c, 8), I(c, 9), I(c, 10));
}
// Here the source is argument 3, after the destination point in 1 and 2; 4 and 5 become cx and cy,
// and 6 and 7 are read as floats for angle and zoom.
void SlotBltRotate(CVmContext* c) {
    Sprite s = HostArgImage(c, 3);
    if (s)
        BltRotate(HostCurrentImage(), I(c, 1), I(c, 2), s, I(c, 4), I(c, 5), VmArgFloat(c, 6),
                  VmArgFloat(c, 7));
}
void SlotBltMirror(CVmContext* c) {
    Sprite s = HostArgImage(c, 5);
    if (s)
        BltMirror(HostCurrentImage(), I(c, 1), I(c, 2), I(c, 3), I(c, 4), s, I(c, 6), I(c, 7),
                  I(c, 8));
}
// One body serves both wipe slots, with Alpha fixed per table row. Argument 8 is the wipe, 9 the
// level as a float and 10 the reverse switch; a missing source or wipe draws nothing.
template <bool Alpha>
void SlotBltWipe(CVmContext* c) {
    Sprite s = HostArgImage(c, 5);
    if (!s)
        return;
    DRefPtr<DWipe> wipe = HostArgWipe(c, 8);
    if (wipe)
        BltWipe(Alpha, HostCurrentImage(), I(c, 1), I(c, 2), I(c, 3), I(c, 4), s, I(c, 6), I(c, 7),
                wipe, VmArgFloat(c, 9), I(c, 10));
}
void SlotFill(CVmContext* c) { Fill(HostCurrentImage(), I(c, 1), I(c, 2), I(c, 3)); }
void SlotFillRect(CVmContext* c) {
    FillRect(HostCurrentImage(), I(c, 1), I(c, 2), I(c, 3), I(c, 4), I(c, 5), I(c, 6), I(c, 7));
}
void SlotLine(CVmContext* c) {
    Line(HostCurrentImage(), I(c, 1), I(c, 2), I(c, 3), I(c, 4), I(c, 5), I(c, 6), I(c, 7));
}
void SlotPutColor(CVmContext* c) {
    PutColor(HostCurrentImage(), I(c, 1), I(c, 2), I(c, 3), I(c, 4), I(c, 5));
}
// Argument 1 is an array that receives red, green and blue in elements 0, 1 and 2, with x and y in
// arguments 2 and 3; a pixel outside the image leaves the array as it was.
void SlotGetColor(CVmContext* c) {
    int32_t r = 0, g = 0, b = 0;
    if (!GetColor(HostCurrentImage(), I(c, 2), I(c, 3), r, g, b))
        return;
    c->SetArgElementInt(1, 0, r);
    c->SetArgElementInt(1, 1, g);
    c->SetArgElementInt(1, 2, b);
}

// Each row ties a slot number to its routine and script name; the wipe template yields two rows,
// one per value of Alpha.
const VmBuiltinSlot kSlots[] = {
    {114, &SlotBlt, "BltImage"},
    {209, &SlotBltStretch, "BltImageStretch"},
    {208, &SlotBltRotate, "BltImageRotate"},
    {246, &SlotBltMirror, "BltImageMirror"},
    {315, &SlotBltWipe<false>, "BltImageWipe"},
    {332, &SlotBltWipe<true>, "BltAlphaImageWipe"},
    {110, &SlotFill, "FillImage"},
    {111, &SlotFillRect, "FillImageRect"},
    {267, &SlotLine, "DrawImageLine"},
    {113, &SlotPutColor, "PutImageColor"},
    {112, &SlotGetColor, "GetImageColor"},
};

}  // namespace

// Hands the whole table to the VM in one call.
void HostRegisterDrawBuiltins() {
    VmRegisterBuiltins(kSlots);
}

}  // namespace kevra

using namespace kevra;

extern "C" {

void KSAPI ksBltImage(ksHandle dest, int32_t x, int32_t y, int32_t width, int32_t height,
                      ksHandle source, int32_t sx, int32_t sy, int32_t flags) {
    // The same work as the slot, but on the images behind the two handles rather than the current
    // image.
    HostDrawExport("ksBltImage", [&](HostHandles h) {
        Blt(h.Image(dest), x, y, width, height, h.Image(source), sx, sy, flags);
    });
}

void KSAPI ksBltImageStretch(ksHandle dest, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                             ksHandle source, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                             int32_t flags) {
    HostDrawExport("ksBltImageStretch", [&](HostHandles h) {
        BltStretch(h.Image(dest), dx, dy, dw, dh, h.Image(source), sx, sy, sw, sh, flags);
    });
}

void KSAPI ksBltImageRotate(ksHandle dest, int32_t x, int32_t y, ksHandle source, int32_t cx,
                            int32_t cy, float angle, float zoom) {
    HostDrawExport("ksBltImageRotate", [&](HostHandles h) {
        // The float angle and zoom are widened to double for BltRotate, so a NaN zoom is still
        // refused there.
        BltRotate(h.Image(dest), x, y, h.Image(source), cx, cy, angle, zoom);
    });
}

void KSAPI ksBltImageMirror(ksHandle dest, int32_t x, int32_t y, int32_t width, int32_t height,
                            ksHandle source, int32_t sx, int32_t sy, int32_t flags) {
    HostDrawExport("ksBltImageMirror", [&](HostHandles h) {
        BltMirror(h.Image(dest), x, y, width, height, h.Image(source), sx, sy, flags);
    });
}

void KSAPI ksBltImageWipe(ksHandle dest, int32_t x, int32_t y, int32_t width, int32_t height,
                          ksHandle source, int32_t sx, int32_t sy, ksHandle wipe, float level,
                          int32_t reverse) {
    HostDrawExport("ksBltImageWipe", [&](HostHandles h) {
        // The wipe handle is resolved through h.Wipe; level and reverse then follow the same rules
        // as in the slot.
        BltWipe(false, h.Image(dest), x, y, width, height, h.Image(source), sx, sy, h.Wipe(wipe),
                level, reverse);
    });
}

void KSAPI ksBltAlphaImageWipe(ksHandle dest, int32_t x, int32_t y, int32_t width,
                               int32_t height, ksHandle source, int32_t sx, int32_t sy,
                               ksHandle wipe, float level, int32_t reverse) {
    HostDrawExport("ksBltAlphaImageWipe", [&](HostHandles h) {
        BltWipe(true, h.Image(dest), x, y, width, height, h.Image(source), sx, sy, h.Wipe(wipe),
                level, reverse);
    });
}

void KSAPI ksFillImage(ksHandle image, int32_t red, int32_t green, int32_t blue) {
    HostDrawExport("ksFillImage", [&](HostHandles h) { Fill(h.Image(image), red, green, blue); });
}

void KSAPI ksFillImageRect(ksHandle image, int32_t x, int32_t y, int32_t width, int32_t height,
                           int32_t red, int32_t green, int32_t blue) {
    HostDrawExport("ksFillImageRect", [&](HostHandles h) {
        FillRect(h.Image(image), x, y, width, height, red, green, blue);
    });
}

void KSAPI ksDrawImageLine(ksHandle image, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                           int32_t red, int32_t green, int32_t blue) {
    HostDrawExport("ksDrawImageLine",
                   [&](HostHandles h) { Line(h.Image(image), x1, y1, x2, y2, red, green, blue); });
}

void KSAPI ksPutImageColor(ksHandle image, int32_t x, int32_t y, int32_t red, int32_t green,
                           int32_t blue) {
    HostDrawExport("ksPutImageColor",
                   [&](HostHandles h) { PutColor(h.Image(image), x, y, red, green, blue); });
}

// Unlike the other draw exports, this one runs under HostGuardVoid and returns at once in TSS mode
// or for a null out.
void KSAPI ksGetImageColor(KsColor* out, ksHandle image, int32_t x, int32_t y) {
    HostGuardVoid("ksGetImageColor", [&] {
        if (VmIsTssMode() || !out)
            return;
        int32_t r = 0, g = 0, b = 0;
        // out is written only for a pixel inside the image, each channel narrowed to uint8_t.
        if (GetColor(HostImageOf(image, "ksGetImageColor"), x, y, r, g, b))
            *out = KsColor{uint8_t(r), uint8_t(g), uint8_t(b)};
    });
}

}  // extern "C"
