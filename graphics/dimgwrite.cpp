// Image writers: the BMP writer, and the PNG writer with its RNW scrambling.
//
// Every source format goes through the blitter's conversion into a one-row
// staging image of the written layout, so the writers never read a pixel
// format themselves. libpng reports errors by longjmp to a setjmp in a
// function of ours that holds no object with a destructor; the callbacks turn
// file exceptions into libpng errors before that happens.
#include "graphics/dimgwrite.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include <png.h>

#include "base/ddebuglog.h"
#include "blit/dimgblt.h"

namespace kevra {
namespace {

void Put16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
void Put32(uint8_t* p, uint32_t v) { Put16(p, v & 0xFFFF), Put16(p + 2, v >> 16); }

// Writes all count bytes; a short write throws (the file throws on failure
// here, but a short count without an error is a failure too).
void WriteAll(DFile& file, const void* data, int32_t count) {
    if (file.Write(data, count) != count)
        throw DExceptFile();
}

void WriteFileHeader(DFile& file, uint32_t size, uint32_t offBits) {
    uint8_t h[14] = {'B', 'M'};
    Put32(h + 2, size);
    Put32(h + 10, offBits);
    WriteAll(file, h, 14);
}

void WriteInfoHeader(DFile& file, uint32_t width, uint32_t height) {
    uint8_t h[40] = {};
    Put32(h + 0, 40);
    Put32(h + 4, width);
    Put32(h + 8, height);
    Put16(h + 12, 1);
    Put16(h + 14, 24);
    WriteAll(file, h, 40);
}

// The BMP body with the file throwing on every failure.
void WriteBitmapBody(DFile& file, const DImage& image) {
    if (!file.Seek(DFILE_SEEK_SET, 0))
        throw DExceptFile();
    const int32_t width = image.GetWidth(), height = image.GetHeight();
    if (width <= 0 || height <= 0 || image.GetFormat() < 0 || image.GetFormat() > 7)
        throw DExceptFile();
    const uint64_t pitch = (uint64_t(width) * 3 + 3) / 4 * 4;
    // Sizes and offsets of a BMP (and of the file) are 32-bit.
    if (54 + pitch * uint64_t(height) > uint64_t(std::numeric_limits<int32_t>::max()))
        throw DExceptFile();
    WriteFileHeader(file, 0, 0);
    WriteInfoHeader(file, uint32_t(width), uint32_t(height));
    const int32_t offBits = file.Tell();
    DMemImage staging;
    if (!staging.Create(uint32_t(width), 1, uint32_t(pitch), DPF_BGR24))
        throw DExceptFile();
    // The row's padding stays zero: conversions write only the pixels.
    std::memset(staging.Lock(), 0, size_t(pitch));
    staging.Unlock();
    for (int32_t y = height - 1; y >= 0; --y) {
        DimgBltConvert(staging, image, 0, 0, uint32_t(width), 1, 0, y, uint32_t(width), 1);
        WriteAll(file, staging.GetBits(), int32_t(pitch));
    }
    const int32_t size = file.GetSize();
    if (!file.Seek(DFILE_SEEK_SET, 0))
        throw DExceptFile();
    WriteFileHeader(file, uint32_t(size), uint32_t(offBits));
}

// ---- PNG and RNW ----

struct PngWrite {
    DFile* file = nullptr;
    const DImage* image = nullptr;
    DMemImage* staging = nullptr;
    bool alpha = false;
    bool scrambled = false;
    png_structp png = nullptr;
    png_infop info = nullptr;
};

// Writes every byte; false on an exception or a short write.
bool WritePieces(DFile& file, const uint8_t* data, size_t length) {
    try {
        for (size_t done = 0; done < length;) {
            const int32_t piece = int32_t(std::min<size_t>(length - done, 1 << 20));
            if (file.Write(data + done, piece) != piece)
                return false;
            done += size_t(piece);
        }
        return true;
    } catch (const DExceptFile&) {
        return false;
    }
}

void PngWriteData(png_structp png, png_bytep data, size_t length) {
    auto* w = static_cast<PngWrite*>(png_get_io_ptr(png));
    if (!WritePieces(*w->file, data, length))
        png_error(png, "can't write data.");
}

// Each byte at file offset k goes out XORed with k mod 256, in pieces of at
// most 8192 bytes.
void RnwWriteData(png_structp png, png_bytep data, size_t length) {
    auto* w = static_cast<PngWrite*>(png_get_io_ptr(png));
    bool ok = true;
    int64_t p = -1;
    try {
        p = w->file->Tell();
    } catch (const DExceptFile&) {
        p = -1;
    }
    if (p < 0)
        ok = false;
    uint8_t buffer[8192];
    for (size_t done = 0; ok && done < length;) {
        const size_t piece = std::min<size_t>(length - done, sizeof buffer);
        for (size_t i = 0; i < piece; ++i)
            buffer[i] = uint8_t(data[done + i] ^ uint8_t((uint64_t(p) + done + i) & 0xFF));
        ok = WritePieces(*w->file, buffer, piece);
        done += piece;
    }
    if (!ok)
        png_error(png, "can't write data.");
}

void PngFlush(png_structp png) {
    auto* w = static_cast<PngWrite*>(png_get_io_ptr(png));
    bool ok = false;
    try {
        ok = w->file->Flush();
    } catch (const DExceptFile&) {
        ok = false;
    }
    if (!ok)
        png_error(png, "can't flush data.");
}

// Encodes the image; false on any libpng error, which returns here by
// longjmp. Holds nothing with a destructor.
bool PngEncode(PngWrite& w) {
    png_structp png = w.png;
    png_infop info = w.info;
    if (setjmp(png_jmpbuf(png)))
        return false;
    const uint32_t width = uint32_t(w.image->GetWidth());
    const uint32_t height = uint32_t(w.image->GetHeight());
    png_set_write_fn(png, &w, w.scrambled ? RnwWriteData : PngWriteData, PngFlush);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, width, height, 8,
                 w.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < height; ++y) {
        DimgBltConvert(*w.staging, *w.image, 0, 0, width, 1, 0, int32_t(y), width, 1);
        png_write_row(png, w.staging->GetBits());
    }
    png_write_end(png, nullptr);
    return true;
}

extern "C" {
static void DimgPngWriteError(png_structp png, png_const_charp message) {
    g_debugLog << "[Error] " << message << "\n";
    png_longjmp(png, 1);
}
// Logged like errors, but they do not end the write.
static void DimgPngWriteWarning(png_structp, png_const_charp message) {
    g_debugLog << "[Error] " << message << "\n";
}
}

// Moves to the start, or false.
bool SeekStart(DFile& file) {
    try {
        return file.Seek(DFILE_SEEK_SET, 0);
    } catch (const DExceptFile&) {
        return false;
    }
}

// Puts the RNW tag over the first 8 bytes and the position back at the end.
bool WriteRnwTag(DFile& file) {
    static const uint8_t kTag[8] = {'R', 'N', 'W', 0xCC, 0xBB, 0xAA, 0x99, 0x88};
    try {
        const int32_t end = file.Tell();
        if (end < 0 || !file.Seek(DFILE_SEEK_SET, 0))
            return false;
        const bool written = file.Write(kTag, 4) == 4 && file.Write(kTag + 4, 4) == 4;
        const bool back = file.Seek(DFILE_SEEK_SET, end);
        return written && back;
    } catch (const DExceptFile&) {
        return false;
    }
}

bool WritePngStream(DFile& file, const DImage& image, bool writeAlpha, bool scrambled) {
    if (!SeekStart(file))
        return false;
    const int32_t width = image.GetWidth(), height = image.GetHeight();
    if (width <= 0 || height <= 0 || image.GetFormat() < 0 || image.GetFormat() > 7)
        return false;
    PngWrite w;
    w.file = &file;
    w.image = &image;
    w.alpha = writeAlpha && DpfHasAlpha(uint32_t(image.GetFormat()));
    w.scrambled = scrambled;
    DMemImage staging;
    try {
        if (!staging.Create(uint32_t(width), 1, w.alpha ? DPF_RGBA32 : DPF_RGB24))
            return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    w.staging = &staging;
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, DimgPngWriteError,
                                    DimgPngWriteWarning);
    if (!w.png)
        return false;
    w.info = png_create_info_struct(w.png);
    bool ok = w.info != nullptr && PngEncode(w);
    png_destroy_write_struct(&w.png, w.info ? &w.info : nullptr);
    if (ok && scrambled)
        ok = WriteRnwTag(file);
    return ok;
}

}  // namespace

bool DimgWriteBitmap(DFile& file, const DImage& image) {
    const bool wasThrowing = file.GetExceptions();
    file.SetExceptions(true);
    bool failed = false;
    try {
        WriteBitmapBody(file, image);
    } catch (const DExceptFile&) {
        file.SetExceptions(wasThrowing);
        if (wasThrowing)
            throw;
        failed = true;
    } catch (const std::bad_alloc&) {
        failed = true;
    }
    file.SetExceptions(wasThrowing);
    if (failed)
        g_debugLog << "[DimgWriteBitmap] \"" << file.GetName() << "\": Write Error\n";
    return !failed;
}

bool DimgWritePNG(DFile& file, const DImage& image, bool writeAlpha) {
    if (WritePngStream(file, image, writeAlpha, false))
        return true;
    g_debugLog << "[DimgWritePNG] \"" << file.GetName() << "\": Write Error\n";
    return false;
}

bool DimgWriteRNW(DFile& file, const DImage& image, bool writeAlpha) {
    if (WritePngStream(file, image, writeAlpha, true))
        return true;
    g_debugLog << "[DimgWriteRNW] \"" << file.GetName() << "\": Write Error\n";
    return false;
}

}  // namespace kevra
