// Anti-aliased character sets: GDI outlines turned into coverage glyphs.
#include "graphics/daacharset.h"

#include <algorithm>

namespace kevra {

namespace {

// The wrappers give the default table plain function pointers of DAAGdi's types, so that DAASetGdi
// can swap in counting versions.
DWORD CallGetGlyphOutline(HDC dc, UINT code, UINT format, GLYPHMETRICS* metrics, DWORD size,
                          void* buffer, const MAT2* matrix) {
    return ::GetGlyphOutlineA(dc, code, format, metrics, size, buffer, matrix);
}

BOOL CallGetCharABCWidths(HDC dc, UINT first, UINT last, ABC* widths) {
    return ::GetCharABCWidthsA(dc, first, last, widths);
}

const DAAGdi kSystemGdi = {CallGetGlyphOutline, CallGetCharABCWidths};
const DAAGdi* g_gdi = &kSystemGdi;

// MAT2 holds FIXED values with the fraction first, so {0, 1} is 1.0 and this is the identity
// transform: outlines come unscaled and unrotated.
const MAT2 kIdentity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};

}  // namespace

const DAAGdi* DAASetGdi(const DAAGdi* gdi) {
    const DAAGdi* old = g_gdi;
    // Null falls back to the GDI table, so g_gdi is never null and every call goes through it
    // without a check.
    g_gdi = gdi ? gdi : &kSystemGdi;
    return old;
}

DAACharSet::~DAACharSet() { Release(); }

// Release runs at the start of Create and on its failure, so it must handle an empty or half-made
// set. The old font is selected back only when both it and the DC exist, before the DC goes.
void DAACharSet::Release() {
    table_.clear();
    table_.shrink_to_fit();
    if (dc_.GetHandle() && oldFont_.GetHandle())
        dc_.SelectObject(oldFont_);
    oldFont_.Release();
    dc_.Release();
    font_.Release();
    single_ = DAAGlyph();
    work_.clear();
    work_.shrink_to_fit();
    current_ = nullptr;
    flags_ = 0;
}

bool DAACharSet::Create(uint32_t flags, const LOGFONTA& logFont) {
    Release();
    if (!font_.CreateIndirect(&logFont) || !dc_.CreateCompatible()) {
        // Frees whichever of the font and the DC was made before the other failed.
        Release();
        return false;
    }
    flags_ = flags;
    if (flags & DAA_TABLE)
        table_.resize(kTableSize);
    oldFont_ = dc_.SelectObject(font_);
    if (!dc_.GetFontMetrics(&metrics_))
        metrics_ = TEXTMETRICA();
    // Flags are tested lowest bit first, so 0x03 picks GGO_BITMAP. GDI's grey formats run to a top
    // level of 2^inputBits_, and GRAY8 runs 0 to 64, hence 6.
    if (flags & DAA_BITMAP) {
        glyphFormat_ = GGO_BITMAP;
        inputBits_ = 1;
    } else if (flags & DAA_GRAY2) {
        glyphFormat_ = GGO_GRAY2_BITMAP;
        inputBits_ = 2;
    } else if (flags & DAA_GRAY4) {
        glyphFormat_ = GGO_GRAY4_BITMAP;
        inputBits_ = 4;
    } else {
        glyphFormat_ = GGO_GRAY8_BITMAP;
        inputBits_ = 6;
    }
    // 0x10 wins over 0x20 when both are set.
    outputBits_ = (flags & DAA_OUT4) ? 4 : (flags & DAA_OUT5) ? 5 : 8;
    scale_ = DaaScaleFactor(inputBits_, outputBits_);
    return true;
}

bool DAACharSet::RenderChar(uint16_t code) {
    if (!IsCreated() || code == 0xFFFF)
        return false;
    HDC dc = dc_.GetHandle();
    DAAGlyph* glyph = &single_;
    if (!table_.empty()) {
        glyph = &table_[code];
        // In the table, pitch 0 marks a code never rendered; spaces get pitch 1, so they are
        // cached too and need no further GDI calls.
        if (glyph->pitch != 0) {
            current_ = glyph;
            return true;
        }
    }
    GLYPHMETRICS gm = {};
    // With size 0 and no buffer, GDI only reports the byte count n that the second call in Fetch
    // needs.
    const DWORD n = g_gdi->getGlyphOutline(dc, code, static_cast<UINT>(glyphFormat_), &gm, 0,
                                           nullptr, &kIdentity);
    if (n == GDI_ERROR)
        return false;
    // The glyph is built aside, so a failure leaves the table entry or single_ and current_ as
    // they were.
    DAAGlyph fresh;
    if (n == 0) {
        // No black box (a space): nothing to fetch.
        fresh.pitch = 1;
    } else if (!Fetch(code, fresh, n)) {
        return false;
    }
    if (!Finish(code, fresh))
        return false;
    if (glyph == &single_) {
        // Keep the coverage buffer's room across characters.
        single_.bits.swap(fresh.bits);
        single_.size = fresh.size;
        single_.pitch = fresh.pitch;
        single_.origin = fresh.origin;
        single_.advance = fresh.advance;
    } else {
        *glyph = std::move(fresh);
    }
    current_ = glyph;
    return true;
}

