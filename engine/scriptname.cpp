// Names that scripts and plug-ins give, resolved against the script folder.
#include "engine/scriptname.h"

#include "base/dpath.h"
#include "base/dstr.h"
#include "engine/engine.h"
#include "engine/enginevm.h"

namespace kevra {

void EngineScriptFolder(char* out, uint32_t size)
{
    if (!out || size == 0)
        return;
    if (EngineVmTaskFolder(out, size))
        return;
    char folder[DPATH_BUFFER] = {};
    DpathSplit(Engine().imagePath, folder, nullptr, nullptr);
    DStrCopyN(out, folder, size - 1);
}

bool EngineResolveScriptName(const char* name, DString* out)
{
    char folder[DPATH_BUFFER] = {};
    EngineScriptFolder(folder, sizeof folder);
    return DpathResolve(name, folder, out);
}

}  // namespace kevra
