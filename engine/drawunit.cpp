// The Draw unit: the 2D screen over the main window, and the Text unit.
#include "engine/drawunit.h"

#include "engine/display.h"
#include "engine/mainwindow.h"
#include "graphics/ddrawscreen.h"
#include "graphics/dtextrenderer.h"
#include "hostapi/ks_image.h"

namespace kevra {

namespace {

void UseGdi(bool on) { TheDrawScreen().GetScreen().UseGDI(on); }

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

void SetFlipscreen(bool on) { TheDrawScreen().GetScreen().SetFlipScreen(on); }

bool CheckFullscreenSize(int32_t width, int32_t height) {
    return TheDrawScreen().GetScreen().CheckFullscreenSize(width, height);
}

}  // namespace

DDrawScreen& TheDrawScreen() {
    static DDrawScreen screen;
    return screen;
}

bool DrawUnitStart() {
    if (!TheDrawScreen().Create(TheMainWindow()))
        return false;
    g_engineDisplay.useGdi = &UseGdi;
    g_engineDisplay.markDirty = &MarkDirty;
    g_engineDisplay.getScreenSize = &GetScreenSize;
    g_engineDisplay.setWindowSize = &SetWindowSize;
    g_engineDisplay.setFullscreen = &SetFullscreen;
    g_engineDisplay.isFullscreen = &IsFullscreen;
    g_engineDisplay.setFlipscreen = &SetFlipscreen;
    g_engineDisplay.checkFullscreenSize = &CheckFullscreenSize;
    // The image functions make their images in this screen's list, register
    // them on its sprite screen, and know its back buffer as the screen image.
    KsImageDisplay images;
    images.images = &TheDrawScreen().GetImages();
    images.sprites = &TheDrawScreen().GetSpriteScreen();
    images.screen.Create(1);
    images.screen->Attach(TheDrawScreen().GetScreenImage());
    KsSetImageDisplay(&images);
    return true;
}

void DrawUnitStop() {
    KsSetImageDisplay(nullptr);
    g_engineDisplay = CEngineDisplay();
    TheDrawScreen().Destroy();
}

bool TextUnitStart() { return DGetTextRenderer().Init(); }

void TextUnitStop() { DGetTextRenderer().Exit(); }

}  // namespace kevra
