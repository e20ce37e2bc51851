// The net seam and its default: no session, every player absent.
#include "game/match/netseam.h"

#include "game/match/inputword.h"

namespace {

int32_t NoUpdate() { return 0; }
uint32_t NoWord(int32_t) { return kInputAbsent; }
int32_t NoPhase() { return 0; }
void NoSync() {}
bool Down() { return true; }

const CNetSeam kNoSession = {NoUpdate, NoWord, NoPhase, NoSync, Down};
const CNetSeam* g_netSeam = &kNoSession;

}  // namespace

const CNetSeam& netSeam() { return *g_netSeam; }

void netSeamInstall(const CNetSeam* seam) { g_netSeam = seam ? seam : &kNoSession; }
