// Fatal errors and error reports: format, log, message box, abort.
#include "game/frame/sysfatal.h"

#include <cstdarg>
#include <cstdio>

#include "base/ddebuglog.h"
#include "base/dstr.h"
#include "game/frame/hostapi.h"
#include "game/frame/skin.h"

namespace {

// Formats into the buffer; a report cut at the end of the buffer loses the
// lead byte of a double-byte character split there.
void Format(char (&buffer)[kSysMessageSize], const char* format, va_list args)
{
    int n = std::vsnprintf(buffer, sizeof buffer, format ? format : "", args);
    if (n < 0) {
        buffer[0] = 0;
        return;
    }
    if (n >= kSysMessageSize) {
        char* last = nullptr;
        for (char* p = buffer; *p; p += kevra::DStrCharBytes(p))
            last = p;
        if (last && kevra::DStrIsLeadByte(*last) && last[1] == 0)
            *last = 0;
    }
}

// Formats, logs and shows one report.
void Report(const char* format, va_list args)
{
    char text[kSysMessageSize];
    Format(text, format, args);
    kevra::g_debugLog.Write(text);
    kevra::g_debugLog.Write("\n");
    g_host.ksMessage(text, g_skin.title, 0);
}

}  // namespace

void sysAbort() { throw CExceptGame(); }

void sysFatal(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Report(format, args);
    va_end(args);
    sysAbort();
}

void sysError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Report(format, args);
    va_end(args);
}
