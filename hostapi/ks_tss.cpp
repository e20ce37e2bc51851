// TSS host functions: sprites, images, wipes, characters into images, render
// and present. They exist only as exports (no built-in slot reaches them).
// Every function except kstsConnectSprite and kstsGetRenderImage first tests
// TSS mode and in Draw mode does nothing and returns 0, false, 0.0 or null,
// leaving out-records untouched. Handles are cells of the TSS families.
#include <cstdint>
#include <cstdlib>

#include "base/dfile.h"
#include "blit/dimgblt.h"
#include "engine/datafile.h"
#include "engine/timemanager.h"
#include "graphics/daacharset.h"
#include "graphics/dimgload.h"
#include "graphics/tssmanager.h"
#include "hostapi/hostcell.h"
#include "hostapi/hostguard.h"
#include "hostapi/ks_hostapi.h"
#include "vm/vmbuiltin.h"

namespace kevra {

namespace {

// Resolves the handle as a cell of the sprite family and static-casts what it holds. The cast
// relies on sprite cells holding only DtssSprite objects, as kstsCreateSprite stores them. Callers
// test the result for null and then do nothing.
DRefPtr<DtssSprite> SpriteOf(ksHandle h, const char* fn) {
    return HostCellObject(h, KS_CELL_TSS_SPRITE, fn).StaticCast<DtssSprite>();
}
DRefPtr<DtssImage> ImageOf(ksHandle h, const char* fn) {
    return HostCellObject(h, KS_CELL_TSS_IMAGE, fn).StaticCast<DtssImage>();
}
DRefPtr<DtssWipe> WipeOf(ksHandle h, const char* fn) {
    return HostCellObject(h, KS_CELL_TSS_WIPE, fn).StaticCast<DtssWipe>();
}

// Both conditions must hold. A VM in TSS mode whose manager is not yet created counts as Draw
// mode, so calls made before creation do nothing.
bool Tss() { return VmIsTssMode() && TheTssManager().IsCreated(); }

// Runs body(sprite) in TSS mode for a live, bound sprite handle.
template <class F>
void WithSprite(ksHandle h, const char* fn, F&& body) {
    HostGuardVoid(fn, [&] {
        if (!Tss()) return;
        DRefPtr<DtssSprite> s = SpriteOf(h, fn);
        // An unbound sprite is skipped the same way as a handle that does not resolve. Getters
        // that use this helper then return the defaults they set before the call.
        if (s && s->IsBound()) body(*s);
    });
}

// Same pattern as WithSprite for image handles: the body runs only in TSS mode and only for a
// resolved, bound image.
template <class F>
void WithImage(ksHandle h, const char* fn, F&& body) {
    HostGuardVoid(fn, [&] {
        if (!Tss()) return;
        DRefPtr<DtssImage> i = ImageOf(h, fn);
        if (i && i->IsBound()) body(*i);
    });
}

// Reads a picture through the data-file lookup.
bool LoadPicture(const char* name, DMemImage& out) {
    DFile file;
    // A null name fails before any lookup. A file that opens but does not decode returns
    // DimgLoad's false.
    if (name == nullptr || !EngineOpenDataFile(name, file)) return false;
    return DimgLoad(file, out);
}

// Treats every pixel as 4 bytes with alpha in the fourth byte, which is the BGRA32 layout its
// callers create. Each row is fetched through GetPixelAddress, so pitch padding is never touched.
// For example, alpha 0 becomes 255 and 200 becomes 55.
void InvertAlpha(DMemImage& t) {
    for (int32_t y = 0; y < t.GetHeight(); ++y) {
        uint8_t* row = t.GetPixelAddress(0, y);
        for (int32_t x = 0; x < t.GetWidth(); ++x) row[4 * x + 3] = static_cast<uint8_t>(255 - row[4 * x + 3]);
    }
}

// A window side from the argument: itself when positive, the picture's side
// for 0, the side divided by the magnitude when negative.
int32_t WindowSide(int32_t arg, int32_t side) {
    if (arg > 0) return arg;
    if (arg == 0) return side;
    // The argument is widened before negating because negating INT32_MIN in 32 bits overflows. For
    // example, arg −2 with side 640 gives 320, and arg INT32_MIN gives 0 for any side that fits in
    // int32.
    const int64_t div = -static_cast<int64_t>(arg);
    return static_cast<int32_t>(side / div);
}

}  // namespace

}  // namespace kevra

using namespace kevra;

