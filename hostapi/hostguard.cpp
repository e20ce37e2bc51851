// The exception boundary's log line.
#include "hostapi/hostguard.h"

#include "base/ddebuglog.h"

namespace kevra {

void HostLogException(const char* function) noexcept
{
    try {
        g_debugLog << "[HostAPI] " << (function ? function : "?") << ": failed inside the engine.\n";
    } catch (...) {
    }
}

}  // namespace kevra
