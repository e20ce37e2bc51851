// Speed of the blitter's hot operations next to pixman and SDL2 doing the
// same work, and memcpy of the same bytes, measured in one run.
//
// Each row prints destination megapixels per second: ours, pixman, SDL2
// (where they have the operation; "-" where not, or in the Windows build,
// which has neither), memcpy, and ours against the faster of pixman and SDL2
// and against memcpy.
// The memcpy column copies half the bytes the operation reads and writes per
// pixel (a copy reads and writes each byte), so /memcpy is the operation's
// speed against moving its own bytes.
// Each figure is the best of several timed rounds of at least 10 ms; the
// four contenders of a row take their rounds in turn, so a change in the
// machine's load falls on all of them alike. Sources are 640 × 480 at most,
// destinations 960 × 720 at most, and memcpy copies as many pixels as the
// row's destination has. HAL rows call the routine once per span of 24, 64
// or 640 pixels over a 640 × 480 frame, and so do the references.
//
//   blit_bench [filter [rounds [set]]]   runs the rows whose name contains
//                                  filter (all for ""), with 7 rounds by
//                                  default, and the HAL routine set named
//                                  (plain, sse2, avx2 or avx512; the best
//                                  one the processor has by default)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/dmath.h"
#include "blit/dhal.h"
#include "blit/dimg16.h"
#include "blit/dimgblt.h"
#include "image/dimage.h"

#ifdef KS_BENCH_PIXMAN
#include <pixman.h>

#include "blit_pixman_formats.h"
#endif
#ifdef KS_BENCH_SDL2
#include <SDL.h>
#endif

using namespace kevra;

