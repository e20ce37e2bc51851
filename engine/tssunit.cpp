// The TSS unit: the TSS manager over the main window.
#include "engine/tssunit.h"

#include "engine/display.h"
#include "engine/mainwindow.h"
#include "graphics/tssmanager.h"

namespace kevra {

namespace {

// The flag word of the unit's start: point sampling.
constexpr uint32_t kStartFlags = TSS_POINT_SAMPLING;

void UseGdi(bool on) { TheTssManager().UseGdi(on); }

void GetScreenSize(int32_t* width, int32_t* height) { TheTssManager().GetWindowSize(width, height); }

bool SetWindowSize(int32_t width, int32_t height) {
    return TheTssManager().SetWindowSize(width, height);
}

int32_t SetFullscreen(bool on) { return TheTssManager().SetFullscreen(on) ? 1 : 0; }

bool IsFullscreen() { return TheTssManager().IsFullscreen(); }

void SetFlipscreen(bool on) { TheTssManager().SetFlipscreen(on); }

bool CheckFullscreenSize(int32_t width, int32_t height) {
    return TheTssManager().CheckFullscreenSize(width, height);
}

// Full-screen changes need no repaint of the whole screen here: no markDirty.
const CEngineDisplay kDisplay = {&UseGdi,        nullptr,       &GetScreenSize, &SetWindowSize,
                                 &SetFullscreen, &IsFullscreen, &SetFlipscreen, &CheckFullscreenSize};

}  // namespace

bool TssUnitStart() {
    if (!TheTssManager().Create(TheMainWindow(), kStartFlags)) return false;
    g_engineDisplay.Set(&kDisplay);
    return true;
}

void TssUnitStop() {
    g_engineDisplay.Set(nullptr);
    TheTssManager().Destroy();
}

}  // namespace kevra
