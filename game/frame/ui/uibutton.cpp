// The push button.
#include "game/frame/ui/uibutton.h"

#include <cstring>

#include "game/frame/factories.h"
#include "game/frame/ui/uiframe.h"
#include "game/frame/ui/uikit.h"

CUiButton::~CUiButton() { CUiButton::Close(); }

void CUiButton::Create(CUiWindow* window, const char* caption, int32_t x, int32_t y)
{
    // Closing first drops the sprites and caption of an earlier Create, so a live button can be
    // created again in place.
    CUiButton::Close();
    Attach(window);
    x_ = x, y_ = y;
    pressed_ = clicked_ = false;
    // With None remembered, SetCaption's SetState call returns at once, so the nine parts are
    // first built when the next Update chooses a look.
    state_ = kUiButtonNone;
    root_ = sysCreateSprite(uiGetBlankImage(), 0, 2);
    window->AttachSprite(hostHandle(root_), x, y);
    SetCaption(caption);
}

// Text width plus left margin and left part width, plus right margin and right part width: text
// 40, margins 4 and 4, parts 3 and 3 give 54.
int32_t CUiButton::WidthFor(const char* caption)
{
    const CUiSkin& skin = uiSkin();
    int32_t tw = 0;
    uiMeasureTextSize(caption, &tw, nullptr);
    return tw + skin.buttonMargin[0] + skin.buttonParts[kPartLeft][2] + skin.buttonMargin[2] +
           skin.buttonParts[kPartRight][2];
}

void CUiButton::SetCaption(const char* caption)
{
    if (!owner_)
        return;
    const CUiSkin& skin = uiSkin();
    int32_t th = 0;
    uiMeasureTextSize(caption, nullptr, &th);
    width_ = WidthFor(caption);
    height_ = th + skin.buttonMargin[1] + skin.buttonMargin[3];
    caption_.Create(owner_, caption, x_ + skin.buttonMargin[0] + skin.buttonParts[kPartLeft][2],
                    y_ + skin.buttonMargin[1], kUiAlignLeft, 1);
    // Resetting to None makes SetState see a change and rebuild the parts at the new size in the
    // remembered look.
    int32_t remembered = state_;
    state_ = kUiButtonNone;
    SetState(remembered);
}

void CUiButton::SetState(int32_t state)
{
    if (state == state_ || !owner_)
        return;
    state_ = state;
    const CUiSkin& skin = uiSkin();
    // Any state outside 0..3 builds the parts from an empty image reference.
    CImageRef image = state >= 0 && state < 4 ? skin.buttonImages[state] : CImageRef();
    uiBuildNine(parts_, image, skin.buttonParts, width_, height_, owner_->GetLevel() + 1, hostHandle(root_));
}

bool CUiButton::Inside(int32_t x, int32_t y) const
{
    KsPoint at = {0, 0};
    g_host.kstsGetSpriteAbsPos(&at, hostHandle(root_));
    return at.x <= x && x < at.x + width_ && at.y <= y && y < at.y + height_;
}

void CUiButton::Update()
{
    if (!owner_)
        return;
    if (!owner_->IsActive()) {
        SetState(kUiButtonInactive);
        return;
    }
    int32_t mx = 0, my = 0;
    g_host.ksGetMousePos(&mx, &my);
    // The pushed look shows only while the press is held and the pointer is over the button;
    // pressed but outside looks normal.
    if (Inside(mx, my))
        SetState(pressed_ ? kUiButtonPushed : kUiButtonHot);
    else
        SetState(kUiButtonNormal);
}

bool CUiButton::OnMouse(int32_t type, int32_t x, int32_t y)
{
    if (!pressed_) {
        if (type == kUiMouseLeftDown && Inside(x, y)) {
            pressed_ = true;
            uiSetCapture(this);
        }
        // The press that starts here still returns false; only its end returns true.
        return false;
    }
    if (type == kUiMouseLeftUp && Inside(x, y))
        clicked_ = true;
    if (type == kUiMouseLeftUp || type == kUiMouseCancel) {
        pressed_ = false;
        uiReleaseCapture(this);
        return true;
    }
    return false;
}

void CUiButton::SetLevel()
{
    if (!owner_)
        return;
    for (CSpriteRef& part : parts_)
        if (part)
            g_host.kstsSetSpriteLevel(hostHandle(part), owner_->GetLevel() + 1);
}

void CUiButton::Close()
{
    Detach();
    for (CSpriteRef& part : parts_)
        part.Release();
    root_.Release();
    caption_.Close();
    pressed_ = false;
}

bool CUiButton::TakeClicked()
{
    // Reading clears the flag, so each click is reported once.
    bool clicked = clicked_;
    clicked_ = false;
    return clicked;
}
