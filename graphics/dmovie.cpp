// Movie playback through DirectShow (see dmovie.h).
#include "graphics/dmovie.h"

#include <cstring>

#include "base/dcomrelease.h"
#include "base/ddebuglog.h"
#include "graphics/aviheaders.h"

namespace kevra {

namespace {

// {B1196BCB-5763-4272-9BDD-059AF2D11930}
const CLSID kRendererClsid = {0xB1196BCB, 0x5763, 0x4272, {0x9B, 0xDD, 0x05, 0x9A, 0xF2, 0xD1, 0x19, 0x30}};

// Largest frame side taken from a stream.
constexpr LONG kMaxFrameSide = 8192;

// The file's start and size through the header check: false for a file that
// cannot be read or that is cut short in its RIFF or AVI headers.
bool HeadersWhole(const wchar_t* name) {
    // Both share modes are allowed so a file another program still has open for writing can be
    // checked; the handle is closed before the result is judged.
    HANDLE file = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // Only the first kAviHeadBytes bytes are read; `got` may be smaller for a short file, and
    // CheckAviHeaders is given that real count together with the full file size.
    uint8_t head[kAviHeadBytes];
    DWORD got = 0;
    LARGE_INTEGER size;
    // A negative size is refused before it is cast to uint64_t below.
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart >= 0 &&
              ReadFile(file, head, sizeof head, &got, nullptr);
    CloseHandle(file);
    return ok &&
           CheckAviHeaders(head, got, static_cast<uint64_t>(size.QuadPart)) != AviHeaders::kBroken;
}

// Returns the format block as a VIDEOINFOHEADER only when the type says so and the block is at
// least that large; callers treat null as a refused type.
const VIDEOINFOHEADER* VideoInfo(const AM_MEDIA_TYPE& type) {
    if (type.formattype != FORMAT_VideoInfo || !type.pbFormat || type.cbFormat < sizeof(VIDEOINFOHEADER))
        return nullptr;
    return reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
}

}  // namespace

// ---- renderer ----

DMovieRenderer::DMovieRenderer(DScreenImageList* screen)
    : CBaseVideoRenderer(kRendererClsid), pin_(this, L"Input"), screen_(screen) {}

// The texture constructor leaves screen_ null, so CheckMediaType and GetFrameImage never consult a
// screen in this mode.
DMovieRenderer::DMovieRenderer()
    : CBaseVideoRenderer(kRendererClsid), pin_(this, L"Input"), screen_(nullptr), texture_(true) {}

// Taking the frame lock here waits for any frame copy still running on the streaming thread before
// the image is detached.
DMovieRenderer::~DMovieRenderer() {
    // The image may outlive the renderer (a script still draws it): it must
    // not keep pointing at this lock.
    DLock lock(frameLock_);
    if (frameImage_ && frameImage_->GetSurface())
        frameImage_->GetSurface()->frameLock = nullptr;
    frameImage_.Release();
}

// In 16-bit mode the subtype must match the screen's own layout, so rows can later be copied with
// a plain memcpy; without a screen, format is -1 and no 16-bit type matches.
HRESULT DMovieRenderer::CheckMediaType(const AM_MEDIA_TYPE& type) {
    if (type.formattype != FORMAT_VideoInfo)
        return E_INVALIDARG;
    if (type.majortype != MEDIATYPE_Video)
        return E_FAIL;
    const int32_t format = screen_ ? screen_->GetImageFormat() : -1;
    const bool match = texture_ ? type.subtype == MEDIASUBTYPE_RGB32
                                : (format == DPF_RGB565 && type.subtype == MEDIASUBTYPE_RGB565) ||
                                      (format == DPF_ARGB1555 && type.subtype == MEDIASUBTYPE_RGB555);
    if (!match)
        return E_FAIL;
    // A type whose format block cannot be read or whose size is absurd is
    // refused as well.
    const VIDEOINFOHEADER* vih = VideoInfo(type);
    if (!vih)
        return E_FAIL;
    // A negative height marks top-down rows, so heights from -kMaxFrameSide to kMaxFrameSide pass
    // except zero, while the width must be positive.
    const LONG w = vih->bmiHeader.biWidth;
    const LONG h = vih->bmiHeader.biHeight;
    if (w <= 0 || w > kMaxFrameSide || h == 0 || h < -kMaxFrameSide || h > kMaxFrameSide)
        return E_FAIL;
    return S_OK;
}

// Width, height, row order and stride are written together under the frame lock, so DoRenderSample
// never sees a half-updated set.
HRESULT DMovieRenderer::SetMediaType(const AM_MEDIA_TYPE& type) {
    const VIDEOINFOHEADER* vih = VideoInfo(type);
    if (!vih)
        return E_FAIL;
    DLock lock(frameLock_);
    frameWidth_ = vih->bmiHeader.biWidth;
    // Example: biHeight -240 gives frameHeight_ 240 with bottomUp_ false; biHeight 240 gives 240
    // with bottomUp_ true.
    frameHeight_ = vih->bmiHeader.biHeight < 0 ? -vih->bmiHeader.biHeight : vih->bmiHeader.biHeight;
    // Example for the stride below: width 321 in 16-bit mode gives (642 + 3) & ~3 = 644 bytes;
    // width 320 gives 640.
    bottomUp_ = vih->bmiHeader.biHeight > 0;
    // DIB rows: 2 bytes a pixel (4 for a texture), rows to a multiple of 4.
    srcStride_ = (frameWidth_ * (texture_ ? 4 : 2) + 3) & ~3;
    // The image is made later on the main thread (GetFrameImage): this may
    // run on the streaming thread when the format changes while playing.
    return S_OK;
}

// The image is made only once; it stays null until SetMediaType has given a size and when the
// screen is missing.
DRefPtr<DSpriteImage> DMovieRenderer::GetFrameImage() {
    DLock lock(frameLock_);
    if (!frameImage_ && screen_ && frameWidth_ > 0 && frameHeight_ > 0) {
        frameImage_ = bottomUp_ ? screen_->CreateDibImage(frameWidth_, frameHeight_)
                                : screen_->CreateImage(frameWidth_, frameHeight_);
        // The surface is given the frame lock so drawing code can hold it while this renderer
        // writes pixels.
        if (frameImage_ && frameImage_->GetSurface())
            frameImage_->GetSurface()->frameLock = &frameLock_;
    }
    return frameImage_;
}

// On a picture that cannot be made, null is returned and textureFrame_ stays empty, so a later
// call tries again.
DRefPtr<DMovieFrame> DMovieRenderer::GetTextureFrame() {
    DLock lock(frameLock_);
    if (!textureFrame_ && texture_ && frameWidth_ > 0 && frameHeight_ > 0) {
        DRefPtr<DMovieFrame> frame;
        frame.Create(1);
        DMemImage& picture = frame->picture;
        if (!picture.Create(static_cast<uint32_t>(frameWidth_), static_cast<uint32_t>(frameHeight_), DPF_BGRA32))
            return textureFrame_;
        // Every pixel starts as 0xFF000000, opaque black, so a texture shown before the first
        // sample is not left undefined.
        for (int32_t y = 0; y < frameHeight_; ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(picture.GetPixelAddress(0, y));
            for (int32_t x = 0; x < frameWidth_; ++x)
                row[x] = 0xFF000000u;
        }
        textureFrame_ = frame;
    }
    return textureFrame_;
}

// Called under the frame lock: the frame's 32-bit rows into the picture,
// every pixel made opaque (the stream's fourth byte is not alpha).
HRESULT DMovieRenderer::CopyToTexture(const BYTE* src, int64_t rowsInSample) {
    // Without a texture frame (GetTextureFrame not yet called, or it failed) the sample is dropped
    // but reported as rendered.
    if (!textureFrame_)
        return S_OK;
    // The lock order is frame lock first (held by DoRenderSample), then the frame's own lock; any
    // reader taking both must keep the same order.
    DLock lock(textureFrame_->lock);
    DMemImage& picture = textureFrame_->picture;
    // The copy is limited to the smaller of stream and picture so a changed stream size cannot
    // write past the picture.
    const int32_t width = frameWidth_ < picture.GetWidth() ? frameWidth_ : picture.GetWidth();
    const int32_t height = frameHeight_ < picture.GetHeight() ? frameHeight_ : picture.GetHeight();
    for (int32_t y = 0; y < height; ++y) {
        // Bottom-up streams are flipped: with height 240, picture row 0 reads stream row 239.
        const int64_t srcRow = bottomUp_ ? static_cast<int64_t>(frameHeight_) - 1 - y : y;
        // Rows beyond the data really in the sample are skipped, leaving the previous frame's
        // pixels there.
        if (srcRow >= rowsInSample)
            continue;
        const BYTE* in = src + srcRow * srcStride_;
        uint32_t* out = reinterpret_cast<uint32_t*>(picture.GetPixelAddress(0, y));
        for (int32_t x = 0; x < width; ++x) {
            uint32_t v;
            // memcpy reads the 4 bytes with no alignment assumption on the source.
            std::memcpy(&v, in + 4 * x, 4);
            out[x] = v | 0xFF000000u;
        }
    }
    // serial lets a reader see that a new frame arrived since its last look.
    ++textureFrame_->serial;
    return S_OK;
}

// Each early return answers S_OK, so a bad or empty sample is dropped without stopping the stream.
HRESULT DMovieRenderer::DoRenderSample(IMediaSample* sample) {
    BYTE* src = nullptr;
    if (!sample || FAILED(sample->GetPointer(&src)) || !src)
        return S_OK;
    // The length is capped at the buffer size, so the row count below never reaches past the
    // buffer.
    long length = sample->GetActualDataLength();
    const long size = sample->GetSize();
    if (length > size)
        length = size;
    if (length <= 0)
        return S_OK;
    DLock lock(frameLock_);
    if (srcStride_ <= 0)
        return S_OK;
    // Example: 320 pixels at 16 bits gives stride 640; a sample of 153600 bytes holds 240 whole
    // rows, and a partial last row is not counted.
    const int64_t rowsInSample = static_cast<int64_t>(length) / srcStride_;
    if (texture_)
        return CopyToTexture(src, rowsInSample);
    // In 16-bit mode frames are dropped until the main thread has made the image through
    // GetFrameImage.
    if (!frameImage_)
        return S_OK;
    DRefPtr<DImage> pixels = frameImage_->GetPixels();
    if (!pixels)
        return S_OK;
    // Rows bounded by both pictures and by the data really in the sample;
    // each row at its own side's stride.
    const int32_t width = frameWidth_ < pixels->GetWidth() ? frameWidth_ : pixels->GetWidth();
    const int32_t height = frameHeight_ < pixels->GetHeight() ? frameHeight_ : pixels->GetHeight();
    // Two bytes a pixel: only the 16-bit formats accepted by CheckMediaType reach this path.
    const size_t rowBytes = static_cast<size_t>(width) * 2;
    // The pixels stay locked for the whole frame, so a reader never sees a frame half written by
    // this loop.
    pixels->LockMemory();
    for (int32_t y = 0; y < height; ++y) {
        const int64_t srcRow = bottomUp_ ? static_cast<int64_t>(frameHeight_) - 1 - y : y;
        if (srcRow >= rowsInSample)
            continue;
        std::memcpy(pixels->GetPixelAddress(0, y), src + srcRow * srcStride_, rowBytes);
    }
    pixels->Unlock();
    return S_OK;
}

// The renderer has a single input pin at index 0; any other index gives null.
CRendererInputPin* DMovieRenderer::GetPin(int n) { return n == 0 ? &pin_ : nullptr; }

// ---- movie ----

DMovie::~DMovie() { Close(); }

bool DMovie::Open(HWND hwnd, const char* fileName, DScreenImageList* screen) {
    // The new renderer starts with one reference, which OpenWith takes over.
    return OpenWith(hwnd, fileName, new DMovieRenderer(screen));
}

bool DMovie::OpenForTexture(HWND hwnd, const char* fileName) {
    return OpenWith(hwnd, fileName, new DMovieRenderer());
}

// Takes the renderer's one reference, whatever happens.
bool DMovie::OpenWith(HWND hwnd, const char* fileName, DMovieRenderer* renderer) {
    // A movie that is already open, or a null name, is refused; the renderer's reference is still
    // given up.
    if (graph_ || !fileName) {
        renderer->Release();
        return false;
    }
    // Loop and playing bits from an earlier use are cleared before the new graph is built.
    flags_ = 0;
    // The name must convert whole, terminator included, into MAX_PATH + 1
    // characters; a longer or unconvertible name fails here.
    wchar_t wide[MAX_PATH + 1];
    // With -1 the terminator is converted too, and the call returns 0 when the buffer is too small
    // or a character is invalid.
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, fileName, -1, wide, MAX_PATH + 1) <= 0) {
        renderer->Release();
        return false;
    }
    // A file cut short in its headers can keep the decoders waiting for ever.
    if (!HeadersWhole(wide)) {
        g_debugLog << "[DMovie::Open] can't open \"" << fileName
                   << "\": unreadable, or cut short in its headers.\n";
        renderer->Release();
        return false;
    }
    // On failure graph_ is reset so Close and later Open calls do not see a stale pointer.
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&graph_)))) {
        graph_ = nullptr;
        renderer->Release();
        return false;
    }
    // RenderFile builds the chain from the file to the renderer already in the graph; the
    // connected-pin check fails a file whose video did not reach this renderer.
    bool ok = SUCCEEDED(graph_->AddFilter(renderer, L"Renderer")) &&
              SUCCEEDED(graph_->RenderFile(wide, nullptr)) && renderer->GetPin(0)->IsConnected();
    if (ok && renderer->IsForTexture()) {
        textureFrame_ = renderer->GetTextureFrame();
        ok = static_cast<bool>(textureFrame_);
    } else if (ok) {
        frameImage_ = renderer->GetFrameImage();
        ok = static_cast<bool>(frameImage_);
    }
    // From here the graph holds the renderer through AddFilter, so this reference is dropped on
    // every path; DMovie itself keeps only the frame image or picture.
    renderer->Release();
    ok = ok && SUCCEEDED(graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control_)));
    ok = ok && SUCCEEDED(graph_->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events_)));
    ok = ok && SUCCEEDED(graph_->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking_)));
    // lParam is this movie, which DMovieManager::OnMessage matches to route events.
    ok = ok && SUCCEEDED(events_->SetNotifyWindow(reinterpret_cast<OAHWND>(hwnd), kMovieEventMessage,
                                                  reinterpret_cast<LONG_PTR>(this)));
    if (!ok) {
        // Close releases whatever interfaces were obtained before the failure.
        Close();
        return false;
    }
    return true;
}

