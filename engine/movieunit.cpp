// The Movie unit in the engine: unit functions, the movie record and loading.
#include "engine/movieunit.h"

#include "base/dpath.h"
#include "engine/drawunit.h"
#include "engine/engine.h"
#include "engine/mainwindow.h"
#include "blit/dimgblt.h"
#include "engine/scriptname.h"
#include "graphics/ddrawscreen.h"

namespace kevra {

namespace {

// Set by MovieUnitStartOn and cleared by MovieUnitStop. Load takes the TSS path only when g_screen
// is null and g_tss is set, so a Draw screen wins when both are given, and MovieLoad refuses when
// both are null.
DScreenImageList* g_screen = nullptr;
DtssManager* g_tss = nullptr;

}  // namespace

DMovieManager& TheMovieManager() {
    static DMovieManager manager;
    return manager;
}

// Release unregisters from the TSS manager first, so the manager keeps no frame source that points
// at a destroyed movie.
CMovie::~CMovie() { Release(); }

bool CMovie::Load(const char* fileName) {
    // In TSS mode the texture is made from the first decoded frame under that frame's lock, and
    // its serial is kept so that RefreshFrame does not copy the same frame again.
    if (!g_screen && g_tss) {
        movie_ = TheMovieManager().OpenForTexture(fileName);
        DRefPtr<DMovieFrame> frame = movie_ ? movie_->GetTextureFrame() : DRefPtr<DMovieFrame>();
        if (frame) {
            DLock lock(frame->lock);
            texture_ = g_tss->CreateImage(0, 0, frame->picture);
            shownSerial_ = frame->serial;
        }
        if (texture_) {
            // tss_ keeps the manager this movie registered with, so Release can unregister even
            // after MovieUnitStop has cleared g_tss.
            tss_ = g_tss;
            tss_->AddFrameSource(this);
            return true;
        }
        Release();
        return false;
    }
    movie_ = TheMovieManager().Open(fileName, g_screen);
    if (movie_) {
        image_.Create(1);
        // A new CImage with no picture takes the movie's frame image; Load succeeds only when the
        // image ends up holding one.
        if (!image_->GetImage())
            image_->Attach(movie_->GetFrameImage());
        image_->ResetText();
        if (image_->GetImage())
            return true;
    }
    Release();
    return false;
}

bool CMovie::Play(bool loop) {
    if (movie_)
        movie_->Play(loop);
    return true;
}

bool CMovie::Pause() { return movie_ && movie_->Pause(); }
bool CMovie::Stop() { return movie_ && movie_->Stop(); }
bool CMovie::IsPlaying() const { return movie_ && movie_->IsPlaying(); }

void CMovie::Release() {
    if (tss_) {
        tss_->RemoveFrameSource(this);
        tss_ = nullptr;
    }
    texture_.Release();
    image_.Release();
    movie_.Release();
}

// The newest frame into the texture's picture, when one arrived since the
// last and some sprite shows the image.
void CMovie::RefreshFrame() {
    // Nothing is copied while the texture is unbound or no sprite shows it; the serial is not
    // advanced, so the newest frame is copied once a sprite shows the texture.
    if (!movie_ || !texture_ || !texture_->IsBound() || texture_->SpriteCount() == 0 || !tss_)
        return;
    DRefPtr<DMovieFrame> frame = movie_->GetTextureFrame();
    if (!frame)
        return;
    DLock lock(frame->lock);
    if (frame->serial == shownSerial_)
        return;
    const DPoint size = texture_->PictureSize();
    // Only the overlap of texture and frame is copied: a 320x240 texture and a 640x200 frame give
    // 320x200, and the texture's remaining rows keep their old pixels.
    const int32_t w = size.x < frame->picture.GetWidth() ? size.x : frame->picture.GetWidth();
    const int32_t h = size.y < frame->picture.GetHeight() ? size.y : frame->picture.GetHeight();
    int32_t pitch = 0;
    uint8_t* bits = w > 0 && h > 0 ? texture_->Lock(&pitch) : nullptr;
    if (!bits)
        return;
    DImageView view;
    if (view.Attach(DRefPtr<uint8_t>::Unowned(bits), static_cast<uint32_t>(w), static_cast<uint32_t>(h),
                    static_cast<uint32_t>(pitch), static_cast<uint32_t>(tss_->TextureFormat()))) {
        DimgBltConvert(view, frame->picture, 0, 0, static_cast<uint32_t>(w), static_cast<uint32_t>(h), 0, 0,
                       static_cast<uint32_t>(w), static_cast<uint32_t>(h));
    }
    texture_->Unlock();
    // The dirty rect and MarkImagesNeedUpload make the TSS manager upload the changed region; the
    // serial is stored last so the next call skips this frame.
    texture_->AddDirtyRect(0, w, 0, h);
    tss_->MarkImagesNeedUpload();
    shownSerial_ = frame->serial;
}

bool MovieUnitStartOn(DWindow& window, DScreenImageList* screen, DtssManager* tss) {
    g_screen = screen;
    g_tss = tss;
    return TheMovieManager().Create(window);
}

bool MovieUnitStart() {
    // When the Draw screen and the TSS manager are both created, the Draw screen is used.
    DDrawScreen& draw = TheDrawScreen();
    if (draw.IsCreated())
        return MovieUnitStartOn(TheMainWindow(), &draw.GetImages());
    DtssManager& tss = TheTssManager();
    return MovieUnitStartOn(TheMainWindow(), nullptr, tss.IsCreated() ? &tss : nullptr);
}

void MovieUnitStop() {
    TheMovieManager().Destroy();
    g_screen = nullptr;
    g_tss = nullptr;
}

void MovieUnitSuspend() { TheMovieManager().Suspend(); }
void MovieUnitResume() { TheMovieManager().Resume(); }
void MovieUnitSetSuspendPause(bool on) { TheMovieManager().SetPause(on); }

DRefPtr<CMovie> MovieLoad(const char* name) {
    // Empty when the unit has not started, the name cannot be resolved, or Load fails; in the last
    // case the half-built movie goes with its only reference.
    if (!name || (!g_screen && !g_tss))
        return DRefPtr<CMovie>();
    DString path;
    if (!EngineResolveScriptName(name, &path))
        return DRefPtr<CMovie>();
    DRefPtr<CMovie> movie;
    movie.Create(1);
    if (!movie->Load(path.GetChars()))
        return DRefPtr<CMovie>();
    return movie;
}

}  // namespace kevra
