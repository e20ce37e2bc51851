// Image loading: BMP, PNG, RNW and JPEG files made at test time go through
// DimgLoad and the readers; refusals are clean and hostile headers allocate
// nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "graphics/dimgload.h"
#include "image_fixtures.h"
#include "tests/base/svc_support.h"

// The largest single allocation since the last reset, seen through the
// sanitizer runtime's allocation hook (the native build; 0 elsewhere).
static size_t g_largestAllocation = 0;
#ifdef __SANITIZE_ADDRESS__
extern "C" void __sanitizer_malloc_hook(const volatile void*, size_t size) {
    if (size > g_largestAllocation)
        g_largestAllocation = size;
}
#endif

using namespace kevra;
using fixtures::Bytes;
using svc::LogCapture;

namespace {

std::string Describe(const fixtures::BmpSpec& s) {
    return std::to_string(s.bits) + "-bit comp " + std::to_string(s.compression) + " header " +
           std::to_string(s.headerSize) + (s.topDown ? " top-down" : " bottom-up") + " clrUsed " +
           std::to_string(s.clrUsed) + " gap " + std::to_string(s.gap) + " " +
           std::to_string(s.width) + "x" + std::to_string(s.height);
}

TEST(ImageLoadBmp, EveryLayoutLoadsAsRgba32) {
    std::vector<fixtures::BmpSpec> cases;
    for (int bits : {8, 24, 32})
        for (uint32_t header : {40u, 108u, 124u})
            for (bool topDown : {false, true})
                for (uint32_t gap : {0u, 6u}) {
                    fixtures::BmpSpec s;
                    s.bits = bits, s.headerSize = header, s.topDown = topDown, s.gap = gap;
                    s.width = 5, s.height = 3;
                    cases.push_back(s);
                    if (bits == 32) {
                        s.compression = 3;
                        cases.push_back(s);
                    }
                    if (bits == 8) {
                        s.clrUsed = 16;
                        cases.push_back(s);
                        s.clrUsed = 300;  // above 256 means 256
                        cases.push_back(s);
                    }
                }
    fixtures::BmpSpec twoByTwo;
    twoByTwo.width = 2, twoByTwo.height = 2;
    cases.push_back(twoByTwo);
    for (const auto& s : cases) {
        SCOPED_TRACE(Describe(s));
        DFile f;
        fixtures::ToFile(f, fixtures::MakeBmp(s), "a.bmp");
        DMemImage image;
        ASSERT_TRUE(DimgLoad(f, image));
        ASSERT_EQ(image.GetFormat(), DPF_RGBA32);
        ASSERT_EQ(image.GetWidth(), s.width);
        ASSERT_EQ(image.GetHeight(), s.height);
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                uint8_t want[4];
                fixtures::BmpPixel(s, x, y, want);
                ASSERT_EQ(0, std::memcmp(image.GetPixelAddress(x, y), want, 4)) << x << "," << y;
            }
    }
}

