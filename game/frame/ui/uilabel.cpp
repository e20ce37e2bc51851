// The text metric, text lines and labels.
#include "game/frame/ui/uilabel.h"

#include <algorithm>
#include <cstring>

#include "game/frame/factories.h"
#include "game/frame/sjis.h"
#include "game/frame/ui/uikit.h"

void uiMeasureText(const char* text, int32_t* width, int32_t* height, int32_t* lines)
{
    int32_t half = uiGetHalfFontSize(), lineHeight = uiGetLineHeight();
    int32_t w = 0, h = 0, n = 0, bytes = 0;
    // Closes one line: the widest line sets the width, and each LF closes a line, so "\n\n" counts
    // two empty lines.
    auto endLine = [&] {
        w = std::max(w, bytes * half);
        h += lineHeight;
        ++n;
        bytes = 0;
    };
    for (const char* p = text ? text : ""; int len = sjisCharLength(p); p += len) {
        if (*p == '\r')
            continue;
        if (*p == '\n')
            endLine();
        else
            bytes += len;
    }
    // A last line without LF still counts; a trailing LF adds no empty line after it.
    if (bytes)
        endLine();
    if (width)
        *width = std::max(1, w);
    if (height)
        *height = std::max(1, h);
    if (lines)
        *lines = n;
}

void uiMeasureTextSize(const char* text, int32_t* width, int32_t* height)
{
    uiMeasureText(text, width, height, nullptr);
}

// --- CUiTextLine ---
CUiTextLine::~CUiTextLine() { CUiTextLine::Close(); }

void CUiTextLine::Create(CUiWindow* window, const char* text, int32_t x, int32_t y, int32_t levelOffset)
{
    CUiTextLine::Close();
    Attach(window);
    levelOffset_ = levelOffset;
    // text must not be null; the image is length x half font size wide, at least 1 pixel.
    int32_t length = static_cast<int32_t>(std::strlen(text));
    image_ = sysCreateImage(std::max(1, length * uiGetHalfFontSize()), uiGetFontSize());
    // Cleared to all zero before the glyphs are drawn into it.
    g_host.kstsFillImage(hostHandle(image_), 0, 0, 0, 0);
    uiDrawText(image_, 0, uiSkin().textFont, text, 0);
    // Same level formula as SetLevel, so relevelling keeps the line where Create put it.
    sprite_ = sysCreateSprite(image_, window->GetLevel() + levelOffset + 1, 0);
    window->AttachSprite(hostHandle(sprite_), x, y);
    g_host.kstsSetSpriteBlend(hostHandle(sprite_), 1);
}

void CUiTextLine::Close()
{
    Detach();
    image_.Release();
    sprite_.Release();
}

void CUiTextLine::SetLevel()
{
    // Does nothing before Create or after Close, when there is no owner or no sprite.
    if (owner_ && sprite_)
        g_host.kstsSetSpriteLevel(hostHandle(sprite_), owner_->GetLevel() + levelOffset_ + 1);
}

// --- CUiLabel ---
CUiLabel::~CUiLabel() { CUiLabel::Close(); }

void CUiLabel::Create(CUiWindow* window, const char* text, int32_t x, int32_t y, int32_t align, int32_t levelOffset)
{
    CUiLabel::Close();
    Attach(window);
    if (!text)
        text = "";
    int32_t labelWidth = 0;
    uiMeasureText(text, &labelWidth, nullptr, &lineCount_);
    // One entry per measured line, but empty lines make no sprite, so linesMade_ can end below
    // lineCount_.
    lines_.reset(lineCount_ ? new CUiTextLine[lineCount_] : nullptr);
    linesMade_ = 0;

    int32_t half = uiGetHalfFontSize();
    char line[256];
    int32_t used = 0;
    auto emit = [&] {
        line[used] = 0;
        int32_t lw = used * half;
        if (lw != 0 && linesMade_ < lineCount_) {
            // Bit 1 centres, otherwise bit 2 right-aligns: label width 40 and line width 16 give
            // offset 12 centred, 24 right.
            int32_t offset = (align & 1) ? (labelWidth - lw) / 2 : (align & 2) ? labelWidth - lw : 0;
            lines_[linesMade_++].Create(window, line, x + offset, y, levelOffset);
        }
        used = 0;
    };
    for (const char* p = text; int n = sjisCharLength(p); p += n) {
        if (*p == '\r')
            continue;
        if (*p == '\n') {
            emit();
            // y advances for empty lines too, keeping later lines in place.
            y += uiGetLineHeight();
            continue;
        }
        // line keeps 255 bytes plus the terminator; a character that would go past 255 is skipped
        // whole.
        if (used + n <= 255) {
            std::memcpy(line + used, p, static_cast<size_t>(n));
            used += n;
        }
    }
    if (used)
        emit();
}

void CUiLabel::Close()
{
    Detach();
    lines_.reset();
    lineCount_ = 0;
    linesMade_ = 0;
}
