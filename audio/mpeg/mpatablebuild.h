// The derivation of the MPEG decoder's constant tables (MpaTables), for the
// program that writes them as static data and for the test that checks it.
#ifndef KS_AUDIO_MPEG_MPATABLEBUILD_H
#define KS_AUDIO_MPEG_MPATABLEBUILD_H

#include "audio/mpeg/mpastate.h"

namespace kevra {

// Fills every member of *tables (padding is left as it was).
void MpaBuildTables(MpaTables* tables);

}  // namespace kevra

#endif
