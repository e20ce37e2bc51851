// Decode speed of DimgLoad next to the bare libraries' simplest read loop
// into the same pixel layout, measured in one run: a 1920 × 1080 PNG and
// JPEG and a 640 × 480 RNW (its reference reads the same picture as a plain
// PNG). The pictures are generated here: smooth gradients with noise, so
// that the codecs do real work. Each figure is the best of several rounds.
//
//   image_bench [rounds]
#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "base/dfile.h"
#include "graphics/dimgload.h"

using namespace kevra;

namespace {

using Bytes = std::vector<uint8_t>;

// A photo-like RGB picture: gradients, a few soft shapes and noise.
Bytes Picture(int w, int h) {
    // Three bytes per pixel, row-major, with no row padding. The product is taken in size_t.
    Bytes rgb(size_t(w) * size_t(h) * 3);
    // A fixed seed gives the same picture, so the same files, on every run.
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            // Bits 16 to 19 of the generator state give noise in -8..7.
            const int noise = int((seed >> 16) & 15) - 8;
            const int dx = x - w / 2, dy = y - h / 3;
            // Squared distance from (w/2, h/3), divided by 1024 and taken mod 64, makes soft
            // rings. At distance 64 it is 4096 >> 10 = 4.
            const int ring = ((dx * dx + dy * dy) >> 10) & 63;
            uint8_t* p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
            // The clamps keep each channel in 0..255 once noise and ring are added.
            p[0] = uint8_t(std::clamp(x * 255 / w + noise + ring, 0, 255));
            p[1] = uint8_t(std::clamp(y * 255 / h + noise - ring, 0, 255));
            p[2] = uint8_t(std::clamp((x + y) * 128 / (w + h) + 64 + noise, 0, 255));
        }
    return rgb;
}

