// Movies in kestrune.exe under Wine: a script plays a generated movie on a
// sprite of the sprite screen in Draw mode, and one (with a plug-in) on a
// TSS sprite in TSS mode; the frame read back from the movie's image, the
// screen image and the presented TSS window is the movie's last frame.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/engine_support.h"
#include "tests/graphics/avi_writer.h"

using enginetest::ReadAll;
using kevra::testavi::MakeAvi;
using kevra::testavi::PatternColor;

namespace {

constexpr int kW = 36, kH = 10, kFrames = 4, kX = 16, kY = 24;

// One run of the engine in a folder of its own, with the movie beside it.
class MovieRun {
public:
    explicit MovieRun(const char* name)
    {
        folder_ = enginetest::ProcessFolder(std::string("ks_movierun_") + name);
    }
    ~MovieRun() { enginetest::RemoveProcessFolder(folder_); }
    bool Copy(const std::string& from, const std::string& as)
    {
        return CopyFileA(enginetest::Backslashes(from).c_str(), (folder_ + as).c_str(), FALSE) != 0;
    }
    // Runs kestrune.exe on the image; the exit code, or -1 after a minute.
    DWORD Run(const char* image)
    {
        const std::string avi = folder_ + "movie.avi";
        if (!kevra::testavi::WriteFileBytes(avi, MakeAvi(kW, kH, kFrames, 20)) ||
            !Copy(KS_ENGINE_EXE, "kestrune.exe") || !Copy(std::string(KS_TEST_IMAGES) + "/" + image, image))
            return static_cast<DWORD>(-2);
        return enginetest::RunEngineIn(folder_, image);
    }
    std::string File(const char* name) { return ReadAll(folder_ + name); }

private:
    std::string folder_;
};

// Channels of 16-bit pixels widened back: within the bits the screen drops.
bool Near(uint32_t got, uint32_t want)
{
    for (int shift : {0, 8, 16}) {
        const int g = static_cast<int>((got >> shift) & 0xFF), w = static_cast<int>((want >> shift) & 0xFF);
        if (std::abs(g - w) > 7)
            return false;
    }
    return true;
}

// Pixel (x, y) of a 24-bit bottom-up BMP, as 0xRRGGBB.
uint32_t BmpPixel(const std::string& bmp, int width, int height, int x, int y)
{
    const size_t pitch = (static_cast<size_t>(width) * 3 + 3) & ~size_t(3);
    const size_t at = 54 + static_cast<size_t>(height - 1 - y) * pitch + static_cast<size_t>(x) * 3;
    return (uint32_t(uint8_t(bmp[at + 2])) << 16) | (uint32_t(uint8_t(bmp[at + 1])) << 8) | uint8_t(bmp[at]);
}

}  // namespace

TEST(MovieRun, AScriptPlaysAMovieOnASpriteInDrawMode)
{
    MovieRun run("draw");
    ASSERT_EQ(run.Run("movie_draw.mei"), 0u);
    EXPECT_EQ(run.File("boxes.txt"), "");
    // The movie's own image, and the screen with the sprite at (16, 24).
    const std::string movie = run.File("movie.bmp");
    ASSERT_EQ(movie.size(), 54u + ((kW * 3 + 3) & ~3) * kH);
    const std::string screen = run.File("screen.bmp");
    ASSERT_EQ(screen.size(), 54u + 640u * 3u * 480u);
    int wrong = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint32_t want = PatternColor(kFrames - 1, x, y);
            wrong += !Near(BmpPixel(movie, kW, kH, x, y), want);
            wrong += !Near(BmpPixel(screen, 640, 480, kX + x, kY + y), want);
        }
    EXPECT_EQ(wrong, 0);
    // Around the sprite the screen stays black.
    EXPECT_EQ(BmpPixel(screen, 640, 480, kX - 1, kY), 0u);
    EXPECT_EQ(BmpPixel(screen, 640, 480, kX + kW, kY + kH), 0u);
}

TEST(MovieRun, AScriptPlaysAMovieOnATssSpriteInTssMode)
{
    MovieRun run("tss");
    ASSERT_TRUE(run.Copy(std::string(KS_TEST_PLUGINS) + "/tp_movie.vrx", "tp_movie.vrx"));
    ASSERT_EQ(run.Run("movie_tss.mei"), 0u);
    EXPECT_EQ(run.File("boxes.txt"), "");
    std::istringstream frame(run.File("tss-frame.txt"));
    int w = 0, h = 0;
    ASSERT_TRUE(frame >> w >> h);
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);
    int wrong = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            std::string hex;
            ASSERT_TRUE(frame >> hex);
            wrong += std::strtoul(hex.c_str(), nullptr, 16) != PatternColor(kFrames - 1, x, y);
        }
    EXPECT_EQ(wrong, 0);
}
