// Speed of the blit cells the engine runs most, next to pixman's SRC
// composite of the same format pair (pixman widens 16-bit fields by repeating
// bits and keeps six bits of 565 green, so it is a speed reference there, not
// an oracle). Destination pixels per second; images are cache-resident at
// 640 × 480 and 256 × 256.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <vector>

#include "blit/dimgblt.h"
#include "blit_pixman_formats.h"
#include "graphics/dimage.h"

using namespace kevra;

namespace {

struct Image {
  Image(int format, int w, int h) {
    image.Create(uint32_t(w), uint32_t(h), uint32_t(format));
    uint8_t* p = image.LockMemory();
    for (size_t i = 0; i < size_t(image.GetPitch()) * size_t(h); ++i)
      p[i] = uint8_t(i * 131 + (i >> 9));
  }
  DMemImage image;
};

pixman_image_t* Wrap(DMemImage& image) {
  return pixman_image_create_bits(PixmanFormat(image.GetFormat()), image.GetWidth(),
                                  image.GetHeight(), reinterpret_cast<uint32_t*>(image.Lock()),
                                  image.GetPitch());
}

enum Kind { kConvert, kColor, kAlpha, kAlphaFromGreen, kPixman };

// args: kind, destination format, source format, width, height,
// destination width and height (stretch when they differ).
void BM_Blit(benchmark::State& state) {
  const Kind kind = Kind(state.range(0));
  const int df = int(state.range(1)), sf = int(state.range(2));
  const int sw = int(state.range(3)), sh = int(state.range(4));
  const int dw = int(state.range(5)), dh = int(state.range(6));
  Image src(sf, sw, sh), dst(df, dw, dh);
  pixman_image_t* ps = kind == kPixman ? Wrap(src.image) : nullptr;
  pixman_image_t* pd = kind == kPixman ? Wrap(dst.image) : nullptr;
  if (ps && (sw != dw || sh != dh)) {
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(double(sw) / dw),
                                pixman_double_to_fixed(double(sh) / dh));
    pixman_image_set_transform(ps, &t);
    pixman_image_set_filter(ps, PIXMAN_FILTER_NEAREST, nullptr, 0);
  }
  for (auto _ : state) {
    switch (kind) {
      case kConvert:
        DimgBltConvert(dst.image, src.image, 0, 0, dw, dh, 0, 0, sw, sh);
        break;
      case kColor: DimgBltColor(dst.image, src.image, 0, 0, dw, dh, 0, 0, sw, sh); break;
      case kAlpha: DimgBltAlpha(dst.image, src.image, 0, 0, dw, dh, 0, 0, sw, sh); break;
      case kAlphaFromGreen:
        DimgBltAlphaFromGreen(dst.image, src.image, 0, 0, dw, dh, 0, 0, sw, sh);
        break;
      case kPixman:
        pixman_image_composite32(PIXMAN_OP_SRC, ps, nullptr, pd, 0, 0, 0, 0, 0, 0, dw, dh);
        break;
    }
    benchmark::ClobberMemory();
  }
  if (ps) {
    pixman_image_unref(ps);
    pixman_image_unref(pd);
  }
  state.counters["pix/s"] =
      benchmark::Counter(double(dw) * dh * double(state.iterations()), benchmark::Counter::kIsRate);
}

void Pair(benchmark::internal::Benchmark* b, Kind kind, int df, int sf, int w, int h, int dw,
          int dh, bool withPixman) {
  b->Args({kind, df, sf, w, h, dw, dh});
  if (withPixman)
    b->Args({kPixman, df, sf, w, h, dw, dh});
}

void Cases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"op", "dst", "src", "w", "h", "dw", "dh"});
  // Loading and writing: conversions at the screen's size.
  Pair(b, kConvert, DPF_BGRA32, DPF_RGB24, 640, 480, 640, 480, true);
  Pair(b, kConvert, DPF_RGB565, DPF_BGRA32, 640, 480, 640, 480, true);
  Pair(b, kConvert, DPF_BGRA32, DPF_RGB565, 640, 480, 640, 480, true);
  Pair(b, kConvert, DPF_ARGB1555, DPF_BGRA32, 640, 480, 640, 480, true);
  Pair(b, kConvert, DPF_RGBA32, DPF_BGRA32, 640, 480, 640, 480, true);
  Pair(b, kConvert, DPF_RGB565, DPF_RGB565, 640, 480, 640, 480, true);
  Pair(b, kConvert, DPF_BGR24, DPF_RGB565, 640, 480, 640, 480, false);
  Pair(b, kConvert, DPF_RGB24, DPF_YCbCr24, 640, 480, 640, 480, false);
  Pair(b, kColor, DPF_ARGB1555, DPF_RGB24, 640, 480, 640, 480, false);
  Pair(b, kAlphaFromGreen, DPF_BGRA32, DPF_RGB24, 640, 480, 640, 480, false);
  Pair(b, kAlpha, DPF_ARGB4444, DPF_RGBA32, 640, 480, 640, 480, false);
  // Texture uploads.
  Pair(b, kConvert, DPF_ARGB4444, DPF_BGRA32, 256, 256, 256, 256, true);
  Pair(b, kConvert, DPF_BGRA32, DPF_BGRA32, 256, 256, 256, 256, true);
  // One stretched cell, nearest neighbour.
  Pair(b, kConvert, DPF_BGRA32, DPF_RGB24, 640, 480, 800, 600, true);
  Pair(b, kConvert, DPF_RGB565, DPF_RGB565, 640, 480, 320, 240, true);
}

BENCHMARK(BM_Blit)->Apply(Cases);

}  // namespace

BENCHMARK_MAIN();
