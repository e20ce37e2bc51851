// Image files made at test time through the libraries' own writers.
#include "image_fixtures.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

namespace fixtures {
namespace {

// Little-endian, low byte first, as every BMP field is stored.
void Put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& b, uint32_t v) { Put16(b, v & 0xFFFF), Put16(b, v >> 16); }

}  // namespace

// Each channel is its own linear function of x and y taken mod 256: Colour(0, 0) is 5, 100, 200, 1
// and Colour(1, 0) is 42, 113, 15 (271 mod 256), 30.
void Colour(int x, int y, uint8_t out[4]) {
    out[0] = uint8_t(x * 37 + y * 11 + 5);
    out[1] = uint8_t(x * 13 + y * 59 + 100);
    out[2] = uint8_t(x * 71 + y * 3 + 200);
    out[3] = uint8_t(x * 29 + y * 17 + 1);
}

// A count of 0 or one above 256 means a full palette: 300 gives 256, while 16 gives 16.
static uint32_t PaletteEntries(const BmpSpec& s) {
    return (s.clrUsed == 0 || s.clrUsed > 256) ? 256 : s.clrUsed;
}

// An 8-bit pixel is palette entry (x + 3y) mod entries, and its alpha is 255 because the palette's
// fourth byte is not alpha: with 16 entries, pixel (2, 5) is entry 17 mod 16 = 1, Colour(1, 7).
// Only 32-bit keeps Colour's alpha.
void BmpPixel(const BmpSpec& s, int x, int y, uint8_t out[4]) {
    if (s.bits == 8) {
        Colour(int((x + 3 * y) % PaletteEntries(s)), 7, out);
        out[3] = 255;
        return;
    }
    Colour(x, y, out);
    if (s.bits != 32)
        out[3] = 255;
}

Bytes MakeBmp(const BmpSpec& s) {
    Bytes b;
    const uint32_t entries = s.bits == 8 ? PaletteEntries(s) : 0;
    // Separate masks follow only a 40-byte header with 32-bit bitfields; the 108 and 124 headers
    // carry their masks inside.
    const uint32_t masks = (s.bits == 32 && s.compression == 3 && s.headerSize == 40) ? 12 : 0;
    // The pixel offset counts the file header, info header, palette, masks and gap: 8-bit, 40-byte
    // header, 256 entries, no gap gives 14 + 40 + 1024 = 1078.
    const uint32_t offBits = 14 + s.headerSize + entries * 4 + masks + s.gap;
    b.push_back('B'), b.push_back('M');
    // The file size and the reserved words stay 0.
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, offBits);
    const size_t info = b.size();
    Put32(b, s.headerSize);
    // The 12-byte core header has 16-bit width and height, no compression field and no top-down
    // form.
    if (s.headerSize == 12) {
        Put16(b, uint32_t(s.width)), Put16(b, uint32_t(s.height)), Put16(b, 1), Put16(b, uint32_t(s.bits));
    } else {
        Put32(b, uint32_t(s.width));
        // A negative height marks top-down rows.
        Put32(b, uint32_t(s.topDown ? -s.height : s.height));
        Put16(b, 1), Put16(b, uint32_t(s.bits));
        Put32(b, s.compression);
        Put32(b, 0), Put32(b, 2835), Put32(b, 2835);
        // clrUsed is written only for 8-bit files; other depths store 0.
        Put32(b, s.bits == 8 ? s.clrUsed : 0);
        Put32(b, 0);
        if (s.headerSize >= 108) {  // masks inside the V4/V5 header
            Put32(b, 0x00FF0000), Put32(b, 0x0000FF00), Put32(b, 0x000000FF), Put32(b, 0xFF000000);
        }
        // Pads the header with zeros up to headerSize, so the later V4/V5 fields are all zero.
        while (b.size() < info + s.headerSize)
            b.push_back(0);
    }
    for (uint32_t i = 0; i < entries; ++i) {
        uint8_t c[4];
        Colour(int(i), 7, c);
        // Palette entries are stored blue, green, red, then a zero byte.
        b.push_back(c[2]), b.push_back(c[1]), b.push_back(c[0]), b.push_back(0);
    }
    if (masks)
        Put32(b, 0x00FF0000), Put32(b, 0x0000FF00), Put32(b, 0x000000FF);
    for (uint32_t i = 0; i < s.gap; ++i)
        b.push_back(0xEE);
    // Bit counts below 8 still step one byte per pixel for the stride.
    const int bpp = s.bits / 8 > 0 ? s.bits / 8 : 1;
    // Rows are padded to a multiple of 4 bytes: 24-bit width 5 is 15 bytes padded to 16, and 8-bit
    // width 5 is 5 padded to 8.
    const size_t rowBytes = s.bits == 32 ? size_t(s.width) * 4 : (size_t(s.width) * bpp + 3) / 4 * 4;
    for (int k = 0; k < s.height; ++k) {
        // A bottom-up file stores its last row first.
        const int y = s.topDown ? k : s.height - 1 - k;
        const size_t rowStart = b.size();
        for (int x = 0; x < s.width; ++x) {
            if (s.bits == 8) {
                b.push_back(uint8_t((x + 3 * y) % PaletteEntries(s)));
            } else {
                uint8_t c[4];
                Colour(x, y, c);
                b.push_back(c[2]), b.push_back(c[1]), b.push_back(c[0]);
                if (s.bits == 32)
                    b.push_back(c[3]);
            }
        }
        while (b.size() < rowStart + rowBytes)
            b.push_back(0);
    }
    return b;
}

