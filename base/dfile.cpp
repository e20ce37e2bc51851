/*
 * Implements DFile's three kinds of file: a disk file on a shared DFileOsHandle, a fixed-size
 * memory block, and a view that shares either one with its source, starting at base_ with an
 * optional length limit_. Read, Write, Seek, Tell, GetSize, Flush and Chop take the shared lock
 * when open, then work through private helpers. End gives the extent relative to base,
 * PositionCheck clamps position_ and points the shared system pointer at base_ + position_, and
 * ReadWrite clamps the count to the limit and to the memory end. position_ belongs to each object
 * while the system pointer is shared, so this re-seek is what lets views of one handle interleave.
 * Failures give false or -1 and throw DExceptFile only when throws_ is set.
 */
#include "base/dfile.h"

#include <cstring>

#include "base/dfile_os.h"
#include "base/dstr.h"

namespace kevra {

namespace {

constexpr const char kMemoryName[] = "(In Memory)";

// Names are cut to kNameMax bytes.
void CopyName(char* out, const char* name) { DStrCopyN(out, name, DFile::kNameMax + 1); }

}  // namespace

void DFile::Throw() { throw DExceptFile(); }

DFile::DFile() = default;

// Members start at their defaults, so this object is closed and OpenView's IsOpen check passes; a
// closed source leaves the copy closed.
DFile::DFile(const DFile& source) { OpenView(source, 0, -1); }

DFile::~DFile() { Close(); }

DFile& DFile::operator=(const DFile& source) {
    // The self check keeps Close from dropping the source's own handle and lock. Close must come
    // first because OpenView refuses an open target.
    if (this != &source) {
        Close();
        OpenView(source, 0, -1);
    }
    return *this;
}

bool DFile::Open(const char* name, uint32_t mode) {
    // An open file is refused rather than reopened.
    if (IsOpen())
        return false;
    // The cell exists before the system open. A null name or a refused open goes through Close,
    // which drops it, and the cell's destructor closes anything the system opened.
    handle_.Create(1);
    if (!name || !handle_->Open(name, mode)) {
        Close();
        handle_.Release();
        return false;
    }
    // A new disk file has no limit, so End follows the file's size as it grows. mode_ is not set
    // here; ReadWrite checks it only for memory files and leaves disk access to the system handle.
    position_ = 0;
    base_ = 0;
    limit_ = -1;
    CopyName(name_, name);
    // Each file opened here gets its own lock; views share it by copying this pointer.
    lock_.Create(1);
    return true;
}

bool DFile::OpenMemory(int32_t size, const char* name, uint32_t mode) {
    // The block never grows, so a write past memorySize_ is cut short.
    if (IsOpen() || size <= 0)
        return false;
    memory_.Create(static_cast<size_t>(size));
    position_ = 0;
    base_ = 0;
    // memorySize_ is the end of the data; Chop may later lower it below the block's size.
    memorySize_ = size;
    mode_ = mode;
    limit_ = -1;
    CopyName(name_, name ? name : kMemoryName);
    lock_.Create(1);
    return true;
}

bool DFile::OpenView(const DFile& source, int32_t offset, int32_t length) {
    if (IsOpen() || !source.IsOpen())
        return false;
    // End is not const and the source's lock must be taken; apart from that the source is not
    // changed. Holding its lock keeps its position and size steady while the view is cut.
    DFile& src = const_cast<DFile&>(source);
    DLock hold(*src.lock_);
    // What the source holds from its base on. A view never reaches beyond it:
    // an offset past the end gives an empty view, a length is cut to what
    // follows the offset.
    int64_t extent = src.End();
    if (extent < 0)
        extent = 0;
    // Example: source extent 100, offset 30, length 50 gives base src.base_ + 30 and limit 50. A
    // length of 90 is cut to the room of 70. An offset of 120 is clamped to 100, which leaves
    // nothing in the view.
    int64_t at = offset < 0 ? static_cast<int64_t>(src.position_) : offset;
    if (at > extent)
        at = extent;
    position_ = 0;
    base_ = static_cast<uint32_t>(src.base_ + at);
    int64_t room = extent - at;
    // A memory source with no limit and a negative length also gets limit -1, so End measures the
    // view up to memorySize_.
    if (src.limit_ < 0 && length < 0 && !src.handle_.IsEmpty())
        limit_ = -1;  // a whole disk file keeps following the file as it grows
    else if (length < 0)
        limit_ = src.limit_ < 0 ? -1 : static_cast<int32_t>(room);
    else
        limit_ = static_cast<int32_t>(length < room ? length : room);
    // Handle, block and lock are shared through reference counts, so closing the source leaves the
    // view working.
    handle_ = src.handle_;
    memory_ = src.memory_;
    lock_ = src.lock_;
    memorySize_ = src.memorySize_;
    mode_ = src.mode_;
    throws_ = src.throws_;
    CopyName(name_, src.name_);
    return true;
}

bool DFile::Close() {
    if (!IsOpen())
        return false;
    // The handle cell closes the system handle when its last user drops it.
    throws_ = false;
    handle_.Release();
    memory_.Release();
    lock_.Release();
    return true;
}

// A set limit wins. Otherwise the result is the memory end or the current disk size, minus base.
// Example: disk size 500 with base 200 gives 300, and base 600 gives 0. The result is -1 only when
// the size query fails or nothing is open.
int64_t DFile::End() {
    if (limit_ >= 0)
        return limit_;
    int64_t end;
    if (!memory_.IsEmpty())
        end = static_cast<int64_t>(memorySize_) - base_;
    else if (!handle_.IsEmpty()) {
        int64_t size = handle_->GetSize();
        if (size < 0)
            return -1;
        end = size - base_;
    } else
        return -1;
    return end > 0 ? end : 0;  // a view that starts past the end is empty
}

// A position past the limit is pulled back to it and reported as false. For disk, the shared
// pointer is set on every call, because another view on the same handle may have moved it.
bool DFile::PositionCheck() {
    if (!handle_.IsEmpty()) {
        if (limit_ >= 0 && static_cast<int64_t>(position_) > limit_) {
            position_ = static_cast<uint32_t>(limit_);
            handle_->SetPointer(static_cast<int64_t>(base_) + limit_);
            return false;
        }
        return handle_->SetPointer(static_cast<int64_t>(base_) + position_);
    }
    if (!memory_.IsEmpty()) {
        if (limit_ >= 0 && static_cast<int64_t>(position_) > limit_) {
            position_ = static_cast<uint32_t>(limit_);
            return false;
        }
        // The end of the data is a valid position (as at the end of a disk file).
        if (static_cast<int64_t>(base_) + position_ > memorySize_) {
            int64_t end = static_cast<int64_t>(memorySize_) - base_;
            position_ = static_cast<uint32_t>(end > 0 ? end : 0);
            return false;
        }
        return true;
    }
    return false;
}

// *result stays -1 on every refusal, and a position at or past the limit refuses even a count of
// 0. Example: limit 100, position 90 and count 30 gives a count of 10.
bool DFile::ReadWrite(void* buffer, int32_t count, bool write, int32_t* result) {
    *result = -1;
    if (count < 0 || (count > 0 && !buffer))
        return false;
    if (limit_ >= 0) {
        if (static_cast<int64_t>(position_) >= limit_)
            return false;
        if (static_cast<int64_t>(position_) + count > limit_)
            count = static_cast<int32_t>(limit_ - static_cast<int64_t>(position_));
    }
    if (!PositionCheck())
        return false;
    if (!handle_.IsEmpty()) {
        // The system's byte count becomes the result, so a short read at the end of the file still
        // succeeds.
        int32_t n = write ? handle_->Write(buffer, count) : handle_->Read(buffer, count);
        if (n < 0)
            return false;
        position_ += static_cast<uint32_t>(n);
        *result = n;
        return true;
    }
    if (!(mode_ & (write ? DFILE_WRITE : DFILE_READ)))
        return false;
    // Example: memorySize_ 64, base 16 and position 40 leave room for 8 bytes.
    int64_t room = static_cast<int64_t>(memorySize_) - base_ - position_;
    if (room < 0)
        room = 0;
    if (count > room)
        count = static_cast<int32_t>(room);
    // at is only read or written when count > 0, so a position at the data end with no room is
    // harmless.
    char* at = memory_.Get() + base_ + position_;
    if (count > 0) {
        if (write)
            std::memcpy(at, buffer, static_cast<size_t>(count));
        else
            std::memcpy(buffer, at, static_cast<size_t>(count));
    }
    position_ += static_cast<uint32_t>(count);
    *result = count;
    return true;
}

int32_t DFile::Read(void* buffer, int32_t count) {
    int32_t result = -1;
    bool ok = false;
    if (IsOpen()) {
        // The lock is held only for the transfer; DLock releases it before Throw runs.
        DLock hold(*lock_);
        ok = ReadWrite(buffer, count, false, &result);
    }
    if (!ok && throws_)
        Throw();
    return result;
}

int32_t DFile::Write(const void* buffer, int32_t count) {
    int32_t result = -1;
    bool ok = false;
    if (IsOpen()) {
        DLock hold(*lock_);
        // ReadWrite takes void* for both directions; in write mode it only reads from the buffer.
        ok = ReadWrite(const_cast<void*>(buffer), count, true, &result);
    }
    if (!ok && throws_)
        Throw();
    return result;
}

// position_ and the disk pointer move together through place. failBack puts the system pointer
// back at the old position when a system seek fails and leaves position_ as it was. Out-of-range
// targets are clamped and the seek fails.
bool DFile::SeekLocked(int32_t origin, int32_t offset) {
    const bool disk = !handle_.IsEmpty();
    const int64_t base = base_;
    const int64_t pos = position_;
    // Puts the position at p (relative to base) and, for a disk file, the
    // system file pointer with it.
    auto place = [&](int64_t p) {
        position_ = static_cast<uint32_t>(p);
        if (disk)
            handle_->SetPointer(base + p);
    };
    auto failBack = [&]() {
        if (disk)
            handle_->SetPointer(base + pos);
        return false;
    };
    const int64_t memEnd = static_cast<int64_t>(memorySize_) - base;

    switch (origin) {
    case DFILE_SEEK_SET:
        if (offset < 0) {
            place(0);
            return false;
        }
        if (limit_ >= 0 && offset > limit_) {
            place(limit_);
            return false;
        }
        // With no limit, a disk seek may go past the file's end, as the system allows.
        if (disk) {
            if (!handle_->SetPointer(base + offset))
                return failBack();
            position_ = static_cast<uint32_t>(offset);
            return true;
        }
        // A memory seek stops at the data end. Example: memEnd 64 and offset 70 leave the position
        // at 64 and the seek fails.
        if (offset <= memEnd) {
            position_ = static_cast<uint32_t>(offset);
            return true;
        }
        position_ = static_cast<uint32_t>(memEnd > 0 ? memEnd : 0);
        return false;

    case DFILE_SEEK_CUR:
        if (limit_ >= 0 && offset >= 0 && pos + offset > limit_) {
            place(limit_);
            return false;
        }
        // Example: position 10 with offset -20 puts the position at 0 and the seek fails.
        if (offset < 0 && pos < -static_cast<int64_t>(offset)) {
            place(0);
            return false;
        }
        if (disk) {
            if (!handle_->SetPointer(base + pos + offset))
                return failBack();
            position_ = static_cast<uint32_t>(pos + offset);
            return true;
        }
        if (pos + offset <= memEnd) {
            position_ = static_cast<uint32_t>(pos + offset);
            return true;
        }
        position_ = static_cast<uint32_t>(memEnd > 0 ? memEnd : 0);
        return false;

    case DFILE_SEEK_END: {
        // A positive offset never extends the file: the position goes to the end and the seek
        // fails.
        if (offset > 0) {
            int64_t end = End();
            place(end > 0 ? end : 0);
            return false;
        }
        const int64_t back = -static_cast<int64_t>(offset);
        // A whole disk file seeks from the system end so that it follows growth. now is absolute.
        // Example: size 500, base 200 and offset -100 give now 400 and position 200, while offset
        // -400 gives now 100, below base, so the position goes to 0.
        if (disk && limit_ < 0) {
            int64_t now = handle_->SetPointerFromEnd(offset);
            if (now < 0)
                return failBack();
            if (now < base) {  // before the start of this view
                place(0);
                return false;
            }
            position_ = static_cast<uint32_t>(now - base);
            return true;
        }
        // Example: limit 50 with offset -20 gives position 30.
        int64_t end = limit_ >= 0 ? limit_ : memEnd;
        if (back > end) {
            place(0);
            return false;
        }
        if (disk) {
            if (!handle_->SetPointer(base + end + offset))
                return failBack();
        }
        position_ = static_cast<uint32_t>(end + offset);
        return true;
    }
    default:
        // An unknown origin fails without moving anything.
        return false;
    }
}

bool DFile::Seek(int32_t origin, int32_t offset) {
    bool ok = false;
    if (IsOpen()) {
        DLock hold(*lock_);
        ok = SeekLocked(origin, offset);
    }
    if (!ok && throws_)
        Throw();
    return ok;
}

int32_t DFile::Tell() {
    int32_t result = -1;
    if (IsOpen()) {
        DLock hold(*lock_);
        // A position that had to be pulled back to the limit or the data end makes Tell give -1.
        // For disk, the pointer read back equals base_ + position_ just set by PositionCheck.
        if (PositionCheck()) {
            if (!handle_.IsEmpty()) {
                int64_t now = handle_->GetPointer();
                result = now < 0 ? -1 : static_cast<int32_t>(now - base_);
            } else {
                result = static_cast<int32_t>(position_);
            }
        }
    }
    if (result < 0 && throws_)
        Throw();
    return result;
}

int32_t DFile::GetSize() {
    int32_t result = -1;
    if (IsOpen()) {
        DLock hold(*lock_);
        // A size the result cannot hold is a failure, never a wrapped value.
        int64_t end = End();
        // Example: a 3 GiB disk file gives -1.
        if (end >= 0 && end <= INT32_MAX)
            result = static_cast<int32_t>(end);
    }
    if (result < 0 && throws_)
        Throw();
    return result;
}

bool DFile::Flush() {
    bool ok = false;
    if (IsOpen()) {
        DLock hold(*lock_);
        // A memory file has nothing to flush and always succeeds.
        ok = handle_.IsEmpty() ? true : handle_->Flush();
    }
    if (!ok && throws_)
        Throw();
    return ok;
}

bool DFile::Chop() {
    if (!IsOpen())
        return false;
    DLock hold(*lock_);
    // The handle cuts the disk file at its system pointer.
    if (!handle_.IsEmpty())
        return handle_->Truncate();
    // The block keeps its size; the data now ends here.
    int64_t end = static_cast<int64_t>(base_) + position_;
    // memorySize_ only shrinks. Example: base 16, position 20 and size 64 leave 36; a position
    // past the data leaves the size unchanged.
    if (end < memorySize_)
        memorySize_ = static_cast<int32_t>(end);
    return true;
}

bool DFile::GetExceptions() {
    // A closed file has no lock, so the flag is read or set directly. SetExceptions returns the
    // previous value.
    if (!IsOpen())
        return throws_;
    DLock hold(*lock_);
    return throws_;
}

bool DFile::SetExceptions(bool on) {
    if (!IsOpen()) {
        bool old = throws_;
        throws_ = on;
        return old;
    }
    DLock hold(*lock_);
    bool old = throws_;
    throws_ = on;
    return old;
}

// Not locked; only this object's name changes, and views keep the name copied when they were
// opened.
void DFile::SetName(const char* name) { CopyName(name_, name); }

}  // namespace kevra
