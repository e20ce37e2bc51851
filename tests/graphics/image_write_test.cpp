// Image writers: the exact BMP layout, PNG colour types and alpha, the RNW
// tag and scrambling, round trips through the readers for every pixel
// format, failures that log and answer false, and saving to a named file
// through a temporary file that never leaves a half-written target.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "blit/dimgblt.h"
#include "graphics/dimgload.h"
#include "graphics/dimgsave.h"
#include "graphics/dimgwrite.h"
#include "image_fixtures.h"
#include "tests/base/svc_support.h"

using namespace kevra;
using fixtures::Bytes;
using svc::LogCapture;

namespace {

// A new, empty disk file in the folder.
void NewDiskFile(DFile& file, const svc::TempDir& dir, const char* name = "out") {
    ASSERT_TRUE(file.Open((dir / name).c_str(), DFILE_READ | DFILE_WRITE | DFILE_CREATE | DFILE_NEW));
}

// A memory file of a fixed size: writes beyond it are short.
void FixedMemoryFile(DFile& file, int32_t size, const char* name) {
    ASSERT_TRUE(file.OpenMemory(size, name, DFILE_READ | DFILE_WRITE));
}

Bytes FileBytes(DFile& file) {
    const int32_t size = file.GetSize();
    Bytes b(size_t(size > 0 ? size : 0));
    file.Seek(DFILE_SEEK_SET, 0);
    if (!b.empty())
        file.Read(b.data(), int32_t(b.size()));
    return b;
}

uint32_t Le32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}
uint32_t Be32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 |
           uint32_t(b[at + 3]);
}

// An RGBA32 image of fixtures::Colour, the given size.
void MakeRgba(DMemImage& image, int w, int h) {
    ASSERT_TRUE(image.Create(uint32_t(w), uint32_t(h), DPF_RGBA32));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            fixtures::Colour(x, y, image.GetPixelAddress(x, y));
}

// The reference picture converted into a format.
void MakeInFormat(DMemImage& image, int w, int h, uint32_t format) {
    DMemImage rgba;
    MakeRgba(rgba, w, h);
    ASSERT_TRUE(image.Create(uint32_t(w), uint32_t(h), format));
    DimgCopyConvert(image, rgba, uint32_t(w), uint32_t(h), 0, 0, 0, 0);
}

// The image converted to a format (what a writer's staging row holds).
void Convert(const DImage& src, DMemImage& out, uint32_t format) {
    ASSERT_TRUE(out.Create(uint32_t(src.GetWidth()), uint32_t(src.GetHeight()), format));
    DimgCopyConvert(out, src, uint32_t(src.GetWidth()), uint32_t(src.GetHeight()), 0, 0, 0, 0);
}

const char* FormatName(uint32_t f) {
    static const char* names[] = {"RGBA32", "RGB24", "BGRA32", "BGR24",
                                  "ARGB1555", "ARGB4444", "RGB565", "YCbCr24"};
    return names[f];
}

}  // namespace

// A 1 x 1 image of any format is 58 bytes: headers, B, G, R and one zero.
TEST(ImageWriteBmp, OnePixelOfEveryFormatIs58Bytes) {
    for (uint32_t f = 0; f < kDpfCount; ++f) {
        SCOPED_TRACE(FormatName(f));
        DMemImage image;
        MakeInFormat(image, 1, 1, f);
        DMemImage bgr;
        Convert(image, bgr, DPF_BGR24);
        svc::TempDir dir;
        DFile file;
        NewDiskFile(file, dir);
        ASSERT_TRUE(DimgWriteBitmap(file, image));
        // Just behind the rewritten file header.
        EXPECT_EQ(file.Tell(), 14);
        const Bytes b = FileBytes(file);
        ASSERT_EQ(b.size(), 58u);
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        EXPECT_EQ(Le32(b, 2), 58u);
        EXPECT_EQ(Le32(b, 6), 0u);
        EXPECT_EQ(Le32(b, 10), 54u);
        EXPECT_EQ(Le32(b, 14), 40u);
        EXPECT_EQ(Le32(b, 18), 1u);
        EXPECT_EQ(Le32(b, 22), 1u);
        EXPECT_EQ(b[26] | b[27] << 8, 1);
        EXPECT_EQ(b[28] | b[29] << 8, 24);
        for (size_t i = 30; i < 54; ++i)
            EXPECT_EQ(b[i], 0) << i;
        EXPECT_EQ(0, std::memcmp(&b[54], bgr.GetPixelAddress(0, 0), 3));
        EXPECT_EQ(b[57], 0);
    }
}

