// Movie playback under Wine's DirectShow: the renderer's media types and frame
// copy over synthetic samples, then generated uncompressed AVI files played
// through the filter graph into frame images (frames, end of stream, loop,
// stop and rewind, pause, suspend), and files that must fail to open.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/graphics/avi_writer.h"
#include "framework/dwindow.h"
#include "graphics/dmovie.h"
#include "graphics/dscreenimages.h"
#include "tests/framework/fw_support.h"
#include "tests/graphics/movie_support.h"

using namespace kevra;
using kevra::testavi::MakeAvi;
using kevra::testavi::PatternColor;
using kevra::testavi::WriteFileBytes;

namespace {

// ---- media types and the frame copy, without a graph ----

struct TypeHolder {
    AM_MEDIA_TYPE mt{};
    VIDEOINFOHEADER vih{};
    TypeHolder(GUID major, GUID sub, GUID format, LONG w, LONG h) {
        mt.majortype = major;
        mt.subtype = sub;
        mt.formattype = format;
        mt.cbFormat = sizeof(vih);
        mt.pbFormat = reinterpret_cast<BYTE*>(&vih);
        vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        vih.bmiHeader.biWidth = w;
        vih.bmiHeader.biHeight = h;
        vih.bmiHeader.biBitCount = 16;
        vih.bmiHeader.biPlanes = 1;
    }
};

// A sample over a caller's buffer: only what the renderer reads.
class FakeSample : public IMediaSample {
public:
    FakeSample(BYTE* data, long size, long length) : data_(data), size_(size), length_(length) {}
    virtual ~FakeSample() = default;
    STDMETHODIMP QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetPointer(BYTE** p) override {
        *p = data_;
        return S_OK;
    }
    STDMETHODIMP_(long) GetSize() override { return size_; }
    STDMETHODIMP GetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return VFW_E_SAMPLE_TIME_NOT_SET; }
    STDMETHODIMP SetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return E_NOTIMPL; }
    STDMETHODIMP IsSyncPoint() override { return S_OK; }
    STDMETHODIMP SetSyncPoint(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP IsPreroll() override { return S_FALSE; }
    STDMETHODIMP SetPreroll(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP_(long) GetActualDataLength() override { return length_; }
    STDMETHODIMP SetActualDataLength(long) override { return E_NOTIMPL; }
    STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** t) override {
        *t = nullptr;
        return S_FALSE;
    }
    STDMETHODIMP SetMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP IsDiscontinuity() override { return S_FALSE; }
    STDMETHODIMP SetDiscontinuity(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP GetMediaTime(LONGLONG*, LONGLONG*) override { return VFW_E_MEDIA_TIME_NOT_SET; }
    STDMETHODIMP SetMediaTime(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }

private:
    BYTE* data_;
    long size_;
    long length_;
};

TEST(MovieRenderer, AcceptsOnlyTheScreenFormat) {
    struct Case {
        int32_t screen;
        GUID major, sub, format;
        HRESULT want;
    } cases[] = {
        {DPF_RGB565, MEDIATYPE_Video, MEDIASUBTYPE_RGB565, FORMAT_VideoInfo, S_OK},
        {DPF_RGB565, MEDIATYPE_Video, MEDIASUBTYPE_RGB555, FORMAT_VideoInfo, E_FAIL},
        {DPF_RGB565, MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, E_FAIL},
        {DPF_ARGB1555, MEDIATYPE_Video, MEDIASUBTYPE_RGB555, FORMAT_VideoInfo, S_OK},
        {DPF_ARGB1555, MEDIATYPE_Video, MEDIASUBTYPE_RGB565, FORMAT_VideoInfo, E_FAIL},
        {DPF_RGB565, MEDIATYPE_Video, MEDIASUBTYPE_RGB565, FORMAT_VideoInfo2, E_INVALIDARG},
        {DPF_RGB565, MEDIATYPE_Audio, MEDIASUBTYPE_RGB565, FORMAT_VideoInfo, E_FAIL},
    };
    for (const Case& c : cases) {
        DScreenImageList screen;
        screen.SetImageFormat(c.screen);
        DMovieRenderer* r = new DMovieRenderer(&screen);
        TypeHolder t(c.major, c.sub, c.format, 16, 8);
        EXPECT_EQ(r->CheckMediaType(t.mt), c.want);
        r->Release();
    }
}

TEST(MovieRenderer, RefusesUnreadableOrAbsurdFormats) {
    DScreenImageList screen;
    screen.SetImageFormat(DPF_RGB565);
    DMovieRenderer* r = new DMovieRenderer(&screen);
    TypeHolder t(MEDIATYPE_Video, MEDIASUBTYPE_RGB565, FORMAT_VideoInfo, 16, 8);
    t.mt.cbFormat = 8;  // format block too short
    EXPECT_NE(r->CheckMediaType(t.mt), S_OK);
    for (LONG w : {0L, -4L, 100000L}) {
        TypeHolder u(MEDIATYPE_Video, MEDIASUBTYPE_RGB565, FORMAT_VideoInfo, w, 8);
        EXPECT_NE(r->CheckMediaType(u.mt), S_OK) << w;
    }
    TypeHolder z(MEDIATYPE_Video, MEDIASUBTYPE_RGB565, FORMAT_VideoInfo, 16, 0);
    EXPECT_NE(r->CheckMediaType(z.mt), S_OK);
    r->Release();
}

// Frames of odd and even widths, both row orders: every row lands at the
// image's own pitch, upright, and a short sample fills only the rows it has.
TEST(MovieRenderer, CopiesRowByRowAtEachSidesStride) {
    for (LONG w : {32L, 36L, 35L}) {
        for (bool bottomUp : {true, false}) {
            const LONG h = 6;
            DScreenImageList screen;
            screen.SetImageFormat(DPF_RGB565);
            DMovieRenderer* r = new DMovieRenderer(&screen);
            TypeHolder t(MEDIATYPE_Video, MEDIASUBTYPE_RGB565, FORMAT_VideoInfo, w, bottomUp ? h : -h);
            ASSERT_EQ(r->SetMediaType(t.mt), S_OK);
            DRefPtr<DSpriteImage> image = r->GetFrameImage();
            ASSERT_TRUE(image);
            EXPECT_EQ(image->GetWidth(), w);
            EXPECT_EQ(image->GetHeight(), h);
            const long stride = (w * 2 + 3) & ~3;
            std::vector<BYTE> buf(static_cast<size_t>(stride * h), 0xEE);
            auto value = [](LONG x, LONG y) { return static_cast<uint16_t>(y * 256 + x + 1); };
            for (LONG y = 0; y < h; ++y) {
                LONG memRow = bottomUp ? h - 1 - y : y;
                for (LONG x = 0; x < w; ++x) {
                    uint16_t v = value(x, y);
                    std::memcpy(&buf[static_cast<size_t>(memRow * stride + x * 2)], &v, 2);
                }
            }
            DRefPtr<DImage> px = image->GetPixels();
            for (LONG y = 0; y < h; ++y)
                std::memset(px->GetPixelAddress(0, y), 0xCD, static_cast<size_t>(w) * 2);
            // Only four rows' worth of data in the sample.
            FakeSample s(buf.data(), static_cast<long>(buf.size()), stride * 4);
            EXPECT_EQ(r->DoRenderSample(&s), S_OK);
            for (LONG y = 0; y < h; ++y) {
                LONG memRow = bottomUp ? h - 1 - y : y;
                bool present = memRow < 4;
                for (LONG x = 0; x < w; ++x) {
                    uint16_t got;
                    std::memcpy(&got, px->GetPixelAddress(x, y), 2);
                    if (present)
                        ASSERT_EQ(got, value(x, y)) << w << " " << bottomUp << " " << x << "," << y;
                    else
                        ASSERT_EQ(got, 0xCDCD) << w << " " << bottomUp << " " << x << "," << y;
                }
            }
            // The image points at the renderer's frame lock until the
            // renderer goes, then at nothing.
            EXPECT_EQ(image->GetSurface()->frameLock, &r->GetFrameLock());
            r->Release();
            EXPECT_EQ(image->GetSurface()->frameLock, nullptr);
        }
    }
}

// A type offered upstream is checked, then taken as a copy that replaces the
// kept one; a refused type leaves everything as it was.
TEST(MovieRenderer, TakesOfferedTypesAsCopies) {
    DScreenImageList screen;
    screen.SetImageFormat(DPF_RGB565);
    DMovieRenderer* r = new DMovieRenderer(&screen);
    AM_MEDIA_TYPE kept{};
    TypeHolder refused(MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, 16, 8);
    EXPECT_EQ(r->TakeMediaType(refused.mt, &kept), VFW_E_TYPE_NOT_ACCEPTED);
    EXPECT_EQ(kept.pbFormat, nullptr);
    EXPECT_EQ(r->GetFrameWidth(), 0);
    for (LONG w : {16L, 24L}) {
        TypeHolder t(MEDIATYPE_Video, MEDIASUBTYPE_RGB565, FORMAT_VideoInfo, w, -8);
        ASSERT_EQ(r->TakeMediaType(t.mt, &kept), S_OK);
        ASSERT_NE(kept.pbFormat, nullptr);
        EXPECT_NE(kept.pbFormat, t.mt.pbFormat);
        EXPECT_EQ(kept.cbFormat, t.mt.cbFormat);
        EXPECT_EQ(std::memcmp(kept.pbFormat, t.mt.pbFormat, t.mt.cbFormat), 0);
        EXPECT_EQ(r->GetFrameWidth(), w);
        EXPECT_FALSE(r->IsBottomUp());
    }
    // Without a place to keep it, the type is taken and the copy freed.
    TypeHolder up(MEDIATYPE_Video, MEDIASUBTYPE_RGB565, FORMAT_VideoInfo, 12, 8);
    EXPECT_EQ(r->TakeMediaType(up.mt, nullptr), S_OK);
    EXPECT_EQ(r->GetFrameWidth(), 12);
    EXPECT_TRUE(r->IsBottomUp());
    DshowFreeMediaType(kept);
    r->Release();
}

// Made for a texture, the renderer takes 32-bit RGB only, and copies each
// row at the stream's stride into the BGRA picture with every pixel opaque;
// every frame counts.
TEST(MovieRenderer, ForATextureTakes32BitRgbAndCopiesOpaqueRows) {
    {
        struct Case {
            GUID sub;
            HRESULT want;
        } cases[] = {{MEDIASUBTYPE_RGB32, S_OK},
                     {MEDIASUBTYPE_RGB565, E_FAIL},
                     {MEDIASUBTYPE_RGB555, E_FAIL},
                     {MEDIASUBTYPE_RGB24, E_FAIL},
                     {MEDIASUBTYPE_ARGB32, E_FAIL}};
        DMovieRenderer* r = new DMovieRenderer();
        for (const Case& c : cases) {
            TypeHolder t(MEDIATYPE_Video, c.sub, FORMAT_VideoInfo, 16, 8);
            EXPECT_EQ(r->CheckMediaType(t.mt), c.want);
        }
        EXPECT_FALSE(r->GetFrameImage());
        r->Release();
    }
    for (LONG w : {32L, 35L}) {
        for (bool bottomUp : {true, false}) {
            const LONG h = 5;
            DMovieRenderer* r = new DMovieRenderer();
            TypeHolder t(MEDIATYPE_Video, MEDIASUBTYPE_RGB32, FORMAT_VideoInfo, w, bottomUp ? h : -h);
            ASSERT_EQ(r->SetMediaType(t.mt), S_OK);
            DRefPtr<DMovieFrame> frame = r->GetTextureFrame();
            ASSERT_TRUE(frame);
            EXPECT_EQ(frame->picture.GetWidth(), w);
            EXPECT_EQ(frame->picture.GetHeight(), h);
            EXPECT_EQ(frame->picture.GetFormat(), static_cast<uint32_t>(DPF_BGRA32));
            EXPECT_EQ(*reinterpret_cast<const uint32_t*>(frame->picture.GetPixelAddress(w - 1, h - 1)), 0xFF000000u);
            const long stride = w * 4;
            std::vector<BYTE> buf(static_cast<size_t>(stride * h), 0);
            auto value = [](LONG x, LONG y) { return static_cast<uint32_t>(0x00102030 + y * 0x10000 + x); };
            for (LONG y = 0; y < h; ++y) {
                const LONG memRow = bottomUp ? h - 1 - y : y;
                for (LONG x = 0; x < w; ++x) {
                    const uint32_t v = value(x, y);
                    std::memcpy(&buf[static_cast<size_t>(memRow * stride + x * 4)], &v, 4);
                }
            }
            const uint32_t before = frame->serial;
            // Three rows' worth of data in the sample.
            FakeSample s(buf.data(), static_cast<long>(buf.size()), stride * 3);
            EXPECT_EQ(r->DoRenderSample(&s), S_OK);
            EXPECT_EQ(frame->serial, before + 1);
            for (LONG y = 0; y < h; ++y) {
                const LONG memRow = bottomUp ? h - 1 - y : y;
                for (LONG x = 0; x < w; ++x) {
                    const uint32_t got = *reinterpret_cast<const uint32_t*>(frame->picture.GetPixelAddress(x, y));
                    ASSERT_EQ(got, memRow < 3 ? (value(x, y) | 0xFF000000u) : 0xFF000000u)
                        << w << " " << bottomUp << " " << x << "," << y;
                }
            }
            r->Release();
            // The picture outlives the renderer.
            EXPECT_EQ(frame->picture.GetWidth(), w);
        }
    }
}

// ---- through Wine's filter graph ----

std::string TempPath(const char* name) { return fwtest::TempPath(std::string("movie_") + name); }

class Movie : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        window_ = fwtest::CreateSuiteWindow("movie test", WS_POPUP, 0, 64, 64);
        ASSERT_NE(window_, nullptr);
    }
    static void TearDownTestSuite() { fwtest::DestroySuiteWindow(window_); }
    void SetUp() override {
        ASSERT_NE(window_, nullptr);
        screen_.SetImageFormat(DPF_RGB565);
        ASSERT_TRUE(manager_.Create(*window_));
    }
    void TearDown() override {
        manager_.Destroy();
        for (const std::string& f : files_)
            DeleteFileA(f.c_str());
    }
    std::string WriteAvi(const char* name, int w, int h, int frames, int fps) {
        std::string path = TempPath(name);
        EXPECT_TRUE(WriteFileBytes(path, MakeAvi(w, h, frames, fps)));
        files_.push_back(path);
        return path;
    }
    // Runs the window's messages (movie events among them) until done()
    // holds or about five seconds pass; counts the movie event messages.
    template <class F>
    bool PumpUntil(F done, int* events = nullptr) {
        return fwtest::PumpUntil(done, [events](const MSG& msg) {
            if (msg.message == kMovieEventMessage && events)
                ++*events;
        });
    }
    // The frame image equals generated frame f.
    bool ShowsFrame(const DRefPtr<DSpriteImage>& image, int f, int w, int h) {
        return testavi::ShowsFrame(image, f, w, h, screen_.GetImageFormat());
    }
    static DWindow* window_;
    DScreenImageList screen_;
    DMovieManager manager_;
    std::vector<std::string> files_;
};

