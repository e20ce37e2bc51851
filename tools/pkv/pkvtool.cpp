// pkvtool: packs a folder into a PKV archive and checks archives.
//   pkvtool pack <folder> <archive>     every file below the folder, "/" names
//   pkvtool list <archive>              entry names and sizes
//   pkvtool verify <archive> <folder>   every file of the folder is in the
//                                       archive with the same bytes (read
//                                       through the engine's DArchive)
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/darchive.h"
#include "base/dpath.h"
#include "tools/pkv/pkv_writer.h"

using namespace kevra;

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: pkvtool pack <folder> <archive>\n"
                 "       pkvtool list <archive>\n"
                 "       pkvtool verify <archive> <folder>\n");
    return 2;
}

int Pack(const char* folder, const char* archive) {
    std::vector<kspkv::Entry> entries;
    std::string error;
    if (!kspkv::CollectFolder(folder, entries, &error)) {
        std::fprintf(stderr, "pkvtool: %s\n", error.c_str());
        return 1;
    }
    for (const kspkv::Entry& e : entries)
        if (e.name.size() > static_cast<size_t>(DARCHIVE_NAME_MAX)) {
            std::fprintf(stderr, "pkvtool: name longer than %d bytes: %s\n", DARCHIVE_NAME_MAX,
                         e.name.c_str());
            return 1;
        }
    // Offsets and sizes are 32-bit in the directory, and the reader handles
    // files up to 2 GiB: a larger archive would be written with wrapped offsets.
    const std::vector<uint8_t> bytes = kspkv::Build(entries);
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
        std::fprintf(stderr, "pkvtool: archive would exceed 2 GiB\n");
        return 1;
    }
    if (!kspkv::WriteWholeFile(archive, bytes)) {
        std::fprintf(stderr, "pkvtool: cannot write %s\n", archive);
        return 1;
    }
    std::printf("%zu entries\n", entries.size());
    return 0;
}

int List(const char* path) {
    DArchive archive;
    if (!archive.OpenPath(path)) {
        std::fprintf(stderr, "pkvtool: not a readable PKV archive: %s\n", path);
        return 1;
    }
    for (int32_t i = 0; i < archive.GetCount(); ++i) {
        DFile entry;
        archive.OpenEntry(archive.GetPosition(i), entry);
        std::printf("%10d  %s\n", entry.GetSize(), archive.GetEntryName(archive.GetPosition(i)).GetChars());
    }
    return 0;
}

int Verify(const char* path, const char* folder) {
    DArchive archive;
    if (!archive.OpenPath(path)) {
        std::fprintf(stderr, "pkvtool: not a readable PKV archive: %s\n", path);
        return 1;
    }
    std::vector<kspkv::Entry> entries;
    std::string error;
    if (!kspkv::CollectFolder(folder, entries, &error)) {
        std::fprintf(stderr, "pkvtool: %s\n", error.c_str());
        return 1;
    }
    int bad = 0;
    for (const kspkv::Entry& e : entries) {
        char name[DPATH_BUFFER];
        DpathCopyConvSlash(name, e.name.c_str());
        DFile file;
        if (!archive.OpenFile(name, file)) {
            std::fprintf(stderr, "missing: %s\n", e.name.c_str());
            ++bad;
            continue;
        }
        std::vector<uint8_t> bytes(e.data.size() + 1);
        int32_t got = e.data.empty() ? 0 : file.Read(bytes.data(), static_cast<int32_t>(bytes.size()));
        if (got != static_cast<int32_t>(e.data.size()) ||
            std::memcmp(bytes.data(), e.data.data(), e.data.size()) != 0) {
            std::fprintf(stderr, "different: %s\n", e.name.c_str());
            ++bad;
        }
    }
    if (archive.GetCount() != static_cast<int32_t>(entries.size())) {
        std::fprintf(stderr, "archive holds %d entries, folder %zu files\n", archive.GetCount(),
                     entries.size());
        ++bad;
    }
    if (bad == 0)
        std::printf("%zu entries verified\n", entries.size());
    return bad == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "pack") == 0)
        return Pack(argv[2], argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "list") == 0)
        return List(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "verify") == 0)
        return Verify(argv[2], argv[3]);
    return Usage();
}