void DMovie::Close() {
    flags_ = 0;
    // manager_ is cleared before Remove so the manager's list change cannot lead back into this
    // movie's manager link; CloseAll relies on this removal to make progress.
    if (manager_) {
        DMovieManager* manager = manager_;
        manager_ = nullptr;
        manager->Remove(this);
    }
    // The graph is stopped and notifications are cut before the frame objects and interfaces are
    // released, so no event arrives for a half-closed movie.
    if (control_)
        control_->Stop();
    if (events_)
        events_->SetNotifyWindow(0, 0, 0);
    frameImage_.Release();
    textureFrame_.Release();
    SafeRelease(control_);
    SafeRelease(seeking_);
    SafeRelease(events_);
    SafeRelease(graph_);
}

// The loop bit is set or cleared on every call, so Play(false) ends looping of a movie that was
// looping.
bool DMovie::Play(bool loop) {
    if (loop)
        flags_ |= kLoop;
    else
        flags_ &= ~kLoop;
    flags_ |= kPlaying;
    // While the manager keeps movies paused during suspension, the movie is only marked playing;
    // Resume then runs it.
    if (manager_ && manager_->IsSuspended() && manager_->IsPauseOnSuspend())
        return true;  // runs on Resume
    if (!control_ || FAILED(control_->Run())) {
        flags_ &= ~kPlaying;
        return false;
    }
    return true;
}

