// The edit box.
#include "game/frame/ui/uiedit.h"

#include <algorithm>

#include "game/frame/factories.h"
#include "game/frame/sjis.h"

namespace {

CImageRef Pixel(const float* colour)
{
    CImageRef image = sysCreateImage(1, 1);
    g_host.kstsFillImage(hostHandle(image), colour[0], colour[1], colour[2], colour[3]);
    return image;
}

}  // namespace

CUiEdit::~CUiEdit() { CUiEdit::Close(); }

void CUiEdit::Create(CUiWindow* window, int32_t x, int32_t y, int32_t maxLength, char mask, bool imeAllowed)
{
    CUiEdit::Close();
    Attach(window);
    const CUiSkin& skin = uiSkin();
    mask_ = mask;
    imeAllowed_ = mask ? false : imeAllowed;
    level_ = window->GetLevel() + 1;
    maxLength_ = std::max(0, maxLength);
    // The vector keeps maxLength + 2 zeroed units for its whole life, because Insert and RemoveAt
    // pair each change with a pop or push at the end; every unit takes at least one byte, so the
    // byte limit keeps the count below the size and Insert only drops a trailing zero.
    text_.assign(static_cast<size_t>(maxLength_) + 2, 0);
    byteLength_ = unitCount_ = 0;

    // The width fits maxLength half-width characters between the side margins: half size 8,
    // capacity 16, margins 2 and 2 give 132 pixels.
    textImage_ = sysCreateImage(uiGetHalfFontSize() * maxLength_ + skin.editMargin[0] + skin.editMargin[2],
                                skin.editMargin[1] + skin.editMargin[3] + skin.fontSize);
    // Layering is highlight at level_, text at level_ + 1 and caret at level_ + 2, so the
    // highlight sits behind the characters and the caret in front.
    textSprite_ = sysCreateSprite(textImage_, level_ + 1, 0);
    window->AttachSprite(hostHandle(textSprite_), x, y);
    g_host.kstsSetSpriteAlphaTest(hostHandle(textSprite_), 0.5f);

    highlightImage_ = Pixel(skin.editCompColor);
    composition_ = {};
    caretImage_ = Pixel(skin.editCaretColor);
    blink_ = cursor_ = 0;
    Redraw();
    enter_ = escape_ = false;
}

void CUiEdit::GetText(char* dest, int32_t size) const
{
    if (size <= 0 || !dest)
        return;
    int32_t n = 0;
    for (int32_t i = 0; i < unitCount_; ++i) {
        uint16_t unit = text_[static_cast<size_t>(i)];
        int32_t bytes = unit > 0xFF ? 2 : 1;
        // A character is copied only if it and the terminator still fit: with size 3 and the text
        // 'a' plus a double-byte character, 1 + 2 + 1 exceeds 3, so only 'a' is copied.
        if (n + bytes + 1 > size)
            break;
        if (bytes == 2)
            dest[n++] = static_cast<char>(unit >> 8);
        dest[n++] = static_cast<char>(unit & 0xFF);
    }
    dest[n] = 0;
}

void CUiEdit::WipeUnits()
{
    // Writing through a volatile pointer keeps the compiler from dropping the zeroing stores when
    // the storage is cleared right after, as Close does.
    volatile uint16_t* units = text_.data();
    for (size_t i = 0; i < text_.size(); ++i)
        units[i] = 0;
}

void CUiEdit::Clear(bool redraw)
{
    blink_ = cursor_ = unitCount_ = byteLength_ = 0;
    composition_.changed = false;
    composition_.cursor = composition_.length = 0;
    WipeUnits();
    if (redraw)
        Redraw();
}

bool CUiEdit::TakeEnter()
{
    bool taken = enter_;
    enter_ = false;
    return taken;
}

bool CUiEdit::TakeEscape()
{
    bool taken = escape_;
    escape_ = false;
    return taken;
}

