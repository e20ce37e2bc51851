// Alpha-plane and wipe host functions and built-in slots: planes built from
// another image's pixels, filled whole, by rectangle or through a wipe,
// shared and separated; the alpha level; wipes loaded from picture files.
// A plane an operation needs is switched on first; a new plane is zero-filled.
#include <cmath>
#include <cstring>
#include <string>

#include "blit/dimgblt.h"
#include "engine/datafile.h"
#include "engine/drawunit.h"
#include "graphics/cimage.h"
#include "graphics/ddrawscreen.h"
#include "graphics/dimgload.h"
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

// Number of bytes in an alpha plane: one byte per pixel, width times height, multiplied as size_t
// so large images do not overflow int32_t.
size_t PlaneSize(const DSpriteImage& image) {
    return size_t(image.GetWidth()) * size_t(image.GetHeight());
}

// Switches the plane on; when it was off its bytes become `value` (a plane
// that already existed keeps nothing of an earlier use). False without memory.
bool EnsurePlane(DSpriteImage& image, uint8_t value) {
    // A plane that is both switched on and allocated is used as it is, with its bytes untouched.
    if (image.IsAlphaEnabled() && image.GetAlphaPlaneRef())
        return true;
    // EnableAlpha may report success without giving a plane, so the plane is checked again before
    // the memset writes into it.
    if (!image.EnableAlpha(true) || !image.GetAlphaPlaneRef())
        return false;
    std::memset(image.GetAlphaPlaneRef().Get(), value, PlaneSize(image));
    return true;
}

// Builds the destination's alpha plane from the source image's pixels in the rectangle x, y, w, h,
// reading from sx, sy. trans selects ConvTransAlpha instead of ConvAlpha. Nothing happens without
// both images or without a plane.
void ConvAlpha(const Sprite& d, int32_t x, int32_t y, int32_t w, int32_t h, const Sprite& s,
               int32_t sx, int32_t sy, bool trans) {
    if (!d || !s || !EnsurePlane(*d, 0))
        return;
    // A plane switched on here starts at 0, so pixels outside the converted rectangle stay 0.
    if (trans)
        d->ConvTransAlpha(x, y, w, h, *s, sx, sy);
    else
        d->ConvAlpha(x, y, w, h, *s, sx, sy);
    d->MarkUpdate();
}

// The plane is made sure of with 0 and then overwritten whole, so only the low byte of value
// counts: 0x1FF fills with 0xFF.
void FillAlpha(const Sprite& d, int32_t value) {
    if (!d || !EnsurePlane(*d, 0))
        return;
    std::memset(d->GetAlphaPlaneRef().Get(), value & 0xFF, PlaneSize(*d));
    d->MarkUpdate();
}

// Fills one rectangle of the plane with the low byte of value. The plane is marked changed even
// when the rectangle clips to nothing.
void FillAlphaRect(const Sprite& d, int32_t x, int32_t y, int32_t w, int32_t h, int32_t value) {
    if (!d)
        return;
    const uint8_t v = static_cast<uint8_t>(value & 0xFF);
    if (!EnsurePlane(*d, v))  // a plane switched on here is filled whole
        return;
    d->MarkUpdate();
    // DimgClipRect narrows x, y, uw and uh to the image; any rows it leaves are written one memset
    // per row.
    uint32_t uw = static_cast<uint32_t>(w), uh = static_cast<uint32_t>(h);
    DimgClipRect(d->GetWidth(), d->GetHeight(), x, y, uw, uh);
    if (uw == 0 || uh == 0)
        return;
    uint8_t* plane = d->GetAlphaPlaneRef().Get();
    for (uint32_t r = 0; r < uh; ++r)
        std::memset(plane + (size_t(y) + r) * size_t(d->GetWidth()) + size_t(x), v, uw);
}

// Fills the rectangle of the plane through the wipe, from alpha1 to alpha2 (low bytes only). Level
// 0.5 becomes the threshold nearbyint(16383.5) = 16384 under the default rounding. Only reverse ==
// 1 reverses; 2 or -1 count as 0.
void FillAlphaWipe(const Sprite& d, int32_t x, int32_t y, int32_t w, int32_t h, int32_t alpha1,
                   int32_t alpha2, const DRefPtr<DWipe>& wipe, double level, int32_t reverse) {
    if (!d || !wipe || !EnsurePlane(*d, 0))
        return;
    d->FillAlphaWipe(x, y, w, h, static_cast<uint32_t>(alpha1 & 0xFF),
                     static_cast<uint32_t>(alpha2 & 0xFF), *wipe, HostWipeThreshold(level),
                     reverse == 1 ? 1 : 0);
    d->MarkUpdate();
}