namespace {

using Clock = std::chrono::steady_clock;
// Each memcpy contender stores one destination byte here; the volatile store keeps the copies from
// being optimised away.
volatile uint32_t g_sink;

// Rounds per contender; main raises any value below 1 to 1.
int g_rounds = 7;

// The contenders of one row: ours, pixman, SDL2, memcpy (empty where absent).
enum { kOurs, kPixman, kSdl, kMemcpy, kContenders };
using Contenders = std::function<void()>[kContenders];

// Megapixels per second of each contender, which moves `pixels` destination
// pixels per call; rounds alternate between the contenders.
void Measure(const Contenders& fns, double pixels, double* out) {
    // Starts far above any real time per call, so the first timed round always replaces it.
    double best[kContenders];
    for (int k = 0; k < kContenders; ++k) {
        best[k] = 1e30;
        // Absent contenders are empty functions and are neither warmed nor timed, and their result
        // is 0.
        if (fns[k])
            fns[k]();  // warm caches and lazy set-up
    }
    // Within each round every contender takes its turn before the next round starts, so a change
    // in machine load falls on all of them.
    for (int round = 0; round < g_rounds; ++round)
        for (int k = 0; k < kContenders; ++k) {
            if (!fns[k])
                continue;
            int64_t reps = 0;
            const auto t0 = Clock::now();
            double secs;
            // Calls are repeated until at least 10 ms have passed, so that very fast calls are not
            // lost in the clock's resolution.
            do {
                fns[k]();
                ++reps;
                secs = std::chrono::duration<double>(Clock::now() - t0).count();
            } while (secs < 0.01);
            // Keeps the best time per call over all rounds; the best round is the one least
            // disturbed by other load.
            best[k] = std::min(best[k], secs / double(reps));
        }
    // Destination pixels per best call time gives megapixels per second; for example, 307200
    // pixels in 1 ms per call gives 307.2.
    for (int k = 0; k < kContenders; ++k)
        out[k] = fns[k] ? pixels / best[k] / 1e6 : 0;
}

struct Image {
    Image(int format, int w, int h) {
        image.Create(uint32_t(w), uint32_t(h), uint32_t(format));
        uint8_t* p = image.LockMemory();
        // Fills every byte of each row, padding included, with a pattern that changes from byte to
        // byte, so no operation meets uniform or all-zero pixels.
        for (size_t i = 0; i < size_t(image.GetPitch()) * size_t(h); ++i)
            p[i] = uint8_t(i * 131 + (i >> 9));
    }
    DMemImage image;
};

#ifdef KS_BENCH_PIXMAN
// Gives pixman an image over the same pixel memory, so its composite writes into the destination
// that ours writes to.
pixman_image_t* Wrap(DMemImage& image, int format) {
    return pixman_image_create_bits(PixmanFormat(format), image.GetWidth(), image.GetHeight(),
                                                                    reinterpret_cast<uint32_t*>(image.Lock()), image.GetPitch());
}
#endif
#ifdef KS_BENCH_SDL2
// Formats that SDL2 does not match here map to 0.
uint32_t SdlFormat(int format) {
    switch (format) {
        case DPF_RGBA32: return SDL_PIXELFORMAT_RGBA32;
        case DPF_RGB24: return SDL_PIXELFORMAT_RGB24;
        case DPF_BGRA32: return SDL_PIXELFORMAT_BGRA32;
        case DPF_BGR24: return SDL_PIXELFORMAT_BGR24;
        case DPF_ARGB1555: return SDL_PIXELFORMAT_ARGB1555;
        case DPF_ARGB4444: return SDL_PIXELFORMAT_ARGB4444;
        case DPF_RGB565: return SDL_PIXELFORMAT_RGB565;
        default: return 0;
    }
}
// Wraps the existing pixels without copying them.
SDL_Surface* Surface(DMemImage& image, int format) {
    return SDL_CreateRGBSurfaceWithFormatFrom(image.Lock(), image.GetWidth(), image.GetHeight(),
                                                                                        image.GetBitsPerPixel(), image.GetPitch(),
                                                                                        SdlFormat(format));
}
#endif

#ifndef KS_BENCH_PIXMAN
using pixman_image_t = void;
#endif
#ifndef KS_BENCH_SDL2
using SDL_Surface = void;
#endif

// Frees the references' images made for one row (null where not made).
void Release(pixman_image_t* ps, pixman_image_t* pd, SDL_Surface* ss, SDL_Surface* ds) {
#ifdef KS_BENCH_PIXMAN
    // Only images that were actually created are released; unused slots stay null.
    for (pixman_image_t* p : {ps, pd})
        if (p)
            pixman_image_unref(p);
#else
    (void)ps;
    (void)pd;
#endif
#ifdef KS_BENCH_SDL2
    for (SDL_Surface* p : {ss, ds})
        if (p)
            SDL_FreeSurface(p);
#else
    (void)ss;
    (void)ds;
#endif
}

struct Row {
    std::string name;
    double ours = 0, pixman = 0, sdl = 0, memcpy = 0;
    // Each function is called with no arguments and captures its row's images by reference, so it
    // must be run before those images go out of scope.
    Contenders fns;
    // Times the contenders set in fns.
    void Run(double pixels) {
        // Measure writes one figure per contender, with 0 for each empty one.
        double out[kContenders];
        Measure(fns, pixels, out);
        ours = out[kOurs];
        pixman = out[kPixman];
        sdl = out[kSdl];
        memcpy = out[kMemcpy];
    }
};
// Global results storage.
std::vector<Row> g_rows;
// Substring that a row's name must contain to run; empty selects every row.
std::string g_filter;

bool Wanted(const std::string& name) {
    return g_filter.empty() || name.find(g_filter) != std::string::npos;
}

void Print(const Row& r) {
    // Zero marks a contender that was not timed and is shown as "-".
    auto cell = [](double v) {
        char b[16];
        if (v <= 0)
            std::snprintf(b, sizeof b, "%9s", "-");
        else
            std::snprintf(b, sizeof b, "%9.0f", v);
        return std::string(b);
    };
    // The ratio is taken against the faster of the two libraries; when neither ran, ref is 0 and
    // the ratio is shown as "-".
    const double ref = std::max(r.pixman, r.sdl);
    char ratios[64];
    // std::to_string gives six decimals, and the first five characters are kept: 1.234567 becomes
    // "1.234x".
    std::snprintf(ratios, sizeof ratios, "%8s %8.2f",
                                ref > 0 ? (std::to_string(r.ours / ref).substr(0, 5) + "x").c_str() : "-",
                                r.ours / r.memcpy);
    std::printf("%-44s %s %s %s %s %s\n", r.name.c_str(), cell(r.ours).c_str(),
                            cell(r.pixman).c_str(), cell(r.sdl).c_str(), cell(r.memcpy).c_str(), ratios);
    // Flushes each row as soon as it is measured, so long runs show their progress.
    std::fflush(stdout);
}

// memcpy touching the same bytes per pixel as the operation (`touched`:
// bytes read plus bytes written), so copying half of them, over a w × h frame
// in spans of `span` pixels (frames up to 960 × 720).
std::function<void()> MemcpyFn(int touched, int w, int h, int span) {
    // Two static buffers shared by every row. Each holds 960 × 720 × 4 bytes, enough for a 960 ×
    // 720 frame when up to 8 bytes per pixel are touched, since only half of them are copied.
    static std::vector<uint8_t> a(960 * 720 * 4), b(960 * 720 * 4);
    // Half the touched bytes per pixel: a copy reads and writes each byte it moves. For example,
    // touched 4 over 640 pixels copies 1280 bytes per row.
    const size_t rowBytes = size_t(w) * size_t(touched) / 2;
    return [=] {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; x += span) {
                // Each copy covers one span's bytes, and the last span of a row stops at w. With
                // span 1 << 20, a row is copied in a single call.
                const size_t at = size_t(x) * size_t(touched) / 2;
                const size_t end = size_t(std::min(x + span, w)) * size_t(touched) / 2;
                std::memcpy(b.data() + y * rowBytes + at, a.data() + y * rowBytes + at, end - at);
            }
        // Reads one copied byte into the volatile sink, so the copies have an observable result.
        g_sink = b[7];
    };
}