// Clearing kPlaying keeps the manager's Resume from restarting a movie that was paused on purpose.
bool DMovie::Pause() {
    if (!control_ || FAILED(control_->Pause()))
        return false;
    flags_ &= ~kPlaying;
    return true;
}

bool DMovie::Rewind() {
    // Without a seeking interface there is nothing to move, and this counts as success.
    if (!seeking_)
        return true;
    LONGLONG zero = 0;
    return SUCCEEDED(seeking_->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, nullptr,
                                            AM_SEEKING_NoPositioning));
}

bool DMovie::Stop() {
    if (!control_ || FAILED(control_->Stop()))
        return false;
    flags_ &= ~kPlaying;
    // Stop reports failure when the rewind fails even though the graph did stop.
    return Rewind();
}

void DMovie::Resume() {
    if ((flags_ & kPlaying) && control_)
        control_->Run();
}

// Drains every queued event without waiting (timeout 0); the loop ends when GetEvent fails on an
// empty queue.
void DMovie::HandleEvents() {
    if (!events_)
        return;
    long code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    while (events_ && SUCCEEDED(events_->GetEvent(&code, &p1, &p2, 0))) {
        // Each event's parameters are freed as soon as it is taken, before it is looked at.
        events_->FreeEventParams(code, p1, p2);
        if (code != EC_COMPLETE)
            continue;
        if (flags_ & kLoop) {
            // A looping movie is only rewound and keeps running; when the rewind fails, the graph
            // is stopped and run again instead, and kPlaying records whether that run succeeded.
            if (!Rewind() && control_ && SUCCEEDED(control_->Stop())) {
                flags_ &= ~kPlaying;
                if (SUCCEEDED(control_->Run()))
                    flags_ |= kPlaying;
            }
        } else {
            // At the end of a non-looping movie the position returns to the start after a
            // successful stop, so a later Play starts from the beginning.
            flags_ &= ~kPlaying;
            if (control_ && SUCCEEDED(control_->Stop()))
                Rewind();
        }
    }
}