// Rows are padded with zeros to a multiple of 4 and stored bottom row first.
TEST(ImageWriteBmp, RowsArePaddedBottomFirst) {
    for (int w : {1, 2, 3, 4, 5, 7}) {
        SCOPED_TRACE(w);
        const int h = 3;
        DMemImage image;
        MakeRgba(image, w, h);
        svc::TempDir dir;
        DFile file;
        NewDiskFile(file, dir);
        ASSERT_TRUE(DimgWriteBitmap(file, image));
        const Bytes b = FileBytes(file);
        const size_t pitch = size_t(w * 3 + 3) / 4 * 4;
        ASSERT_EQ(b.size(), 54 + pitch * h);
        for (int row = 0; row < h; ++row) {
            const uint8_t* r = &b[54 + pitch * size_t(row)];
            const int y = h - 1 - row;
            for (int x = 0; x < w; ++x) {
                uint8_t c[4];
                fixtures::Colour(x, y, c);
                EXPECT_EQ(r[3 * x + 0], c[2]);
                EXPECT_EQ(r[3 * x + 1], c[1]);
                EXPECT_EQ(r[3 * x + 2], c[0]);
            }
            for (size_t k = size_t(w) * 3; k < pitch; ++k)
                EXPECT_EQ(r[k], 0);
        }
    }
}

// A short write logs the writer's line and answers false; a file that was
// already throwing gets the exception and keeps its setting.
TEST(ImageWriteBmp, FailuresLogOrThrow) {
    DMemImage image;
    MakeRgba(image, 8, 8);
    {
        LogCapture log;
        DFile file;
        FixedMemoryFile(file, 100, "short.bmp");
        EXPECT_FALSE(DimgWriteBitmap(file, image));
        EXPECT_FALSE(file.GetExceptions());
        EXPECT_NE(log.Text().find("[DimgWriteBitmap] \"short.bmp\": Write Error\r\n"),
                  std::string::npos)
            << log.Text();
    }
    {
        DFile file;
        FixedMemoryFile(file, 100, "short.bmp");
        file.SetExceptions(true);
        EXPECT_THROW(DimgWriteBitmap(file, image), DExceptFile);
        EXPECT_TRUE(file.GetExceptions());
    }
    {
        LogCapture log;
        DMemImage empty;
        svc::TempDir dir;
        DFile file;
        NewDiskFile(file, dir, "empty.bmp");
        EXPECT_FALSE(DimgWriteBitmap(file, empty));
        EXPECT_NE(log.Text().find("[DimgWriteBitmap] \""), std::string::npos);
        EXPECT_NE(log.Text().find("empty.bmp\": Write Error\r\n"), std::string::npos);
    }
}

// Every format written as BMP reads back as its BGR24 conversion.
TEST(ImageWriteBmp, RoundTripThroughTheReader) {
    for (uint32_t f = 0; f < kDpfCount; ++f) {
        SCOPED_TRACE(FormatName(f));
        DMemImage image;
        MakeInFormat(image, 13, 7, f);
        DMemImage expect;
        Convert(image, expect, DPF_BGR24);
        svc::TempDir dir;
        DFile file;
        NewDiskFile(file, dir);
        ASSERT_TRUE(DimgWriteBitmap(file, image));
        DMemImage back;
        ASSERT_TRUE(DimgLoad(file, back));
        ASSERT_EQ(back.GetFormat(), DPF_RGBA32);
        ASSERT_EQ(back.GetWidth(), 13);
        ASSERT_EQ(back.GetHeight(), 7);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 13; ++x) {
                const uint8_t* e = expect.GetPixelAddress(x, y);
                const uint8_t* g = back.GetPixelAddress(x, y);
                ASSERT_EQ(g[0], e[2]) << x << "," << y;
                ASSERT_EQ(g[1], e[1]);
                ASSERT_EQ(g[2], e[0]);
                ASSERT_EQ(g[3], 255);
            }
    }
}