TEST(ImageLoadBmp, RefusedLayoutsAndHostileHeaders) {
    struct Case {
        const char* what;
        fixtures::BmpSpec layout;
    };
    std::vector<Case> cases;
    auto add = [&](const char* what, auto change) {
        fixtures::BmpSpec s;
        change(s);
        cases.push_back({what, s});
    };
    add("16-bit", [](fixtures::BmpSpec& s) { s.bits = 16; });
    add("4-bit", [](fixtures::BmpSpec& s) { s.bits = 4; });
    add("1-bit", [](fixtures::BmpSpec& s) { s.bits = 1; });
    add("RLE8", [](fixtures::BmpSpec& s) { s.bits = 8, s.compression = 1; });
    add("RLE4", [](fixtures::BmpSpec& s) { s.compression = 2; });
    add("OS/2 core header", [](fixtures::BmpSpec& s) { s.headerSize = 12; });
    add("width 0", [](fixtures::BmpSpec& s) { s.width = 0; });
    add("negative width", [](fixtures::BmpSpec& s) { s.width = -3; });
    add("height 0", [](fixtures::BmpSpec& s) { s.height = 0; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DFile f;
        fixtures::ToFile(f, fixtures::MakeBmp(c.layout));
        DMemImage image;
        EXPECT_FALSE(DimgLoadBitmap(f, image));
        EXPECT_EQ(image.GetMemory(), nullptr);
    }
}

// Width, height and the header size patched into a valid small file.
TEST(ImageLoadBmp, HugeOrWrappingSizesAllocateNothing) {
    struct Case {
        uint32_t width, height, biSize;
    };
    const Case cases[] = {
        {0x40000001u, 2, 40},   // wraps a 32-bit row size
        {0x7FFFFFFFu, 1, 40},
        {3, 0x80000000u, 40},   // INT_MIN has no absolute value
        {3, 0x7FFFFFFFu, 40},
        {3, 0x80000001u, 40},   // top-down, huge
        {30000, 30000, 40},     // within each side, too many pixels
        {3, 2, 0xFFFFFFF0u},    // the header size points far behind the file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        fixtures::BmpSpec s;
        Bytes b = fixtures::MakeBmp(s);
        for (int i = 0; i < 4; ++i) {
            b[18 + i] = uint8_t(c.width >> (8 * i));
            b[22 + i] = uint8_t(c.height >> (8 * i));
            b[14 + i] = uint8_t(c.biSize >> (8 * i));
        }
        DFile f;
        fixtures::ToFile(f, b);
        DMemImage image;
        EXPECT_FALSE(DimgLoadBitmap(f, image));
        EXPECT_EQ(image.GetMemory(), nullptr);
    }
}

TEST(ImageLoadBmp, ShortFilesFail) {
    fixtures::BmpSpec s;
    s.bits = 8;
    const Bytes full = fixtures::MakeBmp(s);
    for (size_t cut : {size_t(0), size_t(10), size_t(53), size_t(54 + 100), full.size() - 1}) {
        SCOPED_TRACE(cut);
        DFile f;
        fixtures::ToFile(f, Bytes(full.begin(), full.begin() + ptrdiff_t(cut)));
        DMemImage image;
        EXPECT_FALSE(DimgLoadBitmap(f, image));
        EXPECT_EQ(image.GetMemory(), nullptr);
    }
}

// A file whose rewind fails while it throws passes the exception on from
// the first reader; one that does not throw is read where it stands.
TEST(ImageLoadBmp, ThrowingFileReadsAsUsual) {
    fixtures::BmpSpec s;
    DFile f;
    fixtures::ToFile(f, fixtures::MakeBmp(s));
    f.SetExceptions(true);
    DMemImage image;
    EXPECT_TRUE(DimgLoad(f, image));
    DFile g;
    fixtures::ToFile(g, Bytes(20, 0));
    g.SetExceptions(true);
    DMemImage other;
    LogCapture log;
    EXPECT_FALSE(DimgLoad(g, other));
}

// ---- PNG ----

uint8_t Reduce(uint8_t v, int depth) {
    if (depth >= 8)
        return v;
    const uint32_t maxv = (1u << depth) - 1;
    return uint8_t((uint32_t(v) * maxv / 255) * 255 / maxv);
}

struct PngCase {
    int colourType, depth;
    bool tRNS;
};

void ExpectedPngPixel(const PngCase& c, int x, int y, uint8_t out[4], bool& hasAlpha) {
    uint8_t col[4];
    fixtures::Colour(x, y, col);
    hasAlpha = c.tRNS || (c.colourType & 4) != 0;
    uint8_t alpha = 255;
    const int maxIndex = (1 << c.depth) - 1;
    switch (c.colourType) {
    case 0:
    case 4: {
        const uint8_t g = Reduce(col[1], c.depth);
        out[0] = out[1] = out[2] = g;
        if (c.colourType == 4)
            alpha = col[3];
        break;
    }
    case 2:
    case 6:
        out[0] = Reduce(col[0], c.depth), out[1] = Reduce(col[1], c.depth), out[2] = Reduce(col[2], c.depth);
        if (c.colourType == 6)
            alpha = col[3];
        break;
    default: {
        const int index = (x + 3 * y) % (maxIndex + 1);
        uint8_t e[4];
        fixtures::Colour(index, 7, e);
        out[0] = e[0], out[1] = e[1], out[2] = e[2];
        if (c.tRNS && index == 0)
            alpha = 0;
    }
    }
    if (c.tRNS && c.colourType != 3) {
        uint8_t z[4];
        fixtures::Colour(0, 0, z);
        uint8_t zr[3] = {Reduce(z[0], c.depth), Reduce(z[1], c.depth), Reduce(z[2], c.depth)};
        const bool transparent = c.colourType == 0 ? out[0] == zr[1]
                                                   : out[0] == zr[0] && out[1] == zr[1] && out[2] == zr[2];
        if (transparent)
            alpha = 0;
    }
    out[3] = uint8_t(255 - alpha);  // the reader inverts alpha
}

TEST(ImageLoadPng, EveryColourTypeAndDepth) {
    std::vector<PngCase> cases;
    for (int d : {1, 2, 4, 8, 16})
        cases.push_back({0, d, false}), cases.push_back({0, d, true});
    for (int d : {8, 16})
        cases.push_back({2, d, false}), cases.push_back({2, d, true}), cases.push_back({4, d, false}),
            cases.push_back({6, d, false});
    for (int d : {1, 2, 4, 8})
        cases.push_back({3, d, false}), cases.push_back({3, d, true});
    const int w = 13, h = 11;
    for (const auto& c : cases)
        for (bool interlaced : {false, true})
            for (int wrap : {0, 1, 2}) {  // PNG, plain RNW, scrambled RNW
                SCOPED_TRACE("type " + std::to_string(c.colourType) + " depth " + std::to_string(c.depth) +
                             (c.tRNS ? " tRNS" : "") + (interlaced ? " interlaced" : "") + " wrap " +
                             std::to_string(wrap));
                Bytes png = fixtures::MakePng(w, h, c.colourType, c.depth, interlaced, c.tRNS);
                ASSERT_FALSE(png.empty());
                if (wrap)
                    png = fixtures::MakeRnw(png, wrap == 2);
                DFile f;
                fixtures::ToFile(f, png, "a.png");
                DMemImage image;
                ASSERT_TRUE(DimgLoad(f, image));
                uint8_t want[4];
                bool alpha = false;
                ExpectedPngPixel(c, 0, 0, want, alpha);
                ASSERT_EQ(image.GetFormat(), alpha ? DPF_RGBA32 : DPF_RGB24);
                ASSERT_EQ(image.GetWidth(), w);
                ASSERT_EQ(image.GetHeight(), h);
                const int bpp = alpha ? 4 : 3;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        ExpectedPngPixel(c, x, y, want, alpha);
                        ASSERT_EQ(0, std::memcmp(image.GetPixelAddress(x, y), want, size_t(bpp)))
                            << x << "," << y;
                    }
            }
}

