// libFuzzer target: the three clippers with raw rectangles; every blit form
// over small images with guard bands, checked against the reference; the
// rotation and the 16-bit stretches with raw rectangles, angles and zooms
// (only pixels may change); and every HAL entry, the fast sets against the
// plain set.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/dmath.h"
#include "blit/dhal.h"
#include "blit/dimg16.h"
#include "blit_support.h"

#include <vector>

using namespace blittest;

namespace {

// Hands out the fuzzer's bytes in order. Once they run out every read yields zero, so callers read
// as many values as they like without length checks.
class Input {
  public:
    Input(const uint8_t* data, size_t size) : p_(data), n_(size) {}
    uint8_t Byte() {
        if (n_ == 0)
            return 0;
        --n_;
        return *p_++;
    }
    // Four bytes, least significant first.
    uint32_t Word() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(Byte()) << (8 * i);
        return v;
    }
    // Mostly small values near the images, sometimes any 32-bit value.
    uint32_t Value() {
        const uint8_t mode = Byte();
        // When the mode's low two bits are 00 (one byte in four) the value is a raw word.
        // Otherwise the next byte is sign-extended, e.g. 0xFE becomes 0xFFFFFFFE: -2 as a
        // coordinate, a huge unsigned size.
        return (mode & 3) == 0 ? Word() : uint32_t(int32_t(int8_t(Byte())));
    }

  private:
    const uint8_t* p_;
    size_t n_;
};

// Aborting makes libFuzzer record the input as a crash.
void Check(bool ok) {
    if (!ok)
        std::abort();
}

bool Inside(int64_t x, int64_t y, int64_t w, int64_t h, int64_t W, int64_t H) {
    // 64-bit sums keep x + w from overflowing for values built from full 32-bit words.
    return x >= 0 && y >= 0 && x + w <= W && y + h <= H;
}

// Image sizes are raw words and may be negative as int32. Each clipper must leave an empty
// rectangle or one lying inside its image or images.
void FuzzClippers(Input& in) {
    const int32_t DW = int32_t(in.Word()), DH = int32_t(in.Word());
    const int32_t SW = int32_t(in.Word()), SH = int32_t(in.Word());
    int32_t dx = int32_t(in.Value()), dy = int32_t(in.Value());
    int32_t sx = int32_t(in.Value()), sy = int32_t(in.Value());
    uint32_t dw = in.Value(), dh = in.Value(), sw = in.Value(), sh = in.Value();
    {
        // ClipRect and ClipCopy work on copies, so ClipStretch later sees the unclipped values.
        int32_t x = dx, y = dy;
        uint32_t w = dw, h = dh;
        DimgClipRect(DW, DH, x, y, w, h);
        Check(w == 0 || h == 0 || Inside(x, y, w, h, DW, DH));
    }
    {
        int32_t cdx = dx, cdy = dy, csx = sx, csy = sy;
        uint32_t w = dw, h = dh;
        DimgClipCopy(DW, DH, cdx, cdy, w, h, csx, csy, SW, SH);
        Check(w == 0 || h == 0 || (Inside(cdx, cdy, w, h, DW, DH) && Inside(csx, csy, w, h, SW, SH)));
    }
    DimgClipStretch(dx, dy, dw, dh, DW, DH, sx, sy, sw, sh, SW, SH);
    Check(dw == 0 || dh == 0 || sw == 0 || sh == 0 ||
                (Inside(dx, dy, dw, dh, DW, DH) && Inside(sx, sy, sw, sh, SW, SH)));
}

int Format(Input& in) {
    const uint8_t b = in.Byte();
    // Bytes below 248 map to codes 0..7. 248..255 are returned unchanged and lie outside that
    // range.
    return b < 248 ? b % 8 : b;  // now and then a code that is no format
}

