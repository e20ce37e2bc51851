// Static text of the UI kit: the kit's text metric (half the font size per
// byte, whatever the glyphs' real widths), one line of text as a sprite, and
// a multi-line aligned label made of such lines. Texts are Shift-JIS and may
// come from peers: every walk stops at a lead byte without its trail byte.
#ifndef KS_GAME_FRAME_UI_UILABEL_H
#define KS_GAME_FRAME_UI_UILABEL_H

#include <cstdint>
#include <memory>

#include "game/frame/ui/uiwindow.h"

// The size of a multi-line text: CR is ignored, LF ends a line; width = the
// widest line's bytes x half font size (at least 1), height = lines x line
// height (at least 1), lines = the line count (0 for an empty text).
void uiMeasureText(const char* text, int32_t* width, int32_t* height, int32_t* lines);
void uiMeasureTextSize(const char* text, int32_t* width, int32_t* height);

// One line of black text at client point (x, y), at its window's level +
// levelOffset + 1.
class CUiTextLine : public CUiControl {
public:
    ~CUiTextLine() override;
    void Create(CUiWindow* window, const char* text, int32_t x, int32_t y, int32_t levelOffset);
    void Close() override;
    void SetLevel() override;
    ksHandle GetSprite() const { return hostHandle(sprite_); }

private:
    CImageRef image_;
    CSpriteRef sprite_;
    int32_t levelOffset_ = 0;
};

// Label alignment.
enum CUiAlign : int32_t { kUiAlignLeft = 0, kUiAlignCenter = 1, kUiAlignRight = 2 };

// A multi-line text: one line sprite per non-empty line, aligned inside the
// measured width; an over-long line is cut at 255 bytes (never inside a
// character).
class CUiLabel : public CUiControl {
public:
    ~CUiLabel() override;
    void Create(CUiWindow* window, const char* text, int32_t x, int32_t y, int32_t align, int32_t levelOffset);
    void Close() override;
    // The line entries (as many as the text has lines) and how many were made.
    int32_t LineCount() const { return lineCount_; }
    int32_t LinesMade() const { return linesMade_; }
    const CUiTextLine& Line(int32_t i) const { return lines_[i]; }

private:
    std::unique_ptr<CUiTextLine[]> lines_;
    int32_t lineCount_ = 0;
    int32_t linesMade_ = 0;
};

#endif