Bytes Chunk(const char* type, const Bytes& data, bool badCrc = false);

uint32_t Crc(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

Bytes Chunk(const char* type, const Bytes& data, bool badCrc) {
    Bytes b;
    const uint32_t n = uint32_t(data.size());
    for (int i = 3; i >= 0; --i)
        b.push_back(uint8_t(n >> (8 * i)));
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), data.begin(), data.end());
    uint32_t crc = Crc(b.data() + 4, b.size() - 4) ^ (badCrc ? 1u : 0u);
    for (int i = 3; i >= 0; --i)
        b.push_back(uint8_t(crc >> (8 * i)));
    return b;
}

// Inserts a chunk right after IHDR (8 + 25 bytes in).
Bytes WithChunkAfterHeader(const Bytes& png, const Bytes& chunk) {
    Bytes b(png.begin(), png.begin() + 33);
    b.insert(b.end(), chunk.begin(), chunk.end());
    b.insert(b.end(), png.begin() + 33, png.end());
    return b;
}

// The picture with the size in its IHDR set to width x height (and the
// chunk's CRC made again).
Bytes WithHeaderSize(const Bytes& png, uint32_t width, uint32_t height) {
    Bytes ihdr(png.begin() + 16, png.begin() + 29);
    for (int i = 0; i < 4; ++i) {
        ihdr[size_t(3 - i)] = uint8_t(width >> (8 * i));
        ihdr[size_t(7 - i)] = uint8_t(height >> (8 * i));
    }
    Bytes b(png.begin(), png.begin() + 8);
    const Bytes c = Chunk("IHDR", ihdr);
    b.insert(b.end(), c.begin(), c.end());
    b.insert(b.end(), png.begin() + 33, png.end());
    return b;
}

