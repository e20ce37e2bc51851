// The 2D sprite image: creation, duplicates and copies, the colour key and
// run table, the alpha plane and the saved states.
#include "graphics/dspriteimage.h"

#include <cstring>
#include <new>

#include "blit/dhal.h"
#include "graphics/dscreenimages.h"

namespace kevra {

// Splits a 16-bit pixel into three 5-bit channels. For RGB565 green takes bits 6 to 10, which are
// the top five of its six bits; otherwise green takes bits 5 to 9. For example, RGB565 0xF800
// gives r = 31, g = 0, b = 0.
void DimgSplitColor16(uint32_t pixel, int32_t format, int32_t& r, int32_t& g, int32_t& b) {
    if (format == DPF_RGB565) {
        r = int32_t(pixel >> 11) & 31;
        g = int32_t(pixel >> 6) & 31;
    } else {
        r = int32_t(pixel >> 10) & 31;
        g = int32_t(pixel >> 5) & 31;
    }
    b = int32_t(pixel) & 31;
}

void DimgSplitColor16(uint32_t pixel, const DSprite& image, int32_t& r, int32_t& g, int32_t& b) {
    DimgSplitColor16(pixel, image.GetFormat(), r, g, b);
}

// Allocates w × h zeroed bytes. If allocation fails it returns false and leaves the old bytes,
// width and height untouched.
bool DPixelTable::Make(int32_t w, int32_t h) {
    DRefPtr<uint8_t> fresh;
    const size_t n = size_t(w) * size_t(h);
    try {
        fresh.Create(n);
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::memset(fresh.Get(), 0, n);
    bytes = std::move(fresh);
    width = w;
    height = h;
    return true;
}

// Remakes any table whose size no longer matches the pixels, and creates no missing table. A
// remade alpha plane comes back zeroed, so its contents are lost. The run table is rebuilt only
// while its flag is set and the allocation succeeds; otherwise the flag is cleared.
void DImageSurface::FitTables() {
    if (!pixels)
        return;
    const int32_t w = pixels->GetWidth(), h = pixels->GetHeight();
    if (runTable.bytes && (runTable.width != w || runTable.height != h)) {
        runTable.Release();
        if ((flags & kRunTable) && runTable.Make(w, h))
            BuildRunTable();
        else
            flags &= ~kRunTable;
    }
    if (alphaPlane.bytes && (alphaPlane.width != w || alphaPlane.height != h)) {
        alphaPlane.Release();
        if ((flags & kAlpha) && !alphaPlane.Make(w, h))
            flags &= ~kAlpha;
    }
}

// Uses the run table's own size, so the table must already match the pixels, as FitTables or
// SetFastTrans ensure.
void DImageSurface::BuildRunTable() {
    DImage& image = *pixels;
    const int32_t width = runTable.width;
    const int32_t height = runTable.height;
    const uint16_t key = transColor;
    const uint8_t* row0 = image.Lock();
    uint8_t* table = runTable.bytes.Get();
    for (int32_t y = 0; y < height; ++y) {
        const uint16_t* p = reinterpret_cast<const uint16_t*>(image.GetAddress(row0, 0, y));
        uint8_t* t = table + size_t(y) * size_t(width);
        int32_t x = 0;
        // Alternately a run of key pixels and one of other pixels, each cut
        // at 255 and at the row's end; each byte counts what remains of its run.
        while (x < width) {
            // Kind 0 counts key pixels and kind 1 counts other pixels. For the row K K K A B K,
            // the bytes become 3 2 1 2 1 1. A row starting with a non-key pixel gets an empty kind
            // 0 run first. A run of 300 key pixels splits into 255…1, an empty other run, then
            // 45…1.
            for (int kind = 0; kind < 2 && x < width; ++kind) {
                int32_t n = 0;
                while (x + n < width && n < 255 && ((p[x + n] == key) == (kind == 0)))
                    ++n;
                for (int32_t i = 0; i < n; ++i)
                    t[x + i] = uint8_t(n - i);
                x += n;
            }
        }
    }
    image.Unlock();
}

DSpriteImage::~DSpriteImage() { Release(); }

// Even const getters go through here, so they can reallocate tables whose size no longer matches
// the pixels.
DImageSurface* DSpriteImage::Fitted() const {
    if (surface_)
        surface_->FitTables();
    return surface_.Get();
}

int32_t DSpriteImage::GetFormat() const { return format_; }

int32_t DSpriteImage::GetWidth() const {
    return surface_ && surface_->pixels ? surface_->pixels->GetWidth() : 0;
}

int32_t DSpriteImage::GetHeight() const {
    return surface_ && surface_->pixels ? surface_->pixels->GetHeight() : 0;
}

// Creates a fresh surface around pixels and marks the sprite in use. If InitState fails, Release
// undoes everything and false is returned.
bool DSpriteImage::CreateWith(DScreenImageList* screen, DRefPtr<DImage> pixels) {
    DRefPtr<DImageSurface> surface;
    try {
        surface.Create(1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    surface->pixels = std::move(pixels);
    surface_ = std::move(surface);
    inUse_ = 1;
    blend_ = 0;
    alphaLevel_ = 0;
    screen_ = screen;
    if (!InitState()) {
        Release();
        return false;
    }
    return true;
}

bool DSpriteImage::MakePixels(DScreenImageList* screen, int32_t width, int32_t height,
                              bool bottomUp) {
    // Refuses a sprite that already has a screen or is already created, and also refuses a null
    // screen.
    if (screen_ || IsCreated() || !screen)
        return false;
    if (width < 1 || height < 1 || width > kMaxSize || height > kMaxSize)
        return false;
    const int32_t format = screen->GetImageFormat();
    if (format != DPF_ARGB1555 && format != DPF_RGB565)
        return false;
    // Rows padded to a multiple of 16 bytes.
    const uint32_t pitch = (uint32_t(width) * 2 + 15) & ~uint32_t(15);
    DRefPtr<DImage> pixels;
    try {
        // bottomUp chooses a DDibImage over a DMemImage. format_ is set only once the pixels
        // exist.
        if (bottomUp) {
            DRefPtr<DDibImage> image;
            image.Create(1);
            if (!image->Create(uint32_t(width), uint32_t(height), pitch, uint32_t(format)))
                return false;
            pixels = image;
        } else {
            DRefPtr<DMemImage> image;
            image.Create(1);
            if (!image->Create(uint32_t(width), uint32_t(height), pitch, uint32_t(format)))
                return false;
            pixels = image;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    format_ = format;
    return CreateWith(screen, std::move(pixels));
}

bool DSpriteImage::Create(DScreenImageList* screen, int32_t width, int32_t height) {
    return MakePixels(screen, width, height, false);
}

bool DSpriteImage::CreateDib(DScreenImageList* screen, int32_t width, int32_t height) {
    return MakePixels(screen, width, height, true);
}

// Wraps the screen's back buffer as the surface's pixels. The buffer's format must be one of the
// two 16-bit formats and its size at least 1 × 1.
bool DScreenImage::Attach(DScreenImageList* screen, DImage* backBuffer) {
    if (GetScreen() || IsCreated() || !screen || !backBuffer)
        return false;
    const int32_t format = backBuffer->GetFormat();
    if ((format != DPF_ARGB1555 && format != DPF_RGB565) || backBuffer->GetWidth() < 1 ||
        backBuffer->GetHeight() < 1)
        return false;
    SetFormat(format);
    // The buffer stays the screen's: the surface holds it unowned.
    return CreateWith(screen, DRefPtr<DImage>::Unowned(backBuffer));
}

DScreenImage::~DScreenImage() { Release(); }

// Shares the source's surface, so pixels, colour key, run table and alpha plane are common to both
// sprites. The blend value is taken only after InitState succeeds.
bool DSpriteImage::Duplicate(const DRefPtr<DSpriteImage>& source) {
    if (screen_ || IsCreated() || !source || !source->IsCreated())
        return false;
    surface_ = source->surface_;
    inUse_ = 1;
    blend_ = 0;
    alphaLevel_ = 0;
    screen_ = source->screen_;
    format_ = source->format_;
    if (!InitState()) {
        Release();
        return false;
    }
    blend_ = source->blend_;
    TakeDrawingState(*source);
    return true;
}

// Makes a new, separate surface the same size as the source, then copies the pixels, key, fast
// transparency, blend, alpha plane and drawing state. The source must have a screen.
bool DSpriteImage::CopyFrom(const DRefPtr<DSpriteImage>& source) {
    if (screen_ || IsCreated() || !source || !source->IsCreated() || !source->screen_)
        return false;
    if (!Create(source->screen_, source->GetWidth(), source->GetHeight()))
        return false;
    // A plain copy of every row (what a blit with flags 0 does), without
    // needing the pixel HAL.
    {
        DFrameLock lock(source->surface_.Get());
        DImage& to = *surface_->pixels;
        const DImage& from = *source->surface_->pixels;
        uint8_t* d = to.Lock();
        const uint8_t* s = from.Lock();
        // Copies width × 2 bytes per row, so pitch padding is not copied.
        for (int32_t y = 0; y < GetHeight(); ++y)
            std::memcpy(to.GetAddress(d, 0, y), from.GetAddress(s, 0, y), size_t(GetWidth()) * 2);
        from.Unlock();
        to.Unlock();
    }
    SetTrans16(source->IsTrans(), source->GetTransColor16());
    SetFastTrans(source->IsFastTrans());
    blend_ = source->blend_;
    const DRefPtr<uint8_t>& plane = source->GetAlphaPlaneRef();
    // A new surface gets a zeroed plane from EnableAlpha, and that plane is overwritten only when
    // the source has one.
    if (source->IsAlphaEnabled() && EnableAlpha(true) && plane)
        std::memcpy(GetAlphaPlaneRef().Get(), plane.Get(), size_t(GetWidth()) * size_t(GetHeight()));
    TakeDrawingState(*source);
    return true;
}

// The parent is set unowned, and the rectangle is copied field by field.
void DSpriteImage::TakeDrawingState(const DSpriteImage& source) {
    SetAlphaLevel(source.alphaLevel_);
    SetDraw(source.IsDraw());
    SetParent(DRefPtr<DSprite>::Unowned(source.GetParent()));
    const DPoint pos = source.GetPos();
    SetPos(pos.x, pos.y);
    const DRect rect = source.GetRect();
    SetRect(rect.x, rect.y, rect.width, rect.height);
}

// Returns false when the sprite is not in use. The blit is ended and the sprite removed from its
// screen before the base release, and the surface reference is dropped last.
bool DSpriteImage::Release() {
    if ((inUse_ & 1) == 0)
        return false;
    if (bltSource_)
        EndBlt();
    if (screen_)
        screen_->RemoveImage(*this);
    DSprite::Release();
    status_.Clear();
    surface_.Release();
    blend_ = 0;
    inUse_ = 0;
    screen_ = nullptr;
    screenNode_ = DListIter<DSpriteImage>();
    return true;
}

// Clears the screen link without calling RemoveImage.
void DSpriteImage::ForgetScreen() {
    screen_ = nullptr;
    screenNode_ = DListIter<DSpriteImage>();
}

// IsTrans reads the flag directly, while the two getters below go through Fitted first.
bool DSpriteImage::IsTrans() const { return surface_ && (surface_->flags & DImageSurface::kKey); }
bool DSpriteImage::IsFastTrans() const {
    const DImageSurface* surface = Fitted();
    return surface && (surface->flags & DImageSurface::kRunTable);
}
bool DSpriteImage::IsAlphaEnabled() const {
    const DImageSurface* surface = Fitted();
    return surface && (surface->flags & DImageSurface::kAlpha);
}

void DSpriteImage::GetTransColor(int32_t& r, int32_t& g, int32_t& b) const {
    DimgSplitColor16(GetTransColor16(), format_, r, g, b);
}

DRefPtr<uint8_t> DSpriteImage::GetAlphaPlane() const { return GetAlphaPlaneRef(); }

// The static empty pointer keeps the returned reference valid when there is no surface.
const DRefPtr<uint8_t>& DSpriteImage::GetAlphaPlaneRef() const {
    static const DRefPtr<uint8_t> none;
    const DImageSurface* surface = Fitted();
    return surface ? surface->alphaPlane.bytes : none;
}

const DRefPtr<uint8_t>& DSpriteImage::GetRunTable() const {
    static const DRefPtr<uint8_t> none;
    const DImageSurface* surface = Fitted();
    return surface ? surface->runTable.bytes : none;
}

DRefPtr<DImage> DSpriteImage::GetPixels() const {
    return surface_ ? surface_->pixels : DRefPtr<DImage>();
}

void DSpriteImage::SetTrans(bool on, int32_t r, int32_t g, int32_t b) {
    SetTrans16(on, DimgPackColor16(format_, r, g, b));
}

// Every key change clears the run flag, so SetFastTrans must run again to rebuild the table.
void DSpriteImage::SetTrans16(bool on, uint16_t key) {
    if (!surface_)
        return;
    if (on) {
        surface_->transColor = key;
        surface_->flags |= DImageSurface::kKey;
    } else {
        surface_->flags &= ~DImageSurface::kKey;
    }
    // The table no longer counts as valid; its memory stays.
    surface_->flags &= ~DImageSurface::kRunTable;
}

// Needs a colour key, allocates a table only if none exists, and rebuilds the table on every
// successful call.
bool DSpriteImage::SetFastTrans(bool on) {
    DImageSurface* surface = Fitted();
    if (!surface)
        return false;
    if (!on || !(surface->flags & DImageSurface::kKey)) {
        surface->flags &= ~DImageSurface::kRunTable;
        return false;
    }
    if (!surface->runTable.bytes && !surface->runTable.Make(GetWidth(), GetHeight())) {
        surface->flags &= ~DImageSurface::kRunTable;
        return false;
    }
    surface->flags |= DImageSurface::kRunTable;
    surface->BuildRunTable();
    return true;
}

// Turning alpha off keeps the plane's memory, and turning it back on reuses that memory.
bool DSpriteImage::EnableAlpha(bool on) {
    DImageSurface* surface = Fitted();
    if (!surface)
        return false;
    if (!on) {
        surface->flags &= ~DImageSurface::kAlpha;
        return true;
    }
    // Callers fill a new plane; its zeros keep a forgotten fill deterministic.
    if (!surface->alphaPlane.bytes && !surface->alphaPlane.Make(GetWidth(), GetHeight()))
        return false;
    surface->flags |= DImageSurface::kAlpha;
    return true;
}

// Both sprites must have the same size. The other sprite's plane wins; if neither has one, a
// zeroed plane is made. Neither sprite's alpha flag changes.
bool DSpriteImage::ShareAlpha(DSpriteImage& other) {
    DImageSurface* surface = Fitted();
    DImageSurface* others = other.Fitted();
    if (!surface || !others || GetWidth() != other.GetWidth() || GetHeight() != other.GetHeight())
        return false;
    DPixelTable& mine = surface->alphaPlane;
    DPixelTable& theirs = others->alphaPlane;
    if (theirs.bytes) {
        mine = theirs;
    } else if (mine.bytes) {
        theirs = mine;
    } else {
        if (!mine.Make(GetWidth(), GetHeight()))
            return false;
        theirs = mine;
    }
    return true;
}

// Drops this surface's plane reference. If alpha was on, EnableAlpha then makes a fresh zeroed
// plane without copying the old contents.
bool DSpriteImage::SeparateAlpha() {
    DImageSurface* surface = Fitted();
    if (!surface)
        return false;
    surface->alphaPlane.Release();
    return EnableAlpha((surface->flags & DImageSurface::kAlpha) != 0);
}

// The key is saved as split r, g, b values, and the parent is saved through its anchor.
void DSpriteImage::PushStatus() {
    if (!surface_)
        return;
    DRefPtr<DSpriteImageStatus> status;
    status.Create(1);
    status->trans = IsTrans();
    status->fastTrans = IsFastTrans();
    int32_t r, g, b;
    GetTransColor(r, g, b);
    status->transR = uint8_t(r);
    status->transG = uint8_t(g);
    status->transB = uint8_t(b);
    status->blend = blend_;
    status->alpha = IsAlphaEnabled();
    status->alphaLevel = alphaLevel_;
    status->draw = IsDraw();
    if (GetParent())
        status->parent = GetParent()->GetAnchor();
    status->pos = GetPos();
    status->rect = GetRect();
    status_.PushBack(status);
}

void DSpriteImage::PopStatus() {
    if (status_.IsEmpty())
        return;
    DRefPtr<DSpriteImageStatus> status = status_.PopBack();
    // SetTrans clears the run flag, so it must come before SetFastTrans, which rebuilds the table.
    SetTrans(status->trans, status->transR, status->transG, status->transB);
    SetFastTrans(status->fastTrans);
    blend_ = status->blend;
    EnableAlpha(status->alpha);
    SetAlphaLevel(status->alphaLevel);
    SetDraw(status->draw);
    // A parent released or destroyed since the push is gone: no parent then.
    DSprite* parent = status->parent ? status->parent->sprite : nullptr;
    SetParent(DRefPtr<DSprite>::Unowned(parent));
    SetPos(status->pos.x, status->pos.y);
    SetRect(status->rect.x, status->rect.y, status->rect.width, status->rect.height);
}

}  // namespace kevra
