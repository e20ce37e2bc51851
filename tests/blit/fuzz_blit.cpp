// libFuzzer target: the three clippers with raw rectangles, and every blit
// form over small images with guard bands, checked against the reference.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "blit_support.h"

using namespace blittest;

namespace {

class Input {
 public:
  Input(const uint8_t* data, size_t size) : p_(data), n_(size) {}
  uint8_t Byte() {
    if (n_ == 0)
      return 0;
    --n_;
    return *p_++;
  }
  uint32_t Word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
      v |= uint32_t(Byte()) << (8 * i);
    return v;
  }
  // Mostly small values near the images, sometimes any 32-bit value.
  uint32_t Value() {
    const uint8_t mode = Byte();
    return (mode & 3) == 0 ? Word() : uint32_t(int32_t(int8_t(Byte())));
  }

 private:
  const uint8_t* p_;
  size_t n_;
};

void Check(bool ok) {
  if (!ok)
    std::abort();
}

bool Inside(int64_t x, int64_t y, int64_t w, int64_t h, int64_t W, int64_t H) {
  return x >= 0 && y >= 0 && x + w <= W && y + h <= H;
}

void FuzzClippers(Input& in) {
  const int32_t DW = int32_t(in.Word()), DH = int32_t(in.Word());
  const int32_t SW = int32_t(in.Word()), SH = int32_t(in.Word());
  int32_t dx = int32_t(in.Value()), dy = int32_t(in.Value());
  int32_t sx = int32_t(in.Value()), sy = int32_t(in.Value());
  uint32_t dw = in.Value(), dh = in.Value(), sw = in.Value(), sh = in.Value();
  {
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
  return b < 248 ? b % 8 : b;  // now and then a code that is no format
}

void FuzzBlit(Input& in) {
  const Op op = Op(in.Byte() % kOpCount);
  const int df = Format(in), sf = Format(in);
  const uint8_t shape = in.Byte();
  const bool sameImage = (shape & 1) != 0 && df == sf && df < 8;
  const int form = (shape >> 1) & 3;
  if (df > 7 || sf > 7) {  // refused before anything is locked: nothing may change
    TestImage dst(DPF_RGB24, 3, 3, 0, false), src(DPF_RGB24, 3, 3, 0, false);
    Blit(op, dst.Image(), src.Image(), 0, 0, 3, 3, 0, 0, 3, 3, 0);
    return;
  }
  const int dw0 = in.Byte() % 40, dh0 = in.Byte() % 24;
  const int dpad = in.Byte() % 8;
  const bool dflip = (in.Byte() & 1) != 0;
  TestImage dst(df, dw0, dh0, dpad, dflip);
  const int sw0 = in.Byte() % 40, sh0 = in.Byte() % 24;
  const int spad = in.Byte() % 8;
  const bool sflip = (in.Byte() & 1) != 0;
  TestImage srcImage(sf, sw0, sh0, spad, sflip);
  Rng rng(in.Word());
  dst.Randomize(rng);
  srcImage.Randomize(rng);
  TestImage& src = sameImage ? dst : srcImage;
  const TestImage snapshot(src);
  TestImage expect(dst);

  const int32_t dx = int32_t(in.Value()), dy = int32_t(in.Value());
  const uint32_t dw = in.Value(), dh = in.Value();
  const int32_t sx = int32_t(in.Value()), sy = int32_t(in.Value());
  const uint32_t sw = in.Value(), sh = in.Value();
  const uint8_t arg = in.Byte();
  const bool is16 = DpfBytesPerPixel(uint32_t(df)) == 2 && df == sf;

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
    DimgBltCopy16(dst.Image().Lock(), dst.Image(), dx, dy, dw, dh, src.Image().Lock(),
                  src.Image(), sx, sy, sw, sh, arg);
    RefBlit(kConvert, expect, snapshot, dx, dy, dw, dh, sx, sy, sw, sh, arg);
  } else {
    Blit(op, dst.Image(), src.Image(), dx, dy, dw, dh, sx, sy, sw, sh, arg);
    RefBlit(op, expect, snapshot, dx, dy, dw, dh, sx, sy, sw, sh, arg);
  }
  Check(dst.Buffer() == expect.Buffer());
  if (!sameImage)
    Check(srcImage.Buffer() == snapshot.Buffer());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  Input in(data + 1, size - 1);
  if (data[0] & 1)
    FuzzClippers(in);
  else
    FuzzBlit(in);
  return 0;
}
