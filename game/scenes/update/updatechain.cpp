// The version chain's records and their rules.
#include "game/scenes/update/updatechain.h"

#include <cstring>
#include <string>

#include "base/dupdate.h"

namespace {

// Keeps at most kUpdateTextMax characters and always ends them with a NUL, so a 300-character line
// keeps its first 260 and out[260] becomes '\0'.
void CopyCut(char (&out)[kUpdateTextMax + 1], const std::string& text)
{
    const size_t n = text.size() < static_cast<size_t>(kUpdateTextMax) ? text.size() : kUpdateTextMax;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// Folds only ASCII letters A-Z before comparing, and both names must end at the same place:
// "Example.COM" matches "example.com", but "example.com." does not.
bool SameHost(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        char x = *a;
        char y = *b;
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
        if (x == '\0')
            return true;
    }
}

}  // namespace

// Lines come in a fixed order (version, host, path, file); when a later line fails, the entry is
// left partly filled and the caller treats the false as fatal.
bool updateReadEntry(CHttpSource& source, VersionEntry* entry)
{
    std::string line;
    if (!httpReadLine(source, &line))
        return false;
    entry->version = httpAtoi(line, 0, 0);  // 0 where atoi would overflow
    if (!httpReadLine(source, &line))
        return false;
    CopyCut(entry->host, line);
    if (!httpReadLine(source, &line))
        return false;
    CopyCut(entry->path, line);
    if (!httpReadLine(source, &line))
        return false;
    CopyCut(entry->file, line);
    return true;
}

bool updateCheckEntry(const VersionEntry& entry, int32_t requested, const char* updateHost)
{
    // Strictly above the version asked for: asked 123, a record of 123 is refused, so the chain
    // cannot repeat; an unreadable version (0) is refused too.
    if (entry.version <= requested || entry.version <= 0)
        return false;
    if (!updateHost || updateHost[0] == '\0' || !SameHost(entry.host, updateHost))
        return false;
    if (entry.path[0] != '/')
        return false;
    // Bytes up to 0x20 and DEL are refused because the path goes straight into the "GET path file
    // HTTP/1.0" request line.
    for (const char* p = entry.path; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c <= 0x20 || c == 0x7F)
            return false;
    }
    char name[kevra::DUPD_NAME_BUFFER];
    kevra::DupdMakeName(name, static_cast<uint32_t>(entry.version));
    return std::strcmp(entry.file, name) == 0;
}

int32_t updateProgressPosition(int64_t received, int64_t total)
{
    if (total <= 0 || received <= 0)
        return 0;
    if (received >= total)
        return 30000;
    return static_cast<int32_t>(received * 30000 / total);
}