// Makes the destination use the source's alpha plane. Alpha is switched on only once the share
// succeeds; a failed share leaves the destination as it was and gives false.
bool ShareAlpha(const Sprite& d, const Sprite& s) {
    if (!d || !s || !d->ShareAlpha(*s))
        return false;
    if (!d->IsAlphaEnabled())
        d->EnableAlpha(true);
    d->MarkUpdate();
    return true;
}

void SeparateAlpha(const Sprite& d) {
    if (!d)
        return;
    // Read before SeparateAlpha, so that only an image whose plane was in use is marked changed.
    const bool on = d->IsAlphaEnabled();
    d->SeparateAlpha();  // a plane in use is replaced by a zero-filled one of its own
    if (on)
        d->MarkUpdate();
}

void SetAlphaKey(const Sprite& d, int32_t level) {
    if (!d)
        return;
    d->SetAlphaLevel(static_cast<uint32_t>(level) & 0xFF);  // 32 and above become 31
    d->MarkUpdate();
}

}  // namespace

// Loads a wipe from a picture file; kind must be 0 or 1. The draw screen must exist and the mode
// must not be TSS. Each failure gives an empty reference.
DRefPtr<DWipe> WipeLoad(const char* name, int32_t kind) {
    if (VmIsTssMode() || !name || (kind != 0 && kind != 1) || !TheDrawScreen().IsCreated())
        return DRefPtr<DWipe>();
    DFile file;
    if (!EngineOpenDataFile(name, file))
        return DRefPtr<DWipe>();
    DMemImage picture;
    const bool loaded = DimgLoad(file, picture);
    // The file is closed before the load result is checked, so it is closed on both paths.
    file.Close();
    if (!loaded)
        return DRefPtr<DWipe>();
    // The wipe is made by the draw screen's image list from the loaded picture.
    return TheDrawScreen().GetImages().CreateWipe(picture, kind);
}

namespace {

int32_t I(CVmContext* c, int32_t n) { return VmArgInt(c, n); }

// Source image argument 5 is resolved before anything else. Another kind of argument raises the
// type mismatch, and an empty one skips the conversion.
template <bool Trans>
void SlotConv(CVmContext* c) {
    Sprite s = HostArgImage(c, 5);
    if (s)
        ConvAlpha(HostCurrentImage(), I(c, 1), I(c, 2), I(c, 3), I(c, 4), s, I(c, 6), I(c, 7),
                  Trans);
}
void SlotFill(CVmContext* c) { FillAlpha(HostCurrentImage(), I(c, 1)); }
void SlotFillRect(CVmContext* c) {
    FillAlphaRect(HostCurrentImage(), I(c, 1), I(c, 2), I(c, 3), I(c, 4), I(c, 5));
}
// Wipe argument 7 is resolved first; without a wipe the plane is left alone.
void SlotFillWipe(CVmContext* c) {
    DRefPtr<DWipe> wipe = HostArgWipe(c, 7);
    if (wipe)
        FillAlphaWipe(HostCurrentImage(), I(c, 1), I(c, 2), I(c, 3), I(c, 4), I(c, 5), I(c, 6),
                      wipe, VmArgFloat(c, 8), I(c, 9));
}
void SlotShare(CVmContext* c) {
    Sprite s = HostArgImage(c, 1);
    if (!s)
        return;
    // Only a failed share is an error; a missing source argument returns quietly above.
    if (!ShareAlpha(HostCurrentImage(), s))
        VmBuiltinError(c, "imgShareAlphaImage\nアルファイメージの共有ができません。");
}
void SlotSeparate(CVmContext*) { SeparateAlpha(HostCurrentImage()); }
void SlotAlphaKey(CVmContext* c) { SetAlphaKey(HostCurrentImage(), I(c, 1)); }
void SlotLoadWipe(CVmContext* c) {
    VmArgText name(c, 1);
    const std::string kept = name.Get();  // slot 0 is overwritten by the result
    DRefPtr<DWipe> wipe = WipeLoad(kept.c_str(), I(c, 2));
    if (!wipe) {
        // The message is built to the name's full length.
        const std::string message = "ワイプを読み込めません。\n\"" + kept + "\"";
        VmBuiltinError(c, message.c_str());
        return;
    }
    // The wipe is handed to the script as a VALUE_WIPE object with that kind's destroy function.
    VmResult(c)->SetObject(DRefPtr<DObject>(wipe), VALUE_WIPE, VmDestroyFunctionOf(VALUE_WIPE));
}

// Each entry pairs a slot number with its function and name; HostRegisterAlphaBuiltins registers
// them all at once.
const VmBuiltinSlot kSlots[] = {
    {331, &SlotConv<false>, "ConvAlphaImage"},
    {330, &SlotConv<true>, "ConvTransAlphaImage"},
    {328, &SlotFill, "FillAlphaImage"},
    {329, &SlotFillRect, "FillAlphaImageRect"},
    {336, &SlotFillWipe, "FillAlphaImageWipe"},
    {326, &SlotShare, "ShareAlphaImage"},
    {327, &SlotSeparate, "SeparateAlphaImage"},
    {109, &SlotAlphaKey, "SetImageAlphaKey"},
    {316, &SlotLoadWipe, "LoadWipe"},
};

}  // namespace