void CUiEdit::Redraw()
{
    if (!textImage_)
        return;
    const CUiSkin& skin = uiSkin();
    // The highlight is dropped on each redraw, and DrawComposition brings it back only while the
    // composition has a target.
    highlightSprite_.Release();
    uiDrawTextBox(textImage_);
    KsSize size = {0, 0};
    g_host.kstsGetImageSize(&size, hostHandle(textImage_));

    KsPoint pen = {skin.editMargin[0], skin.editMargin[1]};
    int32_t caretX = 0;
    for (int32_t i = 0; i < unitCount_; ++i) {
        // The composition is drawn in place at the caret, so the characters after the caret move
        // right by its width.
        if (composition_.length != 0 && i == cursor_)
            DrawComposition(pen, caretX, size.height);
        // A mask draws its character for every unit, so widths follow the mask, not the hidden
        // text.
        int32_t code = mask_ ? static_cast<unsigned char>(mask_) : text_[static_cast<size_t>(i)];
        KsPoint offset = {0, 0}, feed = {0, 0};
        uiRenderChar(skin.textFont, code, &offset, &feed);
        g_host.kstsDrawChar(hostHandle(textImage_), pen.x + offset.x, pen.y + offset.y, hostHandle(skin.textFont));
        pen.x += feed.x;
        // caretX sums the advances before the caret: with cursor 2 and advances 8 and 16 it is 24
        // before any composition.
        if (i < cursor_)
            caretX += feed.x;
    }
    // The loop never reaches i == unitCount_, so a composition at the end of the text is drawn
    // here.
    if (composition_.length != 0 && cursor_ == unitCount_)
        DrawComposition(pen, caretX, size.height);

    if (!focused_) {
        caretSprite_.Release();
        return;
    }
    // The caret is made once and connected to the text sprite, so its position is relative to the
    // box; it is inset one pixel at top and bottom.
    if (!caretSprite_) {
        caretSprite_ = sysCreateSprite(caretImage_, level_ + 2, 0);
        g_host.kstsConnectSprite(hostHandle(caretSprite_), hostHandle(textSprite_));
        g_host.kstsSetSpriteSize(hostHandle(caretSprite_), skin.editCaretWidth, size.height - 2);
        g_host.kstsSetSpriteBlend(hostHandle(caretSprite_), 1);
    }
    g_host.kstsSetSpritePos(hostHandle(caretSprite_), skin.editMargin[0] + caretX, 1);
}

void CUiEdit::DrawComposition(KsPoint& pen, int32_t& caretX, int32_t height)
{
    const CUiSkin& skin = uiSkin();
    const float* target = skin.editCompTargetColor;
    int32_t start = pen.x, targetWidth = 0;
    const char* bytes = composition_.string;
    const char* end = bytes + composition_.length;
    for (const char* p = bytes; int n = sjisCharLength(p, end); p += n) {
        int32_t i = static_cast<int32_t>(p - bytes);
        // Attribute bytes beyond what the IME gave read as 0 (not a target).
        uint8_t attribute = i < composition_.attributeCount ? static_cast<uint8_t>(composition_.attributes[i]) : 0;
        // Attributes 1 and 3 mark the target clause, whose width sets the highlight.
        bool isTarget = attribute == 1 || attribute == 3;
        KsPoint offset = {0, 0}, feed = {0, 0};
        KsSize box = {0, 0};
        uiRenderChar(skin.textFont, sjisCharCode(p, end), &offset, &feed);
        g_host.ksGetCharBoxSize(&box, hostHandle(skin.textFont));
        if (!isTarget)
            g_host.kstsFillImageRect(hostHandle(textImage_), pen.x + offset.x, pen.y + offset.y, box.width, box.height,
                                     target[0], target[1], target[2], 0);
        g_host.kstsDrawChar(hostHandle(textImage_), pen.x + offset.x, pen.y + offset.y, hostHandle(skin.textFont));
        pen.x += feed.x;
        // composition_.cursor is a byte offset like i, so the caret passes every character that
        // starts before it.
        if (i < composition_.cursor)
            caretX += feed.x;
        if (isTarget)
            targetWidth += feed.x;
    }
    if (targetWidth == 0)
        return;
    if (!highlightSprite_) {
        highlightSprite_ = sysCreateSprite(highlightImage_, level_, 0);
        g_host.kstsConnectSprite(hostHandle(highlightSprite_), hostHandle(textSprite_));
        g_host.kstsSetSpriteBlend(hostHandle(highlightSprite_), 1);
    }
    g_host.kstsSetSpritePos(hostHandle(highlightSprite_), start, 1);
    g_host.kstsSetSpriteSize(hostHandle(highlightSprite_), targetWidth, height - 2);
}

void CUiEdit::Insert(uint16_t unit, int32_t bytes)
{
    text_.insert(text_.begin() + cursor_, unit);
    text_.pop_back();
    // Callers check the byte capacity first; blink_ 0 shows the caret at once after an edit.
    byteLength_ += bytes;
    ++unitCount_;
    ++cursor_;
    blink_ = 0;
}

void CUiEdit::RemoveAt(int32_t index)
{
    byteLength_ -= text_[static_cast<size_t>(index)] > 0xFF ? 2 : 1;
    text_.erase(text_.begin() + index);
    text_.push_back(0);
    --unitCount_;
    blink_ = 0;
}