DWindow* Movie::window_ = nullptr;

// Widths a multiple of 8 and not, in both screen formats: the whole movie
// plays, its last frame is in the image, the end of the stream stops and
// rewinds it.
TEST_F(Movie, PlaysToTheEndIntoTheFrameImage) {
    struct Case {
        int w, h;
        int32_t format;
    } cases[] = {{32, 24, DPF_RGB565}, {36, 20, DPF_RGB565}, {36, 20, DPF_ARGB1555}};
    for (const Case& c : cases) {
        screen_.SetImageFormat(c.format);
        const int frames = 6;
        std::string path = WriteAvi("play.avi", c.w, c.h, frames, 30);
        DRefPtr<DMovie> movie = manager_.Open(path.c_str(), &screen_);
        ASSERT_TRUE(movie) << c.w;
        EXPECT_EQ(manager_.GetMovieCount(), 1);
        DRefPtr<DSpriteImage> image = movie->GetFrameImage();
        ASSERT_TRUE(image);
        EXPECT_EQ(image->GetWidth(), c.w);
        EXPECT_EQ(image->GetHeight(), c.h);
        EXPECT_EQ(image->GetFormat(), c.format);
        EXPECT_FALSE(movie->IsPlaying());
        ASSERT_TRUE(movie->Play(false));
        EXPECT_TRUE(movie->IsPlaying());
        int events = 0;
        EXPECT_TRUE(PumpUntil([&] { return !movie->IsPlaying(); }, &events)) << c.w;
        EXPECT_GE(events, 1);
        EXPECT_TRUE(ShowsFrame(image, frames - 1, c.w, c.h)) << c.w;
        movie->Close();
        EXPECT_EQ(manager_.GetMovieCount(), 0);
    }
}