// libpng write callback: appends each block to the Bytes that png_set_write_fn registered as the
// io pointer.
void PngAppend(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
void PngNoFlush(png_structp) {}

Bytes EncodePng(const Bytes& rgb, int w, int h) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Any libpng error jumps back here, and the benchmark aborts instead of recovering.
    if (setjmp(png_jmpbuf(png)))
        std::abort();
    png_set_write_fn(png, &out, PngAppend, PngNoFlush);
    // 8-bit RGB without interlace, matching Picture's layout byte for byte.
    png_set_IHDR(png, info, uint32_t(w), uint32_t(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y)
        png_write_row(png, const_cast<uint8_t*>(&rgb[size_t(y) * size_t(w) * 3]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes EncodeJpeg(const Bytes& rgb, int w, int h) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // The library allocates mem and sets size as it compresses. The bytes are copied at 259 before
    // the buffer is freed at 261.
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    // Quality 90 with baseline forced.
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(&rgb[size_t(c.next_scanline) * size_t(w) * 3]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    Bytes out(mem, mem + size);
    jpeg_destroy_compress(&c);
    std::free(mem);
    return out;
}

Bytes Scramble(const Bytes& png) {
    Bytes out(png);
    // Each byte is XORed with the low eight bits of its index: byte 1 with 1, byte 256 with 0.
    for (size_t k = 0; k < out.size(); ++k)
        out[k] ^= uint8_t(k);
    const uint8_t tag[8] = {'R', 'N', 'W', 0xCC, 0xBB, 0xAA, 0x99, 0x88};
    // The first eight bytes are then replaced by a fixed tag.
    std::memcpy(out.data(), tag, 8);
    return out;
}

void Save(const std::string& path, const Bytes& b) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(b.data(), 1, b.size(), f) != b.size())
        std::abort();
    std::fclose(f);
}

// ---- The bare libraries, reading the file into one RGB24 block ----

size_t BarePng(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
        std::abort();
    png_init_io(png, f);
    png_read_info(png, info);
    const uint32_t w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    // The block is sized from the header as w × h × 3. This matches the 8-bit RGB rows EncodePng
    // wrote, since no transforms are set.
    std::vector<uint8_t> pixels(size_t(w) * h * 3);
    for (uint32_t y = 0; y < h; ++y)
        png_read_row(png, &pixels[size_t(y) * w * 3], nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return pixels.size();
}

size_t BareJpeg(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    jpeg_decompress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_decompress(&c);
    jpeg_stdio_src(&c, f);
    jpeg_read_header(&c, TRUE);
    c.out_color_space = JCS_RGB;
    c.dct_method = JDCT_FLOAT;  // the IDCT DimgLoad uses
    jpeg_start_decompress(&c);
    // Rows are packed with no padding, as in BarePng.
    const size_t pitch = size_t(c.output_width) * 3;
    std::vector<uint8_t> pixels(pitch * c.output_height);
    while (c.output_scanline < c.output_height) {
        // output_scanline advances with each row read, so each pass reads the next row into place.
        JSAMPROW row = &pixels[size_t(c.output_scanline) * pitch];
        jpeg_read_scanlines(&c, &row, 1);
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    std::fclose(f);
    return pixels.size();
}

size_t Ours(const std::string& path) {
    DFile file;
    DMemImage image;
    // A failed open or decode aborts the run, so a timing is never taken from a failed load.
    if (!file.Open(path.c_str(), DFILE_READ) || !DimgLoad(file, image))
        std::abort();
    // Returns the size of the decoded block, so BestMs has a result to consume.
    return size_t(image.GetHeight()) * size_t(image.GetPitch());
}

// Keeps the minimum over the rounds, in milliseconds. The fastest round is the one least disturbed
// by other load.
double BestMs(const std::function<size_t()>& run, int rounds) {
    double best = 1e30;
    // Storing each result in a volatile keeps the call's result in use.
    volatile size_t sink = 0;
    for (int r = 0; r < rounds; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        sink = sink + run();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    // At least one round; a non-numeric argument makes atoi give 0, and that becomes 1.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::string dir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    // The low 16 bits of a stack address become part of the file names.
    const std::string tag = std::to_string(reinterpret_cast<uintptr_t>(&rounds) & 0xFFFF);
    const std::string png = dir + "/image_bench_" + tag + ".png";
    const std::string jpg = dir + "/image_bench_" + tag + ".jpg";
    const std::string rnw = dir + "/image_bench_" + tag + ".rnw";
    const std::string small = dir + "/image_bench_" + tag + "_small.png";
    const Bytes big = Picture(1920, 1080), little = Picture(640, 480);
    Save(png, EncodePng(big, 1920, 1080));
    Save(jpg, EncodeJpeg(big, 1920, 1080));
    const Bytes littlePng = EncodePng(little, 640, 480);
    Save(small, littlePng);
    // The RNW file is the scrambled small PNG. Its reference row reads the unscrambled small PNG,
    // so both sides decode the same picture.
    Save(rnw, Scramble(littlePng));

    // `ours` is the file DimgLoad reads and `bare` the one the library reader reads; they differ
    // only in the RNW row.
    struct Row {
        const char* name;
        std::string ours, bare;
        std::function<size_t(const std::string&)> reference;
    } rows[] = {
        {"PNG 1920x1080 RGB", png, png, BarePng},
        {"JPEG 1920x1080 q90 float IDCT", jpg, jpg, BareJpeg},
        {"RNW 640x480 (ref: same PNG)", rnw, small, BarePng},
    };
    std::printf("%-32s %10s %10s %8s\n", "decode", "DimgLoad", "bare lib", "ratio");
    for (const Row& r : rows) {
        const double ours = BestMs([&] { return Ours(r.ours); }, rounds);
        // Each side gets its own best-of over the same number of rounds, DimgLoad first.
        const double bare = BestMs([&] { return r.reference(r.bare); }, rounds);
        // A ratio above 1 means DimgLoad took longer than the bare library.
        std::printf("%-32s %8.2fms %8.2fms %7.3fx\n", r.name, ours, bare, ours / bare);
    }
    for (const std::string& p : {png, jpg, rnw, small})
        std::remove(p.c_str());
    return 0;
}
