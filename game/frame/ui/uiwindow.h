// UI windows and the controls they hold: the control base class, the window
// with its frame, title and child list, the list of open windows (front
// first) with its sprite levels, which window is active and which control has
// the keyboard focus, how left-button events reach windows and controls (with
// the mouse capture and the modal rule), and uiUpdate, the frame pump every
// scene calls once per frame before it renders.
//
// A window is an invisible root sprite at its position; its nine frame parts
// and every sprite of its controls hang below it. The back-most window sits at
// the UI base level, each window nearer the front 5 levels higher; a control
// draws at its window's level + 1 and above.
//
// The kit keeps raw pointers: a control outlives its membership in a window
// (its Close and its destructor detach it), a window its place in the list.
#ifndef KS_GAME_FRAME_UI_UIWINDOW_H
#define KS_GAME_FRAME_UI_UIWINDOW_H

#include <cstdint>
#include <vector>

#include "base/dobject.h"
#include "game/frame/holders.h"
#include "game/frame/skin.h"

class CUiWindow;

// Mouse event types of the host's mouse queue; the kit handles left down,
// left up and cancel.
enum CUiMouse : int32_t {
    kUiMouseLeftDown = 0,
    kUiMouseMiddleDown = 1,
    kUiMouseRightDown = 2,
    kUiMouseMove = 3,
    kUiMouseLeftUp = 4,
    kUiMouseMiddleUp = 5,
    kUiMouseRightUp = 6,
    kUiMouseCancel = 7,
};

// Window flags.
constexpr int32_t kUiWindowModal = 1;

class CUiControl : public kevra::DObject {
public:
    CUiControl() = default;
    CUiControl(const CUiControl&) = delete;
    CUiControl& operator=(const CUiControl&) = delete;
    // Detaches the control (it leaves its window and the capture).
    ~CUiControl() override;

    // Detaches the control; subclasses also release their sprites and images.
    virtual void Close();
    virtual bool IsVisible() const { return visible_; }
    // Once per frame through the window.
    virtual void Update() {}
    // A left-button event at a client point; true when consumed.
    virtual bool OnMouse(int32_t type, int32_t x, int32_t y);
    // Re-levels the control's sprites from its window's level.
    virtual void SetLevel() {}
    virtual bool CanFocus() const { return false; }
    virtual bool HasFocus() const { return focused_; }
    virtual void SetFocus();
    virtual void KillFocus() { focused_ = false; }

    // visible, owner = window, and into the window's child list.
    void Attach(CUiWindow* window);
    CUiWindow* GetOwner() const { return owner_; }

protected:
    // What the base Close does: out of the window's list and the capture.
    void Detach();

    bool visible_ = false;
    CUiWindow* owner_ = nullptr;
    bool focused_ = false;
};

// The nine sprites of a frame or a button, in the skin's part order.
using CUiNineSprites = CSpriteRef[kPartCount];

// The window title: the text in the title colour at the skin's title position.
class CUiTitle : public CUiControl {
public:
    ~CUiTitle() override;
    void Create(CUiWindow* window, const char* text);
    void Close() override;
    void SetLevel() override;
    ksHandle GetSprite() const { return hostHandle(sprite_); }

private:
    CImageRef image_;
    CSpriteRef sprite_;
};

struct CUiClientRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

class CUiWindow : public kevra::DObject {
public:
    CUiWindow() = default;
    CUiWindow(const CUiWindow&) = delete;
    CUiWindow& operator=(const CUiWindow&) = delete;
    ~CUiWindow() override;

    // Opens the window at (x, y) of the host client area, frontmost and
    // active; title null or empty gives none. flags: kUiWindowModal.
    void Create(const char* title, int32_t x, int32_t y, int32_t width, int32_t height, int32_t flags);
    // Closes every control and the title, leaves the list, releases the sprites.
    void Destroy();

    void Register();
    void Unregister();
    void AddControl(CUiControl* control);
    void RemoveControl(CUiControl* control);
    bool Contains(const CUiControl* control) const;

    void SetLevel(int32_t level);
    void Activate();
    void Deactivate();
    void BringToFront();
    bool FocusControl(CUiControl* control);
    void FocusNext();
    void CheckFocus();
    void Update();
    bool OnMouse(int32_t type, int32_t px, int32_t py);
    // Rebuilds the nine frame sprites: 0 the active look, 1 the inactive one.
    void DrawFrame(int32_t state);

    bool IsOpen() const { return open_; }
    bool IsActive() const { return active_; }
    int32_t GetLevel() const { return level_; }
    int32_t GetFlags() const { return flags_; }
    const CUiClientRect& GetClientRect() const { return client_; }
    int32_t GetX() const { return x_; }
    int32_t GetY() const { return y_; }
    int32_t GetWidth() const { return width_; }
    int32_t GetHeight() const { return height_; }
    ksHandle GetRootSprite() const { return hostHandle(root_); }
    const std::vector<CUiControl*>& Children() const { return children_; }
    const CUiTitle& Title() const { return title_; }
    // Connects the sprite to the root sprite at client point (x, y).
    void AttachSprite(ksHandle sprite, int32_t x, int32_t y) const;

private:
    bool open_ = false;
    int32_t x_ = 0, y_ = 0, width_ = 0, height_ = 0;
    CUiClientRect client_;
    CSpriteRef root_;
    CUiNineSprites parts_;
    bool active_ = false;
    int32_t level_ = 0;
    int32_t flags_ = 0;
    std::vector<CUiControl*> children_;
    CUiTitle title_;
    CUiControl* lastFocused_ = nullptr;
};

// The open windows, front first.
const std::vector<CUiWindow*>& uiWindows();
// The UI base level; every window re-levelled from the back, 5 apart.
void uiSetLevel(int32_t level);
// Gives the keyboard focus to the control in whichever window holds it.
void uiFocusControl(CUiControl* control);
// The frame pump. flags bit 0: take and dispatch the host's mouse events.
void uiUpdate(int32_t flags);
// One mouse event through the capture, the window list and the modal rule.
void _uiDispatchMouse(int32_t type, int32_t x, int32_t y);
// Makes the front window active when none is.
void _uiEnsureActiveWindow();
// A client size grown by the frame to a window size.
void uiClientToWindowSize(int32_t* width, int32_t* height);
// Closes every window (the kit's end).
void _uiCloseAllWindows();

#endif