// ---- Conversions -----------------------------------------------------------

enum BltKind { kConvert, kColor, kColorConstAlpha, kAlpha, kAlphaFromGreen };
// Indexed by BltKind.
const char* const kKindNames[] = {"Convert", "Color", "ColorConstAlpha", "Alpha",
                                                                    "AlphaFromGreen"};
// Indexed by the pixel format value passed to Conversion.
const char* const kFormatNames[] = {"RGBA32", "RGB24",    "BGRA32", "BGR24",
                                                                        "ARGB1555", "ARGB4444", "RGB565", "YCbCr24"};

void Conversion(BltKind kind, int df, int sf, int w, int h, int dw, int dh, bool refs) {
    // Produces names such as "Convert RGB565<-BGRA32 640x480", with " to 800x600" added when the
    // destination size differs.
    char name[96];
    std::snprintf(name, sizeof name, "%s %s<-%s %dx%d%s", kKindNames[kind], kFormatNames[df],
                                kFormatNames[sf], w, h,
                                (dw != w || dh != h) ? (" to " + std::to_string(dw) + "x" + std::to_string(dh)).c_str()
                                                                          : "");
    // The name is built first so that the filter can skip a row before any images are made.
    if (!Wanted(name))
        return;
    // The source is w × h; the destination is dw × dh, and its pixels are what the row counts.
    Image src(sf, w, h), dst(df, dw, dh);
    Row row;
    row.name = name;
    const double px = double(dw) * dh;
    // Every one of our blits maps the whole source rectangle onto the whole destination rectangle,
    // scaling when the sizes differ.
    row.fns[kOurs] = [&] {
                switch (kind) {
                    case kConvert: DimgBltConvert(dst.image, src.image, 0, 0, dw, dh, 0, 0, w, h); break;
                    case kColor: DimgBltColor(dst.image, src.image, 0, 0, dw, dh, 0, 0, w, h); break;
                    case kColorConstAlpha:
                        DimgBltColorConstAlpha(dst.image, src.image, 0, 0, dw, dh, 0, 0, w, h, 255);
                        break;
                    case kAlpha: DimgBltAlpha(dst.image, src.image, 0, 0, dw, dh, 0, 0, w, h); break;
                    case kAlphaFromGreen:
                        DimgBltAlphaFromGreen(dst.image, src.image, 0, 0, dw, dh, 0, 0, w, h);
                        break;
                }
            };
    // pixman and SDL2 only for the full conversion (what their SRC composite
    // and pixel conversion do).
    pixman_image_t* ps = nullptr;
    pixman_image_t* pd = nullptr;
    SDL_Surface* ss = nullptr;
    SDL_Surface* ds = nullptr;
    // The libraries join only when the operation is a plain conversion, or a constant-alpha copy
    // into a destination format without alpha.
    if (refs && (kind == kConvert || (kind == kColorConstAlpha && !DpfHasAlpha(uint32_t(df))))) {
#ifdef KS_BENCH_PIXMAN
        ps = Wrap(src.image, sf);
        pd = Wrap(dst.image, df);
        // pixman's transform maps destination pixels to source pixels, so the scale is source over
        // destination, e.g. 640 / 800 = 0.8. Nearest filtering matches an unsmoothed stretch.
        if (dw != w || dh != h) {
            pixman_transform_t t;
            pixman_transform_init_scale(&t, pixman_double_to_fixed(double(w) / dw),
                                                                    pixman_double_to_fixed(double(h) / dh));
            pixman_image_set_transform(ps, &t);
            pixman_image_set_filter(ps, PIXMAN_FILTER_NEAREST, nullptr, 0);
        }
        row.fns[kPixman] = [&] {
            pixman_image_composite32(PIXMAN_OP_SRC, ps, nullptr, pd, 0, 0, 0, 0, 0, 0, dw, dh);
        };
#endif
#ifdef KS_BENCH_SDL2
        // Equal sizes use SDL2's direct pixel conversion; scaled cells use a scaled blit on
        // surfaces with blending off, so they copy rather than blend.
        if (dw == w && dh == h) {
            row.fns[kSdl] = [&] {
                SDL_ConvertPixels(w, h, SdlFormat(sf), src.image.Lock(), src.image.GetPitch(),
                                                    SdlFormat(df), dst.image.Lock(), dst.image.GetPitch());
            };
        } else {
            ss = Surface(src.image, sf);
            ds = Surface(dst.image, df);
            SDL_SetSurfaceBlendMode(ss, SDL_BLENDMODE_NONE);
            row.fns[kSdl] = [&] {
                SDL_Rect sr{0, 0, w, h}, dr{0, 0, dw, dh};
                SDL_BlitScaled(ss, &sr, ds, &dr);
            };
        }
#endif
    }
    // Bytes touched are the source and destination bytes per pixel. The span is larger than any
    // row, so memcpy copies whole rows.
    row.fns[kMemcpy] =
            MemcpyFn(DpfBytesPerPixel(uint32_t(df)) + DpfBytesPerPixel(uint32_t(sf)), dw, dh, 1 << 20);
    row.Run(px);
    // Runs only after the timing, because the contenders use these images.
    Release(ps, pd, ss, ds);
    Print(row);
}