// Colour type by format and request; alpha written as it is (the reader
// turns it into transparency, 255 - alpha); every format round-trips.
TEST(ImageWritePng, ColourTypeAlphaAndRoundTrip) {
    for (bool scrambled : {false, true}) {
        for (uint32_t f = 0; f < kDpfCount; ++f) {
            for (bool alpha : {false, true}) {
                SCOPED_TRACE(std::string(FormatName(f)) + (alpha ? " alpha" : " no alpha") +
                             (scrambled ? " RNW" : " PNG"));
                DMemImage image;
                MakeInFormat(image, 9, 5, f);
                const bool withAlpha = alpha && DpfHasAlpha(f);
                DMemImage expect;
                Convert(image, expect, withAlpha ? DPF_RGBA32 : DPF_RGB24);
                svc::TempDir dir;
                DFile file;
                NewDiskFile(file, dir);
                ASSERT_TRUE(scrambled ? DimgWriteRNW(file, image, alpha)
                                      : DimgWritePNG(file, image, alpha));
                const int32_t end = file.GetSize();
                EXPECT_EQ(file.Tell(), end);
                Bytes b = FileBytes(file);
                if (scrambled) {
                    const uint8_t tag[8] = {'R', 'N', 'W', 0xCC, 0xBB, 0xAA, 0x99, 0x88};
                    ASSERT_EQ(0, std::memcmp(b.data(), tag, 8));
                    for (size_t k = 8; k < b.size(); ++k)
                        b[k] ^= uint8_t(k);
                } else {
                    const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
                    ASSERT_EQ(0, std::memcmp(b.data(), sig, 8));
                }
                EXPECT_EQ(Be32(b, 16), 9u);
                EXPECT_EQ(Be32(b, 20), 5u);
                EXPECT_EQ(b[24], 8);
                EXPECT_EQ(b[25], withAlpha ? 6 : 2);
                EXPECT_EQ(b[28], 0);  // not interlaced
                DMemImage back;
                ASSERT_TRUE(DimgLoad(file, back));
                ASSERT_EQ(back.GetFormat(), withAlpha ? DPF_RGBA32 : DPF_RGB24);
                const int bpp = withAlpha ? 4 : 3;
                for (int y = 0; y < 5; ++y)
                    for (int x = 0; x < 9; ++x) {
                        const uint8_t* e = expect.GetPixelAddress(x, y);
                        const uint8_t* g = back.GetPixelAddress(x, y);
                        ASSERT_EQ(0, std::memcmp(g, e, 3)) << x << "," << y;
                        if (bpp == 4) {
                            ASSERT_EQ(g[3], 255 - e[3]);
                        }
                    }
            }
        }
    }
}

// A short write ends with false and the wrapper's line after libpng's.
TEST(ImageWritePng, ShortWritesFailWithTheirLines) {
    DMemImage image;
    MakeRgba(image, 64, 64);
    for (bool scrambled : {false, true}) {
        LogCapture log;
        DFile file;
        FixedMemoryFile(file, 200, "short.png");
        EXPECT_FALSE(scrambled ? DimgWriteRNW(file, image, true) : DimgWritePNG(file, image, true));
        const std::string text = log.Text();
        EXPECT_NE(text.find("[Error] can't write data."), std::string::npos) << text;
        EXPECT_NE(text.find(scrambled ? "[DimgWriteRNW] \"short.png\": Write Error\r\n"
                                      : "[DimgWritePNG] \"short.png\": Write Error\r\n"),
                  std::string::npos)
            << text;
    }
    LogCapture log;
    DMemImage empty;
    svc::TempDir dir;
    DFile file;
    NewDiskFile(file, dir, "empty.png");
    EXPECT_FALSE(DimgWritePNG(file, empty, false));
    EXPECT_NE(log.Text().find("empty.png\": Write Error\r\n"), std::string::npos);
}

