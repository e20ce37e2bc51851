// Span blits of 2D sprite images: the choice of one of the 22 blit modes and
// the three kinds of row loop (whole rows, spans found by scanning for the
// key, spans read from the run table) over the pixel HAL.
#include <cstddef>
#include <cstdint>

#include "blit/dhal.h"
#include "blit/dimgblt.h"
#include "graphics/dspriteimage.h"

namespace kevra {

int32_t DSpriteImageBltModeSelect(int32_t surfaceFlags, uint32_t alphaLevel, int32_t blend,
                                  uint32_t flags) {
    const bool key = (surfaceFlags & DImageSurface::kKey) && (flags & kBltUseKey);
    const bool run = (surfaceFlags & DImageSurface::kRunTable) != 0;
    const bool plane = (surfaceFlags & DImageSurface::kAlpha) != 0;
    // One family: the form without key, with a key scan, with the run table.
    auto pick = [&](int32_t none, int32_t scan, int32_t table) {
        return key ? (run ? table : scan) : none;
    };
    const int32_t plain = pick(kBltCopy, kBltCopyKey, kBltCopyRun);
    if (blend == kBlendPlain || !(flags & kBltUseBlend))
        return plain;
    switch (blend) {
    case kBlendLevel:
        if (alphaLevel == 0)
            return plain;
        if (alphaLevel == 31)
            return kBltNone;
        if (alphaLevel == 16)
            return pick(kBltHalf, kBltHalfKey, kBltHalfRun);
        return pick(kBltLevel, kBltLevelKey, kBltLevelRun);
    case kBlendAlpha:
        return plane ? pick(kBltAlpha, kBltAlphaKey, kBltAlphaRun) : plain;
    case kBlendAlphaLevel:
        return plane ? pick(kBltAlphaLevel, kBltAlphaLevelKey, kBltAlphaLevelRun) : plain;
    case kBlendHalf:
        return pick(kBltHalf, kBltHalfKey, kBltHalfRun);
    case kBlendAdd:
        return pick(kBltAdd, kBltAddKey, kBltAddRun);
    case kBlendSub:
        return pick(kBltSub, kBltSubKey, kBltSubRun);
    default:
        return kBltCopy;
    }
}

namespace {

// The source's surface flags as the blits may use them: a run table or alpha
// plane whose memory is missing counts as off.
int32_t UsableFlags(const DImageSurface& surface) {
    int32_t flags = surface.flags;
    if (!surface.runTable.bytes)
        flags &= ~DImageSurface::kRunTable;
    if (!surface.alphaPlane.bytes)
        flags &= ~DImageSurface::kAlpha;
    return flags;
}

// The rows of one clipped rectangle.
struct Rows {
    uint8_t* d;          // destination pixel (x, y)
    const uint8_t* s;    // source pixel (srcX, srcY)
    const uint8_t* run;  // run row, or null
    const uint8_t* alpha;  // alpha row, or null
    ptrdiff_t dstep;     // bytes from one destination row to the next
    ptrdiff_t sstep;     // bytes from one source row to the next
    int32_t stride;      // source image width: step of the run and alpha rows
    int32_t width;
    int32_t height;
    uint16_t key;
};

enum class Loop { kWhole, kScan, kRun };

// Calls span(dest, src, alpha, first, count) for each span to draw.
template <Loop kind, class Span>
void ForRows(Rows& r, Span span) {
    for (int32_t y = 0; y < r.height; ++y) {
        uint16_t* d = reinterpret_cast<uint16_t*>(r.d);
        const uint16_t* s = reinterpret_cast<const uint16_t*>(r.s);
        const int32_t w = r.width;
        if (kind == Loop::kWhole) {
            span(d, s, r.alpha, w);
        } else if (kind == Loop::kScan) {
            int32_t i = 0;
            while (i < w) {
                while (i < w && s[i] == r.key)
                    ++i;
                const int32_t start = i;
                while (i < w && s[i] != r.key)
                    ++i;
                if (i > start)
                    span(d + start, s + start, r.alpha ? r.alpha + start : nullptr, i - start);
            }
        } else {
            int32_t i = 0;
            while (i < w) {
                int32_t n = r.run[i];
                if (n == 0)
                    n = 1;  // never in a built table; keeps the walk moving
                if (n > w - i)
                    n = w - i;
                if (s[i] != r.key)
                    span(d + i, s + i, r.alpha ? r.alpha + i : nullptr, n);
                i += n;
            }
        }
        r.d += r.dstep;
        r.s += r.sstep;
        if (r.run)
            r.run += r.stride;
        if (r.alpha)
            r.alpha += r.stride;
    }
}

template <class Span>
void ForRowsOf(Loop kind, Rows& r, Span span) {
    switch (kind) {
    case Loop::kWhole:
        ForRows<Loop::kWhole>(r, span);
        break;
    case Loop::kScan:
        ForRows<Loop::kScan>(r, span);
        break;
    case Loop::kRun:
        ForRows<Loop::kRun>(r, span);
        break;
    }
}

}  // namespace

namespace {

// Draws the rows of one clipped rectangle in a blit mode.
void RunRows(int32_t mode, Rows& r, uint32_t level) {
    if (mode == kBltNone || r.width <= 0 || r.height <= 0 || !g_dhal.copy)
        return;
    auto copy = [](uint16_t* d, const uint16_t* s, const uint8_t*, int32_t n) {
        DhalCopy(d, s, size_t(n) * 2);
    };
    auto plane = [](uint16_t* d, const uint16_t* s, const uint8_t* a, int32_t n) {
        DhalBlendAlpha16(d, s, uint32_t(n), a);
    };
    auto byLevel = [level](uint16_t* d, const uint16_t* s, const uint8_t*, int32_t n) {
        DhalBlendLevel16(d, s, uint32_t(n), level);
    };
    auto planeLevel = [level](uint16_t* d, const uint16_t* s, const uint8_t* a, int32_t n) {
        DhalBlendAlphaGlobal16(d, s, uint32_t(n), level, a);
    };
    auto half = [](uint16_t* d, const uint16_t* s, const uint8_t*, int32_t n) {
        DhalHalf16(d, s, uint32_t(n));
    };
    auto add = [](uint16_t* d, const uint16_t* s, const uint8_t*, int32_t n) {
        DhalAdd16(d, s, uint32_t(n));
    };
    auto sub = [](uint16_t* d, const uint16_t* s, const uint8_t*, int32_t n) {
        DhalSub16(d, s, uint32_t(n));
    };
    const uint32_t key = r.key;
    auto copyKey = [key](uint16_t* d, const uint16_t* s, const uint8_t*, int32_t n) {
        DhalCopyKey16(d, s, uint32_t(n), key);
    };

    switch (mode) {
    case kBltCopy: ForRowsOf(Loop::kWhole, r, copy); break;
    case kBltCopyKey: ForRowsOf(Loop::kWhole, r, copyKey); break;
    case kBltCopyRun: ForRowsOf(Loop::kRun, r, copy); break;
    case kBltAlphaKey: ForRowsOf(Loop::kScan, r, plane); break;
    case kBltAlphaRun: ForRowsOf(Loop::kRun, r, plane); break;
    case kBltLevelKey: ForRowsOf(Loop::kScan, r, byLevel); break;
    case kBltLevelRun: ForRowsOf(Loop::kRun, r, byLevel); break;
    case kBltAlphaLevelKey: ForRowsOf(Loop::kScan, r, planeLevel); break;
    case kBltAlphaLevelRun: ForRowsOf(Loop::kRun, r, planeLevel); break;
    case kBltAlpha: ForRowsOf(Loop::kWhole, r, plane); break;
    case kBltLevel: ForRowsOf(Loop::kWhole, r, byLevel); break;
    case kBltAlphaLevel: ForRowsOf(Loop::kWhole, r, planeLevel); break;
    case kBltHalf: ForRowsOf(Loop::kWhole, r, half); break;
    case kBltHalfKey: ForRowsOf(Loop::kScan, r, half); break;
    case kBltHalfRun: ForRowsOf(Loop::kRun, r, half); break;
    case kBltAdd: ForRowsOf(Loop::kWhole, r, add); break;
    case kBltAddKey: ForRowsOf(Loop::kScan, r, add); break;
    case kBltAddRun: ForRowsOf(Loop::kRun, r, add); break;
    case kBltSub: ForRowsOf(Loop::kWhole, r, sub); break;
    case kBltSubKey: ForRowsOf(Loop::kScan, r, sub); break;
    case kBltSubRun: ForRowsOf(Loop::kRun, r, sub); break;
    default: break;
    }
}

// The run-table, alpha and key parts of the rows, from the source surface.
void SourceRows(Rows& r, const DImageSurface& ss, int32_t stride, int32_t srcX, int32_t srcY) {
    r.stride = stride;
    const size_t at = size_t(srcY) * size_t(stride) + size_t(srcX);
    r.run = ss.runTable.bytes ? ss.runTable.bytes.Get() + at : nullptr;
    r.alpha = ss.alphaPlane.bytes ? ss.alphaPlane.bytes.Get() + at : nullptr;
    r.key = ss.transColor;
}

}  // namespace

void DSpriteImage::RunBlt(int32_t mode, DSpriteImage& source, int32_t x, int32_t y,
                          int32_t width, int32_t height, int32_t srcX, int32_t srcY) {
    if (mode == kBltNone || width <= 0 || height <= 0 || !g_dhal.copy)
        return;
    DImageSurface& ss = *source.surface_;
    Rows r;
    DImage* dst = surface_->pixels.Get();
    const DImage* src = ss.pixels.Get();
    r.d = dst->GetPixelAddress(x, y);
    r.s = src->GetPixelAddress(srcX, srcY);
    // The row steps are fixed per image: taken once, not per row.
    r.dstep = dst->NextRow(r.d) - r.d;
    r.sstep = src->NextRow(r.s) - r.s;
    SourceRows(r, ss, src->GetWidth(), srcX, srcY);
    r.width = width;
    r.height = height;
    RunRows(mode, r, source.alphaLevel_);
}

void DSpriteImage::Blt(int32_t x, int32_t y, int32_t width, int32_t height, DSprite* source,
                       int32_t srcX, int32_t srcY, uint32_t flags) {
    DSpriteImage* src = source ? source->AsSpriteImage() : nullptr;
    if (!surface_ || !src || !src->surface_)
        return;
    const bool drawn = DimgClipCopyUnsigned(GetWidth(), GetHeight(), x, y, width, height, srcX, srcY,
                                          src->GetWidth(), src->GetHeight());
    DImageSurface& ss = *src->Fitted();
    DFrameLock from(&ss), to(surface_.Get());
    ss.pixels->Lock();
    surface_->pixels->Lock();
    if (drawn) {
        const int32_t mode =
            DSpriteImageBltModeSelect(UsableFlags(ss), src->alphaLevel_, src->blend_, flags);
        RunBlt(mode, *src, x, y, width, height, srcX, srcY);
    }
    ss.pixels->Unlock();
    surface_->pixels->Unlock();
}

void DSpriteImage::BeginBlt(DSprite* source, uint32_t flags) {
    if (bltSource_)
        EndBlt();
    DSpriteImage* src = source ? source->AsSpriteImage() : nullptr;
    if (!surface_ || !src || !src->surface_)
        return;
    DImageSurface& ss = *src->Fitted();
    bltMode_ = DSpriteImageBltModeSelect(UsableFlags(ss), src->alphaLevel_, src->blend_, flags);
    bltSource_ = src;
    // Held until EndBlt: the series reads the source and writes this image
    // between the calls.
    ss.EnterFrame();
    surface_->EnterFrame();
    uint8_t* srcRow0 = ss.pixels->Lock();
    uint8_t* dstRow0 = surface_->pixels->Lock();
    // Sizes, first pixels and row steps, once for the series.
    DImage* dst = surface_->pixels.Get();
    DImage* from = ss.pixels.Get();
    BltPlan plan;
    plan.dstWidth = dst->GetWidth();
    plan.dstHeight = dst->GetHeight();
    plan.srcWidth = from->GetWidth();
    plan.srcHeight = from->GetHeight();
    if (srcRow0 && dstRow0 && plan.dstWidth > 0 && plan.dstHeight > 0 && plan.srcWidth > 0 &&
        plan.srcHeight > 0) {
        uint8_t* d = dst->GetAddress(dstRow0, 0, 0);
        uint8_t* p = from->GetAddress(srcRow0, 0, 0);
        plan.dst = d;
        plan.src = p;
        plan.dstStep = dst->NextRow(d) - d;
        plan.srcStep = from->NextRow(p) - p;
    }
    bltPlan_ = plan;
}

void DSpriteImage::BltRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t srcX,
                           int32_t srcY) {
    // Outside a BeginBlt … EndBlt series there is no source: nothing to draw.
    if (!bltSource_ || !surface_ || !bltPlan_.dst)
        return;
    const BltPlan& p = bltPlan_;
    if (!DimgClipCopyUnsigned(p.dstWidth, p.dstHeight, x, y, width, height, srcX, srcY, p.srcWidth,
                            p.srcHeight))
        return;
    Rows r;
    r.d = p.dst + ptrdiff_t(y) * p.dstStep + ptrdiff_t(x) * 2;
    r.s = p.src + ptrdiff_t(srcY) * p.srcStep + ptrdiff_t(srcX) * 2;
    r.dstep = p.dstStep;
    r.sstep = p.srcStep;
    SourceRows(r, *bltSource_->surface_, p.srcWidth, srcX, srcY);
    r.width = width;
    r.height = height;
    RunRows(bltMode_, r, bltSource_->alphaLevel_);
}

void DSpriteImage::EndBlt() {
    bltPlan_ = BltPlan();
    if (surface_)
        surface_->pixels->Unlock();
    if (bltSource_) {
        // BeginBlt took both frame locks only when it set the source.
        if (surface_)
            surface_->LeaveFrame();
        DImageSurface* ss = bltSource_->surface_.Get();
        bltSource_ = nullptr;
        if (ss) {
            ss->pixels->Unlock();
            ss->LeaveFrame();
        }
    }
}

}  // namespace kevra
