// The 2D sprite image: a sprite with 16-bit pixels in the screen's format.
//
// The pixels live in a DImageSurface that duplicates share, together with the
// colour key, the run table that speeds up keyed blits and the alpha plane (one
// level per pixel, 0 = source fully shown, 31 = not shown). The image itself
// carries the blend value and alpha level that decide how it is drawn as a
// blit source, and a stack of saved states. Drawing operations are in
// dspritedraw.cpp, the span blits in dspriteblt.cpp. Fills, blits, mirror
// blits and wipes run their rows through the pixel HAL and draw nothing until
// it is started (the sprite screen starts it for the screen's format); pixels,
// lines, copies and the alpha conversions need no HAL.
#ifndef KS_GRAPHICS_DSPRITEIMAGE_H
#define KS_GRAPHICS_DSPRITEIMAGE_H

#include <cstdint>

#include "base/dlist.h"
#include "base/dobject.h"
#include "base/drefptr.h"
#include "base/dsync.h"
#include "image/dimage.h"
#include "graphics/dsprite.h"

namespace kevra {

class DScreenImageList;
class DWipe;

// ---- Colour packing -------------------------------------------------------
// 5-bit red, green and blue in a 16-bit pixel: format 6 (RGB565) places them
// at bits 11, 6 and 0 (the lowest green bit 0); any other format at 10, 5
// and 0. Components are taken modulo 32.
constexpr uint16_t DimgPackColor16(int32_t format, int32_t r, int32_t g, int32_t b) {
    return format == DPF_RGB565
               ? uint16_t(uint32_t(r & 31) << 11 | uint32_t(g & 31) << 6 | uint32_t(b & 31))
               : uint16_t(uint32_t(r & 31) << 10 | uint32_t(g & 31) << 5 | uint32_t(b & 31));
}
void DimgSplitColor16(uint32_t pixel, int32_t format, int32_t& r, int32_t& g, int32_t& b);
void DimgSplitColor16(uint32_t pixel, const DSprite& image, int32_t& r, int32_t& g, int32_t& b);

// ---- The shared pixel store -----------------------------------------------
// One byte per pixel beside a surface's pixels (the run table, the alpha
// plane), with the size it was made for.
struct DPixelTable {
    DRefPtr<uint8_t> bytes;  // width × height bytes, row stride = width
    int32_t width = 0;
    int32_t height = 0;

    // A new table of width × height zero bytes; false (the table left as it
    // was) when memory runs out.
    bool Make(int32_t w, int32_t h);
    void Release() { *this = DPixelTable(); }
};

class DImageSurface : public DObject {
public:
    static constexpr int32_t kKey = 1;       // colour key on
    static constexpr int32_t kRunTable = 2;  // run table valid (fast transparency)
    static constexpr int32_t kAlpha = 4;     // alpha plane in use

    int32_t flags = 0;
    DRefPtr<DImage> pixels;          // owned memory image, or an unowned back buffer
    uint16_t transColor = 0;         // the key in the image's format
    DPixelTable runTable;
    DPixelTable alphaPlane;          // levels 0 … 31
    // Held while the surface's pixels are read when another thread writes
    // them (a movie's frame image); null otherwise. Taken through
    // DFrameLock or EnterFrame/LeaveFrame only.
    DCriticalSection* frameLock = nullptr;

    // Makes both tables fit the pixels' current size. The screen's back
    // buffer changes size under every image that shares its surface, so this
    // runs before any table is used: a table of another size is dropped; the
    // alpha plane comes back zeroed while alpha is on, the run table is
    // rebuilt while it is valid (either flag goes off when memory runs out).
    void FitTables();
    // The run table from the current pixels and key (the table fits them).
    void BuildRunTable();