bool DAACharSet::Fetch(uint16_t code, DAAGlyph& glyph, DWORD n) {
    HDC dc = dc_.GetHandle();
    GLYPHMETRICS gm = {};
    uint8_t* target;
    // Bitmap rows go to the shared work_ buffer and are expanded into glyph.bits. Grey levels
    // already take a byte a pixel and are scaled in place.
    if (glyphFormat_ == GGO_BITMAP) {
        if (work_.size() < n)
            work_.resize(n);
        target = work_.data();
    } else {
        if (glyph.bits.size() < n)
            glyph.bits.resize(n);
        target = glyph.bits.data();
    }
    if (g_gdi->getGlyphOutline(dc, code, static_cast<UINT>(glyphFormat_), &gm, n, target,
                               &kIdentity) == GDI_ERROR)
        return false;
    const int32_t w = static_cast<int32_t>(gm.gmBlackBoxX);
    const int32_t h = static_cast<int32_t>(gm.gmBlackBoxY);
    // The 0x4000 cap keeps pitch × h at most 2^28 bytes.
    if (w <= 0 || h <= 0 || w > 0x4000 || h > 0x4000)
        return false;
    // Width 5 gives pitch 8. GDI's grey rows are DWORD-aligned too, so the in-place scaling
    // follows GDI's own layout.
    const int32_t pitch = (w + 3) & ~3;
    const size_t need = static_cast<size_t>(pitch) * static_cast<size_t>(h);
    // Width 40 gives two words, 8 bytes a row; 10 rows need 80 bytes of n.
    if (glyphFormat_ == GGO_BITMAP) {
        // GDI's rows are whole 32-bit words: the buffer must hold all of them.
        if (static_cast<size_t>((w + 31) / 32) * 4 * static_cast<size_t>(h) > n)
            return false;
        glyph.bits.resize(std::max(glyph.bits.size(), need));
        DaaExpandBitmap(work_.data(), w, h, glyph.bits.data(), pitch,
                        static_cast<uint8_t>((1u << outputBits_) - 1u));
    } else {
        if (need > n)
            return false;
        DaaScaleGrey(glyph.bits.data(), pitch, w, h, scale_, (1u << outputBits_) - 1u);
    }
    glyph.size = DPoint(w, h);
    glyph.pitch = pitch;
    // GDI's origin y points up from the baseline; subtracting it from the ascent gives the offset
    // down from the cell top: ascent 14, origin 10 gives 4.
    glyph.origin = DPoint(gm.gmptGlyphOrigin.x, metrics_.tmAscent - gm.gmptGlyphOrigin.y);
    return true;
}

bool DAACharSet::Finish(uint16_t code, DAAGlyph& glyph) {
    ABC abc = {};
    if (!g_gdi->getCharABCWidths(dc_.GetHandle(), code, code, &abc))
        return false;
    // abcB is unsigned, hence the cast; A and C may be negative. Example: A −1, B 7, C 1 gives an
    // advance of 7.
    glyph.advance = DPoint(abc.abcA + static_cast<int32_t>(abc.abcB) + abc.abcC,
                           metrics_.tmHeight + metrics_.tmExternalLeading);
    return true;
}

void DAACharSet::PutAlpha32(uint8_t* dest, int32_t x, int32_t y, int32_t width, int32_t height,
                            int32_t pitch) const {
    // The put operations do nothing before the first successful RenderChar.
    if (current_)
        DaaPutAlpha32(*current_, dest, x, y, width, height, pitch);
}

void DAACharSet::PutAlpha4444(uint8_t* dest, int32_t x, int32_t y, int32_t width,
                              int32_t height, int32_t pitch) const {
    if (current_)
        DaaPutAlpha4444(*current_, dest, x, y, width, height, pitch);
}

void DAACharSet::PutAlphaPlane(uint8_t* plane, int32_t x, int32_t y, int32_t width,
                               int32_t height, int32_t pitch) const {
    if (current_)
        DaaPutAlphaPlane(*current_, plane, x, y, width, height, pitch);
}

}  // namespace kevra
