// The game's shared rand-compatible generator.
#include "game/frame/gamerand.h"

#include <cmath>

namespace {
CRandLcg g_shared;
// Points at g_shared unless a test installs another generator.
CRandLcg* g_rand = &g_shared;
}

CRandLcg& gameRandContext() { return *g_rand; }

void gameRandInstall(CRandLcg* context) { g_rand = context ? context : &g_shared; }

void gameSrand(uint32_t seed) { g_rand->Seed(seed); }

int32_t gameRand() { return g_rand->Next(); }

int32_t gameRandom(int32_t a, int32_t b)
{
    const int64_t lo = a < b ? a : b;
    const int64_t hi = a < b ? b : a;
    const int64_t range = hi - lo + 1;
    const int64_t q = static_cast<int64_t>(
        std::floor(static_cast<double>(gameRand()) * static_cast<double>(range) / 32768.0));
    return static_cast<int32_t>(lo + q);
}
