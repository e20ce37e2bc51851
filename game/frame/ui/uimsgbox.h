// The kit's message box: a modal window centred on the host client area with
// a centred text and OK, Yes/No, Cancel or no buttons (flags: 1 Yes/No,
// 2 no buttons, 4 Cancel; 2 wins over 4, 4 over 1). The owner polls it once
// per frame after uiUpdate and closes it itself.
#ifndef KS_GAME_FRAME_UI_UIMSGBOX_H
#define KS_GAME_FRAME_UI_UIMSGBOX_H

#include <cstdint>

#include "game/frame/ui/uibutton.h"
#include "game/frame/ui/uilabel.h"
#include "game/frame/ui/uiwindow.h"

enum CUiMessageFlags : int32_t { kUiMessageYesNo = 1, kUiMessageNoButtons = 2, kUiMessageCancel = 4 };

// The captions, each 10 bytes (ASCII and full-width spaces), so all buttons
// are equally wide.
extern const char kUiCaptionOk[];
extern const char kUiCaptionYes[];
extern const char kUiCaptionNo[];
extern const char kUiCaptionCancel[];

class CUiMessageBox {
public:
    CUiMessageBox() = default;
    CUiMessageBox(const CUiMessageBox&) = delete;
    CUiMessageBox& operator=(const CUiMessageBox&) = delete;
    ~CUiMessageBox();

    void Open(const char* title, const char* text, int32_t flags);
    void Close();
    bool IsOpen() const { return open_; }
    // The first button's click (OK or Yes), taken.
    bool TakeOk() { return first_.TakeClicked(); }
    bool TakeYes() { return first_.TakeClicked(); }
    // The second button's click (No or Cancel), taken; false without one.
    bool TakeNo() { return second_.IsVisible() && second_.TakeClicked(); }
    bool TakeCancel() { return TakeNo(); }

    const CUiWindow& Window() const { return window_; }
    const CUiLabel& Label() const { return label_; }
    const CUiButton& First() const { return first_; }
    const CUiButton& Second() const { return second_; }

private:
    bool open_ = false;
    CUiWindow window_;
    CUiLabel label_;
    CUiButton first_;
    CUiButton second_;
};

#endif
