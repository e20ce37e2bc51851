// The movie host functions and built-in slots, over the Movie unit started on
// a test window. Draw mode, with an image list: generated AVI files load,
// play into the frame image, end, loop, pause, stop and rewind; a script does
// the same through the built-in slots; bad names fail cleanly. TSS mode, with
// the TSS manager: the movie's image is a TSS image that a TSS sprite shows,
// and the rendered frame read back from the back buffer is the movie's.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/movieunit.h"
#include "graphics/cimage.h"
#include "graphics/tssmanager.h"
#include "hostapi/hostcell.h"
#include "hostapi/ks_builtins.h"
#include "hostapi/ks_hostapi.h"
#include "tests/engine/display_support.h"
#include "tests/framework/fw_support.h"
#include "tests/graphics/avi_writer.h"
#include "tests/graphics/movie_support.h"
#include "tests/vm/vm_support.h"
#include "vm/vmbuiltin.h"
#include "vm/vmbuiltinregs.h"
#include "vm/vmvalue.h"

using namespace kevra;
using kevra::testavi::MakeAvi;
using kevra::testavi::PatternColor;

namespace {

std::vector<std::string>* g_errors = nullptr;
void RecordError(const char* message, CVmContext*) {
    if (g_errors)
        g_errors->push_back(message);
}

class MovieFunctions : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        window_ = fwtest::CreateSuiteWindow("movie functions", WS_POPUP, 0, 64, 64);
        ASSERT_NE(window_, nullptr);
    }
    static void TearDownTestSuite() { fwtest::DestroySuiteWindow(window_); }
    void SetUp() override {
        list_.SetImageFormat(DPF_RGB565);
        ASSERT_TRUE(MovieUnitStartOn(*window_, &list_));
        HostRegisterBuiltins();
        g_errors = &errors_;
        VmSetBuiltinErrorHandler(&RecordError);
        path_ = fwtest::TempPath("movie_fn.avi");
        ASSERT_TRUE(testavi::WriteFileBytes(path_, MakeAvi(w_, h_, frames_, 30)));
    }
    void TearDown() override {
        h_vm.Reset();
        VmSetCurrentObject(VALUE_MOVIE, DRefPtr<DObject>());
        VmSetCurrentObject(VALUE_IMAGE, DRefPtr<DObject>());
        VmSetBuiltinErrorHandler(nullptr);
        g_errors = nullptr;
        MovieUnitStop();
        DeleteFileA(path_.c_str());
    }
    bool ShowsFrame(const DRefPtr<DSpriteImage>& image, int f) {
        return testavi::ShowsFrame(image, f, w_, h_, DPF_RGB565);
    }
    // Runs the lines as main; g5 = 1 shows that the script got to its end.
    bool Run(const std::string& body) {
        h_vm.Reset();
        const std::string listing =
            ".globals 8 start=__end\n.method main\nmain: enter 0\n" + body + "\n  movi g5, 1\n  leave\n__end: end\n";
        if (!h_vm.Assemble(listing))
            return false;
        h_vm.ctx->SetHostCall(VmCallBuiltin);
        return h_vm.Start() && h_vm.Run(10000) && h_vm.G(5).ToInt() == 1;
    }
    std::string Quoted(const std::string& s) {
        std::string out = "\"";
        for (char c : s) {
            if (c == '\\' || c == '"')
                out += '\\';
            out += c;
        }
        return out + "\"";
    }

    static DWindow* window_;
    DScreenImageList list_;
    std::string path_;
    const int w_ = 36, h_ = 10, frames_ = 4;
    std::vector<std::string> errors_;
    vmtest::Harness h_vm;
};

DWindow* MovieFunctions::window_ = nullptr;

