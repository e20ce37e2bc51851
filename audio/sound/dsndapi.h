// The two DirectSound entry points the sound unit calls, through one
// replaceable table: the system's by default, a recording stand-in in tests.
#ifndef KS_AUDIO_SOUND_DSNDAPI_H
#define KS_AUDIO_SOUND_DSNDAPI_H

#include <windows.h>
// mmreg.h before dsound.h: the latter uses its format types.
#include <mmreg.h>
#include <dsound.h>

namespace kevra {

struct DsndApi {
    HRESULT(WINAPI* create)(LPCGUID guid, LPDIRECTSOUND* device, LPUNKNOWN outer);
    HRESULT(WINAPI* enumerate)(LPDSENUMCALLBACKA callback, LPVOID context);
};

const DsndApi& DsndGetApi();
// Null restores the system's entry points.
void DsndSetApi(const DsndApi* api);

}  // namespace kevra

#endif
