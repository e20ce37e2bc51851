/*
 * Builds PKV archive images in memory and gathers their entries from folders on disk. Build works
 * out each entry's offset from the directory size and hands records and the joined payload to
 * BuildRaw, which writes header, records and payload without any check. CollectFolder walks a
 * folder tree through Walk and ListFolder, reading each file whole with ReadWholeFile, and sorts
 * the entries by name; WriteWholeFile saves a finished image.
 */
#include "base/darchivewriter.h"

#include <algorithm>
#include <cstdio>

#ifdef _WIN32
#include <direct.h>
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>
#endif

namespace kspkv {

void AppendU32(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value >> 16));
    out.push_back(static_cast<uint8_t>(value >> 24));
}

std::vector<uint8_t> Build(const std::vector<Entry>& entries) {
    // The directory takes 8 header bytes plus 12 bytes and the name per record. Example: names "a"
    // and "bc" give 8 + 13 + 14 = 35, so with 3 bytes of data for "a" the offsets are 35 and 38.
    uint64_t directory = 8;
    for (const Entry& e : entries)
        directory += 12 + e.name.size();
    std::vector<RawRecord> records;
    std::vector<uint8_t> payload;
    uint64_t offset = directory;
    for (const Entry& e : entries) {
        records.push_back({static_cast<uint32_t>(e.name.size()), e.name,
                           static_cast<uint32_t>(offset), static_cast<uint32_t>(e.data.size())});
        payload.insert(payload.end(), e.data.begin(), e.data.end());
        offset += e.data.size();
    }
    return BuildRaw(kMagic, static_cast<uint32_t>(entries.size()), records, payload);
}

std::vector<uint8_t> BuildRaw(uint32_t magic, uint32_t count, const std::vector<RawRecord>& records,
                              const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> out;
    AppendU32(out, magic);
    AppendU32(out, count);
    for (const RawRecord& r : records) {
        // The length field is written as given, apart from the name bytes that follow, so a
        // fixture can make the two disagree.
        AppendU32(out, r.nameLength);
        out.insert(out.end(), r.name.begin(), r.name.end());
        AppendU32(out, r.offset);
        AppendU32(out, r.size);
    }
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
    out.clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    uint8_t chunk[65536];
    size_t n;
    // fread gives 0 both at the end and on an error; ferror tells the two apart afterwards.
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        out.insert(out.end(), chunk, chunk + n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // An empty image writes nothing but still creates or empties the file.
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose is checked too, since buffered bytes are only flushed there.
    ok = (std::fclose(f) == 0) && ok;
    return ok;
}

namespace {

// Lists one folder: files and sub-folders, without "." and "..".
bool ListFolder(const std::string& folder, std::vector<std::string>& files,
                std::vector<std::string>& dirs) {
#ifdef _WIN32
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        std::string n = fd.cFileName;
        if (n == "." || n == "..")
            continue;
        // On Windows every entry that is not a folder is taken as a file.
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            dirs.push_back(n);
        else
            files.push_back(n);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return true;
#else
    DIR* d = opendir(folder.c_str());
    if (!d)
        return false;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..")
            continue;
        struct stat st;
        // stat follows links; names it cannot stat, and anything neither a folder nor a regular
        // file, are left out.
        if (stat((folder + "/" + n).c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            dirs.push_back(n);
        else if (S_ISREG(st.st_mode))
            files.push_back(n);
    }
    closedir(d);
    return true;
#endif
}

bool Walk(const std::string& root, const std::string& prefix, std::vector<Entry>& out,
          std::string* error, int depth) {
    // The walk stops with an error below 64 levels of nesting.
    if (depth > 64) {
        if (error)
            *error = "folders nested too deeply: " + prefix;
        return false;
    }
    std::string folder = prefix.empty() ? root : root + "/" + prefix;
    std::vector<std::string> files, dirs;
    if (!ListFolder(folder, files, dirs)) {
        if (error)
            *error = "cannot list folder " + folder;
        return false;
    }
    // Files come before sub-folders; a name joins prefix and file with "/", so "c" under prefix
    // "a/b" becomes "a/b/c" and is read from root + "/a/b/c".
    for (const std::string& f : files) {
        Entry e;
        e.name = prefix.empty() ? f : prefix + "/" + f;
        if (!ReadWholeFile(root + "/" + e.name, e.data)) {
            if (error)
                *error = "cannot read " + e.name;
            return false;
        }
        out.push_back(std::move(e));
    }
    // The first failure anywhere ends the whole walk with its message.
    for (const std::string& d : dirs)
        if (!Walk(root, prefix.empty() ? d : prefix + "/" + d, out, error, depth + 1))
            return false;
    return true;
}

}  // namespace

bool CollectFolder(const std::string& root, std::vector<Entry>& out, std::string* error) {
    out.clear();
    if (!Walk(root, "", out, error, 0))
        return false;
    // Sorting makes the result independent of the order in which the system lists folder entries.
    std::sort(out.begin(), out.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return true;
}

}  // namespace kspkv
