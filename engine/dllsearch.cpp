// The hardening of the DLL search order (Windows).
#include "engine/dllsearch.h"

#include <windows.h>

namespace kevra {

void EngineHardenDllSearch()
{
    SetDllDirectoryA("");
    // Looked up by name: older systems lack it, and the empty DLL directory
    // above then is the whole hardening.
    using SetDefaultDirs = BOOL(WINAPI*)(DWORD);
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    auto setDefault = kernel ? reinterpret_cast<SetDefaultDirs>(reinterpret_cast<void*>(
                                   GetProcAddress(kernel, "SetDefaultDllDirectories")))
                             : nullptr;
    if (setDefault)
        setDefault(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
}

}  // namespace kevra
