// The image readers and writers against independent programs: JPEG files
// made by Debian's cjpeg load exactly as djpeg decodes them with the same
// floating-point IDCT, and the PNG, RNW and BMP files the writers make are
// read by Python's PIL (and checked by pngcheck) as the same pixels.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "blit/dimgblt.h"
#include "graphics/dimgload.h"
#include "graphics/dimgwrite.h"
#include "image_fixtures.h"
#include "tests/base/svc_support.h"

using namespace kevra;
using fixtures::Bytes;

namespace {

int Shell(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()); }

// A binary PPM (P6) or PGM (P5) with a maxval of 255: width, height,
// channels and the samples.
bool ReadPnm(const std::string& path, int& w, int& h, int& channels, Bytes& samples) {
    const Bytes b = svc::ReadBytes(path);
    std::string head(b.begin(), b.begin() + std::min<size_t>(b.size(), 64));
    std::istringstream in(head);
    std::string magic;
    int maxval = 0;
    in >> magic >> w >> h >> maxval;
    if ((magic != "P6" && magic != "P5") || maxval != 255 || !in)
        return false;
    channels = magic == "P6" ? 3 : 1;
    const size_t start = size_t(in.tellg()) + 1;
    const size_t n = size_t(w) * size_t(h) * size_t(channels);
    if (b.size() < start + n)
        return false;
    samples.assign(b.begin() + long(start), b.begin() + long(start + n));
    return true;
}

// The picture of fixtures::Colour as a PPM file.
void WritePpm(const std::string& path, int w, int h) {
    std::string head = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    Bytes b(head.begin(), head.end());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t c[4];
            fixtures::Colour(x, y, c);
            b.insert(b.end(), c, c + 3);
        }
    svc::WriteBytes(path, b);
}

bool Load(const std::string& path, DMemImage& image) {
    DFile f;
    return f.Open(path.c_str(), DFILE_READ) && DimgLoad(f, image);
}

// PIL's decode of a file as RGBA bytes, or false.
bool PilRgba(const std::string& path, const std::string& out, int& w, int& h) {
    const std::string script =
        "import sys\n"
        "from PIL import Image\n"
        "im = Image.open(sys.argv[1]); im.load()\n"
        "open(sys.argv[2], 'wb').write(b'%d %d\\n' % im.size + im.convert('RGBA').tobytes())\n";
    const std::string py = out + ".py";
    svc::WriteBytes(py, Bytes(script.begin(), script.end()));
    if (Shell(std::string(KS_PYTHON3) + " " + py + " " + path + " " + out) != 0)
        return false;
    std::ifstream in(out, std::ios::binary);
    in >> w >> h;
    return bool(in);
}

Bytes PilPixels(const std::string& out) {
    Bytes b = svc::ReadBytes(out);
    const auto nl = std::find(b.begin(), b.end(), uint8_t('\n'));
    return Bytes(nl + 1, b.end());
}

void MakeRgba(DMemImage& image, int w, int h) {
    ASSERT_TRUE(image.Create(uint32_t(w), uint32_t(h), DPF_RGBA32));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            fixtures::Colour(x, y, image.GetPixelAddress(x, y));
}

}  // namespace

// cjpeg's files (baseline, progressive, grey, low quality, odd sizes, cut
// short) load as djpeg -dct float decodes them.
TEST(ImageExternalJpeg, CjpegFilesMatchDjpegFloat) {
    svc::TempDir dir;
    struct Case {
        const char* options;
        int w, h;
        long cut;  // bytes kept, 0 for the whole file
    } cases[] = {
        {"-quality 90", 64, 48, 0},
        {"-quality 90 -progressive", 64, 48, 0},
        {"-grayscale", 33, 17, 0},
        {"-quality 20 -sample 2x2", 101, 37, 0},
        {"-quality 95 -sample 1x1", 17, 9, 0},
        {"-progressive -grayscale", 40, 40, 0},
        {"-quality 80", 96, 64, 700},
        {"-progressive", 96, 64, 900},
    };
    const std::string ppm = dir / "in.ppm";
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.options) + " cut " + std::to_string(c.cut));
        WritePpm(ppm, c.w, c.h);
        const std::string jpg = dir / ("t" + std::to_string(index++) + ".jpg");
        ASSERT_EQ(Shell(std::string(KS_CJPEG) + " " + c.options + " -outfile " + jpg + " " + ppm), 0);
        if (c.cut) {
            Bytes b = svc::ReadBytes(jpg);
            ASSERT_GT(b.size(), size_t(c.cut));
            b.resize(size_t(c.cut));
            svc::WriteBytes(jpg, b);
        }
        const std::string ref = jpg + ".pnm";
        // djpeg warns about a file cut short (status 2) and still writes the picture.
        Shell(std::string(KS_DJPEG) + " -dct float -pnm -outfile " + ref + " " + jpg);
        int w = 0, h = 0, channels = 0;
        Bytes expect;
        ASSERT_TRUE(ReadPnm(ref, w, h, channels, expect));
        DMemImage image;
        ASSERT_TRUE(Load(jpg, image));
        ASSERT_EQ(image.GetFormat(), DPF_RGB24);
        ASSERT_EQ(image.GetWidth(), w);
        ASSERT_EQ(image.GetHeight(), h);
        int differ = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* g = image.GetPixelAddress(x, y);
                const uint8_t* e = &expect[(size_t(y) * size_t(w) + size_t(x)) * size_t(channels)];
                for (int k = 0; k < 3; ++k)
                    differ += g[k] != e[channels == 3 ? k : 0];
            }
        EXPECT_EQ(differ, 0);
    }
}

