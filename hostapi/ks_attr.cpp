// Image attribute host functions and built-in slots: transparent colour and
// fast transparency, blend mode, changed and draw flags, source rectangle,
// position, sprite level, size, the saved-state stack, connections to a
// parent image, and the overlap test of two images.
#include "engine/drawunit.h"
#include "graphics/cimage.h"
#include "graphics/ddrawscreen.h"
#include "graphics/dspriteimage.h"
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

// A parent argument may be null: no parent then.
Sprite ParentOf(ksHandle handle, const char* function) {
    // A null handle gives no parent without a lookup, so it is not logged as a bad handle.
    return handle ? HostImageOf(handle, function) : Sprite();
}

// A nonzero on sets the key colour to r, g, b. Zero switches the key off but keeps its colour, so
// a later GetTransColor still reports it.
void SetTrans(const Sprite& s, int32_t on, int32_t r, int32_t g, int32_t b) {
    if (!s)
        return;
    if (on) {
        s->SetTrans(true, r, g, b);
    } else {
        int32_t kr, kg, kb;  // switching the key off keeps its colour
        s->GetTransColor(kr, kg, kb);
        s->SetTrans(false, kr, kg, kb);
    }
    // Every call clears fast transparency, so it must be set again after the key changes.
    s->SetFastTrans(false);
    s->MarkUpdate();
}

// Fast transparency turns on only while the image is transparent; turning it off always works. The
// image is not marked changed.
void SetFastTrans(const Sprite& s, int32_t on) {
    if (s)
        s->SetFastTrans(on != 0 && s->IsTrans());
}

void SetBlend(const Sprite& s, int32_t mode) {
    if (!s)
        return;
    s->SetBlend(mode);
    s->MarkUpdate();
}

// Sets or clears only the kUpdate bit, keeping the other flags. No MarkUpdate, since that would
// touch the flag being set.
void SetUpdate(const Sprite& s, int32_t on) {
    if (s)
        s->SetFlags(on ? (s->GetFlags() | DSprite::kUpdate) : (s->GetFlags() & ~DSprite::kUpdate));
}

void SetDraw(const Sprite& s, int32_t on) {
    if (!s)
        return;
    s->SetDraw(on != 0);
    s->MarkUpdate();
}

void SetRect(const Sprite& s, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (!s)
        return;
    s->SetRect(x, y, w, h);
    s->MarkUpdate();
}

void SetPos(const Sprite& s, int32_t x, int32_t y) {
    if (!s)
        return;
    s->SetPos(x, y);
    s->MarkUpdate();
}

// Levels live in the draw screen's sprite screen, so nothing happens in TSS mode or before the
// screen exists.
void SetLevel(const Sprite& s, int32_t level) {
    if (!s || VmIsTssMode() || !TheDrawScreen().IsCreated())
        return;
    // The image is marked changed before it moves to the new level.
    s->MarkUpdate();
    s->SetLevel(&TheDrawScreen().GetSpriteScreen(), level);
}

void PopStatus(const Sprite& s) {
    if (!s)
        return;
    s->PopStatus();
    s->MarkUpdate();
}

// A parent that is the image itself or one of its descendants would make the
// tree a cycle: refused, nothing changes.
void Connect(const Sprite& s, const Sprite& parent) {
    // An empty parent disconnects the image. It is marked changed only when SetParent accepts the
    // new parent.
    if (!s)
        return;
    if (s->SetParent(DRefPtr<DSprite>::Unowned(parent.Get())))
        s->MarkUpdate();
}

// Both images must be non-null (the caller checks). Bit 4 of flags tests hidden images too, bit 2
// uses the full image size instead of the source rectangle, and bit 1 uses absolute positions
// instead of positions relative to the parent.
bool Overlap(const Sprite& a, const Sprite& b, int32_t flags) {
    if (!(flags & 4) && (!a->IsDraw() || !b->IsDraw()))
        return false;
    const int32_t wa = (flags & 2) ? a->GetWidth() : a->GetRect().width;
    const int32_t ha = (flags & 2) ? a->GetHeight() : a->GetRect().height;
    const int32_t wb = (flags & 2) ? b->GetWidth() : b->GetRect().width;
    const int32_t hb = (flags & 2) ? b->GetHeight() : b->GetRect().height;
    const DPoint pa = (flags & 1) ? a->GetAbsPos() : a->GetPos();
    const DPoint pb = (flags & 1) ? b->GetAbsPos() : b->GetPos();
    // 64-bit sums: no position and size overflows the comparison.
    return int64_t(pa.x) < int64_t(pb.x) + wb && int64_t(pb.x) < int64_t(pa.x) + wa &&
           int64_t(pa.y) < int64_t(pb.y) + hb && int64_t(pb.y) < int64_t(pa.y) + ha;
}

