// The text renderer (Windows only): script text drawn into 16-bit images with
// GDI. A string is laid out white on black into a scratch RGB555 DIB section
// (the canvas) with DDeviceContext::LayoutText, and every canvas pixel GDI
// touched becomes one pixel of the text colour in the destination: one-colour
// text with a transparent background.
//
// The canvas is at least 640 × 480 once it exists, has an even width and only
// grows. Only the part of it that the current call cleared and drew (the
// layout area) is copied, so a smaller call never carries pixels of an
// earlier, larger one; every copy is cut at the image's edges, including a
// layout area whose corner lies left of or above the image.
#ifndef KS_GRAPHICS_DTEXTRENDERER_H
#define KS_GRAPHICS_DTEXTRENDERER_H

#include <windows.h>

#include <cstdint>

#include "base/ddc.h"
#include "base/dgdi.h"
#include "base/dobject.h"
#include "base/drefptr.h"
#include "image/dimage.h"

namespace kevra {

// The default layout flags of text output: left, top, wrapped.
constexpr uint32_t kTextDefaultFlags = 0x212;
// The face of every font of the Text unit.
extern const char* const kTextFaceName;

// A text object: the font text is drawn in, and the extent of its last output.
class CText : public DObject {
public:
    ~CText() override;

    // A text object whose fixed-pitch Shift-JIS font has the given height and
    // weight; an empty reference when the font cannot be made.
    static DRefPtr<CText> Create(int32_t height, int32_t weight);

    DFont font;
    DRect lastOutput;
};

class DTextRenderer : public DObject {
public:
    DTextRenderer() = default;
    DTextRenderer(const DTextRenderer&) = delete;
    DTextRenderer& operator=(const DTextRenderer&) = delete;
    ~DTextRenderer() override;

    // The Text unit's start-up: the memory DC, transparent background, white
    // text, the stock black brush. Makes no canvas.
    bool Init();
    // The Text unit's shut-down: the canvas and the DC are freed.
    void Exit();

    // The extent (0, 0, widest line, total height) of the string in the text
    // object's font with the default flags, measured only.
    DRect GetExtent(const CText& text, const char* string);

    // Draws the string into the image (format 4 or 6; any other format gives
    // an empty extent and leaves the image alone) in the colour, given as a
    // raw pixel value of the image's format. (x, y) is the text position
    // inside the area; a negative position moves the text up or left and cuts
    // what falls before the area's corner. length 0 takes the whole string.
    DRect Render(DImage& image, const DFont& font, uint32_t colour, int32_t x, int32_t y,
                 const DRect& area, const char* string, uint32_t length, uint32_t flags);

    DPoint GetCanvasSize() const { return canvasSize_; }
    // The canvas pixels (row 0 first, canvas width pixels a row); null
    // without a canvas.
    const uint16_t* GetCanvasBits() const { return canvasBits_; }
    bool IsInitialized() const { return dc_.GetHandle() != nullptr; }

private:
    bool CreateCanvas();
    DRect Layout(const DFont& font, uint32_t flags, const DRect& area, const char* string,
                 uint32_t length);
    void SelectFont(const DFont& font);

    DDeviceContext dc_;
    DBitmap canvas_;
    DGdiObject oldBitmap_;
    DGdiObject oldFont_;
    DPoint canvasSize_;
    uint16_t* canvasBits_ = nullptr;
};

// The one renderer of the program (built on first use).
DTextRenderer& DGetTextRenderer();

}  // namespace kevra

#endif