// Frames for a texture: the whole movie plays into the 32-bit picture, exact
// and opaque, at widths a multiple of 8 and not.
TEST_F(Movie, PlaysIntoATextureFrame) {
    for (int w : {32, 36}) {
        const int h = 12, frames = 5;
        std::string path = WriteAvi("texture.avi", w, h, frames, 30);
        DRefPtr<DMovie> movie = manager_.OpenForTexture(path.c_str());
        ASSERT_TRUE(movie) << w;
        EXPECT_FALSE(movie->GetFrameImage());
        DRefPtr<DMovieFrame> frame = movie->GetTextureFrame();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->picture.GetWidth(), w);
        EXPECT_EQ(frame->picture.GetHeight(), h);
        auto shows = [&](int f) {
            DLock lock(frame->lock);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (*reinterpret_cast<const uint32_t*>(frame->picture.GetPixelAddress(x, y)) !=
                        (PatternColor(f, x, y) | 0xFF000000u))
                        return false;
            return true;
        };
        ASSERT_TRUE(movie->Play(false));
        EXPECT_TRUE(PumpUntil([&] { return !movie->IsPlaying(); })) << w;
        EXPECT_TRUE(shows(frames - 1)) << w;
        EXPECT_GE(frame->serial, 1u);
        // Seeking while paused brings each frame.
        ASSERT_TRUE(movie->Pause());
        for (int f = 0; f < frames; f += 2) {
            ASSERT_TRUE(movie->SeekTo(static_cast<LONGLONG>(f) * 10000000 / 30 + 100000));
            EXPECT_TRUE(PumpUntil([&] { return shows(f); })) << w << " frame " << f;
        }
        movie->Close();
        EXPECT_EQ(manager_.GetMovieCount(), 0);
    }
}

