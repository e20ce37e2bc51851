// Sprite screen host functions and built-in slots: levels, registration, the
// frame cycle (update, render, present, clear), dirty marking, the stretched
// present mapping, and the draw flag and saved states of every image at once.
// They drive the Draw unit's display; without it (TSS mode, or before the
// Draw unit started) they do nothing.
#include "engine/drawunit.h"
#include "engine/timemanager.h"
#include "graphics/cimage.h"
#include "graphics/ddrawscreen.h"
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

// The Draw display, or null (TSS mode, not started).
DDrawScreen* Display() {
    // TSS mode is checked first. The screen must also exist, so every routine below does nothing
    // before the Draw unit has created it.
    if (VmIsTssMode() || !TheDrawScreen().IsCreated())
        return nullptr;
    return &TheDrawScreen();
}

void SetLevelCount(int32_t count) {
    if (DDrawScreen* d = Display())
        d->GetSpriteScreen().SetLevelCount(count);  // refused once levels exist or below 0
}

bool Register(const Sprite& image, int32_t level) {
    DDrawScreen* d = Display();
    // Returns false without a display or an image, and in that case no mark is made.
    if (!d || !image)
        return false;
    // The image is marked before SetLevel runs, so it stays marked even when SetLevel refuses the
    // level.
    image->MarkUpdate();
    // The result is SetLevel's own answer about the requested level.
    return image->SetLevel(&d->GetSpriteScreen(), level);
}

void Unregister(const Sprite& image) {
    if (DDrawScreen* d = Display())
        if (image)
            image->Unregister(&d->GetSpriteScreen());
}

void Update() {
    // Update and Render are separate calls here. RenderWait runs both within one frame.
    if (DDrawScreen* d = Display())
        d->GetSpriteScreen().Update();
}

void Render() {
    if (DDrawScreen* d = Display())
        d->GetSpriteScreen().Render();
}

void RenderScreen() {
    // Hands the whole frame step to the display's Frame.
    if (DDrawScreen* d = Display())
        d->Frame();
}

void RenderWait() {
    DDrawScreen* d = Display();
    if (!d)
        return;
    // Update runs before the frame wait, so it happens even for a frame that is then skipped.
    d->GetSpriteScreen().Update();
    // A late frame that is skipped keeps its dirty cells for the next one.
    if (TheTimeManager().WaitFrame())
        return;
    // The order is Render, then Present, then ClearDirty. Dirty cells are dropped only after the
    // frame they caused has been drawn and shown.
    d->GetSpriteScreen().Render();
    d->GetScreen().Present();
    d->GetSpriteScreen().ClearDirty();
}

void MarkRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    // The rectangle reaches MarkDirtyRect unchecked, in x, y, width, height order.
    if (DDrawScreen* d = Display())
        d->GetSpriteScreen().MarkDirtyRect(x, y, w, h);
}

void MarkAll() {
    if (DDrawScreen* d = Display())
        d->GetSpriteScreen().MarkAllDirty();
}

void Clear() {
    // Only the dirty marks are cleared. Nothing is rendered or presented.
    if (DDrawScreen* d = Display())
        d->GetSpriteScreen().ClearDirty();
}

void Flip() {
    // Presents as the screen stands, with no Update, Render or ClearDirty.
    if (DDrawScreen* d = Display())
        d->GetScreen().Present();
}

void FlipMapping(int32_t on, int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t sx,
                 int32_t sy, int32_t sw, int32_t sh) {
    // Any nonzero on enables the mapping. dx to dh form one DRect and sx to sh the other, in the
    // order passed.
    if (DDrawScreen* d = Display())
        d->GetScreen().SetFlipMapping(on != 0, DRect(dx, dy, dw, dh), DRect(sx, sy, sw, sh));
}

void ImagesDraw(int32_t on) {
    if (DDrawScreen* d = Display()) {
        d->GetImages().SetImagesDraw(on != 0);
        // Every cell is marked dirty so the next render covers the whole screen under the new draw
        // flag.
        d->GetSpriteScreen().MarkAllDirty();
    }
}

void PushStatus() {
    // Pushing changes no visible state, so nothing is marked dirty.
    if (DDrawScreen* d = Display())
        d->GetImages().PushImagesStatus();
}

void PopStatus() {
    if (DDrawScreen* d = Display()) {
        d->GetImages().PopImagesStatus();
        // The restored states may differ from the current ones, so the whole screen is marked for
        // redraw.
        d->GetSpriteScreen().MarkAllDirty();
    }
}

// ---- built-in slots ---------------------------------------------------------------

int32_t I(CVmContext* c, int32_t n) { return VmArgInt(c, n); }

