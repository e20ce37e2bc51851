// The choice of the pad dialog's pad source.
#include "game/frame/launch/padsource.h"

namespace {

CPadSource* g_source = nullptr;

}  // namespace

void padSetSource(CPadSource* source) { g_source = source; }

CPadSource& padSource() { return g_source ? *g_source : padDefaultSource(); }