// Builds two random images, runs one blit form on them and the reference on copies, then requires
// identical buffers, guard bands and padding included.
void FuzzBlit(Input& in) {
    const Op op = Op(in.Byte() % kOpCount);
    const int df = Format(in), sf = Format(in);
    const uint8_t shape = in.Byte();
    // Source and destination may be one image, but only for a shared, valid format.
    const bool sameImage = (shape & 1) != 0 && df == sf && df < 8;
    // Form 1 selects the same-size copies, and form 2 the 16-bit copy cell but only when is16
    // holds. Any other case goes to the dispatcher.
    const int form = (shape >> 1) & 3;
    if (df > 7 || sf > 7) {  // refused before anything is locked: nothing may change
        TestImage dst(DPF_RGB24, 3, 3, 0, false), src(DPF_RGB24, 3, 3, 0, false);
        Blit(op, dst.Image(), src.Image(), 0, 0, 3, 3, 0, 0, 3, 3, 0);
        return;
    }
    // Sizes may be zero, pad adds 0..7 bytes per row, and the next byte picks bottom-up storage.
    const int dw0 = in.Byte() % 40, dh0 = in.Byte() % 24;
    const int dpad = in.Byte() % 8;
    const bool dflip = (in.Byte() & 1) != 0;
    TestImage dst(df, dw0, dh0, dpad, dflip);
    const int sw0 = in.Byte() % 40, sh0 = in.Byte() % 24;
    const int spad = in.Byte() % 8;
    const bool sflip = (in.Byte() & 1) != 0;
    TestImage srcImage(sf, sw0, sh0, spad, sflip);
    // Seeded from the input so a crash reproduces.
    Rng rng(in.Word());
    dst.Randomize(rng);
    srcImage.Randomize(rng);
    TestImage& src = sameImage ? dst : srcImage;
    // The snapshot is taken before the blit, so the reference reads the original source even when
    // src is dst. expect starts as a copy of dst and receives the reference result.
    const TestImage snapshot(src);
    TestImage expect(dst);

    const int32_t dx = int32_t(in.Value()), dy = int32_t(in.Value());
    const uint32_t dw = in.Value(), dh = in.Value();
    const int32_t sx = int32_t(in.Value()), sy = int32_t(in.Value());
    const uint32_t sw = in.Value(), sh = in.Value();
    const uint8_t arg = in.Byte();
    const bool is16 = DpfBytesPerPixel(uint32_t(df)) == 2 && df == sf;

    // The same-size functions take one width and height, so the reference gets dw and dh for both
    // sides. kAlphaFromGreen has no such form and goes to the dispatcher. The default arm is
    // kAlpha.
    if (form == 1 && op != kAlphaFromGreen) {  // the same-size forms
        switch (op) {
            case kConvert: DimgCopyConvert(dst.Image(), src.Image(), dw, dh, dx, dy, sx, sy, arg); break;
            case kColor: DimgCopyColor(dst.Image(), src.Image(), dw, dh, dx, dy, sx, sy, arg); break;
            case kColorConstAlpha:
                DimgCopyColorConstAlpha(dst.Image(), src.Image(), dw, dh, dx, dy, sx, sy, arg);
                break;
            default: DimgCopyAlpha(dst.Image(), src.Image(), dw, dh, dx, dy, sx, sy, arg); break;
        }
        RefBlit(op, expect, snapshot, dx, dy, dw, dh, sx, sy, dw, dh, arg);
    } else if (form == 2 && is16) {  // the 16-bit copy cell, called directly
        // Takes the locked pixel pointers alongside the images and is checked as a plain
        // conversion with the stretch sizes.
        DimgBltCopy16(dst.Image().Lock(), dst.Image(), dx, dy, dw, dh, src.Image().Lock(),
                                    src.Image(), sx, sy, sw, sh, arg);
        RefBlit(kConvert, expect, snapshot, dx, dy, dw, dh, sx, sy, sw, sh, arg);
    } else {
        Blit(op, dst.Image(), src.Image(), dx, dy, dw, dh, sx, sy, sw, sh, arg);
        RefBlit(op, expect, snapshot, dx, dy, dw, dh, sx, sy, sw, sh, arg);
    }
    Check(dst.Buffer() == expect.Buffer());
    // A separate source must come through unchanged.
    if (!sameImage)
        Check(srcImage.Buffer() == snapshot.Buffer());
}

// True when the two images differ only in pixel bytes (not in guard bands
// or row padding).
bool OnlyPixelsDiffer(const TestImage& a, const TestImage& b) {
    // Both buffer copies have each row's pixel bytes zeroed, leaving only guards and padding to
    // compare. Offsets come from a's layout, so b must share it, as the copies passed here do.
    std::vector<uint8_t> x = a.Buffer(), y = b.Buffer();
    const int bpp = a.Bpp();
    for (int row = 0; row < a.Height(); ++row) {
        const size_t at = size_t(a.Pixel(0, row) - a.Buffer().data());
        for (size_t k = 0; k < size_t(a.Width()) * size_t(bpp); ++k)
            x[at + k] = y[at + k] = 0;
    }
    return x == y;
}