HANDLE DMovie::GetEventHandle() const {
    OAEVENT handle = 0;
    if (!events_ || FAILED(events_->GetEventHandle(&handle)))
        return nullptr;
    return reinterpret_cast<HANDLE>(handle);
}

// Waits up to 1000 ms for a state change; any failure is reported as stopped.
FILTER_STATE DMovie::GetState() const {
    OAFilterState state = State_Stopped;
    if (!control_ || FAILED(control_->GetState(1000, &state)))
        return State_Stopped;
    return static_cast<FILTER_STATE>(state);
}

LONGLONG DMovie::GetPosition() const {
    LONGLONG position = -1;
    if (!seeking_ || FAILED(seeking_->GetCurrentPosition(&position)))
        return -1;
    return position;
}

bool DMovie::SeekTo(LONGLONG position) {
    return seeking_ && SUCCEEDED(seeking_->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr,
                                                        AM_SEEKING_NoPositioning));
}

// ---- manager ----

DMovieManager::~DMovieManager() { Destroy(); }

bool DMovieManager::Create(DWindow& window) {
    // A second Create is refused while the first is still in force.
    if (flags_ & kCreated)
        return false;
    // The flags are set before Attach so the Destroy on failure, which needs kCreated, can undo
    // them; pausing on suspend is the default.
    flags_ |= kCreated | kPauseOnSuspend;
    // A manager already hooked to a window is refused.
    if (GetOwner() || !Attach(window)) {
        Destroy();
        return false;
    }
    return true;
}

