/*
 * Wraps a GDI device context handle held in record_ and forwards drawing, text and state calls to
 * the matching GDI functions on it. The Create functions take a handle through Adopt only when
 * none is held; Release deletes the handle only when the record marks it as created, then drops
 * it. LayoutText lays out multi-byte text line by line in a fixed buffer, first measuring the
 * whole text to place it vertically, then drawing each line clipped to the rectangle. The frame
 * helpers draw with pens selected into the context.
 */
#include "base/ddc.h"

#include <cstdlib>
#include <cstring>

#include "base/dstr.h"

namespace kevra {

namespace {

// A count of 0 means the whole NUL-terminated text; null text has no characters.
int TextCount(const char* text, int count) {
    if (!text)
        return 0;
    return count != 0 ? count : static_cast<int>(std::strlen(text));
}

}  // namespace

DDeviceContext::DDeviceContext(HDC dc) : record_(dc) {}

DDeviceContext::DDeviceContext(const DDeviceContext& other) : DObject(other), record_(other.record_) {}

DDeviceContext& DDeviceContext::operator=(const DDeviceContext& other) {
    record_.Assign(other.record_, [this] { Release(); });
    return *this;
}

DDeviceContext& DDeviceContext::operator=(HDC dc) {
    record_.Assign(dc, [this] { Release(); });
    return *this;
}

// The qualified call binds to this class's Release.
DDeviceContext::~DDeviceContext() { DDeviceContext::Release(); }

bool DDeviceContext::Create(const char* driver, const char* device, const char* output,
                            const DEVMODEA* mode) {
    // Refuses when a handle is already held, so a second Create never replaces a context.
    return !GetHandle() && Adopt(::CreateDCA(driver, device, output, mode));
}

bool DDeviceContext::CreateCompatible(const DDeviceContext& other) {
    return !GetHandle() && Adopt(CreateCompatibleDC(other.GetHandle()));
}

bool DDeviceContext::CreateCompatible() { return CreateCompatible(DDeviceContext()); }

bool DDeviceContext::CreateInfoContext(const char* driver, const char* device, const char* output,
                                       const DEVMODEA* mode) {
    return !GetHandle() && Adopt(::CreateICA(driver, device, output, mode));
}

void DDeviceContext::Release() {
    // Only a context this object created is deleted; one that was only attached is dropped without
    // DeleteDC.
    if (record_.IsCreated())
        Delete();
    record_.Drop();
}

bool DDeviceContext::Delete() {
    return record_.Free([](HDC dc) { DeleteDC(dc); });
}

int DDeviceContext::GetDeviceCaps(int index) { return ::GetDeviceCaps(GetHandle(), index); }

int DDeviceContext::SaveDC() { return ::SaveDC(GetHandle()); }

bool DDeviceContext::RestoreDC(int savedState) { return ::RestoreDC(GetHandle(), savedState) != 0; }

bool DDeviceContext::ResetDeviceMode(const DEVMODEA* mode) {
    return ::ResetDCA(GetHandle(), mode) != nullptr;
}

DGdiObject DDeviceContext::SelectObject(const DGdiObject& object) {
    return DGdiObject(::SelectObject(GetHandle(), object.GetHandle()));
}

int DDeviceContext::PointSizeToLogical(int tenthsOfPoint) {
    POINT pts[2];
    pts[0].x = 0;
    // A point is 1/72 inch, so tenths of a point are 1/720 inch: 120 tenths on a 96-dot-per-inch
    // device give 120 × 96 / 720 = 16 device units. The product is taken in 64 bits before
    // dividing.
    pts[0].y = static_cast<LONG>(static_cast<int64_t>(tenthsOfPoint) * GetDeviceCaps(LOGPIXELSY) / 720);
    pts[1].x = 0;
    pts[1].y = 0;
    // Both points go through the mapping mode; their difference is the height in logical units
    // whatever the origin, and abs covers modes whose y axis points up.
    DPtoLP(GetHandle(), pts, 2);
    return std::abs(pts[0].y - pts[1].y);
}

DPen DDeviceContext::GetCurrentPen() { return DPen(GetCurrentObject(GetHandle(), OBJ_PEN)); }
DBrush DDeviceContext::GetCurrentBrush() { return DBrush(GetCurrentObject(GetHandle(), OBJ_BRUSH)); }
DPalette DDeviceContext::GetCurrentPalette() { return DPalette(GetCurrentObject(GetHandle(), OBJ_PAL)); }
DFont DDeviceContext::GetCurrentFont() { return DFont(GetCurrentObject(GetHandle(), OBJ_FONT)); }
DBitmap DDeviceContext::GetCurrentBitmap() {
    return DBitmap(GetCurrentObject(GetHandle(), OBJ_BITMAP));
}

COLORREF DDeviceContext::GetTextColor() { return ::GetTextColor(GetHandle()); }
COLORREF DDeviceContext::SetTextColor(COLORREF colour) { return ::SetTextColor(GetHandle(), colour); }

bool DDeviceContext::GetFontMetrics(TEXTMETRICA* metrics) {
    return ::GetTextMetricsA(GetHandle(), metrics) != 0;
}

DPoint DDeviceContext::GetTextExtent(const char* text, int count) {
    SIZE size = {0, 0};
    // Null text or a failed measurement gives a size of 0 by 0.
    if (!text || !GetTextExtentPoint32A(GetHandle(), text, TextCount(text, count), &size))
        return DPoint(0, 0);
    return DPoint(size.cx, size.cy);
}

bool DDeviceContext::WriteText(int x, int y, const char* text, int count) {
    return ::TextOutA(GetHandle(), x, y, text, TextCount(text, count)) != 0;
}

bool DDeviceContext::WriteTextWithOptions(int x, int y, UINT options, const DRect& clip,
                                          const char* text, int count, const INT* spacing) {
    RECT rect = ToRect(clip);
    // This count is passed as is, so 0 draws nothing; the overloads without a count measure the
    // text with strlen instead.
    return ::ExtTextOutA(GetHandle(), x, y, options, &rect, text, static_cast<UINT>(count),
                       spacing) != 0;
}

bool DDeviceContext::WriteTextWithOptions(int x, int y, UINT options, const DRect& clip,
                                          const char* text, const INT* spacing) {
    return WriteTextWithOptions(x, y, options, clip, text, TextCount(text, 0), spacing);
}

bool DDeviceContext::WriteTextWithOptions(int x, int y, UINT options, const char* text, int count,
                                          const INT* spacing) {
    return ::ExtTextOutA(GetHandle(), x, y, options, nullptr, text, static_cast<UINT>(count),
                       spacing) != 0;
}

bool DDeviceContext::WriteTextWithOptions(int x, int y, UINT options, const char* text,
                                          const INT* spacing) {
    return WriteTextWithOptions(x, y, options, text, TextCount(text, 0), spacing);
}

int DDeviceContext::DrawTextFormatted(const char* text, int count, const DRect& rect, UINT format) {
    RECT r = ToRect(rect);
    return ::DrawTextA(GetHandle(), text, count, &r, format);
}

int DDeviceContext::DrawTextFormatted(const char* text, const DRect& rect, UINT format) {
    // A count of -1 lets DrawTextA take the text up to its NUL.
    return DrawTextFormatted(text, -1, rect, format);
}

// One line is built in a fixed buffer of kLineMax bytes; a line that reaches
// it ends there and the text goes on with the next line.
namespace {
constexpr uint32_t kLineMax = 1024;
}

DRect DDeviceContext::LayoutText(const char* text, uint32_t length, const DRect& rect,
                                 DPoint scroll, int32_t tabSize, uint32_t flags) {
    if (!text)
        return DRect(0, 0, 0, 0);
    uint32_t textLength = static_cast<uint32_t>(std::strlen(text));
    // A length of 0, or one past the text's end, means the whole text.
    if (length == 0 || length > textLength)
        length = textLength;
    // A tab stop distance below 1 would divide by zero: every tab is then one blank.
    if (tabSize < 1)
        tabSize = 1;

    int32_t y = 0;
    if (!(flags & DLAYOUT_MEASURE_ONLY)) {
        // The drawing pass first lays out the same text measure-only, keeping only the wrap flag,
        // to learn its height. Example: rect.y 10, rect.height 100 and text 40 high with
        // DLAYOUT_VCENTER give y = 10 + 30 = 40; text taller than the rectangle starts at its top
        // unless DLAYOUT_BOTTOM_OVERFLOW puts its end at the bottom.
        DRect pre = LayoutText(text, length, rect, scroll, tabSize,
                               (flags & DLAYOUT_WRAP) | DLAYOUT_MEASURE_ONLY);
        int32_t h = pre.height;
        if (h > rect.height)
            y = (flags & DLAYOUT_BOTTOM_OVERFLOW) ? rect.y + rect.height - h : rect.y;
        else if (flags & DLAYOUT_BOTTOM)
            y = rect.y + rect.height - h;
        else if (flags & DLAYOUT_VCENTER)
            y = rect.y + (rect.height - h) / 2;
        else
            y = rect.y;
    }

    // A blank's width sizes tabs and the horizontal-scroll shift; its height is what an empty line
    // takes.
    DPoint blank = GetTextExtent(" ", 0);
    const int32_t blankWidth = blank.x;
    const int32_t emptyLineHeight = blank.y;

    DRect result(0, 0, 0, 0);
    if (length == 0)
        return result;

    char line[kLineMax + 1];
    int32_t linesToSkip = scroll.y;
    uint32_t pos = 0;
    while (pos < length && text[pos] != 0) {
        uint32_t used = 0;
        int32_t width = 0;
        // Each pass takes one character into the line until a newline, the text's end or a full
        // buffer ends it.
        while (pos < length && text[pos] != 0 && used < kLineMax) {
            unsigned char c = static_cast<unsigned char>(text[pos]);
            uint32_t bytes = 0;      // bytes entering the buffer
            uint32_t consumed = 1;   // bytes of the text taken
            int32_t w = 0;
            char blanks = 0;         // a tab enters its blanks, not itself
            if (DStrIsLeadByte(c)) {
                // A lead byte without its trail byte inside the text is dropped.
                if (pos + 1 >= length || text[pos + 1] == 0) {
                    pos += 1;
                    continue;
                }
                // A double-byte character that does not fit stays whole for the next line.
                if (used + 2 > kLineMax)
                    break;
                bytes = 2;
                consumed = 2;
                w = GetTextExtent(text + pos, 2).x;
            } else if (c == '\t') {
                // Tabs reach the next multiple of tabSize in byte columns: at column 5 with
                // tabSize 8 they become 3 blanks, cut to the room left in the buffer.
                uint32_t n = static_cast<uint32_t>(tabSize) - used % static_cast<uint32_t>(tabSize);
                if (n > kLineMax - used)
                    n = kLineMax - used;
                bytes = n;
                blanks = ' ';
                w = static_cast<int32_t>(n) * blankWidth;
            } else if (c == '\n') {
                // The newline is taken from the text but not stored, which ends this line.
                pos += 1;
                break;
            } else if (c < 0x20 || c == 0x80 || c == 0xA0 || c >= 0xFD) {
                // Control bytes and bytes 0x80-0xFF that start no character are
                // skipped. Half-width katakana (0xA1-0xDF) are characters.
                pos += 1;
                continue;
            } else {
                bytes = 1;
                w = GetTextExtent(text + pos, 1).x;
            }
            // When wrapping, a character that would pass the width starts the
            // next line; the first character of a line is always taken, so a
            // character wider than the rectangle stands on a line of its own.
            if ((flags & DLAYOUT_WRAP) && used > 0 && width + w > rect.width)
                break;
            if (blanks)
                std::memset(line + used, blanks, bytes);
            else
                std::memcpy(line + used, text + pos, bytes);
            used += bytes;
            width += w;
            pos += consumed;
        }
        line[used] = 0;

        // Lines above scroll.y are still built, so wrapping breaks them the same way, but they are
        // neither drawn nor counted in the result.
        if (linesToSkip > 0) {
            --linesToSkip;
            continue;
        }

        // The shown part starts at the first whole character at or after byte
        // column scroll.x; a double-byte character across the column is left
        // out and the line moves one blank width to the right.
        uint32_t offset = 0;
        int32_t shift = 0;
        if (scroll.x > 0) {
            uint32_t column = static_cast<uint32_t>(scroll.x);
            // Example: a line "ab" followed by a double-byte character, with scroll.x 3 and
            // DStrCharBytes giving 1, 1 and 2: offset goes 0, 1, 2, then 4, past the column, so
            // that character is left out and the line is shifted one blank right.
            while (offset < column && offset < used)
                offset += DStrCharBytes(line + offset);
            if (offset > used)
                offset = used;
            if (offset > column)
                shift = blankWidth;
        }
        const char* shown = line + offset;

        if (!(flags & DLAYOUT_MEASURE_ONLY)) {
            int32_t x;
            // Alignment uses the whole line's width, including any part scrolled away. A fitting
            // line follows RIGHT or CENTER; a wider one aligns right only with RIGHT_OVERFLOW and
            // still centers with CENTER, so a 300-wide line in 200 starts at x = -50 and
            // ETO_CLIPPED keeps it inside the rectangle.
            if (width <= rect.width) {
                if (flags & DLAYOUT_RIGHT)
                    x = rect.width - width;
                else if (flags & DLAYOUT_CENTER)
                    x = (rect.width - width) / 2;
                else
                    x = 0;
            } else {
                if (flags & DLAYOUT_RIGHT_OVERFLOW)
                    x = rect.width - width;
                else if (flags & DLAYOUT_CENTER)
                    x = (rect.width - width) / 2;
                else
                    x = 0;
            }
            WriteTextWithOptions(rect.x + x + shift, y, ETO_CLIPPED, rect, shown, nullptr);
        }

        // The result is the widest shown line and the sum of line heights; a line with nothing
        // shown still takes a blank's height.
        if (*shown) {
            DPoint size = GetTextExtent(shown, 0);
            if (size.x > result.width)
                result.width = size.x;
            result.height += size.y;
            y += size.y;
        } else {
            result.height += emptyLineHeight;
            y += emptyLineHeight;
        }
    }
    return result;
}

DRect DDeviceContext::LayoutText(const char* text, const DRect& rect, DPoint scroll,
                                 int32_t tabSize, uint32_t flags) {
    return LayoutText(text, 0, rect, scroll, tabSize, flags);
}

DRect DDeviceContext::LayoutText(const char* text, const DRect& rect, DPoint scroll,
                                 uint32_t flags) {
    // Tab stops default to every 8 columns.
    return LayoutText(text, rect, scroll, 8, flags);
}

DRect DDeviceContext::LayoutText(const char* text, const DRect& rect, uint32_t flags) {
    return LayoutText(text, rect, DPoint(0, 0), flags);
}

COLORREF DDeviceContext::GetBkColor() { return ::GetBkColor(GetHandle()); }
COLORREF DDeviceContext::SetBkColor(COLORREF colour) { return ::SetBkColor(GetHandle(), colour); }
int DDeviceContext::GetBkMode() { return ::GetBkMode(GetHandle()); }
int DDeviceContext::SetBkMode(int mode) { return ::SetBkMode(GetHandle(), mode); }

bool DDeviceContext::PatBlt(int x, int y, int width, int height, DWORD rop) {
    return ::PatBlt(GetHandle(), x, y, width, height, rop) != 0;
}

bool DDeviceContext::BitBlt(int x, int y, int width, int height, const DDeviceContext& source,
                            int sourceX, int sourceY, DWORD rop) {
    return ::BitBlt(GetHandle(), x, y, width, height, source.GetHandle(), sourceX, sourceY, rop) != 0;
}

bool DDeviceContext::MoveTo(int x, int y) { return MoveToEx(GetHandle(), x, y, nullptr) != 0; }

bool DDeviceContext::MoveTo(int x, int y, DPoint& previous) {
    POINT old;
    if (!MoveToEx(GetHandle(), x, y, &old))
        return false;
    previous.x = old.x;
    previous.y = old.y;
    return true;
}

bool DDeviceContext::DrawLine(int x1, int y1, int x2, int y2) {
    return MoveTo(x1, y1) && LineTo(x2, y2);
}

bool DDeviceContext::LineTo(int x, int y) { return ::LineTo(GetHandle(), x, y) != 0; }

bool DDeviceContext::DrawFrame3D(const DRect& rect, const DPen& topLeft, const DPen& bottomRight) {
    return DrawFrame3D(rect.x, rect.y, rect.width, rect.height, topLeft, bottomRight);
}

bool DDeviceContext::DrawFrame3D(int x, int y, int width, int height, const DPen& topLeft,
                                 const DPen& bottomRight) {
    // Top and left edges take the topLeft pen, right and bottom the bottomRight pen, which stays
    // selected afterwards; width − 1 and height − 1 reach the last pixel inside the rectangle, and
    // only the last line's result is returned.
    SelectObject(topLeft);
    DrawLine(x, y, x + width - 1, y);
    DrawLine(x, y, x, y + height - 1);
    SelectObject(bottomRight);
    DrawLine(x + width - 1, y, x + width - 1, y + height - 1);
    return DrawLine(x, y + height - 1, x + width - 1, y + height - 1);
}

bool DDeviceContext::FrameRect(const DRect& rect) {
    return FrameRect(rect.x, rect.y, rect.width, rect.height);
}

bool DDeviceContext::FrameRect(int x, int y, int width, int height) {
    // Draws with whatever pen is selected; only the last line's result is returned.
    DrawLine(x, y, x + width - 1, y);
    DrawLine(x, y, x, y + height - 1);
    DrawLine(x + width - 1, y, x + width - 1, y + height - 1);
    return DrawLine(x, y + height - 1, x + width - 1, y + height - 1);
}

}  // namespace kevra