// Every frame read back, one at a time, by seeking while paused.
TEST_F(Movie, EachFrameMatchesTheGeneratedOne) {
    const int w = 36, h = 12, frames = 4;
    std::string path = WriteAvi("frames.avi", w, h, frames, 10);
    DRefPtr<DMovie> movie = manager_.Open(path.c_str(), &screen_);
    ASSERT_TRUE(movie);
    DRefPtr<DSpriteImage> image = movie->GetFrameImage();
    ASSERT_TRUE(movie->Pause());
    for (int f = 0; f < frames; ++f) {
        ASSERT_TRUE(movie->SeekTo(static_cast<LONGLONG>(f) * 1000000 + 500000));
        EXPECT_TRUE(PumpUntil([&] { return ShowsFrame(image, f, w, h); })) << f;
    }
}

// A looping movie keeps playing across its end; stop rewinds to the start
// and a new play runs it to its end again.
TEST_F(Movie, LoopsAndStopsAndRewinds) {
    const int w = 16, h = 8, frames = 3;
    std::string path = WriteAvi("loop.avi", w, h, frames, 30);
    DRefPtr<DMovie> movie = manager_.Open(path.c_str(), &screen_);
    ASSERT_TRUE(movie);
    ASSERT_TRUE(movie->Play(true));
    int events = 0;
    EXPECT_TRUE(PumpUntil([&] { return events >= 3; }, &events));
    EXPECT_TRUE(movie->IsPlaying());
    EXPECT_TRUE(movie->IsLooping());
    ASSERT_TRUE(movie->Stop());
    EXPECT_FALSE(movie->IsPlaying());
    EXPECT_EQ(movie->GetPosition(), 0);
    ASSERT_TRUE(movie->Play(false));
    EXPECT_TRUE(PumpUntil([&] { return !movie->IsPlaying(); }));
    EXPECT_EQ(movie->GetPosition(), 0);  // rewound at its end
    EXPECT_TRUE(ShowsFrame(movie->GetFrameImage(), frames - 1, w, h));
}