bool DMovieManager::Destroy() {
    if (!(flags_ & kCreated))
        return false;
    // Movies are closed while still hooked, before the manager leaves the window.
    CloseAll();
    flags_ &= ~(kCreated | kPauseOnSuspend);
    Detach();
    return true;
}

DRefPtr<DMovie> DMovieManager::Open(const char* fileName, DScreenImageList* screen) {
    return OpenMovie(fileName, screen, false);
}

DRefPtr<DMovie> DMovieManager::OpenForTexture(const char* fileName) { return OpenMovie(fileName, nullptr, true); }

DRefPtr<DMovie> DMovieManager::OpenMovie(const char* fileName, DScreenImageList* screen, bool texture) {
    DRefPtr<DMovie> movie;
    DWindow* owner = GetOwner();
    if (!(flags_ & kCreated) || !owner)
        return movie;
    // The DRefPtr here is the movie's owning reference, handed to the caller.
    movie.Create(1);
    const bool opened = texture ? movie->OpenForTexture(owner->GetHandle(), fileName)
                                : movie->Open(owner->GetHandle(), fileName, screen);
    if (!opened) {
        movie.Release();
        return movie;
    }
    // The list holds an uncounted reference: the movie's Close, run from its destructor at the
    // latest, removes it, so the list never points at a freed movie.
    movie->SetManager(this);
    movies_.PushBack(DRefPtr<DMovie>::Unowned(movie.Get()));
    return movie;
}

