// The Movie unit in the engine: unit functions, the movie record and loading.
#include "engine/movieunit.h"

#include "base/dpath.h"
#include "engine/drawunit.h"
#include "engine/engine.h"
#include "engine/mainwindow.h"
#include "graphics/ddrawscreen.h"

namespace kevra {

namespace {

DScreenImageList* g_screen = nullptr;

}  // namespace

DMovieManager& TheMovieManager() {
    static DMovieManager manager;
    return manager;
}

CMovie::~CMovie() { Release(); }

bool CMovie::Load(const char* fileName) {
    movie_ = TheMovieManager().Open(fileName, g_screen);
    if (movie_) {
        image_.Create(1);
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
    image_.Release();
    movie_.Release();
}

bool MovieUnitStartOn(DWindow& window, DScreenImageList* screen) {
    MovieRegisterBuiltins();
    g_screen = screen;
    return TheMovieManager().Create(window);
}

bool MovieUnitStart() {
    DDrawScreen& draw = TheDrawScreen();
    return MovieUnitStartOn(TheMainWindow(), draw.IsCreated() ? &draw.GetImages() : nullptr);
}

void MovieUnitStop() {
    TheMovieManager().Destroy();
    g_screen = nullptr;
}

void MovieUnitSuspend() { TheMovieManager().Suspend(); }
void MovieUnitResume() { TheMovieManager().Resume(); }
void MovieUnitSetSuspendPause(bool on) { TheMovieManager().SetPause(on); }

DRefPtr<CMovie> MovieLoad(const char* name) {
    if (!name || !g_screen)
        return DRefPtr<CMovie>();
    char folder[DPATH_BUFFER] = {};
    EngineScriptFolder(folder, sizeof folder);
    DString path;
    if (!DpathResolve(name, folder, &path))
        return DRefPtr<CMovie>();
    DRefPtr<CMovie> movie;
    movie.Create(1);
    if (!movie->Load(path.GetChars()))
        return DRefPtr<CMovie>();
    return movie;
}

}  // namespace kevra
