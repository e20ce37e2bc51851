// The three clipping operations.
//
// Rectangles arrive unchecked from scripts and plug-ins, so every sum and
// difference is formed in 64 bits: x + width can neither wrap nor overflow,
// and a negative width (a very large unsigned one) is cut at the image's edge
// as intended. Each clipper ends with a check that a non-empty result lies
// inside its image(s); one that does not comes back with its sizes 0.
#include <cmath>
#include <cstdint>
#include <limits>

#include "blit/dimgblt.h"

namespace kevra {
namespace {

// Any cut at least this large empties a 32-bit size; keeps products in range.
constexpr int64_t kHuge = int64_t(1) << 40;

int64_t Cut(int64_t v, int64_t m) { return v >= m ? v - m : 0; }
int64_t Max0(int64_t v) { return v > 0 ? v : 0; }

// Rounds a value computed in floating point: first to single precision, then
// to the nearest integer with halves to even.
int64_t Round(double v) {
    if (!(v == v))
        return 0;
    if (v >= double(kHuge))
        return kHuge;
    if (v <= -double(kHuge))
        return -kHuge;
    return int64_t(std::nearbyint(float(v)));
}
int64_t RoundDiv(int64_t m, float ratio) {
    if (ratio == 0.0f)
        return m > 0 ? kHuge : 0;
    return Round(double(m) / double(ratio));
}
int64_t RoundMul(int64_t m, float ratio) { return Round(double(m) * double(ratio)); }

// The ratio of two unsigned sizes as the nearest single-precision value.
float Ratio(uint32_t d, uint32_t s) { return float(double(d) / double(s)); }

bool Inside(int64_t x, int64_t y, int64_t w, int64_t h, int64_t imageW, int64_t imageH) {
    return x >= 0 && y >= 0 && x + w <= imageW && y + h <= imageH;
}

int32_t ToInt32(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}
uint32_t ToUint32(int64_t v) {
    if (v < 0)
        return 0;
    if (v > int64_t(std::numeric_limits<uint32_t>::max()))
        return std::numeric_limits<uint32_t>::max();
    return uint32_t(v);
}

// One axis of a rectangle against its image.
void ClipRectAxis(int64_t& pos, int64_t& size, int64_t image) {
    if (pos < 0) {
        size = Cut(size, -pos);
        pos = 0;
    }
    if (pos + size > image)
        size = Max0(image - pos);
}

// One axis of an unscaled copy: one size for both sides.
void ClipCopyAxis(int64_t& dpos, int64_t& spos, int64_t& size, int64_t dimage, int64_t simage) {
    if (dpos < 0) {
        size = Cut(size, -dpos);
        spos -= dpos;
        dpos = 0;
    }
    if (spos < 0) {
        size = Cut(size, -spos);
        dpos -= spos;
        spos = 0;
    }
    if (dpos + size > dimage)
        size = Max0(dimage - dpos);
    if (spos + size > simage)
        size = Max0(simage - spos);
}

// One side of a scaled pair along one axis.
struct Side {
    int64_t pos, size, image;
};

// Cuts what lies before `a`'s image start and carries the cut to `b`;
// `toB` maps a length on a's side to b's.
template <class ToB>
void CutLeading(Side& a, Side& b, ToB toB) {
    if (a.pos < 0) {
        const int64_t m = -a.pos, k = toB(m);
        a.size = Cut(a.size, m);
        a.pos = 0;
        b.size = Cut(b.size, k);
        b.pos += k;
    }
}

// Cuts what lies past `a`'s image end; `b` takes the proportional size, or,
// when b is the shorter, a is cut to match b.
template <class ToB, class ToA>
void CutTrailing(Side& a, Side& b, ToB toB, ToA toA) {
    if (a.pos + a.size > a.image) {
        a.size = Max0(a.image - a.pos);
        const int64_t n = toB(a.size);
        if (b.size >= n)
            b.size = n;
        else
            a.size = toA(b.size);
    }
}

// One axis of a scaled pair. The axes are independent, so clipping one whole
// axis and then the other gives the same result as interleaving their steps.
void ClipStretchAxis(Side& d, Side& s, float ratio) {
    const auto toSrc = [ratio](int64_t m) { return RoundDiv(m, ratio); };
    const auto toDst = [ratio](int64_t m) { return RoundMul(m, ratio); };
    CutLeading(d, s, toSrc);
    CutLeading(s, d, toDst);
    CutTrailing(d, s, toSrc, toDst);
    CutTrailing(s, d, toDst, toSrc);
}

}  // namespace

void DimgClipRect(int32_t imageWidth, int32_t imageHeight, int32_t& x, int32_t& y,
                                    uint32_t& width, uint32_t& height) {
    int64_t X = x, Y = y, W = width, H = height;
    ClipRectAxis(X, W, imageWidth);
    ClipRectAxis(Y, H, imageHeight);
    if (W > 0 && H > 0 && !Inside(X, Y, W, H, imageWidth, imageHeight))
        W = H = 0;
    x = ToInt32(X);
    y = ToInt32(Y);
    width = ToUint32(W);
    height = ToUint32(H);
}

void DimgClipCopy(int32_t dstImageWidth, int32_t dstImageHeight, int32_t& dx, int32_t& dy,
                                    uint32_t& w, uint32_t& h, int32_t& sx, int32_t& sy, int32_t srcImageWidth,
                                    int32_t srcImageHeight) {
    int64_t DX = dx, DY = dy, SX = sx, SY = sy, W = w, H = h;
    ClipCopyAxis(DX, SX, W, dstImageWidth, srcImageWidth);
    ClipCopyAxis(DY, SY, H, dstImageHeight, srcImageHeight);
    if (W > 0 && H > 0 &&
            !(Inside(DX, DY, W, H, dstImageWidth, dstImageHeight) &&
                Inside(SX, SY, W, H, srcImageWidth, srcImageHeight)))
        W = H = 0;
    dx = ToInt32(DX);
    dy = ToInt32(DY);
    sx = ToInt32(SX);
    sy = ToInt32(SY);
    w = ToUint32(W);
    h = ToUint32(H);
}

void DimgClipStretch(int32_t& dx, int32_t& dy, uint32_t& dw, uint32_t& dh, int32_t dstImageWidth,
                                          int32_t dstImageHeight, int32_t& sx, int32_t& sy, uint32_t& sw,
                                          uint32_t& sh, int32_t srcImageWidth, int32_t srcImageHeight) {
    if (sw == 0 || sh == 0)
        return;
    // The ratios come from the sizes as passed in and are never recomputed.
    const float ratioX = Ratio(dw, sw);
    const float ratioY = Ratio(dh, sh);
    Side dX{dx, dw, dstImageWidth}, sX{sx, sw, srcImageWidth};
    Side dY{dy, dh, dstImageHeight}, sY{sy, sh, srcImageHeight};
    ClipStretchAxis(dX, sX, ratioX);
    ClipStretchAxis(dY, sY, ratioY);
    if (dX.size > 0 && dY.size > 0 && sX.size > 0 && sY.size > 0 &&
            !(Inside(dX.pos, dY.pos, dX.size, dY.size, dstImageWidth, dstImageHeight) &&
                Inside(sX.pos, sY.pos, sX.size, sY.size, srcImageWidth, srcImageHeight)))
        dX.size = dY.size = sX.size = sY.size = 0;
    dx = ToInt32(dX.pos);
    dy = ToInt32(dY.pos);
    sx = ToInt32(sX.pos);
    sy = ToInt32(sY.pos);
    dw = ToUint32(dX.size);
    dh = ToUint32(dY.size);
    sw = ToUint32(sX.size);
    sh = ToUint32(sY.size);
}

bool DimgClipRectUnsigned(int32_t imageWidth, int32_t imageHeight, int32_t& x, int32_t& y,
                          int32_t& width, int32_t& height) {
    uint32_t w = uint32_t(width), h = uint32_t(height);
    DimgClipRect(imageWidth, imageHeight, x, y, w, h);
    width = int32_t(w);
    height = int32_t(h);
    return w != 0 && h != 0;
}

bool DimgClipCopyUnsigned(int32_t dstImageWidth, int32_t dstImageHeight, int32_t& dx, int32_t& dy,
                          int32_t& w, int32_t& h, int32_t& sx, int32_t& sy, int32_t srcImageWidth,
                          int32_t srcImageHeight) {
    uint32_t uw = uint32_t(w), uh = uint32_t(h);
    DimgClipCopy(dstImageWidth, dstImageHeight, dx, dy, uw, uh, sx, sy, srcImageWidth, srcImageHeight);
    w = int32_t(uw);
    h = int32_t(uh);
    return uw != 0 && uh != 0;
}

bool DimgClipRectSigned(int32_t imageWidth, int32_t imageHeight, int32_t& x, int32_t& y,
                        int32_t& width, int32_t& height) {
    return width > 0 && height > 0 && DimgClipRectUnsigned(imageWidth, imageHeight, x, y, width, height);
}

bool DimgClipCopySigned(int32_t dstImageWidth, int32_t dstImageHeight, int32_t& dx, int32_t& dy,
                        int32_t& w, int32_t& h, int32_t& sx, int32_t& sy, int32_t srcImageWidth,
                        int32_t srcImageHeight) {
    return w > 0 && h > 0 &&
           DimgClipCopyUnsigned(dstImageWidth, dstImageHeight, dx, dy, w, h, sx, sy, srcImageWidth,
                                srcImageHeight);
}

}  // namespace kevra
