// Image loading: the BMP, PNG/RNW and JPEG readers and DimgLoad over them.
//
// libpng and libjpeg report errors by leaving their C frames with longjmp, to
// a setjmp in a function of ours that holds no object with a destructor; the
// callbacks turn file exceptions into library errors before that happens.
#include "graphics/dimgload.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>
#include <png.h>

#include "base/ddebuglog.h"
#include "base/dlittleendian.h"
#include "graphics/dsusie.h"

namespace kevra {
namespace {

bool ReadExact(DFile& file, void* buffer, int32_t count) {
    return file.Read(buffer, count) == count;
}

// Moves to the start of the file (0 is the start of a view). A file that
// throws on failure throws DExceptFile from here; otherwise reading goes on
// from where the file stands.
void Rewind(DFile& file) { file.Seek(DFILE_SEEK_SET, 0); }

// ---- BMP ----

bool LoadBitmapBody(DImage& image, DFile& file) {
    uint8_t fh[14], ih[40];
    if (!ReadExact(file, fh, 14) || !ReadExact(file, ih, 40))
        return false;
    const uint32_t offBits = ReadLe32(fh + 10);
    const uint32_t biSize = ReadLe32(ih + 0);
    const int32_t biWidth = ReadLeI32(ih + 4);
    const int32_t biHeight = ReadLeI32(ih + 8);
    const uint32_t bitCount = ReadLe16(ih + 14);
    const uint32_t compression = ReadLe32(ih + 16);
    const uint32_t clrUsed = ReadLe32(ih + 32);
    if (ReadLe16(fh) != 0x4D42)
        return false;
    if (compression != 0 && compression != 3)
        return false;
    // A 12-byte OS/2 core header has other fields at these offsets.
    if (biSize < 40)
        return false;
    if (bitCount != 8 && bitCount != 24 && bitCount != 32)
        return false;
    // Widths and heights that have no image (or no absolute value) are refused.
    if (biWidth <= 0 || biHeight == 0 || biHeight == std::numeric_limits<int32_t>::min())
        return false;
    const uint64_t w = uint64_t(biWidth);
    const uint64_t h = biHeight < 0 ? uint64_t(-int64_t(biHeight)) : uint64_t(biHeight);
    if (!DimgSizeAllowed(w, h))
        return false;

    const int64_t size = file.GetSize();
    // The data after the headers: the palette of an 8-bit file, the three
    // masks of a 32-bit BI_BITFIELDS file with a 40-byte header (later
    // headers hold them inside), then the rows.
    const uint64_t headerEnd = 14 + uint64_t(biSize);
    uint64_t contiguous = headerEnd;
    uint32_t paletteCount = 0;
    uint64_t rowBytes = 0;
    if (bitCount == 8) {
        paletteCount = (clrUsed == 0 || clrUsed > 256) ? 256 : clrUsed;
        contiguous += uint64_t(paletteCount) * 4;
        rowBytes = (w + 3) / 4 * 4;
    } else if (bitCount == 24) {
        rowBytes = (w * 3 + 3) / 4 * 4;
    } else {
        if (compression == 3 && biSize == 40)
            contiguous += 12;
        rowBytes = w * 4;
    }
    if (size < 0 || contiguous > uint64_t(size))
        return false;
    // The rows start at bfOffBits when it lies behind the header, palette and
    // masks and inside the file, else right behind them.
    const uint64_t start = (offBits >= contiguous && offBits < uint64_t(size)) ? offBits : contiguous;
    // Every row must be in the file: nothing is allocated for rows that cannot come.
    if (h * rowBytes > uint64_t(size) - start)
        return false;

    uint8_t palette[256][4] = {};
    if (paletteCount != 0) {
        if (!file.Seek(DFILE_SEEK_SET, int32_t(headerEnd)) ||
            !ReadExact(file, palette, int32_t(paletteCount * 4)))
            return false;
    }
    if (!file.Seek(DFILE_SEEK_SET, int32_t(start)))
        return false;
    if (!image.Create(uint32_t(w), uint32_t(h), DPF_RGBA32))
        return false;
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    image.Lock();
    for (uint64_t k = 0; k < h; ++k) {
        if (!ReadExact(file, row.data(), int32_t(rowBytes))) {
            image.Unlock();
            image.Free();
            return false;
        }
        const int32_t y = biHeight < 0 ? int32_t(k) : int32_t(h - 1 - k);
        uint8_t* d = image.GetPixelAddress(0, y);
        const uint8_t* s = row.data();
        if (bitCount == 8) {
            for (uint64_t x = 0; x < w; ++x, d += 4) {
                const uint8_t* e = palette[s[x]];
                d[0] = e[2], d[1] = e[1], d[2] = e[0], d[3] = 255;
            }
        } else if (bitCount == 24) {
            for (uint64_t x = 0; x < w; ++x, d += 4, s += 3)
                d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = 255;
        } else {
            for (uint64_t x = 0; x < w; ++x, d += 4, s += 4)
                d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = s[3];
        }
    }
    image.Unlock();
    return true;
}

// ---- PNG and RNW ----

struct PngRead {
    DFile* file = nullptr;
    int64_t fileSize = 0;  // bytes of the file, the signature's included
    DImage* image = nullptr;
    bool scrambled = false;
    bool locked = false;
    png_structp png = nullptr;
    png_infop info = nullptr;
};

void PngReadData(png_structp png, png_bytep buffer, size_t length) {
    auto* r = static_cast<PngRead*>(png_get_io_ptr(png));
    const char* message = nullptr;
    try {
        int64_t p = 0;
        if (r->scrambled) {
            p = r->file->Tell();
            if (p < 0)
                message = "can't read data.";
        }
        for (size_t done = 0; !message && done < length;) {
            const int32_t piece = int32_t(std::min<size_t>(length - done, 1 << 20));
            if (!ReadExact(*r->file, buffer + done, piece))
                message = "can't read data";
            done += size_t(piece);
        }
        if (!message && r->scrambled) {
            for (size_t i = 0; i < length; ++i)
                buffer[i] ^= uint8_t((uint64_t(p) + i) & 0xFF);
        }
    } catch (const DExceptFile&) {
        message = "can't read data";
    }
    if (message)
        png_error(png, message);
}

// Decodes into the image; false on any libpng error. Holds nothing with a
// destructor: libpng's errors return here by longjmp.
bool PngDecode(PngRead& r, int signatureBytes) {
    png_structp png = r.png;
    png_infop info = r.info;
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_sig_bytes(png, signatureBytes);
    png_set_user_limits(png, kDimgMaxSide, kDimgMaxSide);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
    if (!DimgSizeAllowed(width, height))
        return false;
    // Deflate expands at most 1032 times: rows (with their filter bytes, and
    // the extra ones of interlaced passes) that the file's bytes cannot hold
    // are refused before anything is allocated for them.
    const uint64_t rowBytes = (uint64_t(width) * png_get_channels(png, info) * uint64_t(depth) + 7) / 8 + 1;
    const uint64_t rawBytes = uint64_t(height) * rowBytes + (interlace ? uint64_t(height) * 8 : 0);
    if (r.fileSize < 0 || rawBytes > uint64_t(r.fileSize) * 1032 + 4096)
        return false;
    const bool tRNS = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    const bool alpha = (colour & PNG_COLOR_MASK_ALPHA) != 0 || tRNS;
    if (depth == 16)
        png_set_strip_16(png);
    if (depth < 8)
        png_set_packing(png);
    if (colour == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (tRNS)
        png_set_tRNS_to_alpha(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    if (alpha)
        png_set_invert_alpha(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (!r.image->Create(width, height, alpha ? DPF_RGBA32 : DPF_RGB24))
        return false;
    // libpng's row must be exactly the image's pixels; rows are decoded
    // straight into the image, so an interlaced file's passes merge there.
    if (png_get_rowbytes(png, info) != size_t(width) * (alpha ? 4 : 3))
        return false;
    for (int pass = 0; pass < passes; ++pass) {
        uint8_t* row = r.image->Lock();
        r.locked = true;
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, row, nullptr);
            row = r.image->NextRow(row);
        }
        r.image->Unlock();
        r.locked = false;
    }
    png_read_end(png, nullptr);
    return true;
}

// ---- JPEG ----

struct JpegSource {
    jpeg_source_mgr pub;
    DFile* file;
    bool startOfFile;
    JOCTET buffer[4096];
};

struct JpegError {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

void JpegErrorExit(j_common_ptr cinfo) { longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }
void JpegOutputMessage(j_common_ptr) {}

void JpegInitSource(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<JpegSource*>(cinfo->src);
    src->startOfFile = true;
    bool failed = false;
    try {
        Rewind(*src->file);
    } catch (const DExceptFile&) {
        failed = true;
    }
    if (failed)
        ERREXIT(cinfo, JERR_FILE_READ);
}

boolean JpegFillInputBuffer(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<JpegSource*>(cinfo->src);
    int32_t n = 0;
    try {
        n = src->file->Read(src->buffer, int32_t(sizeof src->buffer));
    } catch (const DExceptFile&) {
        n = 0;
    }
    if (n <= 0) {
        if (src->startOfFile)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        n = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = size_t(n);
    src->startOfFile = false;
    return TRUE;
}

void JpegSkipInputData(j_decompress_ptr cinfo, long count) {
    auto* src = reinterpret_cast<JpegSource*>(cinfo->src);
    if (count <= 0)
        return;
    if (size_t(count) <= src->pub.bytes_in_buffer) {
        src->pub.next_input_byte += count;
        src->pub.bytes_in_buffer -= size_t(count);
        return;
    }
    const long beyond = count - long(src->pub.bytes_in_buffer);
    src->pub.bytes_in_buffer = 0;
    bool ok = false;
    try {
        ok = beyond <= std::numeric_limits<int32_t>::max() &&
             src->file->Seek(DFILE_SEEK_CUR, int32_t(beyond));
    } catch (const DExceptFile&) {
        ok = false;
    }
    if (!ok)
        ERREXIT(cinfo, JERR_FILE_READ);
}

void JpegTermSource(j_decompress_ptr) {}

// Real progressive files have about ten scans. A file can hold thousands of
// empty ones, each of which costs a pass over every block of the picture:
// past this many, the file is refused.
constexpr int kJpegMaxScans = 100;

// Called by the decoder as it reads the scans.
void JpegProgress(j_common_ptr cinfo) {
    if (cinfo->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kJpegMaxScans)
        ERREXIT(cinfo, JERR_BAD_PROGRESSION);
}

struct JpegRead {
    jpeg_decompress_struct cinfo;
    JpegError error;
    jpeg_progress_mgr progress;
    JpegSource source;
    DImage* image;
    bool locked;
};

// Decodes into the image; false on any libjpeg error, which returns here by
// longjmp. Holds nothing with a destructor.
bool JpegDecode(JpegRead& r) {
    j_decompress_ptr cinfo = &r.cinfo;
    if (setjmp(r.error.jump))
        return false;
    jpeg_create_decompress(cinfo);
    // Without a backing store, a hostile header cannot make the decoder
    // take more than this for its buffers.
    cinfo->mem->max_memory_to_use = 512L << 20;
    r.source.pub.init_source = JpegInitSource;
    r.source.pub.fill_input_buffer = JpegFillInputBuffer;
    r.source.pub.skip_input_data = JpegSkipInputData;
    r.source.pub.resync_to_restart = jpeg_resync_to_restart;
    r.source.pub.term_source = JpegTermSource;
    r.source.pub.bytes_in_buffer = 0;
    r.source.pub.next_input_byte = nullptr;
    cinfo->src = &r.source.pub;
    r.progress.progress_monitor = JpegProgress;
    cinfo->progress = &r.progress;
    jpeg_read_header(cinfo, TRUE);
    if (!DimgSizeAllowed(cinfo->image_width, cinfo->image_height))
        return false;
    cinfo->out_color_space = JCS_RGB;
    cinfo->dct_method = JDCT_FLOAT;
    jpeg_start_decompress(cinfo);
    if (cinfo->output_components != 3)
        return false;
    if (!r.image->Create(cinfo->output_width, cinfo->output_height, DPF_RGB24))
        return false;
    r.image->Lock();
    r.locked = true;
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW row = r.image->GetPixelAddress(0, int32_t(cinfo->output_scanline));
        jpeg_read_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

}  // namespace

bool DimgSizeAllowed(uint64_t width, uint64_t height) {
    return width != 0 && height != 0 && width <= kDimgMaxSide && height <= kDimgMaxSide &&
           width * height <= kDimgMaxPixels;
}

// The image memory a reader could not have: false, and the image freed.
static bool OutOfMemory(DImage& image) {
    image.Free();
    return false;
}

bool DimgLoadBitmap(DFile& file, DImage& image) {
    Rewind(file);
    try {
        return LoadBitmapBody(image, file);
    } catch (const DExceptFile&) {
        return false;
    } catch (const std::bad_alloc&) {
        return OutOfMemory(image);
    }
}

extern "C" {
static void DimgPngError(png_structp png, png_const_charp message) {
    g_debugLog << "[Error] " << message << "\n";
    png_longjmp(png, 1);
}
// Warnings are logged the same way but do not end the read: libpng 1.6
// warns about much that is harmless (an sRGB profile it does not know). A
// chunk longer than libpng's chunk limit is only a warning to libpng, which
// would then allocate and clear the whole declared length before finding the
// file short: that one ends the read.
static void DimgPngWarning(png_structp png, png_const_charp message) {
    g_debugLog << "[Error] " << message << "\n";
    if (std::strstr(message, "chunk data is too large"))
        png_longjmp(png, 1);
}
}

bool DimgLoadPNG(DFile& file, DImage& image) {
    Rewind(file);
    PngRead r;
    r.file = &file;
    r.image = &image;
    int signatureBytes = 0;
    try {
        uint8_t head[8];
        if (!ReadExact(file, head, 4))
            return false;
        static const uint8_t kPng[4] = {0x89, 0x50, 0x4E, 0x47};
        static const uint8_t kPlain[4] = {0x99, 0xAA, 0xBB, 0xCC};
        static const uint8_t kScrambled[4] = {0xBB, 0xAA, 0x99, 0x88};
        if (std::memcmp(head, kPng, 4) == 0) {
            signatureBytes = 4;
        } else if (std::memcmp(head, "RNW", 3) == 0 && (head[3] == 0x88 || head[3] == 0xCC)) {
            if (!ReadExact(file, head + 4, 4))
                return false;
            r.scrambled = head[3] == 0xCC;
            if (std::memcmp(head + 4, r.scrambled ? kScrambled : kPlain, 4) != 0)
                return false;
            signatureBytes = 8;
        } else {
            return false;
        }
        r.fileSize = file.GetSize();
    } catch (const DExceptFile&) {
        return false;
    }
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, DimgPngError, DimgPngWarning);
    if (!r.png)
        return false;
    r.info = png_create_info_struct(r.png);
    bool ok = false;
    bool outOfMemory = false;
    if (r.info) {
        png_set_read_fn(r.png, &r, PngReadData);
        // The image's allocation is made in PngDecode itself, never inside a
        // libpng frame, so its failure arrives here.
        try {
            ok = PngDecode(r, signatureBytes);
        } catch (const std::bad_alloc&) {
            ok = false;
            outOfMemory = true;
        }
    }
    if (r.locked)
        image.Unlock();
    png_destroy_read_struct(&r.png, r.info ? &r.info : nullptr, nullptr);
    return outOfMemory ? OutOfMemory(image) : ok;
}

bool DimgLoadJPEG(DFile& file, DImage& image) {
    // The source manager moves to the start of the file.
    auto* r = new (std::nothrow) JpegRead();
    if (!r)
        return false;
    std::memset(static_cast<void*>(r), 0, sizeof *r);
    r->image = &image;
    r->source.file = &file;
    r->cinfo.err = jpeg_std_error(&r->error.pub);
    r->error.pub.error_exit = JpegErrorExit;
    r->error.pub.output_message = JpegOutputMessage;
    // The image's allocation is made in JpegDecode itself, never inside a
    // libjpeg frame, so its failure arrives here.
    bool ok = false, outOfMemory = false;
    try {
        ok = JpegDecode(*r);
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
    }
    if (r->locked)
        image.Unlock();
    jpeg_destroy_decompress(&r->cinfo);
    delete r;
    return outOfMemory ? OutOfMemory(image) : ok;
}

bool DimgLoad(DFile& file, DImage& image) {
    if (DimgLoadBitmap(file, image) || DimgLoadPNG(file, image) || DimgLoadJPEG(file, image) ||
        DSusieLoad(file, image))
        return true;
    g_debugLog << "[DimgLoad] \"" << file.GetName() << "\": Load Error\n";
    return false;
}

}  // namespace kevra