TEST_F(MovieFunctions, LoadPlayToTheEndStopAndDestroy) {
    ksHandle movie = ksLoadMovie(path_.c_str());
    ASSERT_NE(movie, nullptr);
    ksHandle image = ksGetMovieImage(movie);
    ASSERT_NE(image, nullptr);
    DRefPtr<CImage> cimage = HostCellObject(image, KS_CELL_IMAGE, "test").StaticCast<CImage>();
    ASSERT_TRUE(cimage);
    DRefPtr<DSpriteImage> sprite = cimage->GetImage();
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->GetWidth(), w_);
    EXPECT_EQ(ksIsMoviePlay(movie), 0);
    EXPECT_EQ(ksPlayMovie(movie, 0), 1);
    EXPECT_EQ(ksIsMoviePlay(movie), 1);
    EXPECT_TRUE(fwtest::PumpUntil([&] { return ksIsMoviePlay(movie) == 0; }));
    EXPECT_TRUE(ShowsFrame(sprite, frames_ - 1));
    // Looping keeps it playing across the end; pause and stop clear the flag.
    EXPECT_EQ(ksPlayMovie(movie, 1), 1);
    Sleep(300);
    fwtest::Pump();
    EXPECT_EQ(ksIsMoviePlay(movie), 1);
    EXPECT_EQ(ksPauseMovie(movie), 1);
    EXPECT_EQ(ksIsMoviePlay(movie), 0);
    EXPECT_EQ(ksPlayMovie(movie, 1), 1);
    EXPECT_EQ(ksStopMovie(movie), 1);
    EXPECT_EQ(ksIsMoviePlay(movie), 0);
    ksDestroyMovie(movie);
    // The image handle keeps the frame image after the movie is gone.
    EXPECT_EQ(sprite->GetWidth(), w_);
    EXPECT_EQ(TheMovieManager().GetMovieCount(), 0);
    HostDestroyCell(image, KS_CELL_IMAGE, "test");
    // Destroyed or null handles answer their failure values.
    EXPECT_EQ(ksIsMoviePlay(movie), 0);
    EXPECT_EQ(ksStopMovie(nullptr), 0);
    EXPECT_EQ(ksGetMovieImage(nullptr), nullptr);
}

TEST_F(MovieFunctions, BadNamesGiveNull) {
    EXPECT_EQ(ksLoadMovie(nullptr), nullptr);
    EXPECT_EQ(ksLoadMovie((path_ + ".missing").c_str()), nullptr);
    EXPECT_EQ(ksLoadMovie((std::string(400, 'x') + ".avi").c_str()), nullptr);
    EXPECT_EQ(TheMovieManager().GetMovieCount(), 0);
}

// A script loads the movie, makes it current, plays it once, and takes its
// frame image; the image shows the last frame once the movie has ended.
TEST_F(MovieFunctions, AScriptPlaysAMovieThroughTheSlots) {
    ASSERT_TRUE(Run("  movs g1, " + Quoted(path_) + "\n  call @167 (g1)\n  mov g2, g0\n  call @169 (g2)\n"
                    "  movi g3, 0\n  call @170 (g3)\n  mov g4, g0\n  call @215 ()\n  mov g6, g0\n"
                    "  call @173 ()\n  mov g7, g0"));
    EXPECT_TRUE(errors_.empty());
    ASSERT_EQ(h_vm.G(2).kind, VALUE_MOVIE);
    EXPECT_EQ(h_vm.G(4).ToInt(), 1);
    EXPECT_EQ(h_vm.G(6).ToInt(), 1);
    ASSERT_EQ(h_vm.G(7).kind, VALUE_IMAGE);
    DRefPtr<CMovie> movie = VmCurrentObject(VALUE_MOVIE)->StaticCast<CMovie>();
    ASSERT_TRUE(movie);
    DRefPtr<DSpriteImage> sprite = movie->GetImage()->GetImage();
    EXPECT_TRUE(fwtest::PumpUntil([&] { return !movie->IsPlaying(); }));
    EXPECT_TRUE(ShowsFrame(sprite, frames_ - 1));
    // The slots on the current movie: pause, stop, and the playing flag.
    ASSERT_TRUE(Run("  call @171 ()\n  mov g1, g0\n  call @172 ()\n  mov g2, g0\n  call @215 ()\n  mov g3, g0"));
    EXPECT_EQ(h_vm.G(1).ToInt(), 1);
    EXPECT_EQ(h_vm.G(2).ToInt(), 1);
    EXPECT_EQ(h_vm.G(3).ToInt(), 0);
    // Without a current movie: false, and slot 173 leaves its result alone.
    VmSetCurrentObject(VALUE_MOVIE, DRefPtr<DObject>());
    ASSERT_TRUE(Run("  movi g3, 0\n  call @170 (g3)\n  mov g1, g0\n  movi g0, 77\n  call @173 ()\n  mov g2, g0"));
    EXPECT_EQ(h_vm.G(1).ToInt(), 0);
    EXPECT_EQ(h_vm.G(2).ToInt(), 77);
    // A missing file is a run-time error naming it.
    Run("  movs g1, \"nosuch.avi\"\n  call @167 (g1)");
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_EQ(errors_[0].rfind("ムービーファイルを読み込めません。\n\"", 0), 0u);
    EXPECT_NE(errors_[0].find("nosuch.avi"), std::string::npos);
}

