// `start`: the exception guard around the game and the shut-down after it.
#include "game/frame/start.h"

#include <new>

#include "base/ddebuglog.h"
#include "game/frame/hostapi.h"
#include "game/frame/skin.h"
#include "game/frame/sysfatal.h"

namespace {

// A report from the guard; nothing it throws may leave `start`.
void Report(const char* text) noexcept
{
    try {
        sysError("%s", text);
    } catch (...) {
    }
}

}  // namespace

void sysMountDataFile()
{
    if (g_host.ksIsFileExist("data.pkv"))
        g_host.ksSetDataFile("data.pkv");
}

void sysReleaseFrame()
{
    sysReleaseSkin();
    // The plug-in never opens a log file of its own; its log goes to the
    // debugger output only.
    kevra::g_debugLog.Close();
}

int32_t coreStartWith(void (*body)(), void (*shutdown)()) noexcept
{
    try {
        body();
    } catch (const std::bad_alloc&) {
        Report(kStartOutOfMemory);
    } catch (const CExceptGame&) {
        // Reported already, or an ordinary quit.
    } catch (...) {
        Report(kStartUnexpected);
    }
    try {
        if (shutdown)
            shutdown();
    } catch (...) {
    }
    return 1;
}
