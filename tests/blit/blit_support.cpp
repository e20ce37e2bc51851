/*
 * Implements the reference side of the blit tests. RefRead unpacks one pixel of a format code into
 * 8-bit R, G, B, A, RefWrite packs such a pixel back, and RefPixel combines the two for each
 * operation. RefBlit clips with the library clippers and then runs RefPixel over every destination
 * pixel, using RefSteps for nearest-neighbour stretches. TestImage owns a zeroed byte buffer and
 * attaches a library image view to the memory after the leading guard band, so the tests and the
 * blitter address the same bytes. Blit forwards an Op to the matching library dispatcher, and
 * FillTestCard draws a fixed pattern through the image's pixel addresses.
 */
#include "blit_support.h"

#include <algorithm>

namespace blittest {

// Looked up by Op value, so the order follows the enum.
const char* const kOpNames[kOpCount] = {"Convert", "Color", "ColorConstAlpha", "Alpha",
                                                                                "AlphaFromGreen"};
// Indexed by format codes 0 to 7, the same range the fuzzer's Format produces for valid codes.
const char* const kFormatNames[8] = {"RGBA32",   "RGB24",    "BGRA32", "BGR24",
                                                                          "ARGB1555", "ARGB4444", "RGB565", "YCbCr24"};

// Every argument is passed straight through. An Op outside the five cases does nothing.
void Blit(Op op, DImage& dst, const DImage& src, int32_t dx, int32_t dy, uint32_t dw,
                    uint32_t dh, int32_t sx, int32_t sy, uint32_t sw, uint32_t sh, uint8_t arg) {
    switch (op) {
        case kConvert: DimgBltConvert(dst, src, dx, dy, dw, dh, sx, sy, sw, sh, arg); break;
        case kColor: DimgBltColor(dst, src, dx, dy, dw, dh, sx, sy, sw, sh, arg); break;
        case kColorConstAlpha:
            DimgBltColorConstAlpha(dst, src, dx, dy, dw, dh, sx, sy, sw, sh, arg);
            break;
        case kAlpha: DimgBltAlpha(dst, src, dx, dy, dw, dh, sx, sy, sw, sh, arg); break;
        case kAlphaFromGreen:
            DimgBltAlphaFromGreen(dst, src, dx, dy, dw, dh, sx, sy, sw, sh, arg);
            break;
        default: break;
    }
}

namespace {

// Little-endian 16-bit load and store, used for every 2-byte format.
int Word(const uint8_t* p) { return p[0] | p[1] << 8; }
void PutWord(uint8_t* p, int v) {
    p[0] = uint8_t(v & 0xFF);
    p[1] = uint8_t((v >> 8) & 0xFF);
}
// Keeps converted channels in 0..255 before they are stored as bytes.
int Clamp(int v) { return std::min(255, std::max(0, v)); }
// Division by 128 rounded down, for negative sums too.
int FloorDiv128(int v) { return v >= 0 ? v / 128 : -((-v + 127) / 128); }

// Codes 0, 2, 4 and 5, which kFormatNames lists as RGBA32, BGRA32, ARGB1555 and ARGB4444, carry an
// alpha field.
bool HasAlpha(int f) { return f == 0 || f == 2 || f == 4 || f == 5; }

}  // namespace

// Widens fields by shifting them up without filling the low bits: a 5-bit 31 reads as 248 and a
// 4-bit 15 as 240. Formats without alpha read as opaque 255.
Px RefRead(int format, const uint8_t* s) {
    const DimgYCbCrTables& t = DimgGetYCbCrTables();
    switch (format) {
        case DPF_RGBA32: return {s[0], s[1], s[2], s[3]};
        case DPF_RGB24: return {s[0], s[1], s[2], 255};
        case DPF_BGRA32: return {s[2], s[1], s[0], s[3]};
        case DPF_BGR24: return {s[2], s[1], s[0], 255};
        case DPF_ARGB1555: {
            const int w = Word(s);
            // Bit 15 is a one-bit alpha, read as 255 or 0.
            return {((w >> 10) & 31) * 8, ((w >> 5) & 31) * 8, (w & 31) * 8, (w & 0x8000) ? 255 : 0};
        }
        case DPF_ARGB4444: {
            const int w = Word(s);
            return {((w >> 8) & 15) * 16, ((w >> 4) & 15) * 16, (w & 15) * 16, (w >> 12) * 16};
        }
        case DPF_RGB565: {
            const int w = Word(s);
            // Green comes from bits 6 to 10 only. RefWrite leaves bit 5 clear.
            return {(w >> 11) * 8, ((w >> 6) & 31) * 8, (w & 31) * 8, 255};
        }
        default: {  // YCbCr24: Y, Cr, Cb
            const int y = s[0], cr = s[1], cb = s[2];
            // The green offset is the sum of two table entries scaled by floor division by 128, so
            // a sum of -129 gives -2. The result is then clamped.
            return {Clamp(y + t.rFromCr[cr]), Clamp(y + FloorDiv128(t.gFromCr[cr] + t.gFromCb[cb])),
                            Clamp(y + t.bFromCb[cb]), 255};
        }
    }
}

// Narrows channels by integer division, e.g. r = 255 becomes 31 in a 5-bit field, so a read and
// write round trip drops low bits.
void RefWrite(int format, uint8_t* d, Px c) {
    const DimgYCbCrTables& t = DimgGetYCbCrTables();
    switch (format) {
        case DPF_RGBA32: d[0] = uint8_t(c.r), d[1] = uint8_t(c.g), d[2] = uint8_t(c.b), d[3] = uint8_t(c.a); break;
        case DPF_RGB24: d[0] = uint8_t(c.r), d[1] = uint8_t(c.g), d[2] = uint8_t(c.b); break;
        case DPF_BGRA32: d[0] = uint8_t(c.b), d[1] = uint8_t(c.g), d[2] = uint8_t(c.r), d[3] = uint8_t(c.a); break;
        case DPF_BGR24: d[0] = uint8_t(c.b), d[1] = uint8_t(c.g), d[2] = uint8_t(c.r); break;
        case DPF_ARGB1555:
            // Alpha is thresholded: 128 and above sets bit 15.
            PutWord(d, (c.a >= 128 ? 0x8000 : 0) | (c.r / 8) << 10 | (c.g / 8) << 5 | c.b / 8);
            break;
        case DPF_ARGB4444: PutWord(d, (c.a / 16) << 12 | (c.r / 16) << 8 | (c.g / 16) << 4 | c.b / 16); break;
        case DPF_RGB565: PutWord(d, (c.r / 8) << 11 | (c.g / 8) << 6 | c.b / 8); break;
        default:
            // Each component is a table sum scaled by floor division by 128. Cr and Cb are then
            // offset by 128 before clamping.
            d[0] = uint8_t(Clamp(FloorDiv128(t.yFromR[c.r] + t.yFromG[c.g] + t.yFromB[c.b])));
            d[1] = uint8_t(Clamp(FloorDiv128(t.crFromR[c.r] + t.crFromG[c.g] + t.crFromB[c.b]) + 128));
            d[2] = uint8_t(Clamp(FloorDiv128(t.cbFromR[c.r] + t.cbFromG[c.g] + t.cbFromB[c.b]) + 128));
            break;
    }
}

namespace {

// Replaces only the alpha field of a destination pixel with the 8-bit m.
void RefStoreAlpha(int format, uint8_t* d, int m) {
    switch (format) {
        case DPF_RGBA32:
        case DPF_BGRA32: d[3] = uint8_t(m); break;
        // For 1555 the colour bits are kept and the alpha bit is set when m is at least 128. For
        // 4444 the low 12 bits are kept and m / 16 goes on top. Formats without an alpha field are
        // left as they are.
        case DPF_ARGB1555: PutWord(d, (Word(d) & 0x7FFF) | (m >= 128 ? 0x8000 : 0)); break;
        case DPF_ARGB4444: PutWord(d, (Word(d) & 0x0FFF) | (m / 16) << 12); break;
        default: break;
    }
}

void RefConvert(int df, int sf, uint8_t* d, const uint8_t* s) {
    // Identical formats are copied byte for byte, so the low bits that RefRead and RefWrite drop
    // are kept. YCbCr24 is always sent through RGB and back.
    if (df == sf && df != DPF_YCbCr24)
        std::memcpy(d, s, size_t(DpfBytesPerPixel(uint32_t(df))));
    else
        RefWrite(df, d, RefRead(sf, s));
}

}  // namespace

// d is read only for the old alpha that kColor restores. The other operations overwrite it or
// touch only its alpha field.
void RefPixel(Op op, int df, int sf, uint8_t* d, const uint8_t* s, uint8_t arg) {
    switch (op) {
        case kConvert: RefConvert(df, sf, d, s); break;
        case kColor: {
            // With no alpha field in the destination, kColor is a plain conversion.
            if (!HasAlpha(df)) {
                RefConvert(df, sf, d, s);
                break;
            }
            // Write the whole pixel, then put the old alpha field back.
            uint8_t old[4];
            // Copies at most 4 bytes and never more than one pixel, so 2-byte destinations save
            // just their own word.
            std::memcpy(old, d, 4 > DpfBytesPerPixel(uint32_t(df)) ? size_t(DpfBytesPerPixel(uint32_t(df))) : 4);
            RefWrite(df, d, RefRead(sf, s));
            if (df == DPF_RGBA32 || df == DPF_BGRA32)
                d[3] = old[3];
            else if (df == DPF_ARGB1555)
                PutWord(d, (Word(d) & 0x7FFF) | (Word(old) & 0x8000));
            else
                PutWord(d, (Word(d) & 0x0FFF) | (Word(old) & 0xF000));
            break;
        }
        case kColorConstAlpha: {
            if (!HasAlpha(df)) {
                RefConvert(df, sf, d, s);
                break;
            }
            // arg replaces the source alpha before packing, so for ARGB1555 only an arg of 128 or
            // more sets the alpha bit.
            Px c = RefRead(sf, s);
            c.a = arg;
            RefWrite(df, d, c);
            break;
        }
        // Both take an 8-bit value from the source pixel and change only the destination alpha
        // field. Destinations without alpha keep every byte.
        case kAlpha: RefStoreAlpha(df, d, RefRead(sf, s).a); break;
        case kAlphaFromGreen: RefStoreAlpha(df, d, RefRead(sf, s).g); break;
        default: break;
    }
}

TestImage::TestImage(int format, int width, int height, int pad, bool bottomUp)
        : format_(format), width_(width), height_(height), pad_(pad), bottomUp_(bottomUp) {
    // A row is width pixels plus pad bytes. kGuard bytes at each end lie outside the image, so
    // writes there show up in buffer comparisons.
    const size_t pitch = size_t(width) * size_t(Bpp()) + size_t(pad);
    buffer_.assign(2 * kGuard + pitch * size_t(height), 0);
    // The view points into buffer_, so buffer_ must not be resized while the view exists. buffer_
    // is declared before image_ and so outlives it.
    Attach();
}

TestImage::TestImage(const TestImage& o)
        : format_(o.format_), width_(o.width_), height_(o.height_), pad_(o.pad_),
            bottomUp_(o.bottomUp_), buffer_(o.buffer_) {
    // Reattaching makes the copy's view address its own buffer rather than the original's.
    Attach();
}

void TestImage::Attach() {
    const uint32_t pitch = uint32_t(width_ * Bpp() + pad_);
    uint8_t* mem = buffer_.data() + kGuard;
    if (bottomUp_) {
        auto v = std::make_unique<DDibImageView>();
        v->Attach(DRefPtr<uint8_t>::Unowned(mem), uint32_t(width_), uint32_t(height_), pitch, uint32_t(format_));
        image_ = std::move(v);
    } else {
        auto v = std::make_unique<DImageView>();
        v->Attach(DRefPtr<uint8_t>::Unowned(mem), uint32_t(width_), uint32_t(height_), pitch, uint32_t(format_));
        image_ = std::move(v);
    }
}

// Guard bands and padding get random bytes as well, so a stray write changes a known value.
void TestImage::Randomize(Rng& rng) {
    for (auto& b : buffer_)
        b = rng.Byte();
}

std::vector<uint8_t> TestImage::PixelBytes() const {
    std::vector<uint8_t> out;
    const size_t rowBytes = size_t(width_) * size_t(Bpp());
    for (int y = 0; y < height_; ++y) {
        // Pixel(0, y) follows the view's row order, so the result runs top to bottom even for
        // bottom-up storage.
        const uint8_t* p = Pixel(0, y);
        out.insert(out.end(), p, p + rowBytes);
    }
    return out;
}

// Error-term stepping: e starts at 2m - n, gains 2m per destination pixel and loses 2n per source
// step, and i is capped at m - 1. n = 4, m = 2 gives 0, 0, 1, 1, and n = 2, m = 4 gives 0, 2.
// RefBlit calls it only with n and m above zero.
std::vector<uint32_t> RefSteps(uint32_t n, uint32_t m) {
    std::vector<uint32_t> out;
    uint32_t i = 0;
    int64_t e = 2 * int64_t(m) - int64_t(n);
    for (uint32_t j = 0; j < n; ++j) {
        out.push_back(i);
        while (e > 0) {
            if (i < m - 1)
                ++i;
            e -= 2 * int64_t(n);
        }
        e += 2 * int64_t(m);
    }
    return out;
}

void RefBlit(Op op, TestImage& dst, const TestImage& snap, int32_t dx, int32_t dy, uint32_t dw,
                          uint32_t dh, int32_t sx, int32_t sy, uint32_t sw, uint32_t sh, uint8_t arg) {
    const int df = dst.Format(), sf = snap.Format();
    // The stretch rectangles are clipped in place by the library clipper itself.
    DimgClipStretch(dx, dy, dw, dh, dst.Width(), dst.Height(), sx, sy, sw, sh, snap.Width(),
                                    snap.Height());
    // Equal sizes are a straight copy. DimgClipCopy then trims both rectangles to one common width
    // and height.
    if (dw == sw && dh == sh) {
        uint32_t w = dw, h = dh;
        DimgClipCopy(dst.Width(), dst.Height(), dx, dy, w, h, sx, sy, snap.Width(), snap.Height());
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                RefPixel(op, df, sf, dst.Pixel(dx + int(x), dy + int(y)),
                                  snap.Pixel(sx + int(x), sy + int(y)), arg);
        return;
    }
    if (dw == 0 || dh == 0 || sw == 0 || sh == 0)
        return;
    // Each destination offset maps to one source offset, so each destination pixel reads exactly
    // one source pixel.
    const std::vector<uint32_t> rows = RefSteps(dh, sh), cols = RefSteps(dw, sw);
    for (uint32_t y = 0; y < dh; ++y)
        for (uint32_t x = 0; x < dw; ++x)
            RefPixel(op, df, sf, dst.Pixel(dx + int(x), dy + int(y)),
                              snap.Pixel(sx + int(cols[x]), sy + int(rows[y])), arg);
}

void FillTestCard(TestImage& image) {
    const int w = image.Width(), h = image.Height(), f = image.Format();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = image.Pixel(x, y);
            const uint32_t n = uint32_t(y * w + x);
            switch (DpfBytesPerPixel(uint32_t(f))) {
                case 2:
                    // For 2-byte formats the word depends only on the pixel index n.
                    PutWord(p, int((n * 40503u + (n >> 3)) & 0xFFFF));  // every word in turn
                    break;
                default:
                    // Ramps span 0..255: with w = 5, x = 2 gives 127 and x = 4 gives 255.
                    // One-column or one-row images get 0.
                    p[0] = uint8_t(w > 1 ? x * 255 / (w - 1) : 0);            // horizontal ramp
                    p[1] = uint8_t(h > 1 ? y * 255 / (h - 1) : 0);            // vertical ramp
                    p[2] = uint8_t((x * 37 + y * 91) & 0xFF);                 // stripes
                    if (DpfBytesPerPixel(uint32_t(f)) == 4)
                        p[3] = uint8_t(((x + y) * 255) / (w + h > 2 ? w + h - 2 : 1));  // alpha ramp
                    break;
            }
        }
    }
}

}  // namespace blittest
