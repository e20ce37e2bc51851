// The data-file lookup.
#include "engine/datafile.h"

#include "base/darchive.h"
#include "base/dpath.h"
#include "base/dstr.h"
#include "base/dstring.h"
#include "engine/engine.h"

namespace kevra {

bool EngineOpenDataFile(const char* name, DFile& out)
{
    if (!name)
        return false;
    if (DArchive* archive = Engine().archive.Get()) {
        char entry[DPATH_BUFFER];
        DStrCopyN(entry, name, DPATH_MAX);
        DpathConvSlash(entry);
        return archive->OpenFile(entry, out);
    }
    char folder[DPATH_BUFFER];
    EngineScriptFolder(folder, sizeof folder);
    const DString absolute = DpathGetAbsolute(name, folder);
    char path[DPATH_BUFFER];
    DStrCopyN(path, absolute.GetChars(), DPATH_MAX);
    return out.Open(path, DFILE_READ);
}

}  // namespace kevra
