// The Draw unit's display: the screen and its compositor joined.
#include "graphics/ddrawscreen.h"

namespace kevra {

DDrawScreen::~DDrawScreen() { Destroy(); }

bool DDrawScreen::Create(DWindow& window) {
    if (screen_.IsCreated() || !screen_.Create(window))
        return false;
    // The list takes the screen's pixel format before the screen image is attached to it.
    images_.SetImageFormat(screen_.GetPixelFormat());
    if (!screenImage_.Attach(&images_, &screen_.GetBackBuffer()) ||
        !sprites_.Create(GetScreenImage())) {
        // The screen is already created here, so Destroy runs and releases whatever was made.
        Destroy();
        return false;
    }
    images_.SetScreenImage(&screenImage_);
    screenImage_.Fill16(0);
    // The compositor is hooked last, after every part exists.
    screen_.SetCompositor(this);
    return true;
}

bool DDrawScreen::Destroy() {
    if (!screen_.IsCreated())
        return false;
    // Teardown runs in reverse: the screen is unhooked first, so it has no compositor while the
    // sprites and the screen image are released.
    screen_.SetCompositor(nullptr);
    sprites_.Destroy();
    images_.SetScreenImage(nullptr);
    screenImage_.Release();
    return screen_.Destroy();
}

void DDrawScreen::Frame() {
    if (!screen_.IsCreated())
        return;
    sprites_.Update();
    sprites_.Render();
    screen_.Present();
    // Clearing comes after Present, so the map still holds this frame's cells while Present runs.
    sprites_.ClearDirty();
}

const uint8_t* DDrawScreen::GetDirtyMap(int32_t& columns, int32_t& rows, int32_t& cellSize) {
    columns = sprites_.GetColumns();
    rows = sprites_.GetRows();
    cellSize = sprites_.GetCellSize();
    return sprites_.GetDirtyMap();
}

void DDrawScreen::MarkAllDirty() { sprites_.MarkAllDirty(); }

bool DDrawScreen::SetTarget(DImage& backBuffer) {
    // The screen image is laid anew over the resized buffer; registrations stay.
    screenImage_.Release();
    if (!screenImage_.Attach(&images_, &backBuffer))
        return false;
    images_.SetScreenImage(&screenImage_);
    return sprites_.SetTarget(GetScreenImage());
}

}  // namespace kevra