int32_t I(CVmContext* c, int32_t n) { return VmArgInt(c, n); }
// Writes the values in order into the items of argument n keyed "0", "1" and so on. The callers
// pass two to four values.
void Out(CVmContext* c, int32_t n, std::initializer_list<int32_t> values) {
    static const char* const kKeys[] = {"0", "1", "2", "3"};
    int32_t i = 0;
    for (int32_t v : values)
        c->GetArgItem(n, kKeys[i++])->SetInt(v);
}

void SlotSetTrans(CVmContext* c) {
    SetTrans(HostCurrentImage(), I(c, 1), I(c, 2), I(c, 3), I(c, 4));
}
// Without a current image the argument is left as it was.
void SlotGetTrans(CVmContext* c) {
    if (Sprite s = HostCurrentImage()) {
        int32_t r, g, b;
        s->GetTransColor(r, g, b);
        Out(c, 1, {r, g, b});
    }
}
// Gives false when there is no current image.
void SlotIsTrans(CVmContext* c) {
    Sprite s = HostCurrentImage();
    VmResult(c)->SetBool(s && s->IsTrans());
}
void SlotFastTrans(CVmContext* c) { SetFastTrans(HostCurrentImage(), I(c, 1)); }
void SlotSetBlend(CVmContext* c) { SetBlend(HostCurrentImage(), I(c, 1)); }
// Gives 0 when there is no current image, just as the level getter does.
void SlotGetBlend(CVmContext* c) {
    Sprite s = HostCurrentImage();
    VmResult(c)->SetInt(s ? s->GetBlend() : 0);
}
void SlotSetUpdate(CVmContext* c) { SetUpdate(HostCurrentImage(), I(c, 1)); }
void SlotIsUpdate(CVmContext* c) {
    Sprite s = HostCurrentImage();
    VmResult(c)->SetBool(s && (s->GetFlags() & DSprite::kUpdate) != 0);
}
void SlotSetDraw(CVmContext* c) { SetDraw(HostCurrentImage(), I(c, 1)); }
void SlotIsDraw(CVmContext* c) {
    Sprite s = HostCurrentImage();
    VmResult(c)->SetBool(s && s->IsDraw());
}
void SlotSetRect(CVmContext* c) { SetRect(HostCurrentImage(), I(c, 1), I(c, 2), I(c, 3), I(c, 4)); }
void SlotGetRect(CVmContext* c) {
    if (Sprite s = HostCurrentImage()) {
        const DRect r = s->GetRect();
        Out(c, 1, {r.x, r.y, r.width, r.height});
    }
}
void SlotSetPos(CVmContext* c) { SetPos(HostCurrentImage(), I(c, 1), I(c, 2)); }
void SlotGetPos(CVmContext* c) {
    if (Sprite s = HostCurrentImage())
        Out(c, 1, {s->GetPos().x, s->GetPos().y});
}
void SlotGetAbsPos(CVmContext* c) {
    if (Sprite s = HostCurrentImage())
        Out(c, 1, {s->GetAbsPos().x, s->GetAbsPos().y});
}
void SlotSetLevel(CVmContext* c) { SetLevel(HostCurrentImage(), I(c, 1)); }
void SlotGetLevel(CVmContext* c) {
    Sprite s = HostCurrentImage();
    VmResult(c)->SetInt(s ? s->GetLevel() : 0);
}
void SlotGetSize(CVmContext* c) {
    if (Sprite s = HostCurrentImage())
        Out(c, 1, {s->GetWidth(), s->GetHeight()});
}
// Pushing changes nothing drawn, so there is no update mark; popping restores state and marks it.
void SlotPush(CVmContext*) {
    if (Sprite s = HostCurrentImage())
        s->PushStatus();
}
void SlotPop(CVmContext*) { PopStatus(HostCurrentImage()); }
// Parent argument 1 is resolved first. A missing or mismatched parent leaves the connection as it
// is rather than disconnecting.
void SlotConnect(CVmContext* c) {
    Sprite parent = HostArgImage(c, 1);
    if (parent)
        Connect(HostCurrentImage(), parent);
}
void SlotDisconnect(CVmContext*) { Connect(HostCurrentImage(), Sprite()); }
// Argument 2 holds the flags for Overlap. Without either image the result is 0.
void SlotOverlap(CVmContext* c) {
    Sprite other = HostArgImage(c, 1);
    Sprite self = HostCurrentImage();
    VmResult(c)->SetInt(self && other && Overlap(self, other, I(c, 2)) ? 1 : 0);
}

