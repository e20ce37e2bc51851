// The text renderer: layout into a scratch RGB555 canvas, then a masked fill
// of the text colour into the 16-bit destination, one row at a time.
#include "graphics/dtextrenderer.h"

#include <algorithm>

#include "blit/dhal.h"

namespace kevra {

const char* const kTextFaceName = "ＭＳ ゴシック";

CText::~CText() = default;

DRefPtr<CText> CText::Create(int32_t height, int32_t weight) {
    DRefPtr<CText> text;
    text.Create(1);
    if (!text.Get()->font.CreateFixed(height, weight, kTextFaceName))
        return DRefPtr<CText>();
    text.Get()->lastOutput = DRect(0, 0, 0, 0);
    return text;
}

DTextRenderer::~DTextRenderer() { Exit(); }

bool DTextRenderer::Init() {
    // Exit runs first, so a repeated Init frees the earlier DC and canvas and starts again with no
    // canvas.
    Exit();
    if (!dc_.CreateCompatible())
        return false;
    // White glyphs over a background that PatBlt fills with the black brush mean that any nonzero
    // canvas pixel is text; the masked copy in Render relies on this.
    dc_.SetBkMode(TRANSPARENT);
    dc_.SetTextColor(RGB(255, 255, 255));
    DBrush black;
    black.SetStock(BLACK_BRUSH);
    dc_.SelectObject(black);
    canvasBits_ = nullptr;
    canvasSize_ = DPoint(0, 0);
    return true;
}

void DTextRenderer::Exit() {
    canvasSize_ = DPoint(0, 0);
    canvasBits_ = nullptr;
    if (dc_.GetHandle()) {
        // Put the DC's own objects back so that the canvas and no font stay selected.
        if (oldBitmap_.GetHandle())
            dc_.SelectObject(oldBitmap_);
        if (oldFont_.GetHandle())
            dc_.SelectObject(oldFont_);
    }
    oldBitmap_.Release();
    oldFont_.Release();
    dc_.Release();
    canvas_.Release();
}

bool DTextRenderer::CreateCanvas() {
    // Rounds the width up to an even number (641 becomes 642), so a 16-bit row fills whole 4-byte
    // DIB words and the rows of canvasBits_ lie exactly canvasSize_.x pixels apart.
    canvasSize_.x = (canvasSize_.x + 1) & ~1;
    // The old canvas is first swapped out of the DC for the DC's own bitmap, because GDI does not
    // delete a bitmap that is still selected.
    if (canvas_.GetHandle()) {
        if (oldBitmap_.GetHandle())
            dc_.SelectObject(oldBitmap_);
        canvas_.Release();
    }
    canvasBits_ = nullptr;
    const DDib16Info info = DMakeDib16Info(canvasSize_.x, canvasSize_.y, false);  // RGB555
    void* bits = canvas_.CreateDIBSection(dc_, info.Get(), DIB_RGB_COLORS);
    if (!bits) {
        // A zero size makes the next Render try to build the canvas again.
        canvasSize_ = DPoint(0, 0);
        return false;
    }
    canvasBits_ = static_cast<uint16_t*>(bits);
    DGdiObject previous = dc_.SelectObject(canvas_);
    // Only the first object returned is kept: that is the DC's own bitmap, and later calls only
    // return earlier canvases.
    if (!oldBitmap_.GetHandle())
        oldBitmap_ = previous;
    return true;
}

void DTextRenderer::SelectFont(const DFont& font) {
    DGdiObject previous = dc_.SelectObject(font);
    // As with the bitmap, only the DC's original font is kept for Exit to restore.
    if (!oldFont_.GetHandle())
        oldFont_ = previous;
}

DRect DTextRenderer::Layout(const DFont& font, uint32_t flags, const DRect& area,
                            const char* string, uint32_t length) {
    SelectFont(font);
    return dc_.LayoutText(string, length, DRect(0, 0, area.width, area.height), DPoint(0, 0), 8,
                          flags | DLAYOUT_MEASURE_ONLY);
}

DRect DTextRenderer::GetExtent(const CText& text, const char* string) {
    if (!IsInitialized() || !string)
        return DRect(0, 0, 0, 0);
    // Measures inside a 65535-square area; a length of 0 takes the whole string.
    return Layout(text.font, kTextDefaultFlags, DRect(0, 0, 65535, 65535), string, 0);
}

DRect DTextRenderer::Render(DImage& image, const DFont& font, uint32_t colour, int32_t x,
                            int32_t y, const DRect& area, const char* string, uint32_t length,
                            uint32_t flags) {
    const DRect none(0, 0, 0, 0);
    const int32_t format = image.GetFormat();
    if ((format != DPF_ARGB1555 && format != DPF_RGB565) || !IsInitialized() || !string)
        return none;
    SelectFont(font);
    const int32_t areaW = std::max(area.width, 0);
    const int32_t areaH = std::max(area.height, 0);
    // The canvas becomes at least 640 × 480 and as large as the area: an 800 × 300 area gives 800
    // × 480.
    if (canvasSize_.x < areaW || canvasSize_.y < areaH || !canvasBits_) {
        canvasSize_ = DPoint(std::max(areaW, 640), std::max(areaH, 480));
        if (!CreateCanvas())
            return none;
    }
    // Clears only the layout area, and the copy below reads no further than this area (copyW,
    // copyH), so pixels left by earlier calls are never copied.
    dc_.PatBlt(0, 0, areaW, areaH, PATCOPY);
    const DRect extent = dc_.LayoutText(string, length, DRect(0, 0, areaW, areaH), DPoint(0, 0),
                                        8, flags);
    // GDI must finish writing into the DIB section before the CPU reads canvasBits_.
    GdiFlush();
    if (flags & DLAYOUT_MEASURE_ONLY)
        return extent;

    // The copy, in 64 bits: destination start, canvas start, then cut at the
    // image's edges and at the filled part of the canvas.
    const int64_t imageW = image.GetWidth(), imageH = image.GetHeight();
    // A positive position moves the destination, and a negative one moves the canvas start
    // instead. With area.x = 10 and x = -3, dx = 10 and cx = 3.
    int64_t dx = static_cast<int64_t>(area.x) + std::max(x, 0);
    int64_t dy = static_cast<int64_t>(area.y) + std::max(y, 0);
    int64_t cx = -static_cast<int64_t>(std::min(x, 0));
    int64_t cy = -static_cast<int64_t>(std::min(y, 0));
    // An area that starts left of the image shifts the canvas start by the same amount. With dx =
    // -5, cx grows by 5 and dx becomes 0.
    if (dx < 0) {
        cx -= dx;
        dx = 0;
    }
    if (dy < 0) {
        cy -= dy;
        dy = 0;
    }
    const int64_t copyW = std::min<int64_t>(areaW, canvasSize_.x);
    const int64_t copyH = std::min<int64_t>(areaH, canvasSize_.y);
    // The width is the smaller of what is left in the image and what is left of the drawn canvas.
    // With imageW 100, dx 90 and cx 0, that gives 10 pixels.
    const int64_t count = std::min(imageW - dx, copyW - cx);
    const int64_t rows = std::min(imageH - dy, copyH - cy);
    if (count <= 0 || rows <= 0)
        return extent;

    uint8_t* rowZero = image.Lock();
    if (!rowZero) {
        image.Unlock();
        return extent;
    }
    uint8_t* d = image.GetAddress(rowZero, static_cast<int32_t>(dx), static_cast<int32_t>(dy));
    const uint16_t* c = canvasBits_ + cy * canvasSize_.x + cx;
    for (int64_t r = 0; r < rows; ++r) {
        uint16_t* dest = reinterpret_cast<uint16_t*>(d);
        // Without the HAL routine, the loop writes the colour wherever GDI touched the canvas
        // pixel.
        if (g_dhal.fillMask16) {
            DhalFillMask16(dest, c, static_cast<uint32_t>(count), colour);
        } else {
            for (int64_t i = 0; i < count; ++i)
                if (c[i])
                    dest[i] = static_cast<uint16_t>(colour);
        }
        d = image.NextRow(d);
        c += canvasSize_.x;
    }
    image.Unlock();
    return extent;
}

DTextRenderer& DGetTextRenderer() {
    // A function-local static, built on the first call.
    static DTextRenderer renderer;
    return renderer;
}

}  // namespace kevra
