// The three asset-name resolvers, one walk over an extension list each.
#include "game/frame/assetnames.h"

#include "base/dstr.h"
#include "game/frame/hostapi.h"

namespace {

// Each list ends in nullptr, which stops the walk in Resolve; the order of the entries is the
// order in which they are tried.
const char* const kImageExtensions[] = {"rnq", "png", "jpg", "bmp", nullptr};
const char* const kSoundExtensions[] = {"hbv", "wav", nullptr};
const char* const kStreamExtensions[] = {"kfw", "wav", nullptr};

// A null out or a size of 0 or less writes nothing, so callers may pass either to skip the copy.
void CopyOut(char* out, int32_t size, const char* text)
{
    if (out && size > 0)
        kevra::DStrCopyN(out, text, static_cast<uint32_t>(size));
}

void Resolve(const char* name, char* out, int32_t size, const char* const* extensions)
{
    // A null name is searched as the empty string rather than dereferenced.
    if (!name)
        name = "";
    if (g_host.ksIsFileExist(name)) {
        CopyOut(out, size, name);
        return;
    }
    // Each extension gets a fresh zeroed candidate, so nothing from the previous try can leak into
    // the next.
    for (; *extensions; ++extensions) {
        // ksMargePath always writes a full path buffer.
        char candidate[kSysPathSize] = {};
        g_host.ksMargePath(candidate, "", name, *extensions);
        if (g_host.ksIsFileExist(candidate)) {
            CopyOut(out, size, candidate);
            return;
        }
    }
    // Nothing matched, so the caller gets its own name back.
    CopyOut(out, size, name);
}

bool Exists(void (*find)(const char*, char*, int32_t), const char* name)
{
    char path[kSysPathSize];
    // The resolved name is checked again: when nothing matched, Resolve returned the name itself,
    // which fails this check.
    find(name, path, kSysPathSize);
    return g_host.ksIsFileExist(path) != 0;
}

}  // namespace

void sysFindImageFile(const char* name, char* out, int32_t size) { Resolve(name, out, size, kImageExtensions); }
void sysFindSoundFile(const char* name, char* out, int32_t size) { Resolve(name, out, size, kSoundExtensions); }
void sysFindStreamFile(const char* name, char* out, int32_t size) { Resolve(name, out, size, kStreamExtensions); }

bool sysIsImageExist(const char* name) { return Exists(sysFindImageFile, name); }
bool sysIsSoundExist(const char* name) { return Exists(sysFindSoundFile, name); }
bool sysIsStreamExist(const char* name) { return Exists(sysFindStreamFile, name); }