// Each entry pairs a slot number with its function and name; HostRegisterAttrBuiltins registers
// them all at once.
const VmBuiltinSlot kSlots[] = {
    {107, &SlotSetTrans, "SetImageTrans"},
    {335, &SlotGetTrans, "GetImageTrans"},
    {334, &SlotIsTrans, "IsImageTrans"},
    {108, &SlotFastTrans, "SetImageFastTrans"},
    {275, &SlotSetBlend, "SetImageBlend"},
    {274, &SlotGetBlend, "GetImageBlend"},
    {103, &SlotSetUpdate, "SetImageUpdate"},
    {102, &SlotIsUpdate, "IsImageUpdate"},
    {101, &SlotSetDraw, "SetImageDraw"},
    {100, &SlotIsDraw, "IsImageDraw"},
    {99, &SlotSetRect, "SetImageRect"},
    {98, &SlotGetRect, "GetImageRect"},
    {97, &SlotSetPos, "SetImagePos"},
    {96, &SlotGetPos, "GetImagePos"},
    {247, &SlotGetAbsPos, "GetImageAbsPos"},
    {115, &SlotSetLevel, "SetImageLevel"},
    {333, &SlotGetLevel, "GetImageLevel"},
    {106, &SlotGetSize, "GetImageSize"},
    {261, &SlotPush, "PushImageStatus"},
    {262, &SlotPop, "PopImageStatus"},
    {94, &SlotConnect, "ConnectImage"},
    {95, &SlotDisconnect, "DisconnectImage"},
    {251, &SlotOverlap, "IsImageOverlap"},
};

}  // namespace

void HostRegisterAttrBuiltins() {
    VmRegisterBuiltins(kSlots);
}

}  // namespace kevra

using namespace kevra;