float AnyFloat(Input& in) {
    // Any bit pattern, so NaN, infinities and denormals reach the rotation.
    const uint32_t bits = in.Word();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

void Fuzz16(Input& in) {
    // DmathInit runs once per process through the static's initializer.
    static const bool ready = DmathInit();
    (void)ready;
    // Bit 0 picks the destination format. Bit 1 gives a source of the same format, otherwise bit 2
    // chooses RGB565 or RGB24. Bit 3 lets source and destination be one image, and a top nibble of
    // 0 selects rotation.
    const uint8_t mode = in.Byte();
    const int df = (mode & 1) ? DPF_RGB565 : DPF_ARGB1555;
    const int sf = (mode & 2) ? df : ((mode & 4) ? DPF_RGB565 : DPF_RGB24);
    const bool sameImage = (mode & 8) != 0 && sf == df;
    TestImage dst(df, in.Byte() % 40, in.Byte() % 24, in.Byte() % 8, (in.Byte() & 1) != 0);
    TestImage srcImage(sf, in.Byte() % 40, in.Byte() % 24, in.Byte() % 8, (in.Byte() & 1) != 0);
    Rng rng(in.Word());
    dst.Randomize(rng);
    srcImage.Randomize(rng);
    TestImage& src = sameImage ? dst : srcImage;
    const TestImage before(dst), srcBefore(srcImage);
    const int32_t dx = int32_t(in.Value()), dy = int32_t(in.Value());
    const int32_t sx = int32_t(in.Value()), sy = int32_t(in.Value());
    if ((mode >> 4) == 0) {
        // Small angles are int8 / 16, from -8 to 7.9375. Small zooms are byte / 32, from 0 to
        // 7.96875.
        const float angle = (in.Byte() & 1) ? AnyFloat(in) : float(int8_t(in.Byte())) / 16.0f;
        const float zoom = (in.Byte() & 1) ? AnyFloat(in) : float(in.Byte()) / 32.0f;
        DimgRotate16(dst.Image(), dx, dy, src.Image(), sx, sy, angle, zoom);
    } else {
        const uint32_t dw = in.Value(), dh = in.Value(), sw = in.Value(), sh = in.Value();
        uint8_t* d = dst.Image().Lock();
        const uint8_t* s = src.Image().Lock();
        // Top nibbles 1..15 modulo 3 reach all three stretches, e.g. 3 selects DimgStretch16 and 4
        // the smooth 565 one.
        switch ((mode >> 4) % 3) {
            case 0: DimgStretch16(d, dst.Image(), dx, dy, dw, dh, s, src.Image(), sx, sy, sw, sh); break;
            case 1:
                DimgSmoothStretch565(d, dst.Image(), dx, dy, dw, dh, s, src.Image(), sx, sy, sw, sh);
                break;
            default:
                DimgSmoothStretch1555(d, dst.Image(), dx, dy, dw, dh, s, src.Image(), sx, sy, sw, sh);
                break;
        }
    }
    // Pixel values are not checked here, only that guards and row padding stay unchanged.
    Check(OnlyPixelsDiffer(dst, before));
    if (sf == DPF_RGB24)  // a source that is not 16-bit: nothing is drawn
        Check(dst.Buffer() == before.Buffer());
    if (!sameImage)
        Check(srcImage.Buffer() == srcBefore.Buffer());
}

// One HAL entry on random spans: every fast set must write what the plain set
// writes. The plain set's blends read tables built for RGB565, so blends of
// the 555 layout compare the fast sets with each other.
void FuzzHal(Input& in) {
    // Runs once: initialization with the plain set preferred, then the automatic choice is
    // restored for later lookups.
    static const bool ready = [] {
        DhalSetPreferred(DhalSet::kPlain);
        const bool ok = DhalInit(6);
        DhalSetPreferred(DhalSet::kAuto);
        return ok;
    }();
    Check(ready);
    const int entry = in.Byte() % 20;
    // Format 6 or 4, which kFormatNames names RGB565 and ARGB1555.
    const int32_t format = (in.Byte() & 1) ? 6 : 4;
    const uint32_t n = in.Byte() % 200, od = in.Byte() % 32, os = in.Byte() % 32;
    const int overlap = in.Byte() % 4;  // 0: apart; else the source inside the destination buffer
    const uint32_t p = in.Value();
    Rng rng(in.Word());
    // 64 spare bytes sit before and after 800 span bytes. The longest write, 199 16-bit values
    // from offset 95, ends at byte 493 of 928.
    const size_t bytes = 64 + 200 * 4 + 64;
    std::vector<uint8_t> base(bytes), src(bytes), lv8(bytes);
    std::vector<uint16_t> lv16(bytes);
    for (auto& b : base)
        b = rng.Byte();
    for (auto& b : src)
        b = (rng.Below(3) == 0) ? 0 : rng.Byte();
    for (auto& b : lv8)
        b = rng.Byte();
    for (auto& w : lv16)
        w = uint16_t(rng.Next());
    const bool blend = entry >= 17;
    DhalRoutines sets[4];
    int count = 0;
    for (DhalSet set : {DhalSet::kPlain, DhalSet::kSse2, DhalSet::kAvx2, DhalSet::kAvx512}) {
        // Sets that DhalGetRoutines refuses are skipped, so with fewer than two sets nothing gets
        // compared.
        if (blend && format == 4 && set == DhalSet::kPlain)
            continue;
        if (DhalGetRoutines(set, format, &sets[count]))
            ++count;
    }
    std::vector<uint8_t> first;
    for (int k = 0; k < count; ++k) {
        const DhalRoutines& r = sets[k];
        // Each set starts from the same base bytes, and overlapping sources read from this fresh
        // copy, so the outputs are comparable.
        std::vector<uint8_t> dst = base;
        uint8_t* d8 = dst.data() + 64 + od;
        // Overlap 1 puts the source at offset os inside the destination buffer, and 2 or 3 two
        // bytes earlier.
        const uint8_t* s8 = overlap ? dst.data() + 64 + os - (overlap == 1 ? 0 : 2) : src.data() + os;
        // 16- and 32-bit entries keep their pointers aligned to their size.
        auto a16 = [](const uint8_t* q) { return reinterpret_cast<uintptr_t>(q) & ~uintptr_t(1); };
        auto a32 = [](const uint8_t* q) { return reinterpret_cast<uintptr_t>(q) & ~uintptr_t(3); };
        // Rounding down moves a pointer back by at most 3 bytes, still within the 64-byte lead.
        uint16_t* d16 = reinterpret_cast<uint16_t*>(a16(d8));
        const uint16_t* s16 = reinterpret_cast<const uint16_t*>(a16(s8));
        uint32_t* d32 = reinterpret_cast<uint32_t*>(a32(d8));
        const uint32_t* s32 = reinterpret_cast<const uint32_t*>(a32(s8));
        const uint16_t* lw = lv16.data() + os;
        const uint8_t* la = lv8.data() + os;
        // 32-bit entries get half the count.
        const uint32_t n32 = n / 2;
        switch (entry) {
            case 0: r.fill32(d32, n32, p); break;
            case 1: r.fill8(d8, n, p); break;
            case 2: r.fillMask16(d16, s16, n, p); break;
            case 3: r.add16(d16, s16, n); break;
            case 4: r.copyKey16(d16, s16, n, p); break;
            case 5: r.fill16(d16, n, p); break;
            case 6: r.copyWipe8(d8, s8, n, lw, p); break;
            case 7: r.selectWipe8(d8, p, p >> 8, n, lw, p >> 16); break;
            case 8: r.selectWipeReverse8(d8, p, p >> 8, n, lw, p >> 16); break;
            case 9: r.sub16(d16, s16, n); break;
            case 10: r.copyKey32(d32, s32, n32, p); break;
            case 11: r.copyReverse16(d16, s16, n); break;
            case 12: r.copyWipe16(d16, s16, n, lw, p); break;
            case 13: r.copyWipeReverse16(d16, s16, n, lw, p); break;
            case 14: r.half16(d16, s16, n); break;
            case 15: r.copy(d8, s8, n); break;
            case 16: r.copyWipeReverse8(d8, s8, n, lw, p); break;
            case 17: r.blendLevel16(d16, s16, n, p); break;
            case 18: r.blendAlpha16(d16, s16, n, la); break;
            default: r.blendAlphaGlobal16(d16, s16, n, p, la); break;
        }
        // The first set obtained, plain when it is included, fixes the bytes every later set must
        // match.
        if (k == 0)
            first = dst;
        else
            Check(dst == first);
    }
}

}  // namespace

// Bit 0 of the first byte selects the clippers. Otherwise bits 1 and 2 choose Fuzz16 (1), FuzzHal
// (2) or FuzzBlit (0 or 3), and the remaining bytes feed Input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    Input in(data + 1, size - 1);
    if (data[0] & 1)
        FuzzClippers(in);
    else if (((data[0] >> 1) & 3) == 1)
        Fuzz16(in);
    else if (((data[0] >> 1) & 3) == 2)
        FuzzHal(in);
    else
        FuzzBlit(in);
    return 0;
}
