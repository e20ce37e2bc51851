// The engine's log stream. Text always goes to the debugger output; once a
// file is attached it also goes there, with every line end written as CR LF.
// There is one log, g_debugLog. It has no lock of its own: each piece it
// writes is one DFile::Write under the file's lock.
#ifndef KS_BASE_DDEBUGLOG_H
#define KS_BASE_DDEBUGLOG_H

#include "base/dfile.h"
#include "base/dobject.h"
#include "base/dstring.h"

namespace kevra {

class DDebugLog : public DObject {
public:
    DDebugLog() = default;
    ~DDebugLog() override;

    // Makes the log's file a view on the whole of the given open file and
    // writes to it from now on; the caller keeps its own DFile.
    bool SetFile(const DFile& file);
    // Closes the log's file; text goes to the debugger output only. True.
    bool Close();
    void EnableFile(bool on) { toFile_ = on; }
    bool IsFileEnabled() const { return toFile_; }

    void Write(const char* text);
    void Write(const DString& text) { Write(text.GetChars()); }

    DDebugLog& operator<<(double value);
    DDebugLog& operator<<(float value) { return *this << static_cast<double>(value); }
    DDebugLog& operator<<(unsigned int value);
    DDebugLog& operator<<(unsigned long value);
    DDebugLog& operator<<(int value);
    DDebugLog& operator<<(long value);
    DDebugLog& operator<<(unsigned short value) { return *this << static_cast<unsigned int>(value); }
    DDebugLog& operator<<(short value) { return *this << static_cast<int>(value); }
    DDebugLog& operator<<(unsigned char value) { return *this << static_cast<int>(value); }
    DDebugLog& operator<<(char value);
    DDebugLog& operator<<(const char* text);
    DDebugLog& operator<<(const DString& text);

private:
    bool toFile_ = false;
    DFile file_;
};

extern DDebugLog g_debugLog;

// Opens (creating or truncating) the log file "<folder><programName>.log",
// attaches it to g_debugLog and writes the header line
// "Kestrune Debug Log(year/month/day hour:minute:second)" with the local time.
// False, and the log stays on the debugger output only, when the file cannot
// be opened.
bool DDebugLogOpen(const char* folder, const char* programName);

}  // namespace kevra

#endif
