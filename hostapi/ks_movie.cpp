// Movie host functions and built-in slots: thin wrappers over the engine's
// Movie unit. ksGetMovieImage hands out an image cell in Draw mode and a TSS
// image cell in TSS mode.
#include <string>

#include "engine/movieunit.h"
#include "hostapi/hostcell.h"
#include "hostapi/hostguard.h"
#include "hostapi/hostslot.h"
#include "hostapi/ks_builtins.h"
#include "hostapi/ks_hostapi.h"
#include "vm/vmbuiltin.h"
#include "vm/vmbuiltinregs.h"
#include "vm/vmvalue.h"

namespace kevra {

namespace {

// Only a static cast follows the KS_CELL_MOVIE lookup; unlike DeviceOf in the input file, no
// dynamic_cast is made.
DRefPtr<CMovie> MovieOf(ksHandle handle, const char* function) {
    return HostCellObject(handle, KS_CELL_MOVIE, function).StaticCast<CMovie>();
}

// Every built-in movie slot acts on the VM's current movie, not on an argument.
DRefPtr<CMovie> CurrentMovie() { return HostCurrent<CMovie>(VALUE_MOVIE); }

void LoadMovie(CVmContext* c) {
    VmArgText name(c, 1);
    DRefPtr<CMovie> movie = MovieLoad(name);
    if (!movie) {
        // Built whole, whatever the name's length.
        const std::string message = std::string("ムービーファイルを読み込めません。\n\"") + name.Get() + "\"";
        VmBuiltinError(c, message.c_str());
        return;
    }
    VmResult(c)->SetObject(DRefPtr<DObject>(movie), VALUE_MOVIE, VmDestroyFunctionOf(VALUE_MOVIE));
}

void PlayMovie(CVmContext* c) {
    DRefPtr<CMovie> m = CurrentMovie();
    // Only bit 0 of the argument reaches Play: 3 gives true and 2 gives false. The result is 0
    // with no current movie.
    VmResult(c)->SetInt(m && m->Play((VmArgInt(c, 1) & 1) != 0) ? 1 : 0);
}

void PauseMovie(CVmContext* c) {
    DRefPtr<CMovie> m = CurrentMovie();
    VmResult(c)->SetInt(m && m->Pause() ? 1 : 0);
}

void StopMovie(CVmContext* c) {
    DRefPtr<CMovie> m = CurrentMovie();
    VmResult(c)->SetInt(m && m->Stop() ? 1 : 0);
}

void IsMoviePlay(CVmContext* c) {
    DRefPtr<CMovie> m = CurrentMovie();
    VmResult(c)->SetInt(m && m->IsPlaying() ? 1 : 0);
}

void GetMovieImage(CVmContext* c) {
    DRefPtr<CMovie> m = CurrentMovie();
    if (!m)
        return;  // the result slot stays as it was
    // The image is stored under VALUE_IMAGE with that tag's destroy function, the same way
    // ks_image stores images.
    VmResult(c)->SetObject(DRefPtr<DObject>(m->GetImage()), VALUE_IMAGE, VmDestroyFunctionOf(VALUE_IMAGE));
}

const VmBuiltinSlot kSlots[] = {
    {167, &LoadMovie, "LoadMovie"},
    {170, &PlayMovie, "PlayMovie"},
    {171, &PauseMovie, "PauseMovie"},
    {172, &StopMovie, "StopMovie"},
    {215, &IsMoviePlay, "IsMoviePlay"},
    {173, &GetMovieImage, "GetMovieImage"},
};

}  // namespace

void HostRegisterMovieBuiltins() {
    VmRegisterBuiltins(kSlots);
}

}  // namespace kevra

using namespace kevra;

extern "C" {

ksHandle KSAPI ksLoadMovie(const char* name) {
    // The loaded movie goes into a new movie cell.
    return HostGuard("ksLoadMovie", static_cast<ksHandle>(nullptr),
                     [&] { return HostNewCell(KS_CELL_MOVIE, DRefPtr<DObject>(MovieLoad(name))); });
}

void KSAPI ksDestroyMovie(ksHandle movie) {
    // The function name is passed for HostDestroyCell's error report.
    HostGuardVoid("ksDestroyMovie", [&] { HostDestroyCell(movie, KS_CELL_MOVIE, "ksDestroyMovie"); });
}

int32_t KSAPI ksPlayMovie(ksHandle movie, int32_t flags) {
    return HostGuard("ksPlayMovie", 0, [&] {
        DRefPtr<CMovie> m = MovieOf(movie, "ksPlayMovie");
        // As in the built-in slot, only bit 0 of flags selects the Play mode.
        return m && m->Play((flags & 1) != 0) ? 1 : 0;
    });
}

int32_t KSAPI ksStopMovie(ksHandle movie) {
    return HostGuard("ksStopMovie", 0, [&] {
        DRefPtr<CMovie> m = MovieOf(movie, "ksStopMovie");
        return m && m->Stop() ? 1 : 0;
    });
}

int32_t KSAPI ksPauseMovie(ksHandle movie) {
    return HostGuard("ksPauseMovie", 0, [&] {
        DRefPtr<CMovie> m = MovieOf(movie, "ksPauseMovie");
        return m && m->Pause() ? 1 : 0;
    });
}

int32_t KSAPI ksIsMoviePlay(ksHandle movie) {
    return HostGuard("ksIsMoviePlay", 0, [&] {
        DRefPtr<CMovie> m = MovieOf(movie, "ksIsMoviePlay");
        return m && m->IsPlaying() ? 1 : 0;
    });
}

ksHandle KSAPI ksGetMovieImage(ksHandle movie) {
    // The explicit ksHandle return type lets the nullptr branch and the two HostNewCell branches
    // share one type.
    return HostGuard("ksGetMovieImage", static_cast<ksHandle>(nullptr), [&]() -> ksHandle {
        DRefPtr<CMovie> m = MovieOf(movie, "ksGetMovieImage");
        if (!m)
            return nullptr;
        // In TSS mode the movie's image is a TSS image, for TSS sprites.
        if (DRefPtr<DtssImage> texture = m->GetTexture())
            return HostNewCell(KS_CELL_TSS_IMAGE, DRefPtr<DObject>(texture));
        // When the movie has no texture, its image is handed out as an ordinary image cell.
        return HostNewCell(KS_CELL_IMAGE, DRefPtr<DObject>(m->GetImage()));
    });
}

}  // extern "C"