// ---- sprites ----

KSAPI ksHandle kstsCreateSprite(ksHandle image, int32_t level, int32_t flags) {
    return HostGuard("kstsCreateSprite", ksHandle(nullptr), [&]() -> ksHandle {
        if (!Tss()) return nullptr;
        DRefPtr<DtssImage> i = ImageOf(image, "kstsCreateSprite");
        // The image handle only has to resolve; its bound state is not tested on this path.
        if (!i) return nullptr;
        DRefPtr<DtssSprite> s = TheTssManager().CreateSprite(i, level);
        if (!s) return nullptr;
        // When bit value 2 of flags is clear, the sprite is made drawn at once. When it is set,
        // SetDraw is not called and the sprite keeps whatever state CreateSprite gave it.
        if (!(flags & 2)) s->SetDraw(true);
        // The cell keeps a DObject reference to the sprite. The returned handle is what SpriteOf
        // resolves in every other sprite function.
        return HostNewCell(KS_CELL_TSS_SPRITE, DRefPtr<DObject>(s));
    });
}

KSAPI void kstsDestroySprite(ksHandle sprite) {
    HostGuardVoid("kstsDestroySprite", [&] {
        // In Draw mode the handle is not destroyed and stays usable.
        if (Tss()) HostDestroyCell(sprite, KS_CELL_TSS_SPRITE, "kstsDestroySprite");
    });
}

KSAPI void kstsConnectSprite(ksHandle sprite, ksHandle parent) {
    HostGuardVoid("kstsConnectSprite", [&] {
        // There is no mode test here; the sprite only has to resolve and be bound.
        DRefPtr<DtssSprite> s = SpriteOf(sprite, "kstsConnectSprite");
        if (!s || !s->IsBound()) return;
        DRefPtr<DtssSprite> p;
        // A null parent leaves p empty, so SetParent receives a null pointer. A non-null parent
        // handle that does not resolve ends the call, so a bad parent is never treated as a null
        // one.
        if (parent != nullptr) {
            p = SpriteOf(parent, "kstsConnectSprite");
            if (!p) return;
        }
        // The tree is marked dirty only when SetParent returns true.
        if (s->SetParent(p.Get())) s->MarkTreeDirty();
    });
}

KSAPI void kstsSetSpritePos(ksHandle sprite, int32_t x, int32_t y) {
    WithSprite(sprite, "kstsSetSpritePos", [&](DtssSprite& s) { s.SetPos(x, y); });
}

KSAPI void kstsGetSpritePos(KsPoint* out, ksHandle sprite) {
    WithSprite(sprite, "kstsGetSpritePos", [&](DtssSprite& s) {
        // A null out is skipped. The position comes from Rect's corner, while kstsGetSpriteAbsPos
        // reads AbsPos instead.
        if (out) *out = {s.Rect().x, s.Rect().y};
    });
}

KSAPI void kstsGetSpriteAbsPos(KsPoint* out, ksHandle sprite) {
    WithSprite(sprite, "kstsGetSpriteAbsPos", [&](DtssSprite& s) {
        if (out) *out = {s.AbsPos().x, s.AbsPos().y};
    });
}

KSAPI void kstsSetSpriteSize(ksHandle sprite, int32_t width, int32_t height) {
    WithSprite(sprite, "kstsSetSpriteSize", [&](DtssSprite& s) { s.SetSize(width, height); });
}

KSAPI void kstsGetSpriteSize(KsSize* out, ksHandle sprite) {
    WithSprite(sprite, "kstsGetSpriteSize", [&](DtssSprite& s) {
        if (out) *out = {s.Rect().width, s.Rect().height};
    });
}

KSAPI void kstsSetSpriteMap(ksHandle sprite, int32_t x, int32_t y, int32_t width, int32_t height) {
    WithSprite(sprite, "kstsSetSpriteMap", [&](DtssSprite& s) { s.SetMap(x, y, width, height); });
}

KSAPI void kstsGetSpriteMap(KsRect* out, ksHandle sprite) {
    WithSprite(sprite, "kstsGetSpriteMap", [&](DtssSprite& s) {
        if (out) *out = {s.Map().x, s.Map().y, s.Map().width, s.Map().height};
    });
}

KSAPI void kstsSetSpriteNcMode(ksHandle sprite, int32_t on) {
    // Any nonzero value turns free-corner mode on.
    WithSprite(sprite, "kstsSetSpriteNcMode", [&](DtssSprite& s) { s.SetFreeCorner(on != 0); });
}

