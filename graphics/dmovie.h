// Movie playback through DirectShow: the renderer filter that copies every
// frame into a 2D sprite image (Draw mode) or into a 32-bit picture that the
// TSS unit shows as a texture (TSS mode), the movie (a filter graph ending in
// that renderer) and the manager that dispatches the graphs' events from the
// main window and pauses movies while the application is inactive. Windows
// only.
#ifndef KS_GRAPHICS_DMOVIE_H
#define KS_GRAPHICS_DMOVIE_H

#include <cstdint>

#include "base/dlist.h"
#include "base/dobject.h"
#include "base/drefptr.h"
#include "base/dsync.h"
#include "framework/dwindow.h"
#include "image/dimage.h"
#include "graphics/dscreenimages.h"
#include "graphics/dshowbase.h"
#include "graphics/dspriteimage.h"

namespace kevra {

// The window message that carries a movie's graph events.
constexpr UINT kMovieEventMessage = 1027;

class DMovieManager;

// A movie's frame as a 32-bit picture for a texture: BGRA rows top-down,
// every pixel opaque. The streaming thread writes it and the main thread
// reads it, both under `lock`; `serial` counts the frames written.
class DMovieFrame : public DObject {
public:
    DCriticalSection lock;
    DMemImage picture;
    uint32_t serial = 0;
};

// The renderer: accepts only video in the screen's 16-bit format (or, made
// for a texture, 32-bit RGB) and copies each frame, row by row with each
// side's own row stride, into its frame image under the frame lock.
class DMovieRenderer : public CBaseVideoRenderer {
public:
    // Frames into 16-bit images of the screen.
    explicit DMovieRenderer(DScreenImageList* screen);
    // Frames into a 32-bit picture for a texture (GetTextureFrame).
    DMovieRenderer();
    ~DMovieRenderer() override;

    HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override;
    HRESULT SetMediaType(const AM_MEDIA_TYPE& type) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;
    CRendererInputPin* GetPin(int n) override;

    // The frame image, made on the first call (on the main thread) from the
    // connected type's size: bottom-up rows when the stream's are.
    DRefPtr<DSpriteImage> GetFrameImage();
    // For a texture: the frame picture, made likewise on the first call and
    // filled with opaque black.
    DRefPtr<DMovieFrame> GetTextureFrame();
    bool IsForTexture() const { return texture_; }
    // Held while a frame is written and while the main thread reads one.
    DCriticalSection& GetFrameLock() { return frameLock_; }

    int32_t GetFrameWidth() const { return frameWidth_; }
    int32_t GetFrameHeight() const { return frameHeight_; }
    bool IsBottomUp() const { return bottomUp_; }

private:
    HRESULT CopyToTexture(const BYTE* src, int64_t rowsInSample);

    CRendererInputPin pin_;
    DCriticalSection frameLock_;
    DScreenImageList* screen_;
    bool texture_ = false;
    // The connected stream, under the frame lock.
    int32_t frameWidth_ = 0;
    int32_t frameHeight_ = 0;
    int32_t srcStride_ = 0;
    bool bottomUp_ = false;
    DRefPtr<DSpriteImage> frameImage_;
    DRefPtr<DMovieFrame> textureFrame_;
};

// One open movie: its filter graph and the frame image.
class DMovie : public DObject {
public:
    static constexpr uint32_t kPlaying = 1;
    static constexpr uint32_t kLoop = 2;

    DMovie() = default;
    ~DMovie() override;
    DMovie(const DMovie&) = delete;
    DMovie& operator=(const DMovie&) = delete;

    // Builds the graph for a file (an ANSI name) into images of the screen;
    // events go to hwnd as kMovieEventMessage with this movie as lParam. A
    // file that cannot be read, or a RIFF or AVI file cut short in its
    // headers, is refused before any graph is built.
    bool Open(HWND hwnd, const char* fileName, DScreenImageList* screen);
    // The same with frames into a 32-bit picture for a texture.
    bool OpenForTexture(HWND hwnd, const char* fileName);
    void Close();
    bool Play(bool loop);
    bool Pause();
    bool Stop();
    void Resume();
    bool IsPlaying() const { return (flags_ & kPlaying) != 0; }
    bool IsLooping() const { return (flags_ & kLoop) != 0; }
    void HandleEvents();
    DRefPtr<DSpriteImage> GetFrameImage() const { return frameImage_; }
    DRefPtr<DMovieFrame> GetTextureFrame() const { return textureFrame_; }
    HANDLE GetEventHandle() const;
    // The graph's state (waiting briefly for a change to settle), and its
    // position in 100 ns units (-1 when unknown); SeekTo moves it.
    FILTER_STATE GetState() const;
    LONGLONG GetPosition() const;
    bool SeekTo(LONGLONG position);

    // Used by the manager.
    IMediaControl* GetControl() const { return control_; }
    void SetManager(DMovieManager* manager) { manager_ = manager; }

private:
    bool OpenWith(HWND hwnd, const char* fileName, DMovieRenderer* renderer);
    bool Rewind();

    DMovieManager* manager_ = nullptr;
    uint32_t flags_ = 0;
    IGraphBuilder* graph_ = nullptr;
    IMediaControl* control_ = nullptr;
    IMediaSeeking* seeking_ = nullptr;
    IMediaEventEx* events_ = nullptr;
    DRefPtr<DSpriteImage> frameImage_;
    DRefPtr<DMovieFrame> textureFrame_;
};

// The movies of the program, hooked into the main window.
class DMovieManager : public DWindowHook {
public:
    static constexpr uint32_t kCreated = 1;
    static constexpr uint32_t kPauseOnSuspend = 2;
    static constexpr uint32_t kSuspended = 4;

    DMovieManager() = default;
    ~DMovieManager() override;

    bool Create(DWindow& window);
    bool Destroy();
    DRefPtr<DMovie> Open(const char* fileName, DScreenImageList* screen);
    // A movie whose frames go to a 32-bit picture for a texture.
    DRefPtr<DMovie> OpenForTexture(const char* fileName);
    void CloseAll();
    void SetPause(bool on);
    void Suspend();
    void Resume();
    bool IsCreated() const { return (flags_ & kCreated) != 0; }
    bool IsPauseOnSuspend() const { return (flags_ & kPauseOnSuspend) != 0; }
    bool IsSuspended() const { return (flags_ & kSuspended) != 0; }
    int32_t GetMovieCount() const { return movies_.GetCount(); }

    bool OnMessage(LRESULT* result, DWindow& window, UINT message, WPARAM wParam,
                   LPARAM lParam) override;

    // Called by a movie that closes.
    void Remove(DMovie* movie);

private:
    DRefPtr<DMovie> OpenMovie(const char* fileName, DScreenImageList* screen, bool texture);

    uint32_t flags_ = 0;
    DList<DMovie> movies_;  // uncounted references
};

}  // namespace kevra

#endif
