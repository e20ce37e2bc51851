// The set's content hash, its archive "data.pkv" and writing it to a folder.
#include "tools/mkgamedata/gamedata.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

#ifdef _WIN32
#include <direct.h>
#endif

#include "base/darchivewriter.h"

namespace mkgd {
namespace {

constexpr uint64_t kFnvStart = 0xCBF29CE484222325ull, kFnvPrime = 0x100000001B3ull;

uint64_t Fnv(uint64_t h, const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        h = (h ^ p[i]) * kFnvPrime;
    return h;
}

bool MakeFolder(const std::string& path) {
#ifdef _WIN32
    int r = _mkdir(path.c_str());
#else
    int r = mkdir(path.c_str(), 0777);
#endif
    return r == 0 || errno == EEXIST;
}

// Makes every folder between root and the file named relative to it.
bool MakeFoldersFor(const std::string& root, const std::string& name) {
    for (size_t at = name.find('/'); at != std::string::npos; at = name.find('/', at + 1))
        if (!MakeFolder(root + "/" + name.substr(0, at)))
            return false;
    return true;
}

}  // namespace

uint64_t HashSet(const GameSet& set) {
    uint64_t h = kFnvStart;
    for (const auto& [name, bytes] : set.Files()) {
        h = Fnv(h, reinterpret_cast<const uint8_t*>(name.c_str()), name.size() + 1);
        uint8_t size[8];
        for (int i = 0; i < 8; ++i)
            size[i] = static_cast<uint8_t>(static_cast<uint64_t>(bytes.size()) >> (8 * i));
        h = Fnv(h, size, 8);
        h = Fnv(h, bytes.data(), bytes.size());
    }
    return h;
}

std::string HashText(uint64_t hash) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

Bytes BuildArchive(const GameSet& set) {
    std::vector<kspkv::Entry> entries;
    for (const auto& [name, bytes] : set.Files())
        if (name.compare(0, 5, "data/") == 0)
            entries.push_back({name, bytes});
    return kspkv::Build(entries);
}

bool WriteSetToFolder(const GameSet& set, const std::string& root, std::string* error) {
    // The folders on the way first (those that exist, or cannot be made, such
    // as a drive, are left to the last step to judge).
    for (size_t at = root.find_first_of("/\\", 1); at != std::string::npos;
         at = root.find_first_of("/\\", at + 1))
        MakeFolder(root.substr(0, at));
    if (!MakeFolder(root)) {
        *error = "cannot make the folder " + root;
        return false;
    }
    // Files left from another set would mix into this one (a variant that
    // leaves a file out would still find it), so only an empty folder is used.
    std::vector<kspkv::Entry> present;
    if (!kspkv::CollectFolder(root, present, error))
        return false;
    if (!present.empty()) {
        *error = "the folder " + root + " is not empty (it holds " + present.front().name + ")";
        return false;
    }
    for (const auto& [name, bytes] : set.Files()) {
        const std::string path = root + "/" + name;
        if (!MakeFoldersFor(root, name) || !kspkv::WriteWholeFile(path, bytes)) {
            *error = "cannot write " + path;
            return false;
        }
    }
    return true;
}

}  // namespace mkgd
