// Script files: buffered reads, group-coherent writes, seeks and the opening
// of names on disk or in the mounted archive.
#include "engine/scriptfile.h"

#include <cstring>
#include <string>

#include "base/dpath.h"
#include "base/dstr.h"
#include "base/dstring.h"

namespace kevra {

// --- CScriptFile ------------------------------------------------------------

CScriptFile::~CScriptFile() { Close(); }

// Refuses a file that is already open or a null group or manager; on a failed view the file stays
// unopened, with group_ null, though flags_ has already been rewritten from mode.
bool CScriptFile::OpenInGroup(CScriptFileGroup* group, CFileManager* manager, const DFile& source, int32_t mode)
{
    if (group_ || !group || !manager)
        return false;
    flags_ = 0;
    if (mode & SCRIPTFILE_READ)
        flags_ |= SCRIPTFILE_READABLE;
    if (mode & SCRIPTFILE_WRITE)
        flags_ |= SCRIPTFILE_WRITABLE;
    if (!view_.OpenView(source, 0, -1))
        return false;
    group_ = group;
    manager_ = manager;
    position_ = 0;
    // Starts at byte 0 with an empty read-ahead buffer.
    Resync();
    return true;
}

// Returns false for a file that is not open, so the destructor's call after an explicit Close does
// nothing.
bool CScriptFile::Close()
{
    if (!group_)
        return false;
    auto& files = group_->files;
    for (size_t i = 0; i < files.size(); ++i) {
        if (files[i] == this) {
            files.erase(files.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    view_.Close();
    // Drops and frees the group only when this was its last file; after this call the group
    // pointer may no longer be valid.
    manager_->RemoveGroup(group_);
    group_ = nullptr;
    manager_ = nullptr;
    unreadCount_ = 0;
    unreadOffset_ = 0;
    return true;
}

// Drops the read-ahead and puts the view back at position_, so the next read or write starts where
// the script believes it is; a failed seek sets the error flag.
void CScriptFile::Resync()
{
    unreadCount_ = 0;
    unreadOffset_ = 0;
    if (!view_.Seek(DFILE_SEEK_SET, position_))
        Fail();
}

// Moves the unread bytes to the buffer start, then reads into the free room; returns the bytes
// added, 0 when the buffer is full or the view gives nothing.
int32_t CScriptFile::Fill()
{
    if (unreadOffset_ > 0) {
        std::memmove(buffer_, buffer_ + unreadOffset_, static_cast<size_t>(unreadCount_));
        unreadOffset_ = 0;
    }
    int32_t room = SCRIPTFILE_BUFFER - unreadCount_;
    if (room <= 0)
        return 0;
    int32_t got = view_.Read(buffer_ + unreadCount_, room);
    if (got <= 0)
        return 0;
    unreadCount_ += got;
    return got;
}

// Every file open under the same name drops its read-ahead, so none keeps bytes that a write or
// chop has changed.
void CScriptFile::ResyncGroup()
{
    if (!group_) {
        Resync();
        return;
    }
    for (CScriptFile* file : group_->files)
        file->Resync();
}

// Returns text held in buffer_, valid until the next read; at the end of the file it returns null
// and sets the error flag, which Rewind clears.
const char* CScriptFile::ReadString(bool lineMode)
{
    if (!group_ || (flags_ & SCRIPTFILE_ERROR) || !(flags_ & SCRIPTFILE_READABLE))
        return nullptr;
    int32_t scanned = 0;  // bytes of the text so far, from unreadOffset_
    int32_t cut = 0;      // the last character boundary that a full buffer may cut at
    for (;;) {
        char* text = buffer_ + unreadOffset_;
        bool needMore = false;
        while (!needMore && scanned < unreadCount_) {
            auto byte = static_cast<unsigned char>(text[scanned]);
            // The terminator is consumed with the text, so the next read starts after it.
            if (byte == 0 || (lineMode && byte == '\n')) {
                text[scanned] = 0;
                unreadOffset_ += scanned + 1;
                unreadCount_ -= scanned + 1;
                position_ += scanned + 1;
                return text;
            }
            // Tab is always kept, and in string mode an LF is kept as part of the text.
            if (byte < 0x20 && byte != '\t' && byte != '\n') {
                // Dropped: it counts as read.
                std::memmove(text + scanned, text + scanned + 1, static_cast<size_t>(unreadCount_ - scanned - 1));
                --unreadCount_;
                ++position_;
                continue;
            }
            // A double-byte character is never split at the buffer's end: without its trail byte
            // the scan waits for more data.
            if (DStrIsLeadByte(byte)) {
                if (scanned + 1 >= unreadCount_) {
                    needMore = true;  // its trail byte is not buffered yet
                    break;
                }
                scanned += 2;
            } else {
                ++scanned;
            }
            if (scanned < SCRIPTFILE_BUFFER)
                cut = scanned;
        }
        // scanned stays valid after a Fill, because Fill moves the unread bytes to the buffer
        // start and text is recomputed from unreadOffset_.
        if (Fill() > 0)
            continue;
        // Nothing more arrives: the end of the file, or a full buffer.
        text = buffer_ + unreadOffset_;
        // Fill compacted the buffer, so unreadOffset_ is 0 here and text[unreadCount_] below is
        // still inside buffer_.
        if (unreadCount_ == 0) {
            Fail();
            return nullptr;
        }
        if (unreadCount_ < SCRIPTFILE_BUFFER) {
            // The rest of the file, a lone lead byte at its end included.
            text[unreadCount_] = 0;
            position_ += unreadCount_;
        } else {
            // A full buffer: at most 1023 bytes now, cut before a double-byte
            // character that would not fit; the rest is read again.
            text[cut] = 0;
            position_ += cut;
        }
        // The text stays in buffer_; only the counters are cleared and the view moved to the new
        // position.
        Resync();
        return text;
    }
}

// A count of 0 succeeds without touching out; a failed read leaves position_ where it was and sets
// the error flag.
bool CScriptFile::ReadData(void* out, int32_t count)
{
    if (!group_ || (flags_ & SCRIPTFILE_ERROR) || !(flags_ & SCRIPTFILE_READABLE))
        return false;
    if (count < 0 || (count > 0 && !out))
        return false;
    auto* bytes = static_cast<unsigned char*>(out);
    if (count <= SCRIPTFILE_BUFFER) {
        // One Fill only; if the buffer then holds fewer than count bytes, nothing is consumed.
        if (unreadCount_ < count)
            Fill();
        if (unreadCount_ < count) {
            Fail();
            return false;
        }
        if (count > 0)
            std::memcpy(bytes, buffer_ + unreadOffset_, static_cast<size_t>(count));
        unreadOffset_ += count;
        unreadCount_ -= count;
        position_ += count;
        return true;
    }
    // A large read: the buffered bytes, then the rest straight from the view
    // (which stands behind them).
    int32_t taken = unreadCount_;
    if (taken > 0)
        std::memcpy(bytes, buffer_ + unreadOffset_, static_cast<size_t>(taken));
    int32_t rest = count - taken;
    int32_t got = view_.Read(bytes + taken, rest);
    if (got != rest) {
        // Short: nothing is consumed; the view goes back to the position.
        Resync();
        Fail();
        return false;
    }
    position_ += count;
    unreadCount_ = 0;
    unreadOffset_ = 0;
    return true;
}

bool CScriptFile::WriteData(const void* bytes, int32_t count)
{
    if (!group_)
        return false;
    // Resyncing first puts the view at position_, which this file's read-ahead may have moved
    // past, and clears the other files' read-ahead.
    ResyncGroup();
    if ((flags_ & SCRIPTFILE_ERROR) || !(flags_ & SCRIPTFILE_WRITABLE))
        return false;
    if (count < 0 || (count > 0 && !bytes))
        return false;
    // For example, at position 2147483000 a write of 1000 bytes would end past INT32_MAX and is
    // refused.
    if (static_cast<int64_t>(position_) + count > INT32_MAX) {
        Fail();
        return false;
    }
    int32_t written = count > 0 ? view_.Write(bytes, count) : 0;
    if (written < 0) {
        Fail();
        return false;
    }
    position_ += written;
    // Done again after the write, so files of the group read the new bytes; a short write still
    // advances by what was written before it fails.
    ResyncGroup();
    if (written != count) {
        Fail();
        return false;
    }
    return true;
}

// The terminator is written with the text, so ReadString in the same mode reads it back as one
// piece; a null text writes only the terminator.
bool CScriptFile::WriteString(const char* text, bool lineMode)
{
    if (!text)
        text = "";
    std::string bytes(text);
    bytes.push_back(lineMode ? '\n' : '\0');
    if (bytes.size() > static_cast<size_t>(INT32_MAX))
        return false;
    return WriteData(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// A target beyond the end is accepted; only a negative target, one past INT32_MAX or an unknown
// origin fails and sets the error flag.
bool CScriptFile::Seek(int32_t offset, int32_t origin)
{
    if (!group_ || (flags_ & SCRIPTFILE_ERROR))
        return false;
    int64_t target = -1;
    switch (origin) {
    case SCRIPTFILE_FROM_START:
        target = offset;
        break;
    case SCRIPTFILE_FROM_CURRENT:
        target = static_cast<int64_t>(position_) + offset;
        break;
    case SCRIPTFILE_FROM_END: {
        // From the end only offsets of 0 or less count: with a size of 100, offset -10 gives 90.
        if (offset > 0)
            break;
        int32_t size = view_.GetSize();
        if (size >= 0)
            target = static_cast<int64_t>(size) + offset;
        break;
    }
    default:
        break;
    }
    if (target < 0 || target > INT32_MAX) {
        Fail();
        return false;
    }
    position_ = static_cast<int32_t>(target);
    Resync();
    return true;
}

int32_t CScriptFile::Tell()
{
    if (!group_ || (flags_ & SCRIPTFILE_ERROR))
        return -1;
    if (position_ < 0) {
        Fail();
        return -1;
    }
    return position_;
}

int32_t CScriptFile::GetSize()
{
    if (!group_ || (flags_ & SCRIPTFILE_ERROR))
        return -1;
    int32_t size = view_.GetSize();
    if (size < 0) {
        Fail();
        return -1;
    }
    return size;
}

// A file not opened for writing gets the error flag set as well as false.
bool CScriptFile::Chop()
{
    if (!group_ || (flags_ & SCRIPTFILE_ERROR))
        return false;
    if (!(flags_ & SCRIPTFILE_WRITABLE)) {
        Fail();
        return false;
    }
    // Puts the view back at position_ before the chop; a read-ahead would otherwise have left it
    // further on.
    Resync();
    if ((flags_ & SCRIPTFILE_ERROR) || !view_.Chop()) {
        Fail();
        return false;
    }
    // Every file of the group drops what it read ahead of the cut.
    ResyncGroup();
    return (flags_ & SCRIPTFILE_ERROR) == 0;
}

// Apart from reopening, the one way to clear the error flag, so reads can start again after the
// end of the file.
void CScriptFile::Rewind()
{
    if (!group_)
        return;
    flags_ &= ~SCRIPTFILE_ERROR;
    position_ = 0;
    Resync();
}

// --- CFileManager -----------------------------------------------------------

CFileManager::~CFileManager() { Finalize(); }

// Open refuses every name until this has run; a second call returns false.
bool CFileManager::Initialize()
{
    if (initialised_)
        return false;
    initialised_ = true;
    return true;
}

void CFileManager::Finalize()
{
    initialised_ = false;
    CloseAll();
    groups_.clear();
}

// Closing a group's last file frees the group, so that pointer is not used after it; an empty
// group is erased here, or the loop would never end.
void CFileManager::CloseAll()
{
    while (!groups_.empty()) {
        CScriptFileGroup* group = groups_.front().get();
        if (group->files.empty()) {
            groups_.erase(groups_.begin());
            continue;
        }
        // Closing the group's last file removes the group.
        while (!group->files.empty()) {
            // Taken before the Close, while the group is still known to exist.
            bool last = group->files.size() == 1;
            group->files.back()->Close();
            if (last)
                break;
        }
    }
}

void CFileManager::RemoveGroup(CScriptFileGroup* group)
{
    if (!group || !group->files.empty())
        return;
    for (size_t i = 0; i < groups_.size(); ++i) {
        if (groups_[i].get() == group) {
            groups_.erase(groups_.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

// Returns an empty pointer for an uninitialised manager, an empty path, an unresolvable name or a
// file that cannot be opened.
DRefPtr<CScriptFile> CFileManager::Open(const char* path, const char* folder, DArchive* archive, int32_t mode)
{
    if (!initialised_ || !path || !*path)
        return DRefPtr<CScriptFile>();
    // A name that does not fit a path fails: a cut name could match another file.
    DString resolved;
    if (!DpathResolve(path, folder ? folder : "", &resolved))
        return DRefPtr<CScriptFile>();
    char name[SCRIPTFILE_NAME_MAX + 4] = {};
    DpathCopyConvSlash(name, resolved.GetChars());

    DFile source;
    // The archive serves only reads, and its entry is looked up by the path as given, not by the
    // name resolved against folder.
    bool fromArchive = archive && archive->IsOpen() && !(mode & (SCRIPTFILE_WRITE | SCRIPTFILE_TRUNCATE));
    if (fromArchive) {
        char entry[SCRIPTFILE_NAME_MAX + 4] = {};
        DpathCopyConvSlash(entry, path);
        if (!archive->OpenFile(entry, source))
            return DRefPtr<CScriptFile>();
    } else {
        // A missing file is created only for writing; truncation counts only
        // together with write, and a mode with neither read nor write opens
        // nothing.
        uint32_t diskMode = 0;
        // For example, read, write and truncate give read, write, create and new on disk, while
        // truncate alone gives 0 and opens nothing.
        if (mode & SCRIPTFILE_READ)
            diskMode |= DFILE_READ;
        if (mode & SCRIPTFILE_WRITE) {
            diskMode |= DFILE_WRITE | DFILE_CREATE;
            if (mode & SCRIPTFILE_TRUNCATE)
                diskMode |= DFILE_NEW;
        }
        if (diskMode == 0 || !source.Open(name, diskMode))
            return DRefPtr<CScriptFile>();
    }

    CScriptFileGroup* group = nullptr;
    size_t nameLength = std::strlen(name);
    // Files with the same name, compared without case, share one group, so a write through one
    // resyncs the others.
    for (auto& candidate : groups_) {
        if (std::strlen(candidate->name) == nameLength &&
            DStrCompareNoCaseN(candidate->name, name, static_cast<uint32_t>(nameLength)) == 0) {
            group = candidate.get();
            break;
        }
    }
    std::unique_ptr<CScriptFileGroup> fresh;
    if (!group) {
        fresh.reset(new CScriptFileGroup);
        std::memcpy(fresh->name, name, nameLength + 1);
        group = fresh.get();
    }
    DRefPtr<CScriptFile> file;
    file.Create(1);
    // Room is reserved before the file opens, so the push_back calls after a successful open
    // cannot fail for lack of memory and leave an open file outside its group.
    group->files.reserve(group->files.size() + 1);
    if (fresh)
        groups_.reserve(groups_.size() + 1);
    if (!file->OpenInGroup(group, this, source, mode))
        return DRefPtr<CScriptFile>();
    group->files.push_back(file.Get());
    if (fresh)
        groups_.push_back(std::move(fresh));
    return file;
}

// Created on first use; its destructor runs Finalize, which closes every file still open.
CFileManager& TheFileManager()
{
    static CFileManager manager;
    return manager;
}

}  // namespace kevra