KSAPI void kstsSetSpriteNcPos(ksHandle sprite, int32_t corner, float x, float y) {
    WithSprite(sprite, "kstsSetSpriteNcPos", [&](DtssSprite& s) { s.SetCornerPos(corner, x, y); });
}

KSAPI void kstsSetSpriteNcImageMap(ksHandle sprite, int32_t corner, int32_t u, int32_t v) {
    WithSprite(sprite, "kstsSetSpriteNcImageMap",
               [&](DtssSprite& s) { s.SetCornerTexel(corner, u, v); });
}

KSAPI int32_t kstsSetSpriteLevel(ksHandle sprite, int32_t level) {
    int32_t result = 0;
    // The result is 1 only when SetLevel accepts the level. A refusal, Draw mode or an unusable
    // handle all give 0, and the caller cannot tell these apart.
    WithSprite(sprite, "kstsSetSpriteLevel", [&](DtssSprite& s) { result = s.SetLevel(level) ? 1 : 0; });
    return result;
}

KSAPI int32_t kstsGetSpriteLevel(ksHandle sprite) {
    int32_t result = 0;
    WithSprite(sprite, "kstsGetSpriteLevel", [&](DtssSprite& s) { result = s.Level(); });
    return result;
}

KSAPI void kstsSetSpriteDraw(ksHandle sprite, int32_t show) {
    WithSprite(sprite, "kstsSetSpriteDraw", [&](DtssSprite& s) { s.SetDraw(show != 0); });
}

KSAPI int32_t kstsIsSpriteDraw(ksHandle sprite) {
    int32_t result = 0;
    WithSprite(sprite, "kstsIsSpriteDraw",
               [&](DtssSprite& s) { result = (s.Flags() & DtssSprite::SHOWN) ? 1 : 0; });
    return result;
}

KSAPI void kstsSetSpriteBlend(ksHandle sprite, int32_t mode) {
    WithSprite(sprite, "kstsSetSpriteBlend", [&](DtssSprite& s) { s.SetBlend(mode); });
}

KSAPI int32_t kstsGetSpriteBlend(ksHandle sprite) {
    int32_t result = 0;
    WithSprite(sprite, "kstsGetSpriteBlend", [&](DtssSprite& s) { result = s.Blend(); });
    return result;
}

KSAPI void kstsSetSpriteAlphaTest(ksHandle sprite, float value) {
    WithSprite(sprite, "kstsSetSpriteAlphaTest", [&](DtssSprite& s) { s.SetAlphaTest(value); });
}

KSAPI float kstsGetSpriteAlphaTest(ksHandle sprite) {
    float result = 0.0f;
    WithSprite(sprite, "kstsGetSpriteAlphaTest", [&](DtssSprite& s) {
        // Multiplies by 0.003921569, which is 1/255. A reference of 255 reads back as 1.0 and 51
        // reads back as 0.2.
        result = static_cast<float>(s.AlphaRef()) * 0.003921569f;
    });
    return result;
}

KSAPI void kstsSetSpriteColorA(ksHandle sprite, int32_t corner, float a) {
    // Writes one component starting at index 3, so only alpha changes and the corner's red, green
    // and blue stay as they were.
    WithSprite(sprite, "kstsSetSpriteColorA", [&](DtssSprite& s) { s.SetColor(corner, &a, 3, 1); });
}

KSAPI void kstsSetSpriteColorRGB(ksHandle sprite, int32_t corner, float r, float g, float b) {
    WithSprite(sprite, "kstsSetSpriteColorRGB", [&](DtssSprite& s) {
        const float rgb[3] = {r, g, b};
        // Writes three components from index 0, leaving the corner's alpha unchanged. The RGBA
        // variant below writes all four.
        s.SetColor(corner, rgb, 0, 3);
    });
}

KSAPI void kstsSetSpriteColorRGBA(ksHandle sprite, int32_t corner, float r, float g, float b,
                                  float a) {
    WithSprite(sprite, "kstsSetSpriteColorRGBA", [&](DtssSprite& s) {
        const float rgba[4] = {r, g, b, a};
        s.SetColor(corner, rgba, 0, 4);
    });
}

KSAPI void kstsRotateSpriteX(ksHandle sprite, float degrees) {
    // Axis index 0 is used here; Y and Z pass 1 and 2 to the same Rotate.
    WithSprite(sprite, "kstsRotateSpriteX", [&](DtssSprite& s) { s.Rotate(0, degrees); });
}

