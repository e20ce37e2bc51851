// PKV data archives. The format (all numbers 32-bit little-endian):
//   "PKV " (as one number), entry count N,
//   N directory records: name length n, n name bytes (no NUL), data offset
//   (from the archive's first byte), data length,
//   then the entries' data.
// DArchive reads the directory and hands out every entry as a DFile view on
// its bytes; it can also build an archive and write it in the same format.
//
// A directory that does not fit its file (a count larger than the file can
// hold, a name longer than 260 bytes, data beyond the end) is refused as a
// whole, and so is one that names an entry twice (names ignore ASCII case);
// nothing outside the archive is ever read. Names are looked up through a
// hash index, so opening takes time linear in the entry count.
#ifndef KS_BASE_DARCHIVE_H
#define KS_BASE_DARCHIVE_H

#include <cstdint>
#include <string>
#include <unordered_map>

#include "base/dfile.h"
#include "base/dlist.h"
#include "base/dobject.h"
#include "base/dstring.h"

namespace kevra {

constexpr uint32_t DARCHIVE_MAGIC = 0x20564B50u;  // "PKV "
constexpr int DARCHIVE_NAME_MAX = 260;

class DArchiveEntry {
public:
    // One directory record as stored.
    struct Record {
        char name[264] = {};
        uint32_t offset = 0;
        uint32_t length = 0;
    };

    // Reads one directory record; a short read, or a name longer than 260
    // bytes, throws DExceptFile.
    static void Read(DFile& source, Record& record);
    // Writes one directory record; a short write throws DExceptFile.
    static void Write(DFile& target, const Record& record);

    char name[264] = {};
    DFile view;
};

class DArchive : public DObject {
public:
    using Position = DListIter<DArchiveEntry>;
    // Bytes copied so far and the total of all entry sizes.
    using Progress = void (*)(int32_t copied, int32_t total);

    DArchive() = default;
    ~DArchive() override;
    DArchive(const DArchive&) = delete;
    DArchive& operator=(const DArchive&) = delete;

    // Reads the directory from an open source. With the source's throw flag
    // set, a short or malformed directory throws DExceptFile; otherwise it
    // gives false and a closed archive.
    bool Open(DFile& source);
    bool OpenPath(const char* path);
    bool Close();
    // Opens an empty archive that takes entries with AddEntry.
    bool MarkOpen();
    bool IsOpen() const { return isOpen_; }

    Position Find(const char* name);
    Position GetPosition(int32_t index);
    int32_t GetCount() const { return entries_.GetCount(); }
    DString GetEntryName(const Position& position);
    bool OpenFile(const char* name, DFile& out);
    bool OpenEntry(const Position& position, DFile& out);

    // Appends an entry holding a view on the whole of data. False, with the
    // archive unchanged, when the name (cut to 260 bytes) is taken or data is
    // not open.
    bool AddEntry(const char* name, const DFile& data);
    // Replaces the entry's view by one on data; when data is not open the
    // entry keeps its old view and the result is false.
    bool SetEntryFile(const Position& position, const DFile& data);
    bool SetEntryFile(const char* name, const DFile& data);
    bool RemoveEntry(const Position& position);
    bool RemoveEntry(const char* name);

    // Writes the archive to the target from its start.
    bool Write(DFile& target, Progress progress = nullptr);

private:
    bool IsEntry(const Position& position);

    bool isOpen_ = false;
    DFile file_;
    DList<DArchiveEntry> entries_;
    // Every entry's position under its name folded by DStrFoldCaseN.
    std::unordered_map<std::string, Position> index_;
};

}  // namespace kevra

#endif
