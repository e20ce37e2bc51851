// The data-file lookup.
#include "engine/datafile.h"

#include <cstring>

#include "base/darchive.h"
#include "base/dpath.h"
#include "base/dstr.h"
#include "base/dstring.h"
#include "engine/engine.h"
#include "engine/scriptname.h"

namespace kevra {

bool EngineOpenDataFile(const char* name, DFile& out)
{
    if (!name)
        return false;
    if (DArchive* archive = Engine().archive.Get()) {
        // A name longer than an entry name may be is never found: cut, it
        // could name another entry.
        if (std::strlen(name) > static_cast<size_t>(DARCHIVE_NAME_MAX))
            return false;
        char entry[DPATH_BUFFER];
        DpathCopyConvSlash(entry, name);
        return archive->OpenFile(entry, out);
    }
    DString absolute;
    return EngineResolveScriptName(name, &absolute) && out.Open(absolute.GetChars(), DFILE_READ);
}

}  // namespace kevra