KSAPI void kstsRotateSpriteY(ksHandle sprite, float degrees) {
    WithSprite(sprite, "kstsRotateSpriteY", [&](DtssSprite& s) { s.Rotate(1, degrees); });
}

KSAPI void kstsRotateSpriteZ(ksHandle sprite, float degrees) {
    WithSprite(sprite, "kstsRotateSpriteZ", [&](DtssSprite& s) { s.Rotate(2, degrees); });
}

KSAPI void kstsRotateSpriteNone(ksHandle sprite) {
    WithSprite(sprite, "kstsRotateSpriteNone", [&](DtssSprite& s) { s.ResetRotation(); });
}

KSAPI void kstsSetSpritePivot(ksHandle sprite, float px, float py) {
    WithSprite(sprite, "kstsSetSpritePivot", [&](DtssSprite& s) { s.SetPivot(px, py); });
}

KSAPI void kstsSetSpriteWipe(ksHandle sprite, ksHandle wipe, int32_t mode) {
    WithSprite(sprite, "kstsSetSpriteWipe", [&](DtssSprite& s) {
        // Any mode other than 0 or 1 ignores the call entirely, including a request to clear the
        // wipe.
        if (mode != 0 && mode != 1) return;
        if (wipe == nullptr) {
            // A null wipe clears the sprite's wipe with the given mode. A non-null handle that
            // does not resolve leaves the current wipe in place.
            s.SetWipe(DRefPtr<DtssWipe>(), mode);
            return;
        }
        DRefPtr<DtssWipe> w = WipeOf(wipe, "kstsSetSpriteWipe");
        if (w) s.SetWipe(w, mode);
    });
}

// ---- images ----

KSAPI ksHandle kstsCreateImage(int32_t width, int32_t height) {
    return HostGuard("kstsCreateImage", ksHandle(nullptr), [&]() -> ksHandle {
        // A width or height of 0 or less returns null before any memory is allocated.
        if (!Tss() || width <= 0 || height <= 0) return nullptr;
        DMemImage pic;
        // DMemImage::Create fills new pixels with zero bytes, so the image starts black with alpha
        // 0. Its window size equals its picture size.
        if (!pic.Create(static_cast<uint32_t>(width), static_cast<uint32_t>(height), DPF_BGRA32)) {
            return nullptr;
        }
        DRefPtr<DtssImage> i = TheTssManager().CreateImage(width, height, pic);
        return i ? HostNewCell(KS_CELL_TSS_IMAGE, DRefPtr<DObject>(i)) : nullptr;
    });
}

KSAPI ksHandle kstsCreateDynamicImage(int32_t width, int32_t height) {
    return HostGuard("kstsCreateDynamicImage", ksHandle(nullptr), [&]() -> ksHandle {
        if (!Tss()) return nullptr;
        // The sizes are not checked here; they go straight to CreateDynamicImage.
        DRefPtr<DtssImage> i = TheTssManager().CreateDynamicImage(width, height);
        return i ? HostNewCell(KS_CELL_TSS_IMAGE, DRefPtr<DObject>(i)) : nullptr;
    });
}

