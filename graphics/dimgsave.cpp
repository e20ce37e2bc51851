// Saving an image to a named file through a temporary file in the target's
// folder.
#include "graphics/dimgsave.h"

#include <atomic>
#include <cstdio>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "base/dfile.h"
#include "base/dpath.h"
#include "base/dstring.h"
#include "graphics/dimgwrite.h"

namespace kevra {
namespace {

unsigned long ProcessId() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(getpid());
#endif
}

// Replaces the target by the temporary file; false when the system refuses
// (the target is then untouched).
bool ReplaceTarget(const char* temp, const char* target) {
#ifdef _WIN32
    return MoveFileExA(temp, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return std::rename(temp, target) == 0;
#endif
}

// Creates a new file with a short name of its own in the target's folder;
// false when none can be made there.
bool CreateTemporary(const char* target, DFile& file, DString& tempName) {
    static std::atomic<unsigned long> counter{0};
    DString drive, folder;
    DpathSplitDrive(target, &drive, &folder, nullptr, nullptr);
    for (int attempt = 0; attempt < 16; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, "~ksimg%lx_%lx", ProcessId(), ++counter);
        DpathMargeDrive(tempName, drive.GetChars(), folder.GetChars(), name, "tmp");
        if (file.Open(tempName.GetChars(), DFILE_READ | DFILE_WRITE | DFILE_NEW))
            return true;
        // A folder that cannot be written fails every name; only a name that
        // exists already is worth another try.
        if (!DpathIsFile(tempName.GetChars()))
            return false;
    }
    return false;
}

}  // namespace

bool DimgSaveFile(const char* name, int32_t type, const DImage& image) {
    if (!name || !*name || (type != DIMG_SAVE_BMP && type != DIMG_SAVE_PNG))
        return false;
    DFile file;
    DString tempName;
    if (!CreateTemporary(name, file, tempName))
        return false;
    bool ok = false;
    try {
        ok = type == DIMG_SAVE_BMP ? DimgWriteBitmap(file, image)
                                   : DimgWritePNG(file, image, true);
        ok = file.Flush() && ok;
    } catch (const DExceptFile&) {
        ok = false;
    }
    file.Close();
    if (ok)
        ok = ReplaceTarget(tempName.GetChars(), name);
    if (!ok)
        std::remove(tempName.GetChars());
    return ok;
}

}  // namespace kevra
