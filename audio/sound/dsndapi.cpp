// The DirectSound entry-point table.
#include "audio/sound/dsndapi.h"

namespace kevra {

namespace {
const DsndApi kSystemApi = {DirectSoundCreate, DirectSoundEnumerateA};
const DsndApi* g_api = &kSystemApi;
}  // namespace

const DsndApi& DsndGetApi() { return *g_api; }

void DsndSetApi(const DsndApi* api) { g_api = api ? api : &kSystemApi; }

}  // namespace kevra
