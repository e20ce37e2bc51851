// The UI kit's state: capture, base level, text input with the typed buffer
// and the composition, the cursor sprite, the blank image, text drawing.
#include "game/frame/ui/uikit.h"

#include <algorithm>
#include <cstring>

#include "game/frame/factories.h"
#include "game/frame/sjis.h"
#include "game/frame/sysfatal.h"
#include "game/frame/ui/uisystem.h"
#include "game/frame/ui/uiwindow.h"

namespace {

// Process-wide kit state, changed only through the functions below; typed keeps at most
// kUiTypedSize - 1 bytes so a terminator always fits, and composition has one byte more than
// attributes for its terminator.
struct UiState {
    CUiControl* capture = nullptr;
    int32_t level = 0;

    bool textInput = false;
    bool imeAllowed = false;
    // Survives switching text input off, so the next switch on reopens the IME as the user left
    // it.
    bool imeOpenRemembered = false;
    char typed[kUiTypedSize] = {};
    int32_t typedCount = 0;
    // Limits only character bytes; command codes from _uiTypeKey are checked against the buffer
    // size alone.
    int32_t typedCapacity = 0;

    bool compositionChanged = false;
    char composition[kUiCompositionSize + 1] = {};
    int32_t compositionLength = 0;
    char attributes[kUiCompositionSize] = {};
    int32_t attributeCount = 0;
    int32_t compositionCursor = 0;

    CImageRef cursorImage;
    CSpriteRef cursorSprite;
    CImageRef blankImage;
};

UiState g_ui;

// The nine keys the hook turns into command codes (virtual-key codes).
struct KeyCode {
    uintptr_t virtualKey;
    uint8_t code;
};
// Searched front to back by _uiTypeKey; a key not listed adds nothing.
constexpr KeyCode kKeys[] = {
    {0x0D, kUiKeyEnter},  // VK_RETURN
    {0x08, kUiKeyBackspace},  // VK_BACK
    {0x2E, kUiKeyDelete},  // VK_DELETE
    {0x09, kUiKeyTab},  // VK_TAB
    {0x1B, kUiKeyEscape},  // VK_ESCAPE
    {0x24, kUiKeyHome},  // VK_HOME
    {0x23, kUiKeyEnd},  // VK_END
    {0x25, kUiKeyLeft},  // VK_LEFT
    {0x27, kUiKeyRight},  // VK_RIGHT
};

// Has no bounds check of its own: every caller first checks that the append leaves typedCount at
// most kUiTypedSize - 1.
void Append(uint8_t byte) { g_ui.typed[g_ui.typedCount++] = static_cast<char>(byte); }

// The IME's open state through the IMM table, around one context.
template <class Body>
void WithImeContext(Body body)
{
    HWND window = g_host.ksGetWindow ? g_host.ksGetWindow() : nullptr;
    void* context = g_uiImm.getContext(window);
    body(context);
    // The context is released right after the body, so none is held between calls.
    g_uiImm.releaseContext(window, context);
}

// The one-pixel frame of the edit box and the text log.
void DrawFrameLines(ksHandle image, int32_t w, int32_t h, const float* c)
{
    // Top, left, right and bottom edges in that order; for a 10 x 4 image the right edge is column
    // 9 and the bottom edge row 3.
    g_host.kstsFillImageRect(image, 0, 0, w, 1, c[0], c[1], c[2], c[3]);
    g_host.kstsFillImageRect(image, 0, 0, 1, h, c[0], c[1], c[2], c[3]);
    g_host.kstsFillImageRect(image, w - 1, 0, 1, h, c[0], c[1], c[2], c[3]);
    g_host.kstsFillImageRect(image, 0, h - 1, w, 1, c[0], c[1], c[2], c[3]);
}

void ClearComposition()
{
    g_ui.compositionLength = 0;
    g_ui.attributeCount = 0;
    g_ui.compositionCursor = 0;
    // Only the attribute count is reset and the attribute bytes stay, while the string is zeroed
    // in full so it is always terminated.
    std::memset(g_ui.composition, 0, sizeof g_ui.composition);
}

}  // namespace

// --- Capture and level ---
void uiSetCapture(CUiControl* control)
{
    // A second control cannot take the capture from the holder; the holder must release it first.
    if (!g_ui.capture)
        g_ui.capture = control;
}

CUiControl* uiReleaseCapture(CUiControl* control)
{
    // The holder is returned even when the given control does not hold it and nothing changes.
    CUiControl* before = g_ui.capture;
    if (control == g_ui.capture)
        g_ui.capture = nullptr;
    return before;
}

CUiControl* uiGetCapture() { return g_ui.capture; }

int32_t uiGetLevel() { return g_ui.level; }

void _uiSetBaseLevel(int32_t level) { g_ui.level = level; }