// Saving by name: both types land whole; an unknown type or a failing
// writer leaves an existing target as it was and no temporary file behind.
TEST(ImageSaveFile, WritesWholeFilesOrLeavesTheTarget) {
    svc::TempDir dir;
    DMemImage image;
    MakeRgba(image, 5, 4);
    const std::string bmp = dir / "a.bmp", png = dir / "a.png";
    ASSERT_TRUE(DimgSaveFile(bmp.c_str(), DIMG_SAVE_BMP, image));
    ASSERT_TRUE(DimgSaveFile(png.c_str(), DIMG_SAVE_PNG, image));
    EXPECT_EQ(svc::ReadBytes(bmp).size(), 54u + 16u * 4u);
    {
        DFile f;
        ASSERT_TRUE(f.Open(png.c_str(), DFILE_READ));
        DMemImage back;
        ASSERT_TRUE(DimgLoad(f, back));
        EXPECT_EQ(back.GetFormat(), DPF_RGBA32);  // the alpha is kept
        EXPECT_EQ(back.GetWidth(), 5);
    }
    // Replacing an existing file.
    DMemImage bigger;
    MakeRgba(bigger, 6, 6);
    ASSERT_TRUE(DimgSaveFile(bmp.c_str(), DIMG_SAVE_BMP, bigger));
    EXPECT_EQ(svc::ReadBytes(bmp).size(), 54u + 20u * 6u);

    const Bytes old = {'o', 'l', 'd', ' ', 'd', 'a', 't', 'a'};
    const std::string keep = dir / "keep.png";
    svc::WriteBytes(keep, old);
    for (int32_t type : {0, 3, -1, 100}) {
        EXPECT_FALSE(DimgSaveFile(keep.c_str(), type, image)) << type;
        EXPECT_EQ(svc::ReadBytes(keep), old);
    }
    DMemImage empty;
    EXPECT_FALSE(DimgSaveFile(keep.c_str(), DIMG_SAVE_BMP, empty));
    EXPECT_FALSE(DimgSaveFile(keep.c_str(), DIMG_SAVE_PNG, empty));
    EXPECT_EQ(svc::ReadBytes(keep), old);
    // A target that is a folder, and a folder that does not exist.
    std::filesystem::create_directories(dir / "sub.png");
    EXPECT_FALSE(DimgSaveFile((dir / "sub.png").c_str(), DIMG_SAVE_PNG, image));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "sub.png"));
    EXPECT_FALSE(DimgSaveFile((dir / "missing/x.png").c_str(), DIMG_SAVE_PNG, image));
    EXPECT_FALSE(DimgSaveFile(nullptr, DIMG_SAVE_PNG, image));
    EXPECT_FALSE(DimgSaveFile("", DIMG_SAVE_PNG, image));

    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.bmp", "a.png", "keep.png", "sub.png"}));
}

// A folder the process cannot write to: the save fails and the target stays.
TEST(ImageSaveFile, ReadOnlyFolderKeepsTheTarget) {
    svc::TempDir dir;
    const std::string target = dir / "locked/t.bmp";
    std::filesystem::create_directories(dir / "locked");
    const Bytes old = {'k', 'e', 'e', 'p'};
    svc::WriteBytes(target, old);
    namespace fs = std::filesystem;
    fs::permissions(dir / "locked", fs::perms::owner_write | fs::perms::group_write |
                                        fs::perms::others_write,
                    fs::perm_options::remove);
    // Whether the folder really refuses writes (it does not for root).
    const std::string probe = dir / "locked/probe";
    const bool writable = std::ofstream(probe).good();
    std::remove(probe.c_str());
    DMemImage image;
    MakeRgba(image, 3, 3);
    const bool saved = DimgSaveFile(target.c_str(), DIMG_SAVE_BMP, image);
    fs::permissions(dir / "locked", fs::perms::owner_all, fs::perm_options::add);
    if (writable)
        GTEST_SKIP() << "this user writes into read-only folders";
    EXPECT_FALSE(saved);
    EXPECT_EQ(svc::ReadBytes(target), old);
}