namespace {
// Appends whatever libpng writes to the Bytes given to png_set_write_fn.
void PngWriteBytes(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
void PngFlush(png_structp) {}
}  // namespace

Bytes MakePng(int width, int height, int colourType, int depth, bool interlaced, bool tRNS) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng errors jump back here; the empty result is what callers test for.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return Bytes();
    }
    png_set_write_fn(png, &out, PngWriteBytes, PngFlush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), depth, colourType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // maxv is 2^depth - 1. scale maps 0..255 onto that range: at depth 2, 200 becomes 200 × 3 /
    // 255 = 2, and at depth 16, 255 becomes 255 × 257 = 65535.
    const int maxv = (1 << depth) - 1;
    auto scale = [&](uint8_t v) { return depth == 16 ? uint32_t(v) * 257 : uint32_t(v) * uint32_t(maxv) / 255; };
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_color pal[256];
        // A palette picture has exactly 2^depth entries, and entry i is Colour(i, 7).
        for (int i = 0; i <= maxv; ++i) {
            uint8_t c[4];
            Colour(i, 7, c);
            pal[i].red = c[0], pal[i].green = c[1], pal[i].blue = c[2];
        }
        png_set_PLTE(png, info, pal, maxv + 1);
        if (tRNS) {
            // One tRNS entry of 0 makes palette index 0 fully transparent.
            png_byte t[1] = {0};
            png_set_tRNS(png, info, t, 1, nullptr);
        }
    } else if (tRNS) {
        uint8_t c[4];
        Colour(0, 0, c);
        png_color_16 t = {};
        // The transparent colour is pixel (0, 0) scaled to the depth; grey uses green, as the grey
        // pixels below do.
        t.red = png_uint_16(scale(c[0])), t.green = png_uint_16(scale(c[1])), t.blue = png_uint_16(scale(c[2]));
        t.gray = png_uint_16(scale(c[1]));
        png_set_tRNS(png, info, nullptr, 0, &t);
    }
    png_write_info(png, info);
    // PNG colour types: 0 grey, 2 RGB, 3 palette, 4 grey with alpha, anything else (6) RGBA.
    const int channels = colourType == 0 ? 1 : colourType == 2 ? 3 : colourType == 3 ? 1 : colourType == 4 ? 2 : 4;
    // Bits are rounded up to whole bytes: width 13 at 1-bit grey needs 13 bits, so 2 bytes.
    const size_t rowBytes = (size_t(width) * channels * depth + 7) / 8;
    // Rows start zeroed because samples below 8 bits are ORed in.
    std::vector<Bytes> rows(static_cast<size_t>(height), Bytes(rowBytes, 0));
    std::vector<png_bytep> pointers;
    for (int y = 0; y < height; ++y) {
        Bytes& r = rows[size_t(y)];
        for (int x = 0; x < width; ++x) {
            uint8_t c[4];
            Colour(x, y, c);
            uint32_t v[4];
            int n = 0;
            switch (colourType) {
            case 0: v[n++] = scale(c[1]); break;
            case 2: v[n++] = scale(c[0]), v[n++] = scale(c[1]), v[n++] = scale(c[2]); break;
            case 3: v[n++] = uint32_t((x + 3 * y) % (maxv + 1)); break;
            case 4: v[n++] = scale(c[1]), v[n++] = scale(c[3]); break;
            default: v[n++] = scale(c[0]), v[n++] = scale(c[1]), v[n++] = scale(c[2]), v[n++] = scale(c[3]);
            }
            for (int i = 0; i < n; ++i) {
                // Samples below 8 bits pack from the high bit: at depth 2, x = 3 sits at bit 6 and
                // shifts by 8 - 2 - 6 = 0. 16-bit samples are written big-endian.
                const size_t bit = (size_t(x) * channels + i) * depth;
                if (depth == 16) {
                    r[bit / 8] = uint8_t(v[i] >> 8), r[bit / 8 + 1] = uint8_t(v[i]);
                } else if (depth == 8) {
                    r[bit / 8] = uint8_t(v[i]);
                } else {
                    r[bit / 8] |= uint8_t(v[i] << (8 - depth - bit % 8));
                }
            }
        }
        pointers.push_back(r.data());
    }
    // png_write_image takes whole rows and makes the Adam7 passes itself when the header asks for
    // interlacing.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The PNG signature is overwritten by an 8-byte tag whose last five bytes are reversed between the