// Pause keeps the position; suspended with pause-on-suspend, play waits for
// resume; a movie event for a closed movie does nothing.
TEST_F(Movie, PauseSuspendAndStaleEvents) {
    const int w = 16, h = 8, frames = 3;
    std::string path = WriteAvi("pause.avi", w, h, frames, 30);
    DRefPtr<DMovie> movie = manager_.Open(path.c_str(), &screen_);
    ASSERT_TRUE(movie);
    ASSERT_TRUE(movie->Pause());
    EXPECT_FALSE(movie->IsPlaying());
    EXPECT_TRUE(manager_.IsPauseOnSuspend());
    manager_.Suspend();
    EXPECT_TRUE(manager_.IsSuspended());
    ASSERT_TRUE(movie->Play(false));
    EXPECT_TRUE(movie->IsPlaying());
    EXPECT_EQ(movie->GetState(), State_Paused);  // not run while suspended
    manager_.Resume();
    EXPECT_FALSE(manager_.IsSuspended());
    EXPECT_EQ(movie->GetState(), State_Running);
    EXPECT_TRUE(PumpUntil([&] { return !movie->IsPlaying(); }));

    // SetPause(false) while suspended runs the playing movies at once.
    ASSERT_TRUE(movie->Play(false));
    manager_.Suspend();
    EXPECT_EQ(movie->GetState(), State_Paused);
    manager_.SetPause(false);
    EXPECT_EQ(movie->GetState(), State_Running);
    manager_.Resume();
    EXPECT_TRUE(PumpUntil([&] { return !movie->IsPlaying(); }));

    // A stale event: the closed movie's address is no longer listed.
    DMovie* stale = movie.Get();
    movie->Close();
    LRESULT res = 1;
    EXPECT_FALSE(manager_.OnMessage(&res, *window_, kMovieEventMessage, 0, reinterpret_cast<LPARAM>(stale)));
    EXPECT_EQ(res, 0);
}

