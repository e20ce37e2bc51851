/*
 * Reads and writes PKV archives through DFile. Open reads the header and directory from a source,
 * checks each record against the source's size, and adds each entry through AddEntry as a named
 * DFile view on its byte range. index_ maps each case-folded name to the entry's position in
 * entries_; lookups, edits and removals all go through it, with IsEntry guarding every position
 * passed in. Write lays the directory out with placeholder records, then copies each entry's bytes
 * and goes back to rewrite that entry's record. Errors travel as DExceptFile, and the file's throw
 * flag decides whether they reach the caller or become false.
 */
#include "base/darchive.h"

#include <cstring>

#include "base/dlittleendian.h"
#include "base/dstr.h"

namespace kevra {

namespace {

// Every short read or write and every malformed directory ends here, so Open and Write handle all
// of them in one catch.
[[noreturn]] void Fail() { throw DExceptFile(); }

// Least significant byte first: 0x01020304 is stored as 04 03 02 01, the order ReadLe32 reads
// back.
void PutU32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// A count of 0 never touches the file, so empty names and empty entries need no read at all.
void ReadExactly(DFile& file, void* buffer, int32_t count) {
    if (count > 0 && file.Read(buffer, count) != count)
        Fail();
}

void WriteExactly(DFile& file, const void* buffer, int32_t count) {
    if (count > 0 && file.Write(buffer, count) != count)
        Fail();
}

void CutName(char* out, const char* name) { DStrCopyN(out, name, DARCHIVE_NAME_MAX + 1); }

// The index key of a name: the name as DStrCompareNoCase sees it.
std::string NameKey(const char* name) {
    // The fold is bounded by a buffer of DARCHIVE_NAME_MAX + 1 bytes; Find refuses longer names
    // and AddEntry cuts them before folding, so stored and looked-up keys come from the same
    // bytes.
    char folded[DARCHIVE_NAME_MAX + 1];
    DStrFoldCaseN(folded, name, sizeof folded);
    return folded;
}

// Leaves the target's throw flag as it was when the scope ends.
class RestoreExceptions {
public:
    RestoreExceptions(DFile& file, bool flag) : file_(file), flag_(flag) {}
    // The flag is put back also when an exception leaves the scope.
    ~RestoreExceptions() { file_.SetExceptions(flag_); }

private:
    DFile& file_;
    bool flag_;
};

}  // namespace

void DArchiveEntry::Read(DFile& source, Record& record) {
    unsigned char number[4];
    ReadExactly(source, number, 4);
    uint32_t length = ReadLe32(number);
    // The check comes before the name is read, so at most 260 bytes and the terminator enter the
    // 264-byte name.
    if (length > static_cast<uint32_t>(DARCHIVE_NAME_MAX))
        Fail();
    ReadExactly(source, record.name, static_cast<int32_t>(length));
    record.name[length] = 0;
    unsigned char tail[8];
    ReadExactly(source, tail, 8);
    record.offset = ReadLe32(tail);
    record.length = ReadLe32(tail + 4);
}

void DArchiveEntry::Write(DFile& target, const Record& record) {
    // The name goes out without its terminator; the length field carries its size, so a record
    // takes 12 bytes plus the name.
    uint32_t length = DStrLength(record.name);
    unsigned char number[4];
    PutU32(number, length);
    WriteExactly(target, number, 4);
    WriteExactly(target, record.name, static_cast<int32_t>(length));
    unsigned char tail[8];
    PutU32(tail, record.offset);
    PutU32(tail + 4, record.length);
    WriteExactly(target, tail, 8);
}

DArchive::~DArchive() { Close(); }

bool DArchive::Close() {
    // Index entries are cleared before the entries they point to are destroyed; the result is true
    // even on an archive that was not open.
    isOpen_ = false;
    index_.clear();
    entries_.Destroy();
    file_.Close();
    return true;
}

bool DArchive::MarkOpen() {
    if (isOpen_)
        return false;
    isOpen_ = true;
    return true;
}

bool DArchive::Open(DFile& source) {
    // The caller's throw flag is saved and set back on every return; meanwhile the source throws,
    // so every read failure lands in the catch below.
    const bool throws = source.GetExceptions();
    // Opening an archive that is already open closes it and gives false; the new source is not
    // loaded.
    if (isOpen_) {
        Close();
        source.SetExceptions(throws);
        return false;
    }
    isOpen_ = true;
    bool ok = false;
    try {
        source.SetExceptions(true);
        char archiveName[DFile::kNameMax + 1];
        CutName(archiveName, source.GetName());

        source.Seek(DFILE_SEEK_SET, 0);
        unsigned char header[8];
        ReadExactly(source, header, 8);
        // A wrong magic leaves ok false, so the archive is closed and the result is false without
        // an exception.
        if (ReadLe32(header) == DARCHIVE_MAGIC) {
            uint32_t count = ReadLe32(header + 4);
            file_.OpenView(source, 0, -1);
            // Every record takes at least 12 bytes; a count the file cannot
            // hold is refused before anything is read or allocated for it.
            const int64_t size = source.GetSize();
            // Example: a 100-byte file holds at most 7 records, since 8 × 12 = 96 is more than the
            // 92 bytes after the header.
            if (static_cast<int64_t>(count) * 12 > size - 8)
                Fail();
            for (uint32_t i = 0; i < count; ++i) {
                DArchiveEntry::Record record;
                DArchiveEntry::Read(source, record);
                // Offset and length are summed in 64 bits so a pair near 4 GiB cannot wrap past
                // the check.
                if (static_cast<int64_t>(record.offset) + record.length > size)
                    Fail();
                DFile view;
                view.OpenView(source, static_cast<int32_t>(record.offset),
                              static_cast<int32_t>(record.length));
                DString viewName(archiveName);
                viewName += " | ";
                viewName += record.name;
                view.SetName(viewName.GetChars());  // cut to 260 bytes
                // The view gets the caller's own flag, not the true set on the source for reading.
                view.SetExceptions(throws);
                if (!AddEntry(record.name, view))
                    break;  // a second entry of the same name
                // AddEntry opens its own view on this one, so the local view is closed once it has
                // been added.
                view.Close();
                // ok becomes true only after the last record is added, so a break or a throw
                // anywhere leaves it false.
                if (i + 1 == count)
                    ok = true;
            }
            if (count == 0)
                ok = true;
        }
    } catch (const DExceptFile&) {
        // With the flag set the exception reaches the caller; otherwise it becomes false and the
        // Close below.
        if (throws)
            throw;
        ok = false;
    }
    if (!ok)
        Close();
    source.SetExceptions(throws);
    return ok;
}

bool DArchive::OpenPath(const char* path) {
    DFile file;
    if (!file.Open(path, DFILE_READ))
        return false;
    bool ok = Open(file);
    file.Close();
    return ok;
}

DArchive::Position DArchive::Find(const char* name) {
    // Names longer than 260 bytes match nothing, since every stored name was cut to that length.
    if (!isOpen_ || !name || DStrLength(name) > static_cast<uint32_t>(DARCHIVE_NAME_MAX))
        return Position();
    auto found = index_.find(NameKey(name));
    return found == index_.end() ? Position() : found->second;
}

// Walks the list from its start, so the cost grows with the index.
DArchive::Position DArchive::GetPosition(int32_t index) {
    if (!isOpen_ || index < 0 || index >= entries_.GetCount())
        return Position();
    Position p = entries_.Begin();
    while (index-- > 0)
        p = p.Next();
    return p;
}

// A position of this archive's list that holds an entry (not the end, not an
// erased entry, not a position of another archive).
bool DArchive::IsEntry(const Position& position) {
    if (!isOpen_ || position.IsEmpty())
        return false;
    DRefPtr<DArchiveEntry> entry = position.Get();
    if (entry.IsEmpty())
        return false;
    auto found = index_.find(NameKey(entry->name));
    // A position counts only when the index maps its entry's folded name back to this same
    // position.
    return found != index_.end() && found->second == position;
}

DString DArchive::GetEntryName(const Position& position) {
    if (!IsEntry(position))
        return DString();
    return DString(position.Get()->name);
}

bool DArchive::OpenFile(const char* name, DFile& out) {
    Position p = Find(name);
    if (p.IsEmpty())
        return false;
    return OpenEntry(p, out);
}

bool DArchive::OpenEntry(const Position& position, DFile& out) {
    if (!IsEntry(position))
        return false;
    return out.OpenView(position.Get()->view, 0, -1);
}

bool DArchive::AddEntry(const char* name, const DFile& data) {
    if (!isOpen_ || !data.IsOpen())
        return false;
    char cut[DARCHIVE_NAME_MAX + 1];
    CutName(cut, name);
    // try_emplace adds an empty slot only for a new folded name; the slot gets the list position
    // after PushBack and is erased again on each failure, so the index never keeps a name without
    // an entry.
    auto slot = index_.try_emplace(NameKey(cut));
    if (!slot.second)
        return false;
    try {
        DRefPtr<DArchiveEntry> entry;
        entry.Create(1);
        // The cut name and its terminator fill the whole 261-byte buffer, which is copied as is.
        std::memcpy(entry->name, cut, sizeof cut);
        if (!entry->view.OpenView(data, 0, -1)) {
            index_.erase(slot.first);
            return false;
        }
        slot.first->second = entries_.PushBack(entry);
    } catch (...) {
        index_.erase(slot.first);
        throw;
    }
    return true;
}

bool DArchive::SetEntryFile(const Position& position, const DFile& data) {
    if (!IsEntry(position))
        return false;
    // The new view is opened before the old one is let go, so a failure
    // keeps the entry's data.
    DFile fresh;
    if (!fresh.OpenView(data, 0, -1))
        return false;
    DRefPtr<DArchiveEntry> entry = position.Get();
    entry->view.Close();
    return entry->view.OpenView(fresh, 0, -1);
}

bool DArchive::SetEntryFile(const char* name, const DFile& data) {
    Position p = Find(name);
    return !p.IsEmpty() && SetEntryFile(p, data);
}

bool DArchive::RemoveEntry(const Position& position) {
    if (!IsEntry(position))
        return false;
    // The index entry goes first, while the position still reaches the entry's name.
    index_.erase(NameKey(position.Get()->name));
    entries_.Erase(position);
    return true;
}

bool DArchive::RemoveEntry(const char* name) {
    Position p = Find(name);
    return !p.IsEmpty() && RemoveEntry(p);
}

bool DArchive::Write(DFile& target, Progress progress) {
    const bool throws = target.GetExceptions();
    if (!isOpen_) {
        if (throws)
            Fail();
        return false;
    }
    int64_t total = 0;
    // The total is summed only when a callback will receive it.
    if (progress)
        for (Position p = entries_.Begin(); p != entries_.End(); p = p.Next())
            total += p.Get()->view.GetSize();
    try {
        // Declared inside the try, it is destroyed before the handler runs, so the flag is back
        // when the exception is rethrown or turned into false.
        RestoreExceptions restore(target, throws);
        target.SetExceptions(true);
        target.Seek(DFILE_SEEK_SET, 0);
        unsigned char header[8];
        PutU32(header, DARCHIVE_MAGIC);
        PutU32(header + 4, static_cast<uint32_t>(entries_.GetCount()));
        WriteExactly(target, header, 8);
        // recordAt is where the next real record goes; dataAt, taken after the placeholders, is
        // where the next entry's bytes go.
        int32_t recordAt = target.Tell();

        // First pass: the directory with placeholder offsets and lengths.
        for (Position p = entries_.Begin(); p != entries_.End(); p = p.Next()) {
            // Each placeholder holds the entry's name, so it takes exactly the bytes of the real
            // record written over it later. Example: one entry "a" of 5 bytes: header 8, record 4
            // + 1 + 8 = 13, so its data starts at 21 and the final record says offset 21, length
            // 5.
            DArchiveEntry::Record record;
            std::memcpy(record.name, p.Get()->name, sizeof record.name);
            DArchiveEntry::Write(target, record);
        }
        int32_t dataAt = target.Tell();

        // Second pass: each entry's bytes, then its real record.
        int64_t copied = 0;
        char chunk[4096];
        for (Position p = entries_.Begin(); p != entries_.End(); p = p.Next()) {
            DRefPtr<DArchiveEntry> entry = p.Get();
            // The target must move back to the data end each time, since the previous entry
            // finished by rewriting its record.
            target.Seek(DFILE_SEEK_SET, dataAt);
            if (!entry->view.Seek(DFILE_SEEK_SET, 0))
                Fail();
            int32_t length = entry->view.GetSize();
            if (length < 0)
                Fail();
            DArchiveEntry::Record record;
            std::memcpy(record.name, entry->name, sizeof record.name);
            record.offset = static_cast<uint32_t>(dataAt);
            record.length = static_cast<uint32_t>(length);
            if (progress)
                progress(static_cast<int32_t>(copied), static_cast<int32_t>(total));
            for (int32_t left = length; left > 0;) {
                // Copies in pieces of at most 4096 bytes: 10000 bytes go as 4096, 4096 and 1808.
                int32_t n = left < static_cast<int32_t>(sizeof chunk) ? left : static_cast<int32_t>(sizeof chunk);
                ReadExactly(entry->view, chunk, n);
                WriteExactly(target, chunk, n);
                left -= n;
                copied += n;
                if (progress)
                    progress(static_cast<int32_t>(copied), static_cast<int32_t>(total));
            }
            dataAt = target.Tell();
            // With the bytes written, the target goes back to rewrite this entry's record with its
            // real offset and length; recordAt then moves to the next record.
            target.Seek(DFILE_SEEK_SET, recordAt);
            DArchiveEntry::Write(target, record);
            recordAt = target.Tell();
        }
    } catch (const DExceptFile&) {
        if (throws)
            throw;
        return false;
    }
    return true;
}

}  // namespace kevra