KSAPI ksHandle kstsLoadImage(int32_t width, int32_t height, const char* name, int32_t flags) {
    return HostGuard("kstsLoadImage", ksHandle(nullptr), [&]() -> ksHandle {
        if (!Tss()) return nullptr;
        DMemImage src;
        if (!LoadPicture(name, src)) return nullptr;
        const int32_t w = src.GetWidth(), h = src.GetHeight();
        DMemImage t;
        // Bit value 2 selects a side-by-side picture. The left half supplies the colour and the
        // right half's green becomes alpha. For example, a 640×480 file gives a 320×480 image
        // whose pixel (x, y) takes its alpha from the green of source pixel (x + 320, y).
        if (flags & 2) {
            // Integer halving: for a width of 641, half is 320, so source column 640 is never
            // read. For a width of 1, half is 0 and the call returns null.
            const int32_t half = w / 2;
            if (half <= 0 || h <= 0 || !t.Create(static_cast<uint32_t>(half), static_cast<uint32_t>(h), DPF_BGRA32)) {
                return nullptr;
            }
            DimgCopyConvert(t, src, static_cast<uint32_t>(half), static_cast<uint32_t>(h), 0, 0, 0, 0);
            DimgBltAlphaFromGreen(t, src, 0, 0, static_cast<uint32_t>(half), static_cast<uint32_t>(h), half, 0,
                                  static_cast<uint32_t>(half), static_cast<uint32_t>(h));
            // Inverting makes green 255 give alpha 0 and green 0 give alpha 255.
            InvertAlpha(t);
        } else {
            if (w <= 0 || h <= 0 || !t.Create(static_cast<uint32_t>(w), static_cast<uint32_t>(h), DPF_BGRA32)) {
                return nullptr;
            }
            // Bit value 1 applies only when bit value 2 is clear. It copies the picture converted
            // to BGRA32 and then inverts the alpha. With neither bit set, the colour is copied
            // with every alpha set to 255.
            if (flags & 1) {
                DimgCopyConvert(t, src, static_cast<uint32_t>(w), static_cast<uint32_t>(h), 0, 0, 0, 0);
                InvertAlpha(t);
            } else {
                DimgCopyColorConstAlpha(t, src, static_cast<uint32_t>(w), static_cast<uint32_t>(h), 0, 0, 0, 0, 255);
            }
        }
        // The window size comes from the arguments but the picture stays whole. For example, width
        // −2 on a 320-wide picture gives a 160-wide window, and width 0 gives 320.
        DRefPtr<DtssImage> i = TheTssManager().CreateImage(WindowSide(width, t.GetWidth()),
                                                           WindowSide(height, t.GetHeight()), t);
        return i ? HostNewCell(KS_CELL_TSS_IMAGE, DRefPtr<DObject>(i)) : nullptr;
    });
}

KSAPI void kstsDestroyImage(ksHandle image) {
    HostGuardVoid("kstsDestroyImage", [&] {
        if (Tss()) HostDestroyCell(image, KS_CELL_TSS_IMAGE, "kstsDestroyImage");
    });
}

KSAPI void kstsFillImage(ksHandle image, float r, float g, float b, float a) {
    WithImage(image, "kstsFillImage", [&](DtssImage& i) {
        // Dynamic images are skipped. The fill covers the whole picture size, not the window size.
        if (!i.IsDynamic()) i.Fill(0, 0, i.PictureSize().x, i.PictureSize().y, r, g, b, a);
    });
}

KSAPI void kstsFillImageRect(ksHandle image, int32_t x, int32_t y, int32_t width, int32_t height,
                             float r, float g, float b, float a) {
    WithImage(image, "kstsFillImageRect", [&](DtssImage& i) {
        // Negative extents are clamped to 0, which makes the fill empty. x and y are passed
        // unchanged.
        if (!i.IsDynamic()) i.Fill(x, y, width < 0 ? 0 : width, height < 0 ? 0 : height, r, g, b, a);
    });
}

KSAPI void kstsSetImagePos(ksHandle image, int32_t x, int32_t y) {
    WithImage(image, "kstsSetImagePos", [&](DtssImage& i) {
        if (!i.IsDynamic()) i.SetPos(x, y);
    });
}

KSAPI void kstsGetImageSize(KsSize* out, ksHandle image) {
    WithImage(image, "kstsGetImageSize", [&](DtssImage& i) {
        // Reports the window size, while kstsGetImageSize2 reports the picture size. For an image
        // loaded with width −2 from a 320-wide picture, the first gives 160 and the second gives
        // 320.
        if (out) *out = {i.WindowSize().x, i.WindowSize().y};
    });
}

KSAPI void kstsGetImageSize2(KsSize* out, ksHandle image) {
    WithImage(image, "kstsGetImageSize2", [&](DtssImage& i) {
        if (out) *out = {i.PictureSize().x, i.PictureSize().y};
    });
}

KSAPI int32_t kstsIsImageLost(ksHandle image) {
    int32_t result = 0;
    WithImage(image, "kstsIsImageLost", [&](DtssImage& i) { result = i.IsLost() ? 1 : 0; });
    return result;
}

KSAPI void kstsGetRenderImage(ksHandle image) {
    HostGuardVoid("kstsGetRenderImage", [&] {
        DRefPtr<DtssImage> i = ImageOf(image, "kstsGetRenderImage");
        // Instead of the mode test, this needs only a created manager, whose back buffer is copied
        // into the image.
        if (i && i->IsBound() && TheTssManager().IsCreated()) i->CopyFromBackBuffer(&TheTssManager());
    });
}

