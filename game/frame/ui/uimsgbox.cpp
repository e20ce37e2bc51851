// The message box.
#include "game/frame/ui/uimsgbox.h"

#include <algorithm>

#include "game/frame/ui/uikit.h"

// Each caption gets its button width from CUiButton::WidthFor, so the width sums in Open stay in
// step with the buttons that are actually created.
const char kUiCaptionOk[] = " 　ＯＫ　 ";
const char kUiCaptionYes[] = " 　はい　 ";
const char kUiCaptionNo[] = "　いいえ　";
const char kUiCaptionCancel[] = "キャンセル";

CUiMessageBox::~CUiMessageBox() { Close(); }

void CUiMessageBox::Open(const char* title, const char* text, int32_t flags)
{
    // Opening again first tears down the previous window and its controls, so one box never holds
    // two windows.
    if (open_)
        Close();
    open_ = true;
    const CUiSkin& skin = uiSkin();
    int32_t half = uiGetHalfFontSize(), lineHeight = uiGetLineHeight();
    int32_t sw = 0, sh = 0;
    g_host.ksGetWindowSize(&sw, &sh);
    int32_t tw = 0, th = 0;
    uiMeasureTextSize(text, &tw, &th);
    int32_t cw = tw, ch = th;
    // Buttons are left out whenever bit 2 is set, whatever the other bits say.
    bool buttons = !(flags & kUiMessageNoButtons);
    int32_t ok = CUiButton::WidthFor(kUiCaptionOk), yes = CUiButton::WidthFor(kUiCaptionYes);
    int32_t no = CUiButton::WidthFor(kUiCaptionNo), cancel = CUiButton::WidthFor(kUiCaptionCancel);
    if (buttons) {
        ch += lineHeight;
        // Cancel is checked before Yes/No, the same order the Create calls below use. The Yes/No
        // row is both buttons with a gap of two half font sizes between them.
        int32_t bw = (flags & kUiMessageCancel) ? cancel : (flags & kUiMessageYesNo) ? yes + 2 * half + no : ok;
        cw = std::max(tw, bw);
        // The button row adds a blank line after the text, the button's top and bottom margins and
        // one font size.
        ch += skin.buttonMargin[1] + skin.buttonMargin[3] + skin.fontSize;
    }
    int32_t W = cw + skin.frameMargin[0] + skin.frameMargin[2] + skin.frameParts[kPartLeft][2] +
                skin.frameParts[kPartRight][2];
    int32_t H = ch + skin.frameMargin[1] + skin.frameMargin[3] + skin.frameParts[kPartTop][3] +
                skin.frameParts[kPartBottom][3];
    // The window is centred by integer division of the space left over. A box larger than the host
    // window gets a negative position.
    window_.Create(title, (sw - W) / 2, (sh - H) / 2, W, H, kUiWindowModal);
    // The label is shifted right only when the button row is wider than the text (cw > tw).
    label_.Create(&window_, text, (cw - tw) / 2, 0, kUiAlignCenter, 0);
    if (!buttons)
        return;
    int32_t y = th + lineHeight;
    if (flags & kUiMessageCancel) {
        second_.Create(&window_, kUiCaptionCancel, (cw - cancel) / 2, y);
    } else if (flags & kUiMessageYesNo) {
        // Example: cw 200, yes 60, half 8, no 60 gives x0 = (200 - 76 - 60) / 2 = 32, so No starts
        // at 32 + 76 = 108.
        int32_t x0 = (cw - (yes + 2 * half) - no) / 2;
        first_.Create(&window_, kUiCaptionYes, x0, y);
        second_.Create(&window_, kUiCaptionNo, x0 + yes + 2 * half, y);
    } else {
        first_.Create(&window_, kUiCaptionOk, (cw - ok) / 2, y);
    }
}

void CUiMessageBox::Close()
{
    // A button that was never created has no owner, so its Close only clears its visibility and
    // capture. That is why TakeNo reads false in OK-only boxes.
    second_.Close();
    first_.Close();
    label_.Close();
    window_.Destroy();
    open_ = false;
}