void DMovieManager::CloseAll() {
    while (!movies_.IsEmpty()) {
        // A counted reference keeps the movie alive while Close runs; a null entry is erased
        // directly so the loop still ends.
        DRefPtr<DMovie> first = movies_.Begin().Get();
        if (first)
            first->Close();  // removes it from the list
        else
            movies_.Erase(movies_.Begin());
    }
}

// Only the first matching entry is removed; an unknown pointer changes nothing.
void DMovieManager::Remove(DMovie* movie) {
    for (auto it = movies_.Begin(); it != movies_.End(); it = it.Next()) {
        if (it.Get().Get() == movie) {
            movies_.Erase(it);
            return;
        }
    }
}

void DMovieManager::SetPause(bool on) {
    if (!(flags_ & kCreated))
        return;
    if (on)
        flags_ |= kPauseOnSuspend;
    else
        flags_ &= ~kPauseOnSuspend;
    // While not suspended only the setting changes; while suspended, turning it on pauses playing
    // movies and off restarts them.
    if (!(flags_ & kSuspended))
        return;
    for (auto it = movies_.Begin(); it != movies_.End(); it = it.Next()) {
        DRefPtr<DMovie> movie = it.Get();
        if (movie && movie->IsPlaying() && movie->GetControl()) {
            if (on)
                movie->GetControl()->Pause();
            else
                movie->GetControl()->Run();
        }
    }
}

// A second Suspend before Resume does nothing; movies are paused only when kPauseOnSuspend is set,
// and their kPlaying bit stays set for Resume.
void DMovieManager::Suspend() {
    if (!(flags_ & kCreated) || (flags_ & kSuspended))
        return;
    flags_ |= kSuspended;
    if (!(flags_ & kPauseOnSuspend))
        return;
    for (auto it = movies_.Begin(); it != movies_.End(); it = it.Next()) {
        DRefPtr<DMovie> movie = it.Get();
        if (movie && movie->IsPlaying() && movie->GetControl())
            movie->GetControl()->Pause();
    }
}

// Runs every movie marked playing, including those whose Play was put off during suspension.
void DMovieManager::Resume() {
    if (!(flags_ & kCreated) || !(flags_ & kSuspended))
        return;
    flags_ &= ~kSuspended;
    for (auto it = movies_.Begin(); it != movies_.End(); it = it.Next()) {
        DRefPtr<DMovie> movie = it.Get();
        if (movie)
            movie->Resume();
    }
}

bool DMovieManager::OnMessage(LRESULT* result, DWindow&, UINT message, WPARAM, LPARAM lParam) {
    // Returns true for every other message and false after handling this one with result 0.
    if (message != kMovieEventMessage)
        return true;
    for (auto it = movies_.Begin(); it != movies_.End(); it = it.Next()) {
        DRefPtr<DMovie> movie = it.Get();
        // An lParam naming a movie no longer in the list matches nothing and is dropped.
        if (movie && reinterpret_cast<LPARAM>(movie.Get()) == lParam) {
            movie->HandleEvents();
            break;
        }
    }
    *result = 0;
    return false;
}

}  // namespace kevra
