// The data-file lookup every media loader uses (sounds, streams, MIDI songs,
// TSS images and wipes): with a data archive mounted (ksSetDataFile) the name,
// with "\" turned into "/", is opened as an entry of the archive and nothing
// is looked up on disk; otherwise the name is made absolute against the
// current task's script folder and opened for reading. A name that does not
// fit (over 260 bytes as an entry name, 260 bytes or more resolved) is not
// found rather than cut, since a cut name could name another file.
#ifndef KS_ENGINE_DATAFILE_H
#define KS_ENGINE_DATAFILE_H

#include "base/dfile.h"

namespace kevra {

// Opens the named data file into `out` (which must be closed). False when the
// name is null or the file cannot be opened.
bool EngineOpenDataFile(const char* name, DFile& out);

}  // namespace kevra

#endif
