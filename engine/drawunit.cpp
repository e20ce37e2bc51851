// The Draw unit: the 2D screen over the main window, and the Text unit.
#include "engine/drawunit.h"

#include "engine/display.h"
#include "engine/mainwindow.h"
#include "graphics/ddrawscreen.h"
#include "graphics/dtextrenderer.h"
#include "hostapi/hostregister.h"

namespace kevra {

namespace {

void UseGdi(bool on) { TheDrawScreen().GetScreen().UseGdi(on); }

void MarkDirty() { TheDrawScreen().GetSpriteScreen().MarkAllDirty(); }

void GetScreenSize(int32_t* width, int32_t* height) {
    const DPoint size = TheDrawScreen().GetScreen().GetWindowSize();
    *width = size.x;
    *height = size.y;
}

bool SetWindowSize(int32_t width, int32_t height) {
    return TheDrawScreen().GetScreen().SetWindowSize(width, height, true);
}

int32_t SetFullscreen(bool on) { return TheDrawScreen().GetScreen().SetFullscreen(on) ? 1 : 0; }

bool IsFullscreen() { return TheDrawScreen().GetScreen().IsFullscreen(); }

void SetFlipscreen(bool on) { TheDrawScreen().GetScreen().SetFlipscreen(on); }

bool CheckFullscreenSize(int32_t width, int32_t height) {
    return TheDrawScreen().GetScreen().CheckFullscreenSize(width, height);
}

const CEngineDisplay kDisplay = {&UseGdi,        &MarkDirty,    &GetScreenSize, &SetWindowSize,
                                 &SetFullscreen, &IsFullscreen, &SetFlipscreen, &CheckFullscreenSize};

// What the image functions see of this unit: the screen's image list and
// sprite screen, and the image object of its back buffer.
KsImageDisplay g_images;

}  // namespace

DDrawScreen& TheDrawScreen() {
    static DDrawScreen screen;
    return screen;
}

bool DrawUnitStart() {
    if (!TheDrawScreen().Create(TheMainWindow()))
        return false;
    g_engineDisplay.Set(&kDisplay);
    g_images.images = &TheDrawScreen().GetImages();
    g_images.sprites = &TheDrawScreen().GetSpriteScreen();
    g_images.screen.Create(1);
    g_images.screen->Attach(TheDrawScreen().GetScreenImage());
    g_imageDisplay.Set(&g_images);
    return true;
}

void DrawUnitStop() {
    g_imageDisplay.Set(nullptr);
    g_images = KsImageDisplay();
    g_engineDisplay.Set(nullptr);
    TheDrawScreen().Destroy();
}

bool TextUnitStart() { return DGetTextRenderer().Init(); }

void TextUnitStop() { DGetTextRenderer().Exit(); }

}  // namespace kevra