// The picture does not load, and no pixels were allocated for it.
void ExpectRefusedBeforeAllocating(const Bytes& png) {
    LogCapture log;
    DFile f;
    fixtures::ToFile(f, png);
    DMemImage image;
    EXPECT_FALSE(DimgLoadPNG(f, image));
    EXPECT_EQ(image.GetMemory(), nullptr);
}

// A libpng warning is logged but does not end the read; an error does.
TEST(ImageLoadPng, WarningsAreLoggedErrorsFail) {
    const Bytes png = fixtures::MakePng(4, 4, 2, 8, false, false);
    {
        LogCapture log;
        DFile f;
        fixtures::ToFile(f, WithChunkAfterHeader(png, Chunk("tEXt", Bytes{'a', 0, 'b'}, true)));
        DMemImage image;
        EXPECT_TRUE(DimgLoadPNG(f, image));
        EXPECT_NE(log.Text().find("[Error] "), std::string::npos) << log.Text();
    }
    {
        LogCapture log;
        Bytes broken = png;
        broken[png.size() - 20] ^= 0x55;  // inside the image data
        DFile f;
        fixtures::ToFile(f, broken);
        DMemImage image;
        EXPECT_FALSE(DimgLoadPNG(f, image));
        EXPECT_NE(log.Text().find("[Error] "), std::string::npos);
    }
}

// A 57-byte file whose ancillary chunk right after the header declares 1 GiB
// (then 16 bytes of it): libpng only warns that the chunk is too large, and
// would then allocate and clear the whole length before finding the file
// short. The read ends at the warning, refused with nothing allocated.
TEST(ImageLoadPng, AnAncillaryChunkDeclaringAGibibyteEndsTheRead) {
    const Bytes png = fixtures::MakePng(4, 4, 2, 8, false, false);
    for (const char* type : {"tEXt", "zTXt", "iTXt", "sPLT", "sCAL", "pCAL", "eXIf"}) {
        SCOPED_TRACE(type);
        Bytes b(png.begin(), png.begin() + 33);
        const uint8_t head[8] = {0x40, 0, 0, 0, uint8_t(type[0]), uint8_t(type[1]), uint8_t(type[2]),
                                 uint8_t(type[3])};
        b.insert(b.end(), head, head + 8);
        b.insert(b.end(), 16, uint8_t('a'));
        ASSERT_EQ(b.size(), 57u);
        LogCapture log;
        DFile f;
        fixtures::ToFile(f, b);
        DMemImage image;
        g_largestAllocation = 0;
        EXPECT_FALSE(DimgLoadPNG(f, image));
        EXPECT_LT(g_largestAllocation, size_t(1) << 20);
        EXPECT_EQ(image.GetMemory(), nullptr);
        EXPECT_NE(log.Text().find("chunk data is too large"), std::string::npos) << log.Text();
    }
}

TEST(ImageLoadPng, HugeHeadersAreRefusedBeforeAllocating) {
    const Bytes png = fixtures::MakePng(4, 4, 6, 8, false, false);
    const uint32_t sizes[][2] = {{100000, 4}, {4, 100000}, {30000, 30000}, {0x7FFFFFFF, 0x7FFFFFFF}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s[0]) + "x" + std::to_string(s[1]));
        ExpectRefusedBeforeAllocating(WithHeaderSize(png, s[0], s[1]));
    }
}