// --- Text input ---
void uiSetTextInput(bool on, bool imeAllowed)
{
    if (on == g_ui.textInput)
        return;
    g_ui.compositionChanged = false;
    if (on) {
        g_ui.textInput = true;
        g_ui.imeAllowed = imeAllowed;
        // Capacity starts at 0, so no character is taken until the focused box calls
        // uiSetInputCapacity; command keys still are.
        g_ui.typedCapacity = 0;
        g_ui.typedCount = 0;
        ClearComposition();
        if (imeAllowed)
            WithImeContext([](void* context) { g_uiImm.setOpenStatus(context, g_ui.imeOpenRemembered); });
        return;
    }
    g_ui.textInput = false;
    if (g_ui.imeAllowed) {
        WithImeContext([](void* context) {
            // Read before closing, so the next switch on restores what the user had.
            g_ui.imeOpenRemembered = g_uiImm.getOpenStatus(context) != 0;
            g_uiImm.setOpenStatus(context, 0);
        });
        g_ui.imeAllowed = false;
    }
    // Whatever was typed last (a password too) does not stay in memory.
    uiWipeTypedText();
    ClearComposition();
}

bool uiIsTextInputOn() { return g_ui.textInput; }
bool uiIsImeAllowed() { return g_ui.imeAllowed; }

const char* uiTakeTypedText()
{
    // Clamping puts the terminator inside the buffer even at a full count of 255.
    g_ui.typed[std::min(g_ui.typedCount, kUiTypedSize - 1)] = 0;
    g_ui.typedCount = 0;
    return g_ui.typed;
}

void uiWipeTypedText()
{
    // Written through volatile so the zeroing is not dropped as stores to memory that is never
    // read again.
    volatile char* bytes = g_ui.typed;
    for (int32_t i = 0; i < kUiTypedSize; ++i)
        bytes[i] = 0;
    g_ui.typedCount = 0;
}

// Clamped to 0..254: 300 gives 254 and -5 gives 0.
void uiSetInputCapacity(int32_t n) { g_ui.typedCapacity = std::max(0, std::min(n, kUiTypedSize - 2)); }

void uiGetComposition(CUiComposition* out)
{
    out->changed = g_ui.compositionChanged;
    out->length = g_ui.compositionLength;
    out->string = g_ui.composition;
    out->attributes = g_ui.attributes;
    out->attributeCount = g_ui.attributeCount;
    out->cursor = g_ui.compositionCursor;
    // Clearing the flag here reports each change once, to the first caller after it.
    g_ui.compositionChanged = false;
}

void _uiTypeKey(uintptr_t virtualKey)
{
    if (!g_ui.textInput)
        return;
    for (const KeyCode& key : kKeys)
        if (key.virtualKey == virtualKey) {
            // A command code needs only a free byte in the buffer, not free capacity.
            if (g_ui.typedCount + 1 < kUiTypedSize)
                Append(key.code);
            return;
        }
}

void _uiTypeChar(uintptr_t wParam)
{
    // Printable ASCII, and the half-width katakana of Shift-JIS (single
    // bytes a committed IME result also sends this way).
    uint8_t byte = static_cast<uint8_t>(wParam & 0xFF);
    bool printable = (byte >= 32 && byte <= 126) || (byte >= 0xA1 && byte <= 0xDF);
    // A single byte is taken only while typedCount is below the box's capacity and a byte stays
    // free for the terminator.
    if (g_ui.textInput && g_ui.typedCount < g_ui.typedCapacity && printable && g_ui.typedCount + 1 < kUiTypedSize)
        Append(byte);
}

void _uiTypeImeChar(uintptr_t wParam)
{
    // Even a single byte needs two bytes of free capacity; imeAllowed is set only while text input
    // is on, so it stands for both switches.
    if (!g_ui.imeAllowed || g_ui.typedCount + 1 >= g_ui.typedCapacity)
        return;
    if (wParam > 255) {
        // For example wParam 0x1234 gives lead 0x12 and trail 0x34; the pair is taken only while
        // typedCount is at most 253.
        uint8_t lead = static_cast<uint8_t>(wParam >> 8), trail = static_cast<uint8_t>(wParam);
        // A pair whose lead is no lead byte, or with a zero trail, is no
        // character of the box.
        if (!kevra::DStrIsLeadByte(static_cast<char>(lead)) || trail == 0 || g_ui.typedCount + 2 >= kUiTypedSize)
            return;
        Append(lead);
        Append(trail);
        return;
    }
    uint8_t byte = static_cast<uint8_t>(wParam);
    // A lone lead byte would pair with whatever comes next: dropped.
    if (byte == 0 || kevra::DStrIsLeadByte(static_cast<char>(byte)) || g_ui.typedCount + 1 >= kUiTypedSize)
        return;
    Append(byte);
}

