// The engine's Movie unit (graphics/dmovie.h) and the movie record behind a
// movie handle or script value: the unit functions of the unit table and the
// routines the movie host functions and built-in slots share.
//
// In Draw mode movies play into images of the Draw unit's screen. In TSS mode
// they play into a static TSS image that TSS sprites show: the frames arrive
// in a 32-bit picture and the TSS unit copies the newest one into the image
// at the start of every render, while some sprite shows it.
#ifndef KS_ENGINE_MOVIEUNIT_H
#define KS_ENGINE_MOVIEUNIT_H

#include <cstdint>

#include "base/dobject.h"
#include "base/drefptr.h"
#include "framework/dwindow.h"
#include "graphics/cimage.h"
#include "graphics/dmovie.h"
#include "graphics/dscreenimages.h"
#include "graphics/tssmanager.h"

namespace kevra {

// A movie and the image object that shows its frames: a 2D image in Draw
// mode, a TSS image in TSS mode.
class CMovie : public DObject, private DtssFrameSource {
public:
    CMovie() = default;
    ~CMovie() override;
    CMovie(const CMovie&) = delete;
    CMovie& operator=(const CMovie&) = delete;

    // Opens the file through the unit's manager into the unit's screen (or
    // the unit's TSS manager).
    bool Load(const char* fileName);
    // Sets the loop flag from `loop` and starts playing; true in every case.
    bool Play(bool loop);
    bool Pause();
    bool Stop();
    bool IsPlaying() const;
    DRefPtr<CImage> GetImage() const { return image_; }
    DRefPtr<DtssImage> GetTexture() const { return texture_; }
    DRefPtr<DMovie> GetMovie() const { return movie_; }
    void Release();

private:
    void RefreshFrame() override;

    DRefPtr<DMovie> movie_;
    DRefPtr<CImage> image_;
    DRefPtr<DtssImage> texture_;
    DtssManager* tss_ = nullptr;  // set while registered with it
    uint32_t shownSerial_ = 0;
};

// The unit's manager (exists for the whole program).
DMovieManager& TheMovieManager();

// Unit table functions: Start hooks the manager into the main window with the
// Draw screen's image list, or with the TSS manager when that runs.
bool MovieUnitStart();
void MovieUnitStop();
void MovieUnitSuspend();
void MovieUnitResume();
void MovieUnitSetSuspendPause(bool on);
// Start over a given window and image list or TSS manager (tests); Stop
// undoes it.
bool MovieUnitStartOn(DWindow& window, DScreenImageList* screen, DtssManager* tss = nullptr);

// ksLoadMovie and slot 167: the name made absolute against the script's
// folder (cut to 260 bytes) and opened from disk. Empty on failure.
DRefPtr<CMovie> MovieLoad(const char* name);

}  // namespace kevra

#endif
