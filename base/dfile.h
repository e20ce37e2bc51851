// The library's file: a disk file, a fixed-size in-memory file, or a view, a
// window [base, base + limit) on another open file sharing its handle or
// memory block.
//
// A file and every view made from it share one re-entrant lock; every transfer
// holds it and sets the shared handle's file pointer from the file's own base
// and position, so views of one file can be read from several threads.
//
// Failures give false or -1; with the throw flag set they throw DExceptFile.
// Seek origins are 1 (start), 2 (current) and 4 (end).
#ifndef KS_BASE_DFILE_H
#define KS_BASE_DFILE_H

#include <cstdint>

#include "base/dexcept.h"
#include "base/drefptr.h"
#include "base/dsync.h"

namespace kevra {

struct DFileOsHandle;

// Mode bits of DFile::Open: access and disposition.
enum : uint32_t {
    DFILE_READ = 1,
    DFILE_WRITE = 2,
    DFILE_CREATE = 4,    // 4 alone: open or create; with 8: create or truncate
    DFILE_NEW = 8,       // 8 alone: create, fail when it exists
};
// Seek origins.
enum : int32_t { DFILE_SEEK_SET = 1, DFILE_SEEK_CUR = 2, DFILE_SEEK_END = 4 };

class DFile {
public:
    static constexpr int kNameMax = 260;

    DFile();
    // A view on the whole of the source.
    DFile(const DFile& source);
    ~DFile();
    // Close, then a view on the whole of the source.
    DFile& operator=(const DFile& source);

    bool Open(const char* name, uint32_t mode);
    bool OpenMemory(int32_t size, const char* name, uint32_t mode);
    bool OpenMemory(int32_t size, uint32_t mode) { return OpenMemory(size, nullptr, mode); }
    // A negative offset stands for the source's current position; a negative
    // length for "to the end of the source". The view is clamped to what the
    // source holds.
    bool OpenView(const DFile& source, int32_t offset, int32_t length);
    bool Close();

    int32_t Read(void* buffer, int32_t count);
    int32_t Write(const void* buffer, int32_t count);
    bool Seek(int32_t origin, int32_t offset);
    int32_t Tell();
    // -1 (or DExceptFile) also for a size beyond 2 GiB - 1.
    int32_t GetSize();
    bool Flush();
    bool Chop();

    bool GetExceptions();
    bool SetExceptions(bool on);

    void SetName(const char* name);
    const char* GetName() const { return name_; }
    bool IsOpen() const { return !handle_.IsEmpty() || !memory_.IsEmpty(); }

private:
    bool PositionCheck();
    bool ReadWrite(void* buffer, int32_t count, bool write, int32_t* result);
    bool SeekLocked(int32_t origin, int32_t offset);
    int64_t End();  // the end of the file or view, relative to base
    [[noreturn]] static void Throw();

    uint32_t position_ = 0;
    uint32_t base_ = 0;
    int32_t limit_ = -1;
    bool throws_ = false;
    char name_[kNameMax + 1] = {};
    DRefPtr<DFileOsHandle> handle_;
    DRefPtr<char> memory_;
    uint32_t mode_ = 0;
    int32_t memorySize_ = 0;
    DRefPtr<DCriticalSection> lock_;
};

}  // namespace kevra

#endif