// ---- HAL spans --------------------------------------------------------------

enum HalOp { kCopy, kKey, kBlendLevel, kBlendAlpha, kBlendGlobal, kAdd, kSub, kHalf, kWipe, kFill };

void Hal(HalOp op, int format, int span, uint32_t level) {
    static const char* const names[] = {"Copy",  "CopyKey16", "BlendLevel16", "BlendAlpha16",
                                                                            "BlendAlphaGlobal16", "Add16", "Sub16", "Half16",
                                                                            "CopyWipe16", "Fill16"};
    char name[96];
    // Produces names such as "HAL BlendLevel16 565 L8 span 64"; only the constant-level operations
    // show their level.
    std::snprintf(name, sizeof name, "HAL %s %s%s span %d", names[op],
                                format == 6 ? "565" : "555",
                                (op == kBlendLevel || op == kBlendGlobal) ? (" L" + std::to_string(level)).c_str()
                                                                                                                    : "",
                                span);
    if (!Wanted(name))
        return;
    // Every HAL row works over one 640 × 480 frame; format 6 selects 565 and any other value
    // selects 1555.
    const int W = 640, H = 480;
    const int df = format == 6 ? DPF_RGB565 : DPF_ARGB1555;
    Image src(df, W, H), dst(df, W, H), alpha(DPF_RGB24, W, H);
    std::vector<uint8_t> levels(W);
    std::vector<uint16_t> wipe(W);
    // Per-pixel levels fall in 0..31, and the wipe values all have their top bit set. Both are
    // indexed by x, so each span reads the entries for its own columns.
    for (int x = 0; x < W; ++x) {
        levels[x] = uint8_t((x * 7) % 32);
        wipe[x] = uint16_t(0x8000 + (x * 97) % 32768);
    }
    Row row;
    row.name = name;
    const double px = double(W) * H;
    // Cuts each row into spans of at most `span` pixels, with a shorter last span. For example,
    // span 24 gives 26 full spans and one of 16 pixels per 640-pixel row.
    auto each = [&](const auto& f) {
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; x += span)
                f(x, y, std::min(span, W - x));
    };
    // Pixel addresses worked out inline, so that the loop around the calls
    // costs as little as memcpy's.
    uint8_t* const dBase = dst.image.GetPixelAddress(0, 0);
    // The pitch is the distance between the first pixels of rows 0 and 1.
    const uint8_t* const sBase = src.image.GetPixelAddress(0, 0);
    const ptrdiff_t dPitch = dst.image.GetPixelAddress(0, 1) - dBase;
    const ptrdiff_t sPitch = src.image.GetPixelAddress(0, 1) - sBase;
    auto d16 = [&](int x, int y) { return reinterpret_cast<uint16_t*>(dBase + y * dPitch + x * 2); };
    auto s16 = [&](int x, int y) {
        return reinterpret_cast<const uint16_t*>(sBase + y * sPitch + x * 2);
    };
    // One HAL call per span, with addresses worked out from the bases, so only the routine's own
    // cost grows with the number of calls.
    row.fns[kOurs] = [&] {
                each([&](int x, int y, int n) {
                    switch (op) {
                        case kCopy: DhalCopy(d16(x, y), s16(x, y), size_t(n) * 2); break;
                        case kKey: DhalCopyKey16(d16(x, y), s16(x, y), n, 0x1234); break;
                        case kBlendLevel: DhalBlendLevel16(d16(x, y), s16(x, y), n, level); break;
                        case kBlendAlpha: DhalBlendAlpha16(d16(x, y), s16(x, y), n, levels.data() + x); break;
                        case kBlendGlobal:
                            DhalBlendAlphaGlobal16(d16(x, y), s16(x, y), n, level, levels.data() + x);
                            break;
                        case kAdd: DhalAdd16(d16(x, y), s16(x, y), n); break;
                        case kSub: DhalSub16(d16(x, y), s16(x, y), n); break;
                        case kHalf: DhalHalf16(d16(x, y), s16(x, y), n); break;
                        case kWipe: DhalCopyWipe16(d16(x, y), s16(x, y), n, wipe.data() + x, 16000); break;
                        case kFill: DhalFill16(d16(x, y), n, 0x1234); break;
                    }
                });
            };
    pixman_image_t* ps = nullptr;
    pixman_image_t* pd = nullptr;
    // The mask stays null for operations without one, and pixman's composite then uses the source
    // alone.
    pixman_image_t* mask = nullptr;
    SDL_Surface* ss = nullptr;
    SDL_Surface* ds = nullptr;
    // An a8 mask the size of the frame, with bytes W apart per row; it is filled only when pixman
    // is built in.
    std::vector<uint8_t> a8(size_t(W) * H);
