// The text log.
#include "game/frame/ui/uitextlog.h"

#include <algorithm>
#include <cstring>

#include "game/frame/factories.h"
#include "game/frame/sjis.h"
#include "game/frame/ui/uikit.h"

CUiTextLog::~CUiTextLog() { CUiTextLog::Close(); }

void CUiTextLog::Create(CUiWindow* window, int32_t x, int32_t y, int32_t columns, int32_t rows)
{
    // Any earlier log is detached and its image and sprite released before the new one is built.
    CUiTextLog::Close();
    Attach(window);
    const CUiSkin& skin = uiSkin();
    columns_ = std::max(1, columns);
    rows_ = std::max(1, rows);
    // Each row has columns_ + 1 bytes, so a terminating zero always fits after a full row; for
    // example 3 rows of 10 columns take 33 bytes.
    text_.assign(static_cast<size_t>(rows_) * static_cast<size_t>(columns_ + 1), 0);
    row_ = column_ = 0;
    image_ = sysCreateImage(uiGetHalfFontSize() * columns_ + skin.editMargin[0] + skin.editMargin[2],
                            rows_ * skin.fontLineHeight + skin.editMargin[1] + skin.editMargin[3]);
    // Drawn before the sprite exists, so the sprite first shows the empty framed box.
    Redraw();
    sprite_ = sysCreateSprite(image_, window->GetLevel() + 1, 0);
    window->AttachSprite(hostHandle(sprite_), x, y);
    g_host.kstsSetSpriteBlend(hostHandle(sprite_), 1);
}

void CUiTextLog::EndRow()
{
    // The terminator stops Row's strlen and uiDrawText at the row's last byte.
    RowAt(row_)[column_] = 0;
    ++row_;
    column_ = 0;
}

void CUiTextLog::Append(const char* text)
{
    if (text_.empty() || !text)
        return;
    bool wrapping = false;
    const char* p = text;
    while (*p) {
        // The scroll happens only while bytes remain, so a final line feed can leave row_ equal to
        // rows_ until more text arrives.
        if (row_ >= rows_) {
            for (int32_t r = 0; r + 1 < rows_; ++r)
                std::memcpy(RowAt(r), RowAt(r + 1), static_cast<size_t>(columns_) + 1);
            std::memset(RowAt(rows_ - 1), 0, static_cast<size_t>(columns_) + 1);
            --row_;
            column_ = 0;
        }
        int32_t n = sjisCharLength(p);
        if (n == 0)
            break;  // a lead byte without its trail byte ends the text
        if (n > columns_) {
            p += n;  // wider than the whole row: it can never be shown
            continue;
        }
        // The character fits when its last byte lands before the last column. Example: columns 10,
        // column 9, n 2 gives 10, which does not fit, so the row wraps.
        if (column_ + n - 1 < columns_) {
            if (*p == '\n') {
                ++p;
                wrapping = false;
                EndRow();
            } else if (wrapping) {
                // The space only where the character still fits after it.
                if (column_ + n < columns_)
                    RowAt(row_)[column_++] = ' ';
                // p is not advanced, so the pending character is tried again on the next pass, now
                // after the space.
                wrapping = false;
            } else {
                std::memcpy(RowAt(row_) + column_, p, static_cast<size_t>(n));
                column_ += n;
                p += n;
            }
            continue;
        }
        // A line feed that arrives at a full row is consumed and only ends that row, so no empty
        // row follows.
        if (*p == '\n') {
            ++p;
            wrapping = false;
        } else {
            // Any other character stays pending for the next row, which begins with the
            // continuation space.
            wrapping = true;
        }
        EndRow();
    }
    Redraw();
}

void CUiTextLog::SetText(const char* text)
{
    Clear();
    Append(text);
}

void CUiTextLog::Clear()
{
    // Only the cursor is reset. Old bytes stay in text_, but Redraw and Row stop at row_, and the
    // rows are overwritten and terminated as text arrives.
    row_ = column_ = 0;
    Redraw();
}

std::string CUiTextLog::Row(int32_t i) const
{
    // Rows after the current one read as empty. The current row has no terminator yet, so its
    // length comes from column_.
    if (i < 0 || i >= rows_ || i > row_)
        return "";
    const char* r = &text_[static_cast<size_t>(i) * static_cast<size_t>(columns_ + 1)];
    size_t length = i == row_ ? static_cast<size_t>(column_) : std::strlen(r);
    return std::string(r, length);
}

void CUiTextLog::Redraw()
{
    if (!image_)
        return;
    const CUiSkin& skin = uiSkin();
    uiDrawTextBox(image_);
    int32_t x = skin.editMargin[0], y = skin.editMargin[1];
    // Rows before row_ were terminated by EndRow.
    for (int32_t i = 0; i < row_ && i < rows_; ++i)
        uiDrawText(image_, y + i * skin.fontLineHeight, skin.textFont, RowAt(i), x);
    if (row_ < rows_) {
        // Append copies bytes without a terminator, so the current row is terminated here before
        // it is drawn.
        RowAt(row_)[column_] = 0;
        uiDrawText(image_, y + row_ * skin.fontLineHeight, skin.textFont, RowAt(row_), x);
    }
}

void CUiTextLog::SetLevel()
{
    if (owner_ && sprite_)
        g_host.kstsSetSpriteLevel(hostHandle(sprite_), owner_->GetLevel() + 1);
}

void CUiTextLog::Close()
{
    Detach();
    image_.Release();
    sprite_.Release();
}