TEST(ImageLoadRnw, TagsAndEntriesInsideALargerFile) {
    const Bytes png = fixtures::MakePng(9, 7, 6, 8, false, false);
    // A scrambled RNW stored 37 bytes into a larger file (as an archive entry
    // is): its XOR counts from the entry's start.
    for (bool scrambled : {false, true}) {
        const Bytes rnw = fixtures::MakeRnw(png, scrambled);
        Bytes outer(37, 0xAB);
        outer.insert(outer.end(), rnw.begin(), rnw.end());
        outer.insert(outer.end(), 50, 0xCD);
        DFile archive;
        fixtures::ToFile(archive, outer, "data.pkv");
        DFile entry;
        ASSERT_TRUE(entry.OpenView(archive, 37, int32_t(rnw.size())));
        DMemImage image;
        ASSERT_TRUE(DimgLoad(entry, image));
        ASSERT_EQ(image.GetFormat(), DPF_RGBA32);
        uint8_t want[4];
        fixtures::Colour(8, 6, want);
        want[3] = uint8_t(255 - want[3]);
        EXPECT_EQ(0, std::memcmp(image.GetPixelAddress(8, 6), want, 4));
    }
    // "RNW" with any other bytes is not a PNG for the reader.
    const uint8_t bad[][5] = {{0x88, 0x99, 0xAA, 0xBB, 0xCD},
                              {0xCC, 0xBB, 0xAA, 0x99, 0x89},
                              {0x00, 0x99, 0xAA, 0xBB, 0xCC},
                              {0x88, 0xBB, 0xAA, 0x99, 0x88}};
    for (const auto& tag : bad) {
        Bytes b = fixtures::MakeRnw(png, false);
        std::memcpy(b.data() + 3, tag, 5);
        DFile f;
        fixtures::ToFile(f, b);
        DMemImage image;
        EXPECT_FALSE(DimgLoadPNG(f, image));
    }
}

// ---- JPEG ----