void SlotLevel(CVmContext* c) { SetLevelCount(I(c, 1)); }
// Registers the VM's current image at argument 1's level. The slot ignores Register's answer and
// sets no result.
void SlotReg(CVmContext* c) { Register(HostCurrentImage(), I(c, 1)); }
void SlotUnreg(CVmContext*) { Unregister(HostCurrentImage()); }
void SlotUpdate(CVmContext*) { Update(); }
void SlotRender(CVmContext*) { Render(); }
void SlotRenderScreen(CVmContext*) { RenderScreen(); }
void SlotRenderWait(CVmContext*) { RenderWait(); }
void SlotMark(CVmContext* c) { MarkRect(I(c, 1), I(c, 2), I(c, 3), I(c, 4)); }
void SlotMarkAll(CVmContext*) { MarkAll(); }
void SlotClear(CVmContext*) { Clear(); }
void SlotFlip(CVmContext*) { Flip(); }
void SlotMapping(CVmContext* c) {
    // The nine integer arguments go to FlipMapping in order: the flag, then the two rectangles.
    FlipMapping(I(c, 1), I(c, 2), I(c, 3), I(c, 4), I(c, 5), I(c, 6), I(c, 7), I(c, 8), I(c, 9));
}
void SlotImagesDraw(CVmContext* c) { ImagesDraw(I(c, 1)); }
void SlotPush(CVmContext*) { PushStatus(); }
void SlotPop(CVmContext*) { PopStatus(); }

// Sprite slots share one table. Each entry carries its own slot number.
const VmBuiltinSlot kSlots[] = {
    {73, &SlotLevel, "SetSpriteLevel"},
    {238, &SlotReg, "RegSpriteImage"},
    {239, &SlotUnreg, "UnregSpriteImage"},
    {104, &SlotUpdate, "UpdateSprite"},
    {75, &SlotRender, "RenderSprite"},
    {118, &SlotRenderScreen, "RenderSpriteScreen"},
    {119, &SlotRenderWait, "RenderSpriteWait"},
    {120, &SlotMark, "SetSpriteUpdate"},
    {121, &SlotMarkAll, "SetSpriteUpdateAll"},
    {116, &SlotClear, "ClearSprite"},
    {117, &SlotFlip, "FlipSprite"},
    {301, &SlotMapping, "SetFlipMapping"},
    {265, &SlotImagesDraw, "SetSpriteImageDraw"},
    {263, &SlotPush, "PushSpriteImageStatus"},
    {264, &SlotPop, "PopSpriteImageStatus"},
};

}  // namespace

void HostRegisterSpriteBuiltins() {
    VmRegisterBuiltins(kSlots);
}

}  // namespace kevra

using namespace kevra;

extern "C" {

void KSAPI ksSetSpriteLevel(int32_t count) {
    HostGuardVoid("ksSetSpriteLevel", [&] { SetLevelCount(count); });
}

int32_t KSAPI ksRegSpriteImage(ksHandle image, int32_t level) {
    return HostGuard("ksRegSpriteImage", 0, [&] {
        // The display is checked before HostImageOf, so no handle lookup happens without one.
        // Register would also return false in that case.
        if (!Display())
            return 0;
        return Register(HostImageOf(image, "ksRegSpriteImage"), level) ? 1 : 0;
    });
}

void KSAPI ksUnregSpriteImage(ksHandle image) {
    HostGuardVoid("ksUnregSpriteImage", [&] {
        // As in ksRegSpriteImage, the handle is looked up only while a display exists.
        if (Display())
            Unregister(HostImageOf(image, "ksUnregSpriteImage"));
    });
}

void KSAPI ksUpdateSprite() { HostGuardVoid("ksUpdateSprite", [] { Update(); }); }
void KSAPI ksRenderSprite() { HostGuardVoid("ksRenderSprite", [] { Render(); }); }
void KSAPI ksRenderSpriteScreen() {
    HostGuardVoid("ksRenderSpriteScreen", [] { RenderScreen(); });
}
void KSAPI ksRenderSpriteWait() { HostGuardVoid("ksRenderSpriteWait", [] { RenderWait(); }); }

void KSAPI ksSetSpriteUpdate(int32_t x, int32_t y, int32_t width, int32_t height) {
    // The rectangle is forwarded to MarkRect, which does nothing without a display.
    HostGuardVoid("ksSetSpriteUpdate", [&] { MarkRect(x, y, width, height); });
}

void KSAPI ksSetSpriteUpdateAll() { HostGuardVoid("ksSetSpriteUpdateAll", [] { MarkAll(); }); }
void KSAPI ksClearSprite() { HostGuardVoid("ksClearSprite", [] { Clear(); }); }
void KSAPI ksFlipSprite(int32_t) { HostGuardVoid("ksFlipSprite", [] { Flip(); }); }

void KSAPI ksSetFlipMapping(int32_t enabled, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                            int32_t sx, int32_t sy, int32_t sw, int32_t sh) {
    // Any nonzero enabled turns the mapping on.
    HostGuardVoid("ksSetFlipMapping", [&] { FlipMapping(enabled, dx, dy, dw, dh, sx, sy, sw, sh); });
}

void KSAPI ksSetSpriteImageDraw(int32_t on) {
    // Any nonzero on enables drawing. The whole screen is then marked dirty.
    HostGuardVoid("ksSetSpriteImageDraw", [&] { ImagesDraw(on); });
}

void KSAPI ksPushSpriteImageStatus() {
    HostGuardVoid("ksPushSpriteImageStatus", [] { PushStatus(); });
}

void KSAPI ksPopSpriteImageStatus() {
    HostGuardVoid("ksPopSpriteImageStatus", [] { PopStatus(); });
}

}  // extern "C"