// Files and names that must fail to open, leaving nothing behind.
TEST_F(Movie, BadFilesAndNamesFailToOpen) {
    EXPECT_FALSE(manager_.Open(TempPath("missing.avi").c_str(), &screen_));
    std::string corrupt = TempPath("corrupt.avi");
    files_.push_back(corrupt);
    std::vector<uint8_t> junk(4096);
    for (size_t i = 0; i < junk.size(); ++i)
        junk[i] = static_cast<uint8_t>(i * 131 + 7);
    std::memcpy(junk.data(), "RIFF\x00\x10\x00\x00" "AVI LIST", 12);
    ASSERT_TRUE(WriteFileBytes(corrupt, junk));
    EXPECT_FALSE(manager_.Open(corrupt.c_str(), &screen_));
    // A good movie cut short in its headers.
    std::vector<uint8_t> avi = MakeAvi(16, 8, 2, 30);
    avi.resize(100);
    std::string cut = TempPath("cut.avi");
    files_.push_back(cut);
    ASSERT_TRUE(WriteFileBytes(cut, avi));
    EXPECT_FALSE(manager_.Open(cut.c_str(), &screen_));
    // One whose headers are whole but whose frames are cut short.
    avi = MakeAvi(16, 8, 2, 30);
    avi.resize(avi.size() - 100);
    std::string cutFrames = TempPath("cutframes.avi");
    files_.push_back(cutFrames);
    ASSERT_TRUE(WriteFileBytes(cutFrames, avi));
    EXPECT_FALSE(manager_.Open(cutFrames.c_str(), &screen_));
    // A name longer than a path may be, and one that ends in a lead byte.
    std::string longName = TempPath("") + std::string(300, 'a') + ".avi";
    EXPECT_FALSE(manager_.Open(longName.c_str(), &screen_));
    std::string badName = TempPath("bad\x81");
    EXPECT_FALSE(manager_.Open(badName.c_str(), &screen_));
    EXPECT_EQ(manager_.GetMovieCount(), 0);
}

}  // namespace