// two forms. When scrambled, each later byte is XORed with the low byte of its offset, so byte 300
// is XORed with 44.
Bytes MakeRnw(const Bytes& png, bool scrambled) {
    Bytes out(png);
    static const uint8_t kScrambled[8] = {'R', 'N', 'W', 0xCC, 0xBB, 0xAA, 0x99, 0x88};
    static const uint8_t kPlain[8] = {'R', 'N', 'W', 0x88, 0x99, 0xAA, 0xBB, 0xCC};
    std::memcpy(out.data(), scrambled ? kScrambled : kPlain, 8);
    if (scrambled)
        for (size_t k = 8; k < out.size(); ++k)
            out[k] ^= uint8_t(k & 0xFF);
    return out;
}

Bytes MakeJpeg(int width, int height, int components, bool progressive, int quality) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    // jpeg_mem_dest allocates the output buffer; it is freed with free once the compressor is
    // destroyed.
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = components;
    // 4 components mean CMYK, 1 grey, anything else RGB.
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    if (progressive)
        jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    Bytes row(size_t(width) * size_t(components));
    while (c.next_scanline < c.image_height) {
        for (int x = 0; x < width; ++x) {
            uint8_t col[4];
            Colour(x, int(c.next_scanline), col);
            for (int i = 0; i < components; ++i)
                row[size_t(x * components + i)] = components == 1 ? col[1] : col[i];
        }
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&c, &p, 1);
    }
    jpeg_finish_compress(&c);
    Bytes out(mem, mem + size);
    jpeg_destroy_compress(&c);
    free(mem);
    return out;
}

bool DecodeJpegRef(const Bytes& jpeg, int& width, int& height, Bytes& rgb) {
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    // A cut-short file makes libjpeg warn; the empty handler keeps those warnings off the output.
    err.output_message = [](j_common_ptr) {};  // a truncated file warns
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&d, TRUE);
    // RGB output and the floating-point IDCT are what the reader under test is compared against.
    d.out_color_space = JCS_RGB;
    d.dct_method = JDCT_FLOAT;
    jpeg_start_decompress(&d);
    width = int(d.output_width), height = int(d.output_height);
    rgb.assign(size_t(width) * size_t(height) * 3, 0);
    while (d.output_scanline < d.output_height) {
        JSAMPROW p = rgb.data() + size_t(d.output_scanline) * size_t(width) * 3;
        jpeg_read_scanlines(&d, &p, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return true;
}

void ToFile(kevra::DFile& file, const Bytes& bytes, const char* name) {
    using namespace kevra;
    // The memory file is opened with at least one byte; for empty input the Chop at offset 0 below
    // leaves it empty.
    file.OpenMemory(int32_t(bytes.empty() ? 1 : bytes.size()), name, DFILE_READ | DFILE_WRITE);
    if (!bytes.empty())
        file.Write(bytes.data(), int32_t(bytes.size()));
    file.Seek(DFILE_SEEK_SET, 0);
    if (bytes.empty())
        file.Chop();
    // Rewinds so every reader starts at byte 0.
    file.Seek(DFILE_SEEK_SET, 0);
}

}  // namespace fixtures
