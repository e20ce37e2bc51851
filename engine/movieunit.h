// The engine's Movie unit (graphics/dmovie.h) and the movie record behind a
// movie handle or script value: the unit functions of the unit table and the
// routines the movie host functions and built-in slots share.
//
// Movies play into images of the Draw unit's screen; in TSS mode there is no
// such screen and every load fails.
#ifndef KS_ENGINE_MOVIEUNIT_H
#define KS_ENGINE_MOVIEUNIT_H

#include <cstdint>

#include "base/dobject.h"
#include "base/drefptr.h"
#include "framework/dwindow.h"
#include "graphics/cimage.h"
#include "graphics/dmovie.h"
#include "graphics/dscreenimages.h"

namespace kevra {

// A movie and the image object that shows its frames.
class CMovie : public DObject {
public:
    CMovie() = default;
    ~CMovie() override;
    CMovie(const CMovie&) = delete;
    CMovie& operator=(const CMovie&) = delete;

    // Opens the file through the unit's manager into the unit's screen.
    bool Load(const char* fileName);
    // Sets the loop flag from `loop` and starts playing; true in every case.
    bool Play(bool loop);
    bool Pause();
    bool Stop();
    bool IsPlaying() const;
    DRefPtr<CImage> GetImage() const { return image_; }
    DRefPtr<DMovie> GetMovie() const { return movie_; }
    void Release();

private:
    DRefPtr<DMovie> movie_;
    DRefPtr<CImage> image_;
};

// The unit's manager (exists for the whole program).
DMovieManager& TheMovieManager();

// Unit table functions: Start registers the movie built-in slots and hooks
// the manager into the main window with the Draw screen's image list.
bool MovieUnitStart();
void MovieUnitStop();
void MovieUnitSuspend();
void MovieUnitResume();
void MovieUnitSetSuspendPause(bool on);
// Start over a given window and image list (tests); Stop undoes it.
bool MovieUnitStartOn(DWindow& window, DScreenImageList* screen);

// ksLoadMovie and slot 167: the name made absolute against the script's
// folder (cut to 260 bytes) and opened from disk. Empty on failure.
DRefPtr<CMovie> MovieLoad(const char* name);

// The built-in slots of movies (167, 170 to 173, 215).
void MovieRegisterBuiltins();

}  // namespace kevra

#endif
