/*
 * Implements pkvtool's three commands, which PkvtoolRun picks by the first word and the exact
 * argument count. Pack collects the folder through CollectFolder and refuses names that are too
 * long or equal once case is folded. It then builds the image with Build, writes it to a temporary
 * file named after the process id, reopens that file through DArchive to check the entry count,
 * and only then moves it over the target. List walks the entries once. Verify looks up each folder
 * file by name, compares its bytes, then compares counts so that extra archive entries are caught.
 */
#include "tools/pkv/pkvtool_run.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "base/darchive.h"
#include "base/dpath.h"
#include "base/dstr.h"
#include "base/darchivewriter.h"

using namespace kevra;

namespace kspkv {

namespace {

int Usage(std::FILE* err) {
    std::fprintf(err,
                 "usage: pkvtool pack <folder> <archive>\n"
                 "       pkvtool list <archive>\n"
                 "       pkvtool verify <archive> <folder>\n");
    // Usage errors exit with 2, apart from command failures, which return 1.
    return 2;
}

// The name as the archive reader compares names (ASCII case folded).
std::string NameKey(const std::string& name) {
    // The extra byte holds the terminator; Pack calls this only after refusing names longer than
    // DARCHIVE_NAME_MAX, so the key covers the whole name.
    char folded[DARCHIVE_NAME_MAX + 1];
    DStrFoldCaseN(folded, name.c_str(), sizeof folded);
    return folded;
}

// Replaces target by the file at temp; false when the system refuses.
bool MoveOver(const std::string& temp, const std::string& target) {
#ifdef _WIN32
    // MOVEFILE_REPLACE_EXISTING lets the move overwrite an existing archive, and
    // MOVEFILE_WRITE_THROUGH returns only once the move is on disk.
    return MoveFileExA(temp.c_str(), target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return std::rename(temp.c_str(), target.c_str()) == 0;
#endif
}

// The id puts into the temporary name, so two packs aimed at the same target write to different
// files.
int ProcessId() {
#ifdef _WIN32
    return _getpid();
#else
    return static_cast<int>(getpid());
#endif
}

int Pack(const char* folder, const char* archive, std::FILE* out, std::FILE* err) {
    std::vector<Entry> entries;
    std::string error;
    if (!CollectFolder(folder, entries, &error)) {
        std::fprintf(err, "pkvtool: %s\n", error.c_str());
        return 1;
    }
    std::unordered_map<std::string, const Entry*> seen;
    for (const Entry& e : entries) {
        if (e.name.size() > static_cast<size_t>(DARCHIVE_NAME_MAX)) {
            std::fprintf(err, "pkvtool: name longer than %d bytes: %s\n", DARCHIVE_NAME_MAX,
                         e.name.c_str());
            return 1;
        }
        // emplace keeps the first entry for a key, so on a clash slot.first->second is the earlier
        // name, e.g. "A.txt" already seen when "a.txt" arrives.
        auto slot = seen.emplace(NameKey(e.name), &e);
        if (!slot.second) {
            std::fprintf(err, "pkvtool: names differ only in case: %s and %s\n",
                         slot.first->second->name.c_str(), e.name.c_str());
            return 1;
        }
    }
    // Offsets and sizes are 32-bit in the directory, and the reader handles
    // files up to 2 GiB: a larger archive would be written with wrapped offsets.
    const std::vector<uint8_t> bytes = Build(entries);
    // INT32_MAX is 2147483647, one byte short of 2 GiB.
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
        std::fprintf(err, "pkvtool: archive would exceed 2 GiB\n");
        return 1;
    }
    // Written beside the target, checked, then renamed over it: until the
    // rename an old archive stays as it was.
    const std::string temp = std::string(archive) + "." + std::to_string(ProcessId()) + ".tmp";
    if (!WriteWholeFile(temp, bytes)) {
        std::remove(temp.c_str());
        std::fprintf(err, "pkvtool: cannot write %s\n", temp.c_str());
        return 1;
    }
    {
        // The block ends check's life before the rename touches the file.
        DArchive check;
        if (!check.OpenPath(temp.c_str()) ||
            check.GetCount() != static_cast<int32_t>(entries.size())) {
            check.Close();
            std::remove(temp.c_str());
            std::fprintf(err, "pkvtool: the written archive does not read back: %s\n",
                         temp.c_str());
            return 1;
        }
    }
    // On failure the temporary file is removed and the target keeps its old contents.
    if (!MoveOver(temp, archive)) {
        std::remove(temp.c_str());
        std::fprintf(err, "pkvtool: cannot replace %s\n", archive);
        return 1;
    }
    std::fprintf(out, "%zu entries\n", entries.size());
    return 0;
}

int List(const char* path, std::FILE* out, std::FILE* err) {
    DArchive archive;
    if (!archive.OpenPath(path)) {
        std::fprintf(err, "pkvtool: not a readable PKV archive: %s\n", path);
        return 1;
    }
    // One walk along the entries (GetPosition(i) would walk from the start
    // for every entry).
    int32_t left = archive.GetCount();
    // left counts down from GetCount, so the walk stops after the last entry, and an empty archive
    // prints nothing.
    for (DArchive::Position p = archive.GetPosition(0); left > 0; p = p.Next(), --left) {
        DFile entry;
        archive.OpenEntry(p, entry);
        std::fprintf(out, "%10d  %s\n", entry.GetSize(), archive.GetEntryName(p).GetChars());
    }
    return 0;
}

// The whole of an entry; false when it cannot be read.
bool ReadEntry(DFile& file, std::vector<uint8_t>& bytes) {
    const int32_t size = file.GetSize();
    if (size < 0)
        return false;
    bytes.assign(static_cast<size_t>(size), 0);
    // A zero-length entry skips Read, since an empty vector may have no data pointer.
    return size == 0 || file.Read(bytes.data(), size) == size;
}

int Verify(const char* path, const char* folder, std::FILE* out, std::FILE* err) {
    DArchive archive;
    if (!archive.OpenPath(path)) {
        std::fprintf(err, "pkvtool: not a readable PKV archive: %s\n", path);
        return 1;
    }
    std::vector<Entry> entries;
    std::string error;
    if (!CollectFolder(folder, entries, &error)) {
        std::fprintf(err, "pkvtool: %s\n", error.c_str());
        return 1;
    }
    int bad = 0;
    for (const Entry& e : entries) {
        DFile file;
        if (e.name.size() > static_cast<size_t>(DARCHIVE_NAME_MAX) ||
            !archive.OpenFile(e.name.c_str(), file)) {
            std::fprintf(err, "missing: %s\n", e.name.c_str());
            ++bad;
            continue;
        }
        std::vector<uint8_t> bytes;
        // The vector comparison checks length and every byte.
        if (!ReadEntry(file, bytes) || bytes != e.data) {
            std::fprintf(err, "different: %s\n", e.name.c_str());
            ++bad;
        }
    }
    // Finding each folder file only shows the folder is contained in the archive; equal counts
    // then rule out extra entries.
    if (archive.GetCount() != static_cast<int32_t>(entries.size())) {
        std::fprintf(err, "archive holds %d entries, folder %zu files\n", archive.GetCount(),
                     entries.size());
        ++bad;
    }
    if (bad == 0)
        std::fprintf(out, "%zu entries verified\n", entries.size());
    return bad == 0 ? 0 : 1;
}

}  // namespace

int PkvtoolRun(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    // Counts must match exactly, so a command with extra or missing arguments falls through to
    // Usage.
    if (argc == 4 && std::strcmp(argv[1], "pack") == 0)
        return Pack(argv[2], argv[3], out, err);
    if (argc == 3 && std::strcmp(argv[1], "list") == 0)
        return List(argv[2], out, err);
    if (argc == 4 && std::strcmp(argv[1], "verify") == 0)
        return Verify(argv[2], argv[3], out, err);
    return Usage(err);
}

}  // namespace kspkv
