// The push button: a nine-part picture sized from its caption, in one of
// four looks (normal, pushed, hot, inactive), and its click rule: a press
// inside followed by a release inside, whatever happens in between; a
// release outside or a cancel gives no click. While pressed it holds the
// mouse capture, so the release reaches it wherever it happens.
#ifndef KS_GAME_FRAME_UI_UIBUTTON_H
#define KS_GAME_FRAME_UI_UIBUTTON_H

#include <cstdint>

#include "game/frame/ui/uilabel.h"
#include "game/frame/ui/uiwindow.h"

// Button looks (also the index of the skin's button images).
enum CUiButtonState : int32_t {
    kUiButtonNormal = 0,
    kUiButtonPushed = 1,
    kUiButtonHot = 2,
    kUiButtonInactive = 3,
    kUiButtonNone = 4,  // nothing drawn yet
};

class CUiButton : public CUiControl {
public:
    ~CUiButton() override;
    // Attaches the button at client point (x, y) with the caption.
    void Create(CUiWindow* window, const char* caption, int32_t x, int32_t y);
    // A new caption; the button is resized and rebuilt in its current look.
    void SetCaption(const char* caption);
    void SetState(int32_t state);
    void Update() override;
    bool OnMouse(int32_t type, int32_t x, int32_t y) override;
    void Close() override;
    void SetLevel() override;
    // Whether a click happened since the last call.
    bool TakeClicked();

    int32_t GetState() const { return state_; }
    int32_t GetWidth() const { return width_; }
    int32_t GetHeight() const { return height_; }
    bool IsPressed() const { return pressed_; }
    ksHandle GetRootSprite() const { return hostHandle(root_); }
    const CUiLabel& Caption() const { return caption_; }

    // The width of a button with the caption (the message box lays its
    // buttons out with it).
    static int32_t WidthFor(const char* caption);

private:
    bool Inside(int32_t x, int32_t y) const;

    int32_t x_ = 0, y_ = 0;
    int32_t width_ = 0, height_ = 0;
    CUiLabel caption_;
    CSpriteRef root_;
    CUiNineSprites parts_;
    int32_t state_ = kUiButtonNone;
    bool pressed_ = false;
    bool clicked_ = false;
};

#endif