extern "C" {

// The body of an int32_t getter. It expects a parameter named image in the enclosing function, and
// gives 0 in TSS mode, for a handle that is not a live image and as the guard's fallback.
#define KS_ATTR_GET(name, expr)                           \
    return HostGuard(name, int32_t(0), [&]() -> int32_t { \
        if (VmIsTssMode())                                \
            return 0;                                     \
        Sprite s = HostImageOf(image, name);              \
        return s ? (expr) : 0;                            \
    })

void KSAPI ksSetImageTrans(ksHandle image, int32_t on, int32_t red, int32_t green, int32_t blue) {
    HostDrawExport("ksSetImageTrans",
                   [&](HostHandles h) { SetTrans(h.Image(image), on, red, green, blue); });
}

// A null out is ignored. The colour components are narrowed to uint8_t, keeping their low bytes.
void KSAPI ksGetImageTrans(KsColor* out, ksHandle image) {
    HostGuardVoid("ksGetImageTrans", [&] {
        if (VmIsTssMode() || !out)
            return;
        if (Sprite s = HostImageOf(image, "ksGetImageTrans")) {
            int32_t r, g, b;
            s->GetTransColor(r, g, b);
            out->r = uint8_t(r);
            out->g = uint8_t(g);
            out->b = uint8_t(b);
        }
    });
}

int32_t KSAPI ksIsImageTrans(ksHandle image) { KS_ATTR_GET("ksIsImageTrans", s->IsTrans() ? 1 : 0); }

void KSAPI ksSetImageFastTrans(ksHandle image, int32_t on) {
    HostDrawExport("ksSetImageFastTrans", [&](HostHandles h) { SetFastTrans(h.Image(image), on); });
}

void KSAPI ksSetImageBlend(ksHandle image, int32_t mode) {
    HostDrawExport("ksSetImageBlend", [&](HostHandles h) { SetBlend(h.Image(image), mode); });
}

int32_t KSAPI ksGetImageBlend(ksHandle image) { KS_ATTR_GET("ksGetImageBlend", s->GetBlend()); }

void KSAPI ksSetImageUpdate(ksHandle image, int32_t on) {
    HostDrawExport("ksSetImageUpdate", [&](HostHandles h) { SetUpdate(h.Image(image), on); });
}

int32_t KSAPI ksIsImageUpdate(ksHandle image) {
    KS_ATTR_GET("ksIsImageUpdate", (s->GetFlags() & DSprite::kUpdate) ? 1 : 0);
}

void KSAPI ksSetImageDraw(ksHandle image, int32_t on) {
    HostDrawExport("ksSetImageDraw", [&](HostHandles h) { SetDraw(h.Image(image), on); });
}

int32_t KSAPI ksIsImageDraw(ksHandle image) { KS_ATTR_GET("ksIsImageDraw", s->IsDraw() ? 1 : 0); }

void KSAPI ksSetImageRect(ksHandle image, int32_t x, int32_t y, int32_t width, int32_t height) {
    HostDrawExport("ksSetImageRect",
                   [&](HostHandles h) { SetRect(h.Image(image), x, y, width, height); });
}

void KSAPI ksGetImageRect(KsRect* out, ksHandle image) {
    HostGuardVoid("ksGetImageRect", [&] {
        if (VmIsTssMode() || !out)
            return;
        if (Sprite s = HostImageOf(image, "ksGetImageRect")) {
            const DRect r = s->GetRect();
            *out = KsRect{r.x, r.y, r.width, r.height};
        }
    });
}

void KSAPI ksSetImagePos(ksHandle image, int32_t x, int32_t y) {
    HostDrawExport("ksSetImagePos", [&](HostHandles h) { SetPos(h.Image(image), x, y); });
}

void KSAPI ksGetImagePos(KsPoint* out, ksHandle image) {
    HostGuardVoid("ksGetImagePos", [&] {
        if (VmIsTssMode() || !out)
            return;
        if (Sprite s = HostImageOf(image, "ksGetImagePos"))
            *out = KsPoint{s->GetPos().x, s->GetPos().y};
    });
}

void KSAPI ksGetImageAbsPos(KsPoint* out, ksHandle image) {
    HostGuardVoid("ksGetImageAbsPos", [&] {
        if (VmIsTssMode() || !out)
            return;
        if (Sprite s = HostImageOf(image, "ksGetImageAbsPos")) {
            const DPoint p = s->GetAbsPos();
            *out = KsPoint{p.x, p.y};
        }
    });
}

void KSAPI ksSetImageLevel(ksHandle image, int32_t level) {
    HostDrawExport("ksSetImageLevel", [&](HostHandles h) { SetLevel(h.Image(image), level); });
}

int32_t KSAPI ksGetImageLevel(ksHandle image) { KS_ATTR_GET("ksGetImageLevel", s->GetLevel()); }

void KSAPI ksGetImageSize(KsSize* out, ksHandle image) {
    HostGuardVoid("ksGetImageSize", [&] {
        if (VmIsTssMode() || !out)
            return;
        if (Sprite s = HostImageOf(image, "ksGetImageSize"))
            *out = KsSize{s->GetWidth(), s->GetHeight()};
    });
}

// Written out with HostGuardVoid rather than HostDrawExport, with the same TSS check; there is no
// update mark, as in the slot.
void KSAPI ksPushImageStatus(ksHandle image) {
    HostGuardVoid("ksPushImageStatus", [&] {
        if (VmIsTssMode())
            return;
        if (Sprite s = HostImageOf(image, "ksPushImageStatus"))
            s->PushStatus();
    });
}

void KSAPI ksPopImageStatus(ksHandle image) {
    HostDrawExport("ksPopImageStatus", [&](HostHandles h) { PopStatus(h.Image(image)); });
}

// A null parent disconnects the image.
void KSAPI ksConnectImage(ksHandle image, ksHandle parent) {
    HostGuardVoid("ksConnectImage", [&] {
        if (VmIsTssMode())
            return;
        // A non-null parent handle that is not a live image is logged by HostImageOf with this
        // function's name.
        Sprite p = ParentOf(parent, "ksConnectImage");
        if (parent && !p)
            return;  // not an image: reported, the connection stays
        Connect(HostImageOf(image, "ksConnectImage"), p);
    });
}

}  // extern "C"