TEST(ImageLoadJpeg, MatchesTheLibrarysFloatDecode) {
    struct Case {
        const char* what;
        int components;
        bool progressive;
        double keep;  // fraction of the file kept
    };
    const Case cases[] = {
        {"baseline", 3, false, 1.0}, {"progressive", 3, true, 1.0}, {"grey", 1, false, 1.0},
        {"truncated baseline", 3, false, 0.6}, {"truncated progressive", 3, true, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes jpeg = fixtures::MakeJpeg(37, 29, c.components, c.progressive);
        jpeg.resize(size_t(double(jpeg.size()) * c.keep));
        int w = 0, h = 0;
        Bytes ref;
        ASSERT_TRUE(fixtures::DecodeJpegRef(jpeg, w, h, ref));
        DFile f;
        fixtures::ToFile(f, jpeg, "a.jpg");
        DMemImage image;
        ASSERT_TRUE(DimgLoad(f, image));
        ASSERT_EQ(image.GetFormat(), DPF_RGB24);
        ASSERT_EQ(image.GetWidth(), w);
        ASSERT_EQ(image.GetHeight(), h);
        for (int y = 0; y < h; ++y)
            ASSERT_EQ(0, std::memcmp(image.GetPixelAddress(0, y), ref.data() + size_t(y) * size_t(w) * 3,
                                     size_t(w) * 3))
                << "row " << y;
    }
}

// A greyscale progressive file of width x height whose every scan is an
// empty first DC scan: a quantisation table, the frame, one Huffman table,
// then `scans` scan headers with no data between them.
Bytes EmptyScanJpeg(int width, int height, int scans) {
    Bytes b = {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0};
    b.insert(b.end(), 64, 1);
    const uint8_t frame[] = {0xFF, 0xC2, 0, 11, 8, uint8_t(height >> 8), uint8_t(height),
                             uint8_t(width >> 8), uint8_t(width), 1, 1, 0x11, 0};
    b.insert(b.end(), frame, frame + sizeof frame);
    const uint8_t huffman[] = {0xFF, 0xC4, 0, 20, 0x00, 1, 0, 0, 0, 0, 0, 0, 0,
                               0, 0, 0, 0, 0, 0, 0, 0, 0};
    b.insert(b.end(), huffman, huffman + sizeof huffman);
    const uint8_t scan[] = {0xFF, 0xDA, 0, 8, 1, 1, 0x00, 0, 0, 0};
    for (int i = 0; i < scans; ++i)
        b.insert(b.end(), scan, scan + sizeof scan);
    b.push_back(0xFF);
    b.push_back(0xD9);
    return b;
}

// 8192 x 8192 with 10,000 empty scans (100 KB): each scan is a pass over
// every block, about a minute in all. Refused once it passes the scan limit
// that real files never reach; a file with fewer scans still loads.
TEST(ImageLoadJpeg, AFileWithThousandsOfEmptyScansIsRefused) {
    const Bytes hostile = EmptyScanJpeg(8192, 8192, 10000);
    EXPECT_LT(hostile.size(), 102400u);
    {
        DFile f;
        fixtures::ToFile(f, hostile, "scans.jpg");
        DMemImage image;
        EXPECT_FALSE(DimgLoadJPEG(f, image));
        EXPECT_EQ(image.GetMemory(), nullptr);
    }
    DFile f;
    fixtures::ToFile(f, EmptyScanJpeg(16, 8, 60), "few.jpg");
    DMemImage image;
    ASSERT_TRUE(DimgLoadJPEG(f, image));
    EXPECT_EQ(image.GetWidth(), 16);
}

TEST(ImageLoadJpeg, CmykAndBrokenFilesAreRefused) {
    Bytes cmyk = fixtures::MakeJpeg(8, 8, 4, false);
    Bytes headerOnly = fixtures::MakeJpeg(8, 8, 3, false);
    headerOnly.resize(20);
    Bytes hugeFrame = fixtures::MakeJpeg(8, 8, 3, false);
    // The frame header's height and width (FFC0, length, precision, then the sizes).
    for (size_t i = 0; i + 8 < hugeFrame.size(); ++i)
        if (hugeFrame[i] == 0xFF && hugeFrame[i + 1] == 0xC0) {
            hugeFrame[i + 5] = 0x7F, hugeFrame[i + 6] = 0xFF, hugeFrame[i + 7] = 0x7F, hugeFrame[i + 8] = 0xFF;
            break;
        }
    for (const Bytes* b : {&cmyk, &headerOnly, &hugeFrame}) {
        DFile f;
        fixtures::ToFile(f, *b);
        DMemImage image;
        EXPECT_FALSE(DimgLoadJPEG(f, image));
    }
}

// An image whose memory cannot be had: every Create throws as the real one
// does when the allocation fails.
class UnallocatableImage : public DMemImage {
public:
    using DMemImage::Create;
    bool Create(uint32_t, uint32_t, uint32_t, uint32_t) override { throw std::bad_alloc(); }
};

TEST(ImageLoad, AnImageThatCannotBeAllocatedFailsCleanly) {
    // Each reader gives false and keeps nothing of the libraries' state (the
    // native build's leak check sees any).
    fixtures::BmpSpec bmp;
    const Bytes files[] = {
        fixtures::MakeBmp(bmp),
        fixtures::MakePng(9, 7, 6, 8, false, false),
        fixtures::MakeRnw(fixtures::MakePng(9, 7, 2, 8, true, false), true),
        fixtures::MakeJpeg(37, 29, 3, true),
    };
    for (const Bytes& b : files) {
        LogCapture log;
        DFile f;
        fixtures::ToFile(f, b);
        UnallocatableImage image;
        bool loaded = true;
        EXPECT_NO_THROW(loaded = DimgLoad(f, image));
        EXPECT_FALSE(loaded);
        EXPECT_EQ(image.GetMemory(), nullptr);
    }
}

TEST(ImageLoadPng, RowsTheFileCannotHoldAreRefusedBeforeAllocating) {
    // A valid picture's header claiming more rows than its compressed bytes
    // could hold (deflate expands at most about a thousand times): refused
    // before the image is made. Sizes within the pixel limits.
    const Bytes png = fixtures::MakePng(4, 4, 6, 8, false, false);
    const uint32_t sizes[][2] = {{8000, 8000}, {4, 1000000}, {30000, 2000}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s[0]) + "x" + std::to_string(s[1]));
        ExpectRefusedBeforeAllocating(WithHeaderSize(png, s[0], s[1]));
    }
    // A large picture that really is there still loads.
    const Bytes big = fixtures::MakePng(2000, 1500, 0, 1, false, false);
    DFile f;
    fixtures::ToFile(f, big);
    DMemImage image;
    ASSERT_TRUE(DimgLoadPNG(f, image)) << big.size() << " bytes";
    EXPECT_EQ(image.GetWidth(), 2000);
}

TEST(ImageLoad, NothingTakesAnEmptyFile) {
    LogCapture log;
    DFile f;
    fixtures::ToFile(f, Bytes(), "empty.bin");
    DMemImage image;
    EXPECT_FALSE(DimgLoad(f, image));
    EXPECT_NE(log.Text().find("[DimgLoad] \"empty.bin\": Load Error\r\n"), std::string::npos) << log.Text();
}

}  // namespace