#ifdef KS_BENCH_PIXMAN
    {
        // The same work where pixman has it: SRC copy, ADD, OVER through a solid
        // mask (constant level) or an a8 mask (per-pixel levels).
        pixman_op_t pop = PIXMAN_OP_SRC;
        bool have = true;
        for (size_t i = 0; i < a8.size(); ++i)
            a8[i] = uint8_t((i * 7) % 256);
        switch (op) {
            case kCopy: break;
            case kAdd: pop = PIXMAN_OP_ADD; break;
            case kBlendLevel: {
                pop = PIXMAN_OP_OVER;
                // The level scale is inverted into the mask's alpha: level 0 gives 0xFFFF (the
                // source only), 31 gives 0, and 16 gives 15 × 65535 / 31 = 31710.
                pixman_color_t c{0, 0, 0, uint16_t((31 - std::min(level, 31u)) * 0xFFFF / 31)};
                mask = pixman_image_create_solid_fill(&c);
                break;
            }
            case kBlendAlpha:
            case kBlendGlobal:
                pop = PIXMAN_OP_OVER;
                mask = pixman_image_create_bits(PIXMAN_a8, W, H, reinterpret_cast<uint32_t*>(a8.data()), W);
                break;
            default: have = false;
        }
        // Key, Sub, Half, Wipe and Fill have no pixman counterpart here, so their rows show "-"
        // for pixman.
        if (have) {
            ps = Wrap(src.image, df);
            pd = Wrap(dst.image, df);
            // For the 555 rows, the images Wrap made are replaced by x1r5g5b5 images over the same
            // memory, which ignore the top bit.
            if (format == 4) {  // the 555 layout: x1r5g5b5
                pixman_image_unref(ps);
                pixman_image_unref(pd);
                ps = pixman_image_create_bits(PIXMAN_x1r5g5b5, W, H,
                                                                            reinterpret_cast<uint32_t*>(src.image.Lock()),
                                                                            src.image.GetPitch());
                pd = pixman_image_create_bits(PIXMAN_x1r5g5b5, W, H,
                                                                            reinterpret_cast<uint32_t*>(dst.image.Lock()),
                                                                            dst.image.GetPitch());
            }
            // The operator is captured by value. Each span is composited as an n × 1 rectangle at
            // the same position in source, mask and destination, so its call count matches ours.
            row.fns[kPixman] = [&, pop] {
                each([&](int x, int y, int n) {
                    pixman_image_composite32(pop, ps, mask, pd, x, y, x, y, x, y, n, 1);
                });
            };
        }
    }