void _uiSetComposition(const char* string, int32_t length, const char* attributes, int32_t attributeCount,
                       int32_t cursor)
{
    // Both counts are clamped to 0..256 before copying: a length of 300 copies 256 bytes, and the
    // extra composition byte keeps the string terminated.
    length = std::max(0, std::min(length, kUiCompositionSize));
    attributeCount = std::max(0, std::min(attributeCount, kUiCompositionSize));
    ClearComposition();
    if (string && length)
        std::memcpy(g_ui.composition, string, static_cast<size_t>(length));
    if (attributes && attributeCount)
        std::memcpy(g_ui.attributes, attributes, static_cast<size_t>(attributeCount));
    g_ui.compositionLength = length;
    g_ui.attributeCount = attributeCount;
    // The cursor stays inside the string: cursor 10 with length 4 becomes 4, and a negative cursor
    // becomes 0.
    g_ui.compositionCursor = std::max(0, std::min(cursor, length));
    g_ui.compositionChanged = true;
}

int32_t _uiTypedCount() { return g_ui.typedCount; }
int32_t _uiTypedCapacity() { return g_ui.typedCapacity; }

// --- Cursor, blank image, text ---
void uiShowCursor(bool show)
{
    if (!show) {
        g_ui.cursorSprite.Release();
        return;
    }
    // Showing twice keeps the first sprite; without a cursor image nothing is made.
    if (g_ui.cursorSprite || !hostHandle(g_ui.cursorImage))
        return;
    g_ui.cursorSprite = sysCreateSprite(g_ui.cursorImage, g_skin.cursorLevel, 1);
    g_host.kstsSetSpriteBlend(hostHandle(g_ui.cursorSprite), 1);
}

ksHandle _uiCursorSprite() { return hostHandle(g_ui.cursorSprite); }

CImageRef uiGetBlankImage() { return g_ui.blankImage; }

void _uiStartState()
{
    g_ui.textInput = false;
    g_ui.blankImage = sysCreateImage(1, 1);
    g_ui.cursorImage = g_skin.cursorImage;
    // Called after cursorImage is set, since uiShowCursor makes the sprite from it and does
    // nothing while it is empty.
    uiShowCursor(true);
    g_ui.compositionChanged = false;
    g_ui.imeAllowed = false;
    g_ui.textInput = false;
    g_ui.imeOpenRemembered = false;
    g_ui.capture = nullptr;
    ClearComposition();
}

void _uiEndState()
{
    // Switching off through uiSetTextInput saves and closes the IME and wipes the typed bytes
    // before the images are released.
    if (g_ui.textInput)
        uiSetTextInput(false, false);
    g_ui.cursorSprite.Release();
    g_ui.cursorImage.Release();
    g_ui.blankImage.Release();
    g_ui.capture = nullptr;
}

void uiDrawText(const CImageRef& image, int32_t y, const CCharRef& font, const char* text, int32_t x)
{
    if (!text)
        return;
    // The walk ends where sjisCharLength gives 0; only x moves, by each glyph's feed, while y
    // stays fixed for the line.
    for (const char* p = text; int n = sjisCharLength(p); p += n) {
        KsPoint offset = {0, 0}, feed = {0, 0};
        uiRenderChar(font, sjisCharCode(p), &offset, &feed);
        g_host.kstsDrawChar(hostHandle(image), x + offset.x, y + offset.y, hostHandle(font));
        x += feed.x;
    }
}

void uiRenderChar(const CCharRef& font, int32_t code, KsPoint* drawPos, KsPoint* feed)
{
    // The draw offset and feed are read after rendering, as they belong to the glyph just rendered
    // with the font.
    if (!g_host.ksRenderChar(hostHandle(font), code))
        sysFatal("文字が表示できません。");
    g_host.ksGetCharDrawPos(drawPos, hostHandle(font));
    g_host.ksGetCharFeedSize(feed, hostHandle(font));
}

CSpriteRef uiCreateSprite(const CImageRef& image, int32_t level, int32_t flags)
{
    if (hostHandle(image))
        return sysCreateSprite(image, level, flags);
    // With an empty image the caller's flags give way to 2 and the blank image is used.
    return sysCreateSprite(g_ui.blankImage, level, 2);
}

// Rounds up: a font size of 15 gives 8, and 16 gives 8.
int32_t uiGetHalfFontSize() { return (g_skin.fontSize + 1) / 2; }
int32_t uiGetFontSize() { return g_skin.fontSize; }
int32_t uiGetLineHeight() { return g_skin.fontLineHeight; }

void uiExit()
{
    _uiCloseAllWindows();
    sysExit();
}

void sysReinit()
{
    // Ended first, so that the hook is in the host's chain once and the
    // cursor sprite is made again from the skin's picture.
    sysExit();
    sysInit();
    _uiSetBaseLevel(g_skin.uiLevel);
    uiSetCapture(nullptr);
}

void sysWaitEvent()
{
    g_host.ksClearEvent();
    g_host.ksWaitEvent(0);
    if (g_host.ksIsExit())
        sysAbort();
}

void uiDrawTextBox(const CImageRef& image)
{
    const CUiSkin& skin = uiSkin();
    KsSize size = {0, 0};
    g_host.kstsGetImageSize(&size, hostHandle(image));
    g_host.kstsFillImage(hostHandle(image), skin.editCharColor[0], skin.editCharColor[1], skin.editCharColor[2], 0);
    DrawFrameLines(hostHandle(image), size.width, size.height, skin.editFrameColor);
}
