// The text log: a fixed grid of rows and columns (bytes) drawn into one
// image with the edit box's frame, for chat. Appended text wraps at the last
// column, a wrapped continuation row starts with one space, a line feed ends
// a row, and the oldest row scrolls out when text arrives for a row beyond
// the last.
//
// Texts may come from peers: a lead byte without its trail byte ends the
// text, a double-byte character never fits a one-column log and is dropped,
// and the continuation space is left out where it would leave no room for the
// character after it, so every append ends.
#ifndef KS_GAME_FRAME_UI_UITEXTLOG_H
#define KS_GAME_FRAME_UI_UITEXTLOG_H

#include <cstdint>
#include <string>
#include <vector>

#include "game/frame/ui/uiwindow.h"

class CUiTextLog : public CUiControl {
public:
    ~CUiTextLog() override;
    // Attaches the log at client point (x, y); at least one column and row.
    void Create(CUiWindow* window, int32_t x, int32_t y, int32_t columns, int32_t rows);
    void Append(const char* text);
    void SetText(const char* text);
    void Clear();
    void Redraw();
    void Close() override;
    void SetLevel() override;

    // For tests: the text of row i as it is drawn, the current row and column.
    std::string Row(int32_t i) const;
    int32_t CurrentRow() const { return row_; }
    int32_t CurrentColumn() const { return column_; }
    int32_t Columns() const { return columns_; }
    int32_t Rows() const { return rows_; }
    ksHandle GetSprite() const { return hostHandle(sprite_); }
    ksHandle GetImage() const { return hostHandle(image_); }

private:
    char* RowAt(int32_t i) { return &text_[static_cast<size_t>(i) * static_cast<size_t>(columns_ + 1)]; }
    void EndRow();

    CImageRef image_;
    CSpriteRef sprite_;
    int32_t columns_ = 1;
    int32_t rows_ = 1;
    std::vector<char> text_;  // rows_ x (columns_ + 1) bytes
    int32_t row_ = 0;
    int32_t column_ = 0;
};

#endif