KSAPI void kstsDrawChar(ksHandle image, int32_t x, int32_t y, ksHandle charSet) {
    WithImage(image, "kstsDrawChar", [&](DtssImage& i) {
        // Dynamic images take no characters.
        if (i.IsDynamic()) return;
        DRefPtr<DAACharSet> set =
            HostCellObject(charSet, KS_CELL_CHARSET, "kstsDrawChar").StaticCast<DAACharSet>();
        // Nothing is drawn unless the character set resolves and has a current glyph.
        if (!set || set->GetCurrent() == nullptr) return;
        int32_t pitch = 0;
        uint8_t* bits = i.Lock(&pitch);
        // A failed Lock returns before Unlock, so Unlock is only ever called after a successful
        // Lock.
        if (bits == nullptr) return;
        const DPoint size = i.PictureSize();
        // Texture format 5 uses the 4444 writer; every other format uses the 32-bit writer. The
        // picture size and pitch are passed so the writer can place the glyph inside the locked
        // memory.
        if (TheTssManager().TextureFormat() == 5) {
            set->PutAlpha4444(bits, x, y, size.x, size.y, pitch);
        } else {
            set->PutAlpha32(bits, x, y, size.x, size.y, pitch);
        }
        i.Unlock();
        // The glyph size is read after drawing, from the same current glyph. AddDirtyRect takes
        // its arguments as x, width, y, height, not x, y, width, height, and the rectangle is
        // passed without clipping.
        const DPoint glyph = set->GetCurrent()->size;
        i.AddDirtyRect(x, glyph.x, y, glyph.y);
    });
}

// ---- wipes ----

KSAPI ksHandle kstsLoadWipe(const char* name) {
    return HostGuard("kstsLoadWipe", ksHandle(nullptr), [&]() -> ksHandle {
        if (!Tss()) return nullptr;
        DMemImage src;
        if (!LoadPicture(name, src)) return nullptr;
        // The wipe is built from the picture as decoded, with none of the conversion that
        // kstsLoadImage applies.
        DRefPtr<DtssWipe> w = TheTssManager().CreateWipe(src);
        return w ? HostNewCell(KS_CELL_TSS_WIPE, DRefPtr<DObject>(w)) : nullptr;
    });
}

KSAPI void kstsDestroyWipe(ksHandle wipe) {
    HostGuardVoid("kstsDestroyWipe", [&] {
        if (Tss()) HostDestroyCell(wipe, KS_CELL_TSS_WIPE, "kstsDestroyWipe");
    });
}

KSAPI void kstsSetWipeLevel(ksHandle wipe, float level) {
    HostGuardVoid("kstsSetWipeLevel", [&] {
        if (!Tss()) return;
        DRefPtr<DtssWipe> w = WipeOf(wipe, "kstsSetWipeLevel");
        // The float level goes through DtssWipeLevelFromFloat before it reaches the wipe.
        if (w) w->SetLevel(DtssWipeLevelFromFloat(level));
    });
}

// ---- rendering ----

KSAPI int32_t kstsRender() {
    return HostGuard("kstsRender", int32_t(0), [&]() -> int32_t {
        // Returns 1 only in TSS mode with a successful Render; nothing is presented here.
        return Tss() && TheTssManager().Render() ? 1 : 0;
    });
}

KSAPI void kstsPresent() {
    HostGuardVoid("kstsPresent", [&] {
        if (Tss()) TheTssManager().Present();
    });
}

KSAPI int32_t kstsRenderScreen() {
    return HostGuard("kstsRenderScreen", int32_t(0), [&]() -> int32_t {
        // A failed Render returns 0 without presenting, so Present only ever follows a successful
        // Render.
        if (!Tss() || !TheTssManager().Render()) return 0;
        TheTssManager().Present();
        return 1;
    });
}

KSAPI int32_t kstsRenderWait() {
    return HostGuard("kstsRenderWait", int32_t(0), [&]() -> int32_t {
        if (!Tss()) return 0;
        if (TheTimeManager().WaitFrame()) return 1;  // a late frame is skipped
        // When WaitFrame returns false, this renders and presents as kstsRenderScreen does. A
        // skipped frame also returns 1, so only a failed Render reports 0 in TSS mode.
        if (!TheTssManager().Render()) return 0;
        TheTssManager().Present();
        return 1;
    });
}

KSAPI void kstsSetLinearMode(int32_t on) {
    HostGuardVoid("kstsSetLinearMode", [&] {
        // Any nonzero value turns linear mode on.
        if (Tss()) TheTssManager().SetLinearMode(on != 0);
    });
}