    void EnterFrame() const {
        if (frameLock)
            frameLock->Enter();
    }
    void LeaveFrame() const {
        if (frameLock)
            frameLock->Leave();
    }
};

// Holds a surface's frame lock, when it has one, for a scope: every reader or
// writer of an image's pixels that another thread may write takes it so.
class DFrameLock {
public:
    explicit DFrameLock(const DImageSurface* surface) : surface_(surface) {
        if (surface_)
            surface_->EnterFrame();
    }
    ~DFrameLock() {
        if (surface_)
            surface_->LeaveFrame();
    }
    DFrameLock(const DFrameLock&) = delete;
    DFrameLock& operator=(const DFrameLock&) = delete;

private:
    const DImageSurface* surface_;
};

// One saved state of an image. The parent is held through its anchor, so a
// parent released or destroyed since the push is simply gone at the pop.
class DSpriteImageStatus : public DObject {
public:
    bool trans = false;
    bool fastTrans = false;
    uint8_t transR = 0, transG = 0, transB = 0;
    int32_t blend = 0;
    bool alpha = false;
    uint8_t alphaLevel = 0;
    bool draw = false;
    DRefPtr<DSpriteAnchor> parent;
    DPoint pos;
    DRect rect;
};

// The 22 blit modes and their choice (dspriteblt.cpp).
enum DSpriteBltMode : int32_t {
    kBltCopy = 0, kBltCopyKey = 1, kBltCopyRun = 2, kBltNone = 3,
    kBltAlphaKey = 4, kBltAlphaRun = 5, kBltLevelKey = 6, kBltLevelRun = 7,
    kBltAlphaLevelKey = 8, kBltAlphaLevelRun = 9, kBltAlpha = 10, kBltLevel = 11,
    kBltAlphaLevel = 12, kBltHalf = 13, kBltHalfKey = 14, kBltHalfRun = 15,
    kBltAdd = 16, kBltAddKey = 17, kBltAddRun = 18, kBltSub = 19, kBltSubKey = 20,
    kBltSubRun = 21,
};
// Blit call flags.
constexpr uint32_t kBltUseKey = 1;    // honour the source's colour key
constexpr uint32_t kBltUseBlend = 2;  // apply the source's blend value
// Blend values.
enum DSpriteBlend : int32_t {
    kBlendPlain = 0, kBlendLevel = 1, kBlendAlpha = 2, kBlendAlphaLevel = 3,
    kBlendHalf = 4, kBlendAdd = 5, kBlendSub = 6,
};
// The mode for a source with these surface flags, alpha level and blend
// value, drawn with these call flags.
int32_t DSpriteImageBltModeSelect(int32_t surfaceFlags, uint32_t alphaLevel, int32_t blend,
                                  uint32_t flags);

class DSpriteImage : public DSprite {
public:
    // Largest width or height of an image made here.
    static constexpr int32_t kMaxSize = 32768;

    DSpriteImage() = default;
    ~DSpriteImage() override;

    int32_t GetFormat() const override;
    int32_t GetWidth() const override;
    int32_t GetHeight() const override;
    void Blt(int32_t x, int32_t y, int32_t width, int32_t height, DSprite* source, int32_t srcX,
             int32_t srcY, uint32_t flags) override;
    void BeginBlt(DSprite* source, uint32_t flags) override;
    void BltRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t srcX,
                 int32_t srcY) override;
    void EndBlt() override;
    DSpriteImage* AsSpriteImage() override { return this; }

    // ---- Creation (each false when the image already belongs to a screen) ----
    // Pixels of width × height (1 … kMaxSize) in the screen's format, top-down.
    bool Create(DScreenImageList* screen, int32_t width, int32_t height);
    // The same with bottom-up rows.
    bool CreateDib(DScreenImageList* screen, int32_t width, int32_t height);
    // Shares the source's surface and copies its drawing state.
    bool Duplicate(const DRefPtr<DSpriteImage>& source);
    // An own surface with a copy of the source's pixels, key, alpha plane
    // and drawing state.
    bool CopyFrom(const DRefPtr<DSpriteImage>& source);
    // Leaves the screen's list, releases the sprite state, the saved states
    // and the surface. False when the image holds no surface.
    bool Release();
    bool IsCreated() const { return (inUse_ & 1) != 0; }

    // ---- Accessors ----
    void SetAlphaLevel(uint32_t level) { alphaLevel_ = uint8_t(level > 31 ? 31 : level); }
    uint32_t GetAlphaLevel() const { return alphaLevel_; }
    void SetBlend(int32_t blend) { blend_ = blend; }
    int32_t GetBlend() const { return blend_; }
    bool IsTrans() const;
    bool IsFastTrans() const;
    bool IsAlphaEnabled() const;
    void GetTransColor(int32_t& r, int32_t& g, int32_t& b) const;
    uint16_t GetTransColor16() const { return surface_ ? surface_->transColor : 0; }
    DRefPtr<uint8_t> GetAlphaPlane() const;
    const DRefPtr<uint8_t>& GetAlphaPlaneRef() const;
    const DRefPtr<uint8_t>& GetRunTable() const;
    DRefPtr<DImage> GetPixels() const;
    const DRefPtr<DImageSurface>& GetSurface() const { return surface_; }
    DScreenImageList* GetScreen() const { return screen_; }
    int32_t GetBltMode() const { return bltMode_; }

    // ---- Transparency and alpha plane ----
    // Key on (packed colour) or off (value kept); the run table stops being valid.
    void SetTrans(bool on, int32_t r, int32_t g, int32_t b);
    void SetTrans16(bool on, uint16_t key);
    // With the key on: builds the run table from the current pixels. False
    // (the table invalid) when it is off or memory runs out.
    bool SetFastTrans(bool on);
    // Switches the plane on (allocating one of width × height bytes when
    // there is none; false when that fails) or off (the plane stays).
    bool EnableAlpha(bool on);
    // Afterwards both images hold the same plane. False for different sizes.
    bool ShareAlpha(DSpriteImage& other);
    // Drops the shared plane; an image whose plane is in use gets its own.
    bool SeparateAlpha();

