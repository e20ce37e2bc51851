/*
 * Write sends each text to the debugger output on Windows and, while the file flag is on, copies
 * it into the log's file view in buffered pieces with line ends turned into CR LF. The number
 * operators format through snprintf and end in Write. DDebugLogOpen reads the local time, opens
 * the log file, attaches it with SetFile and writes the header through the same operators.
 */
#include "base/ddebuglog.h"

#include <cstdio>
#include <ctime>

#include "base/dpath.h"
#include "base/dstr.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace kevra {

DDebugLog g_debugLog;

DDebugLog::~DDebugLog() { Close(); }

bool DDebugLog::SetFile(const DFile& file) {
    file_.Close();
    bool ok = file_.OpenView(file, 0, -1);
    toFile_ = true;
    return ok;
}

bool DDebugLog::Close() {
    file_.Close();
    toFile_ = false;
    return true;
}

void DDebugLog::Write(const char* text) {
    if (!text)
        text = "";
#ifdef _WIN32
    OutputDebugStringA(text);
#endif
    if (!toFile_)
        return;
    // Pieces of at most 255 bytes; a double-byte character stays whole and
    // its trail byte is never taken for CR or LF.
    char buffer[256];
    int n = 0;
    for (const char* p = text; *p;) {
        // Flushing at 254 leaves room for the two bytes one step can add (a double-byte character
        // or CR LF), so n stays at most 255 and never passes the 256-byte buffer.
        if (n >= 254) {
            file_.Write(buffer, n);
            n = 0;
        }
        if (DStrIsLeadByte(*p)) {
            buffer[n++] = *p++;
            // A lead byte at the very end of the text is written alone, without reading past the
            // terminator.
            if (*p)
                buffer[n++] = *p++;
        } else if (*p == '\r') {
            // A CR is dropped and every LF becomes CR LF, so input CR LF, a lone CR and a lone LF
            // all come out as one CR LF or none.
            ++p;
        } else if (*p == '\n') {
            buffer[n++] = '\r';
            buffer[n++] = '\n';
            ++p;
        } else {
            buffer[n++] = *p++;
        }
    }
    if (n > 0)
        file_.Write(buffer, n);
    file_.Flush();
}

namespace {

// Numbers are formatted into a 256-byte buffer; a text that would not fit
// (a "%f" of about 1e247 and above) is cut to 255 characters.
template <class T>
void WriteNumber(DDebugLog& log, const char* format, T value) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, value);
    log.Write(buffer);
}

}  // namespace

DDebugLog& DDebugLog::operator<<(double value) {
    WriteNumber(*this, "%f", value);
    return *this;
}
DDebugLog& DDebugLog::operator<<(unsigned int value) {
    WriteNumber(*this, "%u", value);
    return *this;
}
DDebugLog& DDebugLog::operator<<(unsigned long value) {
    WriteNumber(*this, "%lu", value);
    return *this;
}
DDebugLog& DDebugLog::operator<<(int value) {
    WriteNumber(*this, "%d", value);
    return *this;
}
DDebugLog& DDebugLog::operator<<(long value) {
    WriteNumber(*this, "%ld", value);
    return *this;
}
DDebugLog& DDebugLog::operator<<(char value) {
    char text[2] = {value, 0};
    Write(text);
    return *this;
}
DDebugLog& DDebugLog::operator<<(const char* text) {
    // Null and empty texts skip Write entirely, so nothing reaches the debugger output and no
    // flush happens.
    if (text && *text)
        Write(text);
    return *this;
}
DDebugLog& DDebugLog::operator<<(const DString& text) {
    if (!text.IsEmpty())
        Write(text.GetChars());
    return *this;
}

bool DDebugLogOpen(const char* folder, const char* programName) {
    unsigned short year, month, day, hour, minute, second;
#ifdef _WIN32
    SYSTEMTIME now;
    GetLocalTime(&now);
    year = now.wYear;
    month = now.wMonth;
    day = now.wDay;
    hour = now.wHour;
    minute = now.wMinute;
    second = now.wSecond;
#else
    // localtime_r counts years from 1900 and months from 0, hence the offsets.
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    year = static_cast<unsigned short>(tm.tm_year + 1900);
    month = static_cast<unsigned short>(tm.tm_mon + 1);
    day = static_cast<unsigned short>(tm.tm_mday);
    hour = static_cast<unsigned short>(tm.tm_hour);
    minute = static_cast<unsigned short>(tm.tm_min);
    second = static_cast<unsigned short>(tm.tm_sec);
#endif
    char path[DPATH_BUFFER];
    DpathMarge(path, folder, programName, "log");
    DFile file;
    if (!file.Open(path, DFILE_READ | DFILE_WRITE | DFILE_CREATE | DFILE_NEW))
        return false;
    g_debugLog.SetFile(file);
    // The fields print through the unsigned int operator without padding: month 5 and minute 3
    // appear as 5 and 3, not 05 and 03.
    g_debugLog << "Kestrune Debug Log(" << year << "/" << month << "/" << day << " " << hour << ":"
               << minute << ":" << second << ")\n";
    return true;
}

}  // namespace kevra