#endif
#ifdef KS_BENCH_SDL2
    {
        // SDL2: plain blit, colour key, alpha modulation (constant level; 128 is
        // its half blend), additive blend.
        ss = Surface(src.image, format == 6 ? DPF_RGB565 : DPF_ARGB1555);
        ds = Surface(dst.image, format == 6 ? DPF_RGB565 : DPF_ARGB1555);
        // For the 555 rows, the surfaces are rebuilt as RGB555 over the same memory, which ignores
        // the top bit.
        if (format == 4) {
            SDL_FreeSurface(ss);
            SDL_FreeSurface(ds);
            ss = SDL_CreateRGBSurfaceWithFormatFrom(src.image.Lock(), W, H, 16, src.image.GetPitch(),
                                                                                            SDL_PIXELFORMAT_RGB555);
            ds = SDL_CreateRGBSurfaceWithFormatFrom(dst.image.Lock(), W, H, 16, dst.image.GetPitch(),
                                                                                            SDL_PIXELFORMAT_RGB555);
        }
        bool have = true;
        // Blending is off by default, so plain copies and colour-keyed copies are not blended;
        // only the blend cases turn it back on.
        SDL_SetSurfaceBlendMode(ss, SDL_BLENDMODE_NONE);
        switch (op) {
            case kCopy: break;
            // Uses the same key value as our CopyKey16 call.
            case kKey: SDL_SetColorKey(ss, SDL_TRUE, 0x1234); break;
            case kBlendLevel:
                SDL_SetSurfaceBlendMode(ss, SDL_BLENDMODE_BLEND);
                // The level is scaled the same inverted way onto SDL's 0..255 alpha: level 8 gives
                // 23 × 255 / 31 = 189.
                SDL_SetSurfaceAlphaMod(ss, uint8_t((31 - std::min(level, 31u)) * 255 / 31));
                break;
            case kHalf:
                SDL_SetSurfaceBlendMode(ss, SDL_BLENDMODE_BLEND);
                SDL_SetSurfaceAlphaMod(ss, 128);
                break;
            case kAdd: SDL_SetSurfaceBlendMode(ss, SDL_BLENDMODE_ADD); break;
            default: have = false;
        }
        // Without a counterpart the surfaces are still made, and Release frees them after the row.
        if (have)
            row.fns[kSdl] = [&] {
                each([&](int x, int y, int n) {
                    SDL_Rect sr{x, y, n, 1}, dr{x, y, n, 1};
                    SDL_BlitSurface(ss, &sr, ds, &dr);
                });
            };
    }
#endif
    // Bytes read and written per pixel: destination, source, levels.
    const int touched = op == kFill ? 2
                                            : op == kCopy ? 4
                                            : op == kBlendAlpha || op == kBlendGlobal ? 7
                                            : op == kWipe ? 8
                                                                        : 6;
    // Bytes touched per pixel: Fill writes 2; Copy reads 2 and writes 2; per-pixel blends read and
    // write the destination (4), read the source (2) and one level byte (1), giving 7; Wipe adds a
    // 2-byte wipe entry to 6, giving 8; the other operations read and write the destination and
    // read the source, giving 6.
    row.fns[kMemcpy] = MemcpyFn(touched, W, H, span);
    row.Run(px);
    Release(ps, pd, ss, ds);
    // The mask is created apart from the images, so it is released on its own.
    Release(mask, nullptr, nullptr, nullptr);
    Print(row);
}

// ---- Stretches and rotation -----------------------------------------------------

void Stretch(const char* what, int format, int dw, int dh) {
    char name[96];
    // Produces names such as "Stretch16 565 640x480 to 320x240"; every other format is labelled
    // 1555.
    std::snprintf(name, sizeof name, "%s %s 640x480 to %dx%d", what,
                                format == DPF_RGB565 ? "565" : "1555", dw, dh);
    if (!Wanted(name))
        return;
    // SmoothStretch rows use the smooth routine for their format and a bilinear pixman filter; the
    // others use nearest sampling.
    const bool smooth = std::strcmp(what, "SmoothStretch") == 0;
    Image src(format, 640, 480), dst(format, dw, dh);
    Row row;
    row.name = name;
    const double px = double(dw) * dh;
    row.fns[kOurs] = [&] {
                uint8_t* d = dst.image.Lock();
                const uint8_t* s = src.image.Lock();
                if (!smooth)
                    DimgStretch16(d, dst.image, 0, 0, dw, dh, s, src.image, 0, 0, 640, 480);
                else if (format == DPF_RGB565)
                    DimgSmoothStretch565(d, dst.image, 0, 0, dw, dh, s, src.image, 0, 0, 640, 480);
                else
                    DimgSmoothStretch1555(d, dst.image, 0, 0, dw, dh, s, src.image, 0, 0, 640, 480);
            };
    pixman_image_t* ps = nullptr;
    pixman_image_t* pd = nullptr;
    SDL_Surface* ss = nullptr;
    SDL_Surface* ds = nullptr;
#ifdef KS_BENCH_PIXMAN
    {
        ps = Wrap(src.image, format);
        pd = Wrap(dst.image, format);
        pixman_transform_t t;
        pixman_transform_init_scale(&t, pixman_double_to_fixed(640.0 / dw),
                                                                pixman_double_to_fixed(480.0 / dh));
        pixman_image_set_transform(ps, &t);
        pixman_image_set_filter(ps, smooth ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST, nullptr,
                                                        0);
        row.fns[kPixman] = [&] {
            pixman_image_composite32(PIXMAN_OP_SRC, ps, nullptr, pd, 0, 0, 0, 0, 0, 0, dw, dh);
        };
    }
#endif
#ifdef KS_BENCH_SDL2
    // SDL2 has only a nearest-sampling scaled blit, so it joins only the unsmoothed rows.
    if (!smooth) {
        ss = Surface(src.image, format);
        ds = Surface(dst.image, format);
        SDL_SetSurfaceBlendMode(ss, SDL_BLENDMODE_NONE);
        row.fns[kSdl] = [&] {
            SDL_Rect sr{0, 0, 640, 480}, dr{0, 0, dw, dh};
            SDL_BlitScaled(ss, &sr, ds, &dr);
        };
    }
#endif
    // Touched is 4 because both formats here are 16 bits: 2 bytes read and 2 written per
    // destination pixel.
    row.fns[kMemcpy] = MemcpyFn(4, dw, dh, 1 << 20);
    row.Run(px);
    Release(ps, pd, ss, ds);
    Print(row);
}