    // ---- Saved states ----
    void PushStatus();
    void PopStatus();
    int32_t GetStatusDepth() const { return status_.GetCount(); }

    // ---- Drawing (dspritedraw.cpp) ----
    // Pixels outside the image are ignored (GetPixel gives 0).
    void PutPixel(int32_t x, int32_t y, uint32_t value);
    uint32_t GetPixel(int32_t x, int32_t y) const;
    void PutColor(int32_t x, int32_t y, int32_t r, int32_t g, int32_t b);
    void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
    void DrawLineColor(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t r, int32_t g,
                       int32_t b);
    void FillRect16(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour);
    void FillRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t r, int32_t g,
                  int32_t b);
    void Fill16(uint32_t colour);
    void Fill(int32_t r, int32_t g, int32_t b);
    // Called on the source: copies its rectangle into the destination; flags
    // bit 0 mirrors each row, bit 1 turns the rows upside down.
    void BltMirror(DSpriteImage& dest, int32_t x, int32_t y, int32_t width, int32_t height,
                   int32_t srcX, int32_t srcY, uint32_t flags);
    // Direction 0 selects wipe levels >= threshold, 1 levels <= threshold.
    void BltWipe(int32_t x, int32_t y, int32_t width, int32_t height, DSpriteImage& source,
                 int32_t srcX, int32_t srcY, const DWipe& wipe, uint32_t threshold,
                 int32_t direction);
    void BltAlphaWipe(int32_t x, int32_t y, int32_t width, int32_t height, DSpriteImage& source,
                      int32_t srcX, int32_t srcY, const DWipe& wipe, uint32_t threshold,
                      int32_t direction);
    void FillAlphaWipe(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t inside,
                       uint32_t outside, const DWipe& wipe, uint32_t threshold, int32_t direction);
    // Alpha level = the source pixel's low five bits.
    void ConvAlpha(int32_t x, int32_t y, int32_t width, int32_t height, DSpriteImage& source,
                   int32_t srcX, int32_t srcY);
    // Alpha level = 31 where the source pixel is its key, else 0.
    void ConvTransAlpha(int32_t x, int32_t y, int32_t width, int32_t height,
                        DSpriteImage& source, int32_t srcX, int32_t srcY);

    // ---- The screen's list (dscreenimages.cpp) ----
    const DListIter<DSpriteImage>& GetScreenNode() const { return screenNode_; }
    void SetScreenNode(const DListIter<DSpriteImage>& node) { screenNode_ = node; }
    // The screen's list is going away: forget it (the format stays).
    void ForgetScreen();

protected:
    void SetFormat(int32_t format) { format_ = format; }
    // Takes a surface over the given pixels and starts the sprite state.
    bool CreateWith(DScreenImageList* screen, DRefPtr<DImage> pixels);
    bool MakePixels(DScreenImageList* screen, int32_t width, int32_t height, bool bottomUp);

private:
    // The source's alpha level, draw flag, parent, position and source
    // rectangle, for Duplicate and CopyFrom.
    void TakeDrawingState(const DSpriteImage& source);
    // The rows of one blit after clipping (dspriteblt.cpp).
    void RunBlt(int32_t mode, DSpriteImage& source, int32_t x, int32_t y, int32_t width,
                int32_t height, int32_t srcX, int32_t srcY);
    // The surface with its tables fitted to the pixels (null without one).
    DImageSurface* Fitted() const;

    // What BeginBlt looks up once for the BltRect calls of its series: both
    // images' sizes, their pixel (0, 0) and row steps (null when empty).
    struct BltPlan {
        uint8_t* dst = nullptr;
        const uint8_t* src = nullptr;
        ptrdiff_t dstStep = 0, srcStep = 0;
        int32_t dstWidth = 0, dstHeight = 0, srcWidth = 0, srcHeight = 0;
    };

    DRefPtr<DImageSurface> surface_;
    uint32_t inUse_ = 0;
    int32_t blend_ = 0;
    uint8_t alphaLevel_ = 0;
    DList<DSpriteImageStatus> status_;
    int32_t bltMode_ = 0;
    DSpriteImage* bltSource_ = nullptr;
    BltPlan bltPlan_;
    DScreenImageList* screen_ = nullptr;
    int32_t format_ = DPF_RGB565;  // the screen's format, kept after the screen goes
    DListIter<DSpriteImage> screenNode_;
};

// The image that shows the screen's back buffer: its pixels are the buffer,
// which the screen owns.
class DScreenImage : public DSpriteImage {
public:
    ~DScreenImage() override;
    bool Attach(DScreenImageList* screen, DImage* backBuffer);
};

}  // namespace kevra

#endif
