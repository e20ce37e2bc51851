// The MPEG decoder's constant tables as static data: written by mkmpatables
// (tools/mpatables) from their derivation in mpatablebuild.cpp, so that no
// decoder builds a table at run time.
#include "audio/mpeg/mpaint.h"

namespace kevra {

namespace {

const MpaTables kTables = {
#include "audio/mpeg/mpatables.inc"
};

}  // namespace

const MpaTables& MpaSharedTables() { return kTables; }

}  // namespace kevra
