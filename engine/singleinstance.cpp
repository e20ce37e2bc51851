// The single-instance guard (Windows): one named mutex per system name.
#include "engine/singleinstance.h"

#include <windows.h>

#include "base/dstring.h"
#include "engine/engine.h"
#include "engine/mainwindow.h"

namespace kevra {

bool EngineCheckSystemName(const char* name)
{
    CEngineGlobals& engine = Engine();
    // Any mutex held from an earlier call is closed first, so calling again moves the guard to the
    // new name instead of holding two.
    EngineReleaseSystemName();
    DString caption = TheMainWindow().GetHandle() ? TheMainWindow().GetText() : DString("");
    if (!name || !*name) {
        EngineMessageBox("名前が指定されていません。\nプログラム作成者に報告してください。",
                         caption.GetChars(), MB_ICONWARNING);
        return false;
    }
    DString full("BRIMVALE_Kestrune_");
    full += name;
    HANDLE mutex = CreateMutexA(nullptr, FALSE, full.GetChars());
    if (!mutex) {
        EngineMessageBox("メモリが足りません", caption.GetChars(), MB_ICONWARNING);
        return false;
    }
    // The handle is kept even when the name already existed, so EngineReleaseSystemName still
    // closes it later; GetLastError is read straight after CreateMutexA, before any other call can
    // overwrite it.
    engine.mutex = mutex;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        EngineMessageBox("プログラムはすでに起動されています", caption.GetChars(), MB_ICONWARNING);
        return false;
    }
    return true;
}

void EngineReleaseSystemName()
{
    CEngineGlobals& engine = Engine();
    if (engine.mutex)
        CloseHandle(static_cast<HANDLE>(engine.mutex));
    engine.mutex = nullptr;
}

}  // namespace kevra