void Rotation(int degrees, float zoom) {
    char name[96];
    std::snprintf(name, sizeof name, "Rotate16 565 640x480 %d deg zoom %.1f", degrees, zoom);
    if (!Wanted(name))
        return;
    Image src(DPF_RGB565, 640, 480), dst(DPF_RGB565, 640, 480);
    // Converts degrees to radians.
    const float angle = float(degrees) * 0.017453292f;
    Row row;
    row.name = name;
    const double px = 640.0 * 480;  // the box covers the whole destination
    // Rotates around the centre of both 640 × 480 images.
    row.fns[kOurs] = [&] { DimgRotate16(dst.image, 320, 240, src.image, 320, 240, angle, zoom); };
    pixman_image_t* ps = nullptr;
    pixman_image_t* pd = nullptr;
#ifdef KS_BENCH_PIXMAN
    {
        ps = Wrap(src.image, DPF_RGB565);
        pd = Wrap(dst.image, DPF_RGB565);
        // Destination to source: translate to the centre, turn back, unzoom.
        pixman_f_transform_t f;
        // The transform is built as a map from destination pixels back to source pixels, so it
        // turns by −angle and scales by 1 / zoom.
        pixman_f_transform_init_translate(&f, -320, -240);
        pixman_f_transform_rotate(&f, nullptr, std::cos(-angle), std::sin(-angle));
        pixman_f_transform_scale(&f, nullptr, 1.0 / zoom, 1.0 / zoom);
        pixman_f_transform_translate(&f, nullptr, 320, 240);
        pixman_transform_t t;
        // Converts the floating-point matrix to the fixed-point transform that
        // pixman_image_set_transform takes.
        pixman_transform_from_pixman_f_transform(&t, &f);
        pixman_image_set_transform(ps, &t);
        pixman_image_set_filter(ps, PIXMAN_FILTER_NEAREST, nullptr, 0);
        row.fns[kPixman] = [&] {
            pixman_image_composite32(PIXMAN_OP_SRC, ps, nullptr, pd, 0, 0, 0, 0, 0, 0, 640, 480);
        };
    }
#endif
    // Counts the full 640 × 480 destination, as the row's pixel figure does.
    row.fns[kMemcpy] = MemcpyFn(4, 640, 480, 1 << 20);
    row.Run(px);
    Release(ps, pd, nullptr, nullptr);
    Print(row);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1)
        g_filter = argv[1];
    // A rounds argument that is not a positive number becomes 1.
    if (argc > 2)
        g_rounds = std::max(1, std::atoi(argv[2]));
    if (argc > 3) {
        const std::string set = argv[3];
        // A set name that is not recognised selects kAuto, the best set the processor has.
        DhalSetPreferred(set == "plain"    ? DhalSet::kPlain
                         : set == "sse2"   ? DhalSet::kSse2
                         : set == "avx2"   ? DhalSet::kAvx2
                         : set == "avx512" ? DhalSet::kAvx512
                                           : DhalSet::kAuto);
    }
    DmathInit();
    DimgInitYCbCrTables();
    // The HAL is set up for format 6 for the 565 rows; the 555 rows below release it and set it up
    // again for format 4.
    if (!DhalInit(6))
        return 1;
    // Reports the set the HAL actually chose, which can differ from the one asked for.
    std::printf("HAL set: %s\n", DhalCurrentSet() == DhalSet::kAvx512 ? "AVX-512"
                                                              : DhalCurrentSet() == DhalSet::kAvx2 ? "AVX2"
                                                              : DhalCurrentSet() == DhalSet::kSse2 ? "SSE2"
                                                                                                                                        : "plain");
    // The column widths match Print's: 44 for the name, 9 for each speed and 8 for each ratio.
    std::printf("%-44s %9s %9s %9s %9s %8s %8s\n", "Mpix/s", "ours", "pixman", "SDL2", "memcpy",
                            "/best", "/memcpy");

    // Loading images into the screen formats and the texture format.
    Conversion(kConvert, DPF_RGB565, DPF_BGRA32, 640, 480, 640, 480, true);
    // Each call is skipped unless its generated name matches the filter.
    Conversion(kConvert, DPF_BGRA32, DPF_RGB565, 640, 480, 640, 480, true);
    Conversion(kConvert, DPF_BGRA32, DPF_RGB24, 640, 480, 640, 480, true);
    Conversion(kConvert, DPF_BGRA32, DPF_BGR24, 640, 480, 640, 480, true);
    Conversion(kConvert, DPF_BGRA32, DPF_RGBA32, 640, 480, 640, 480, true);
    Conversion(kConvert, DPF_RGB565, DPF_RGB24, 640, 480, 640, 480, true);
    Conversion(kConvert, DPF_RGB565, DPF_BGR24, 640, 480, 640, 480, true);
    Conversion(kConvert, DPF_RGB565, DPF_RGBA32, 640, 480, 640, 480, true);
    Conversion(kConvert, DPF_ARGB1555, DPF_BGRA32, 640, 480, 640, 480, true);
    Conversion(kConvert, DPF_ARGB1555, DPF_RGB24, 640, 480, 640, 480, true);
    Conversion(kColorConstAlpha, DPF_RGB565, DPF_RGB24, 640, 480, 640, 480, true);
    Conversion(kColorConstAlpha, DPF_BGRA32, DPF_RGB24, 640, 480, 640, 480, false);
    Conversion(kColor, DPF_ARGB1555, DPF_RGB24, 640, 480, 640, 480, false);
    Conversion(kAlphaFromGreen, DPF_BGRA32, DPF_RGB24, 640, 480, 640, 480, false);
    Conversion(kAlpha, DPF_ARGB4444, DPF_RGBA32, 640, 480, 640, 480, false);
    // A same-format conversion, whose speed can be read against memcpy of the same bytes.
    Conversion(kConvert, DPF_RGB565, DPF_RGB565, 640, 480, 640, 480, true);
    // Texture uploads.
    Conversion(kConvert, DPF_ARGB4444, DPF_BGRA32, 256, 256, 256, 256, true);
    // A 256 × 256 same-format conversion, as for texture uploads.
    Conversion(kConvert, DPF_BGRA32, DPF_BGRA32, 256, 256, 256, 256, true);
    Conversion(kConvert, DPF_RGB565, DPF_BGRA32, 256, 256, 256, 256, true);
    // Image writers.
    Conversion(kConvert, DPF_BGR24, DPF_RGB565, 640, 480, 640, 480, true);
    Conversion(kConvert, DPF_RGB24, DPF_RGB565, 640, 480, 640, 480, true);
    Conversion(kConvert, DPF_RGB24, DPF_YCbCr24, 640, 480, 640, 480, false);
    // One stretched cell.
    Conversion(kConvert, DPF_BGRA32, DPF_RGB24, 640, 480, 800, 600, true);

    // The 565 rows run first under the HAL set up for format 6, and the 555 rows follow after it
    // is set up again for format 4.
    for (int format : {6, 4}) {
        if (format == 4) {
            DhalRelease();
            if (!DhalInit(4))
                return 1;
        }
        for (int span : {24, 64, 640}) {
            Hal(kCopy, format, span, 0);
            Hal(kKey, format, span, 0);
            // The constant blend is measured at four levels, from the full source (0) to the full
            // destination (31).
            for (uint32_t level : {0u, 8u, 16u, 31u})
                Hal(kBlendLevel, format, span, level);
            Hal(kBlendAlpha, format, span, 0);
            Hal(kBlendGlobal, format, span, 8);
            Hal(kAdd, format, span, 0);
            Hal(kSub, format, span, 0);
            Hal(kHalf, format, span, 0);
            Hal(kWipe, format, span, 0);
            Hal(kFill, format, span, 0);
        }
    }
    // The stretch and rotation rows below do not use the HAL set-up.
    DhalRelease();

    // The stretch rows go from 640 × 480 to a smaller and a larger destination.
    Stretch("Stretch16", DPF_RGB565, 320, 240);
    Stretch("Stretch16", DPF_RGB565, 960, 720);
    Stretch("SmoothStretch", DPF_RGB565, 800, 600);
    Stretch("SmoothStretch", DPF_RGB565, 320, 240);
    Stretch("SmoothStretch", DPF_ARGB1555, 800, 600);
    Stretch("SmoothStretch", DPF_ARGB1555, 320, 240);
    // Rotations of 30 degrees at two zooms, plus a rotation of zero degrees for comparison.
    Rotation(30, 1.0f);
    Rotation(30, 2.0f);
    Rotation(0, 1.0f);
    return 0;
}