// The writers' PNG and BMP files, and the PNG inside an RNW file, read by
// PIL as the pixels written; pngcheck finds the PNG files sound.
TEST(ImageExternalWrite, PilReadsWhatTheWritersWrite) {
    svc::TempDir dir;
    for (int w : {1, 7, 64}) {
        for (uint32_t format : {uint32_t(DPF_RGBA32), uint32_t(DPF_RGB24), uint32_t(DPF_RGB565)}) {
            for (int kind = 0; kind < 4; ++kind) {  // BMP, PNG, PNG with alpha, RNW with alpha
                SCOPED_TRACE("width " + std::to_string(w) + " format " + std::to_string(format) +
                             " kind " + std::to_string(kind));
                const int h = w == 1 ? 1 : 5;
                DMemImage rgba, image;
                MakeRgba(rgba, w, h);
                ASSERT_TRUE(image.Create(uint32_t(w), uint32_t(h), format));
                DimgCopyConvert(image, rgba, uint32_t(w), uint32_t(h), 0, 0, 0, 0);
                const bool alpha = kind >= 2 && DpfHasAlpha(format);
                DMemImage expect;
                ASSERT_TRUE(expect.Create(uint32_t(w), uint32_t(h), DPF_RGBA32));
                DimgCopyConvert(expect, image, uint32_t(w), uint32_t(h), 0, 0, 0, 0);
                const std::string path = dir / ("out" + std::to_string(kind) + (kind ? ".png" : ".bmp"));
                std::remove(path.c_str());
                {
                    DFile f;
                    ASSERT_TRUE(f.Open(path.c_str(), DFILE_READ | DFILE_WRITE | DFILE_CREATE | DFILE_NEW));
                    ASSERT_TRUE(kind == 0   ? DimgWriteBitmap(f, image)
                                : kind == 3 ? DimgWriteRNW(f, image, true)
                                            : DimgWritePNG(f, image, kind == 2));
                }
                if (kind == 3) {
                    // Unscramble into a plain PNG for the other readers.
                    Bytes b = svc::ReadBytes(path);
                    for (size_t k = 0; k < b.size(); ++k)
                        b[k] ^= uint8_t(k);
                    const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
                    std::memcpy(b.data(), sig, 8);
                    svc::WriteBytes(path, b);
                }
                if (kind != 0) {
                    EXPECT_EQ(Shell(std::string(KS_PNGCHECK) + " -q " + path + " >/dev/null"), 0);
                }
                int pw = 0, ph = 0;
                ASSERT_TRUE(PilRgba(path, path + ".rgba", pw, ph));
                ASSERT_EQ(pw, w);
                ASSERT_EQ(ph, h);
                const Bytes got = PilPixels(path + ".rgba");
                ASSERT_EQ(got.size(), size_t(w) * size_t(h) * 4);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const uint8_t* e = expect.GetPixelAddress(x, y);
                        const uint8_t* g = &got[(size_t(y) * size_t(w) + size_t(x)) * 4];
                        ASSERT_EQ(0, std::memcmp(g, e, 3)) << x << "," << y;
                        ASSERT_EQ(g[3], alpha ? e[3] : 255) << x << "," << y;
                    }
            }
        }
    }
}