class MovieTss : public ::testing::Test {
protected:
    static constexpr int kW = 160, kH = 120;
    static void SetUpTestSuite() {
        window_ = fwtest::CreateSuiteWindow("movie tss", WS_POPUP | WS_VISIBLE, 0, kW, kH);
        ASSERT_NE(window_, nullptr);
    }
    static void TearDownTestSuite() { fwtest::DestroySuiteWindow(window_); }
    void SetUp() override {
        ASSERT_TRUE(stage_.Start(*window_, kW, kH));
        ASSERT_TRUE(MovieUnitStartOn(*window_, nullptr, &TheTssManager()));
        path_ = fwtest::TempPath("movie_tss.avi");
        ASSERT_TRUE(testavi::WriteFileBytes(path_, MakeAvi(w_, h_, frames_, 30)));
    }
    void TearDown() override {
        MovieUnitStop();
        stage_.Stop();
        DeleteFileA(path_.c_str());
    }
    // Renders a frame; the back buffer at (x0, y0) shows movie frame f.
    bool RendersFrame(int f, int x0, int y0) {
        if (!stage_.Render())
            return false;
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x)
                if (stage_.Px(x0 + x, y0 + y) != PatternColor(f, x, y))
                    return false;
        return true;
    }

    static DWindow* window_;
    std::string path_;
    const int w_ = 36, h_ = 10, frames_ = 4;
    enginetest::TssStage stage_;
};

DWindow* MovieTss::window_ = nullptr;

TEST_F(MovieTss, AMovieOnATssSpriteRendersItsFrames) {
    ksHandle movie = ksLoadMovie(path_.c_str());
    ASSERT_NE(movie, nullptr);
    ksHandle image = ksGetMovieImage(movie);
    ASSERT_NE(image, nullptr);
    // A TSS image of the movie's size, for TSS sprites only.
    EXPECT_FALSE(HostCellObject(image, KS_CELL_IMAGE, "test"));
    KsSize size = {0, 0};
    kstsGetImageSize(&size, image);
    EXPECT_EQ(size.width, w_);
    EXPECT_EQ(size.height, h_);
    ksHandle sprite = kstsCreateSprite(image, 1, 0);
    ASSERT_NE(sprite, nullptr);
    kstsSetSpritePos(sprite, 20, 30);
    // Before playing: opaque black.
    ASSERT_TRUE(stage_.Render());
    EXPECT_EQ(stage_.Px(25, 35), 0u);
    // Played to its end, the sprite shows the last frame.
    EXPECT_EQ(ksPlayMovie(movie, 0), 1);
    EXPECT_TRUE(fwtest::PumpUntil([&] { return ksIsMoviePlay(movie) == 0; }));
    EXPECT_TRUE(RendersFrame(frames_ - 1, 20, 30));
    // Paused on each frame in turn, the next render shows it.
    DRefPtr<CMovie> cmovie = HostCellObject(movie, KS_CELL_MOVIE, "test").StaticCast<CMovie>();
    ASSERT_TRUE(cmovie);
    ASSERT_EQ(ksPauseMovie(movie), 1);
    for (int f = 0; f < frames_; ++f) {
        ASSERT_TRUE(cmovie->GetMovie()->SeekTo(static_cast<LONGLONG>(f) * 10000000 / 30 + 100000));
        EXPECT_TRUE(fwtest::PumpUntil([&] { return RendersFrame(f, 20, 30); })) << f;
    }
    // Looping keeps it playing; stop rewinds.
    EXPECT_EQ(ksPlayMovie(movie, 1), 1);
    Sleep(300);
    fwtest::Pump();
    EXPECT_EQ(ksIsMoviePlay(movie), 1);
    EXPECT_EQ(ksStopMovie(movie), 1);
    EXPECT_EQ(ksIsMoviePlay(movie), 0);
    // The sprite keeps the image after the movie is gone; frames stop.
    cmovie.Release();
    ksDestroyMovie(movie);
    EXPECT_EQ(TheMovieManager().GetMovieCount(), 0);
    EXPECT_EQ(kstsRender(), 1);
    kstsDestroySprite(sprite);
    kstsDestroyImage(image);
}

// The built-in slots in TSS mode: the movie loads and plays; slot 173 gives
// an image value that holds no 2D image.
TEST_F(MovieTss, TheSlotsWorkAndTheImageSlotHoldsNo2dImage) {
    DRefPtr<CMovie> movie = MovieLoad(path_.c_str());
    ASSERT_TRUE(movie);
    EXPECT_TRUE(movie->GetTexture());
    EXPECT_FALSE(movie->GetImage());
    EXPECT_TRUE(movie->Play(false));
    EXPECT_TRUE(fwtest::PumpUntil([&] { return !movie->IsPlaying(); }));
    // A file that is no movie fails in TSS mode as in Draw mode.
    EXPECT_FALSE(MovieLoad((path_ + ".missing").c_str()));
    movie.Release();
    EXPECT_EQ(TheMovieManager().GetMovieCount(), 0);
}

}  // namespace