void HostRegisterAlphaBuiltins() {
    VmRegisterBuiltins(kSlots);
}

}  // namespace kevra

using namespace kevra;

extern "C" {

void KSAPI ksConvAlphaImage(ksHandle dest, int32_t x, int32_t y, int32_t width, int32_t height,
                            ksHandle source, int32_t sx, int32_t sy) {
    HostDrawExport("ksConvAlphaImage", [&](HostHandles h) {
        ConvAlpha(h.Image(dest), x, y, width, height, h.Image(source), sx, sy, false);
    });
}

void KSAPI ksConvTransAlphaImage(ksHandle dest, int32_t x, int32_t y, int32_t width,
                                 int32_t height, ksHandle source, int32_t sx, int32_t sy) {
    HostDrawExport("ksConvTransAlphaImage", [&](HostHandles h) {
        ConvAlpha(h.Image(dest), x, y, width, height, h.Image(source), sx, sy, true);
    });
}

void KSAPI ksFillAlphaImage(ksHandle image, int32_t value) {
    HostDrawExport("ksFillAlphaImage", [&](HostHandles h) { FillAlpha(h.Image(image), value); });
}

void KSAPI ksFillAlphaImageRect(ksHandle image, int32_t x, int32_t y, int32_t width,
                                int32_t height, int32_t value) {
    HostDrawExport("ksFillAlphaImageRect", [&](HostHandles h) {
        FillAlphaRect(h.Image(image), x, y, width, height, value);
    });
}

void KSAPI ksFillAlphaImageWipe(ksHandle image, int32_t x, int32_t y, int32_t width,
                                int32_t height, int32_t alpha1, int32_t alpha2, ksHandle wipe,
                                float level, int32_t reverse) {
    // The float level is widened to double for HostWipeThreshold.
    HostDrawExport("ksFillAlphaImageWipe", [&](HostHandles h) {
        FillAlphaWipe(h.Image(image), x, y, width, height, alpha1, alpha2, h.Wipe(wipe), level,
                      reverse);
    });
}

int32_t KSAPI ksShareAlphaImage(ksHandle dest, ksHandle source) {
    // Written with HostGuard rather than HostDrawExport because it returns a value: 0 in TSS mode,
    // on a failed share and as the guard's fallback.
    return HostGuard("ksShareAlphaImage", 0, [&] {
        if (VmIsTssMode())
            return 0;
        return ShareAlpha(HostImageOf(dest, "ksShareAlphaImage"),
                          HostImageOf(source, "ksShareAlphaImage"))
                   ? 1
                   : 0;
    });
}

void KSAPI ksSeparateAlphaImage(ksHandle image) {
    HostDrawExport("ksSeparateAlphaImage", [&](HostHandles h) { SeparateAlpha(h.Image(image)); });
}

void KSAPI ksSetImageAlphaKey(ksHandle image, int32_t level) {
    HostDrawExport("ksSetImageAlphaKey",
                   [&](HostHandles h) { SetAlphaKey(h.Image(image), level); });
}

ksHandle KSAPI ksLoadWipe(const char* name, int32_t kind) {
    return HostGuard("ksLoadWipe", static_cast<ksHandle>(nullptr), [&] {
        return HostNewCell(KS_CELL_WIPE, DRefPtr<DObject>(WipeLoad(name, kind)));
    });
}

void KSAPI ksDestroyWipe(ksHandle wipe) {
    // In TSS mode the handle is left as it is.
    HostGuardVoid("ksDestroyWipe", [&] {
        if (!VmIsTssMode())
            HostDestroyCell(wipe, KS_CELL_WIPE, "ksDestroyWipe");
    });
}

}  // extern "C"
