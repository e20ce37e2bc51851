// The kit's one-line text field: Shift-JIS text drawn into a host image with
// a one-pixel frame, a blinking caret, an optional mask character for
// passwords (which also keeps the input method off), and the input method's
// composition shown in place at the caret while the user converts. It takes
// its keys, characters and composition from the kit state that the window
// hook fills (uikit.h), and only while it has the keyboard focus.
//
// The text is kept as one unit per character: a byte, or lead * 256 + trail.
// Its capacity counts bytes (a double-byte character counts 2). A masked
// box zeroes its text and the kit's typed buffer as soon as it is done with
// them; no control logs what was typed.
#ifndef KS_GAME_FRAME_UI_UIEDIT_H
#define KS_GAME_FRAME_UI_UIEDIT_H

#include <cstdint>
#include <vector>

#include "game/frame/ui/uikit.h"
#include "game/frame/ui/uiwindow.h"

class CUiEdit : public CUiControl {
public:
    ~CUiEdit() override;
    // Attaches the box at client point (x, y), holding up to maxLength bytes.
    // A mask character hides the text and never allows the IME.
    void Create(CUiWindow* window, int32_t x, int32_t y, int32_t maxLength, char mask, bool imeAllowed);
    // Copies the text into dest (size bytes with the terminator); a character
    // that does not fit whole is left out. Nothing is written for size 0.
    void GetText(char* dest, int32_t size) const;
    // Empties the text (and the composition shown).
    void Clear(bool redraw);
    bool TakeEnter();
    bool TakeEscape();

    void Close() override;
    void Update() override;
    bool OnMouse(int32_t type, int32_t x, int32_t y) override;
    void SetLevel() override;
    bool CanFocus() const override { return true; }
    void SetFocus() override;
    void KillFocus() override;

    // For tests: the units, the caret, the byte length and the sprites.
    const std::vector<uint16_t>& Units() const { return text_; }
    int32_t UnitCount() const { return unitCount_; }
    int32_t ByteLength() const { return byteLength_; }
    int32_t Cursor() const { return cursor_; }
    int32_t Blink() const { return blink_; }
    bool ImeAllowed() const { return imeAllowed_; }
    ksHandle GetTextSprite() const { return hostHandle(textSprite_); }
    ksHandle GetTextImage() const { return hostHandle(textImage_); }
    ksHandle GetCaretSprite() const { return hostHandle(caretSprite_); }
    ksHandle GetHighlightSprite() const { return hostHandle(highlightSprite_); }

private:
    void Redraw();
    void DrawComposition(KsPoint& pen, int32_t& caretX, int32_t height);
    void Insert(uint16_t unit, int32_t bytes);
    void RemoveAt(int32_t index);
    void WipeUnits();

    bool imeAllowed_ = false;
    char mask_ = 0;
    int32_t level_ = 0;
    CImageRef textImage_;
    CSpriteRef textSprite_;
    int32_t maxLength_ = 0;
    std::vector<uint16_t> text_;
    int32_t byteLength_ = 0;
    int32_t unitCount_ = 0;
    CUiComposition composition_ = {};
    CImageRef highlightImage_;
    CSpriteRef highlightSprite_;
    CImageRef caretImage_;
    CSpriteRef caretSprite_;
    int32_t blink_ = 0;
    int32_t cursor_ = 0;
    bool enter_ = false;
    bool escape_ = false;
};

#endif