void CUiEdit::Update()
{
    if (!focused_ || !uiIsTextInputOn() || !textImage_)
        return;
    bool redraw = false;
    const char* typed = uiTakeTypedText();
    // Each step takes one character of one or two bytes; key codes in the stream are matched on
    // its first byte.
    for (const char* p = typed; int n = sjisCharLength(p); p += n) {
        redraw = true;
        uint8_t byte = static_cast<uint8_t>(*p);
        switch (byte) {
        case kUiKeyEnter:
            enter_ = true;
            break;
        case kUiKeyBackspace:
            if (cursor_ > 0) {
                RemoveAt(cursor_ - 1);
                --cursor_;
            }
            break;
        case kUiKeyDelete:
            if (cursor_ < unitCount_)
                RemoveAt(cursor_);
            break;
        case kUiKeyTab:
            if (owner_)
                owner_->FocusNext();
            break;
        case kUiKeyEscape:
            // Escape on a non-empty box only empties it; the flag is set only when the box is
            // already empty, so leaving typed text takes two presses.
            if (byteLength_ == 0 && unitCount_ == 0 && cursor_ == 0)
                escape_ = true;
            else
                Clear(false);
            break;
        case kUiKeyHome:
            cursor_ = 0, blink_ = 0;
            break;
        case kUiKeyEnd:
            cursor_ = unitCount_, blink_ = 0;
            break;
        case kUiKeyLeft:
            if (cursor_ > 0)
                --cursor_;
            blink_ = 0;
            break;
        case kUiKeyRight:
            if (cursor_ < unitCount_)
                ++cursor_;
            blink_ = 0;
            break;
        default:
            // A double-byte character needs two free bytes: with capacity 10 and 9 bytes used it
            // is dropped, while a single byte still fits.
            if (n == 2) {
                if (byteLength_ + 2 <= maxLength_)
                    Insert(static_cast<uint16_t>(byte * 256 + static_cast<uint8_t>(p[1])), 2);
            } else if (byteLength_ < maxLength_) {
                Insert(byte, 1);
            }
            break;
        }
        // A Tab gave the focus to another control: the rest is not ours.
        if (!focused_)
            break;
    }
    if (mask_)
        uiWipeTypedText();
    // The focus went elsewhere through Tab: the redraw removes the caret, and this box no longer
    // reads the composition or sets the capacity.
    if (!focused_) {
        Redraw();
        return;
    }
    uiGetComposition(&composition_);
    redraw = redraw || composition_.changed;
    // The kit is told the bytes still free, at most 254: capacity 16 with 10 used gives 6.
    uiSetInputCapacity(std::min(maxLength_ - byteLength_, 254));
    if (redraw)
        Redraw();

    int32_t period = uiSkin().editCaretBlink;
    // The caret shows while blink_ is below the period and hides for the next period frames:
    // period 30 shows frames 0 to 29 and hides 30 to 59.
    if (caretSprite_)
        g_host.kstsSetSpriteDraw(hostHandle(caretSprite_), blink_ < period ? 1 : 0);
    if (++blink_ >= 2 * period)
        blink_ = 0;
}

bool CUiEdit::OnMouse(int32_t type, int32_t x, int32_t y)
{
    if (type != kUiMouseLeftDown || !textSprite_)
        return false;
    KsSize size = {0, 0};
    KsPoint at = {0, 0};
    g_host.kstsGetImageSize(&size, hostHandle(textImage_));
    g_host.kstsGetSpriteAbsPos(&at, hostHandle(textSprite_));
    if (x < at.x || x >= at.x + size.width || y < at.y || y >= at.y + size.height)
        return false;
    uiFocusControl(this);
    return true;
}

void CUiEdit::SetLevel()
{
    if (!owner_)
        return;
    level_ = owner_->GetLevel() + 1;
    if (textSprite_)
        g_host.kstsSetSpriteLevel(hostHandle(textSprite_), level_ + 1);
    if (highlightSprite_)
        g_host.kstsSetSpriteLevel(hostHandle(highlightSprite_), level_);
    if (caretSprite_)
        g_host.kstsSetSpriteLevel(hostHandle(caretSprite_), level_ + 2);
}

void CUiEdit::SetFocus()
{
    if (focused_)
        return;
    focused_ = true;
    blink_ = 0;
    Redraw();
    // Text input that is already on is switched off first, so it starts afresh with this box's IME
    // setting.
    if (uiIsTextInputOn())
        uiSetTextInput(false, false);
    uiSetTextInput(true, imeAllowed_);
}

void CUiEdit::KillFocus()
{
    if (!focused_)
        return;
    focused_ = false;
    Redraw();
    if (uiIsTextInputOn())
        uiSetTextInput(false, false);
}

void CUiEdit::Close()
{
    if (focused_) {
        focused_ = false;
        // The kit's text input is turned off only when this box held the focus.
        if (uiIsTextInputOn())
            uiSetTextInput(false, false);
    }
    Detach();
    textSprite_.Release();
    textImage_.Release();
    WipeUnits();
    text_.clear();
    byteLength_ = unitCount_ = cursor_ = 0;
    composition_ = {};
    highlightSprite_.Release();
    highlightImage_.Release();
    caretSprite_.Release();
    caretImage_.Release();
}
