/*
 * Implements DFileOsHandle twice: over Win32 file handles when _WIN32 is defined, and over POSIX
 * descriptors otherwise. Each version maps DFile's mode bits to the system's access and creation
 * flags. Each call is a thin wrapper that reports failure as -1 or false. The POSIX Read and Write
 * loop so that, like ReadFile on a disk file, they move the full count unless the end or an error
 * comes first.
 */
#include "base/dfile_os.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace kevra {

DFileOsHandle::~DFileOsHandle() { Close(); }

#ifdef _WIN32

bool DFileOsHandle::IsValid() const { return handle != INVALID_HANDLE_VALUE && handle != nullptr; }

bool DFileOsHandle::Open(const char* name, uint32_t mode) {
    // Example: mode 1|2|4 gives read and write access with OPEN_ALWAYS. 4|8 gives CREATE_ALWAYS,
    // which empties an existing file, and with neither bit only an existing file opens.
    DWORD access = 0;
    if (mode & 1) access |= GENERIC_READ;
    if (mode & 2) access |= GENERIC_WRITE;
    DWORD disposition = OPEN_EXISTING;
    if ((mode & 4) && (mode & 8)) disposition = CREATE_ALWAYS;
    else if (mode & 4) disposition = OPEN_ALWAYS;
    else if (mode & 8) disposition = CREATE_NEW;
    // Other handles and processes may read and write the file while it is open.
    handle = CreateFileA(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    return IsValid();
}

void DFileOsHandle::Close() {
    if (IsValid()) CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
}

bool DFileOsHandle::SetPointer(int64_t offset) {
    LARGE_INTEGER to;
    to.QuadPart = offset;
    // A negative offset is refused before the system is asked.
    return offset >= 0 && SetFilePointerEx(handle, to, nullptr, FILE_BEGIN) != 0;
}

int64_t DFileOsHandle::SetPointerFromEnd(int64_t offset) {
    LARGE_INTEGER by, now;
    by.QuadPart = offset;
    // A negative offset moves back from the end, and now receives the resulting absolute pointer.
    if (!SetFilePointerEx(handle, by, &now, FILE_END)) return -1;
    return now.QuadPart;
}

int64_t DFileOsHandle::GetPointer() {
    LARGE_INTEGER zero, now;
    zero.QuadPart = 0;
    if (!SetFilePointerEx(handle, zero, &now, FILE_CURRENT)) return -1;
    return now.QuadPart;
}

int64_t DFileOsHandle::GetSize() {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle, &size)) return -1;
    return size.QuadPart;
}

int32_t DFileOsHandle::Read(void* buffer, int32_t count) {
    DWORD done = 0;
    if (!ReadFile(handle, buffer, static_cast<DWORD>(count), &done, nullptr)) return -1;
    return static_cast<int32_t>(done);
}

int32_t DFileOsHandle::Write(const void* buffer, int32_t count) {
    DWORD done = 0;
    if (!WriteFile(handle, buffer, static_cast<DWORD>(count), &done, nullptr)) return -1;
    return static_cast<int32_t>(done);
}

bool DFileOsHandle::Flush() { return FlushFileBuffers(handle) != 0; }

bool DFileOsHandle::Truncate() { return SetEndOfFile(handle) != 0; }

#else

bool DFileOsHandle::IsValid() const { return fd >= 0; }

bool DFileOsHandle::Open(const char* name, uint32_t mode) {
    // Write alone gives O_WRONLY; any mode without the write bit opens read-only, even mode 0.
    int flags = (mode & 1) && (mode & 2) ? O_RDWR : (mode & 2) ? O_WRONLY : O_RDONLY;
    if ((mode & 4) && (mode & 8)) flags |= O_CREAT | O_TRUNC;
    else if (mode & 4) flags |= O_CREAT;
    else if (mode & 8) flags |= O_CREAT | O_EXCL;
    // O_CLOEXEC keeps the descriptor out of programs started with exec. For a new file, 0666 is
    // reduced by the process umask.
    fd = ::open(name, flags | O_CLOEXEC, 0666);
    return fd >= 0;
}

void DFileOsHandle::Close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

bool DFileOsHandle::SetPointer(int64_t offset) {
    return offset >= 0 && ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

int64_t DFileOsHandle::SetPointerFromEnd(int64_t offset) {
    off_t now = ::lseek(fd, static_cast<off_t>(offset), SEEK_END);
    return now < 0 ? -1 : static_cast<int64_t>(now);
}

int64_t DFileOsHandle::GetPointer() {
    off_t now = ::lseek(fd, 0, SEEK_CUR);
    return now < 0 ? -1 : static_cast<int64_t>(now);
}

int64_t DFileOsHandle::GetSize() {
    struct stat st;
    if (::fstat(fd, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

int32_t DFileOsHandle::Read(void* buffer, int32_t count) {
    // Like ReadFile on a disk file: keeps reading until count bytes or the end.
    int32_t done = 0;
    while (done < count) {
        ssize_t n = ::read(fd, static_cast<char*>(buffer) + done, static_cast<size_t>(count - done));
        // An interrupted call retries the same chunk. An error after some bytes reports those
        // bytes, so DFile advances its position by what really moved.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return done > 0 ? done : -1;
        // 0 is the end of the file: the call returns a short count, not an error.
        if (n == 0) break;
        done += static_cast<int32_t>(n);
    }
    return done;
}

int32_t DFileOsHandle::Write(const void* buffer, int32_t count) {
    int32_t done = 0;
    while (done < count) {
        ssize_t n = ::write(fd, static_cast<const char*>(buffer) + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as an error; otherwise the loop would never end.
        if (n <= 0) return done > 0 ? done : -1;
        done += static_cast<int32_t>(n);
    }
    return done;
}

bool DFileOsHandle::Flush() { return ::fsync(fd) == 0; }

bool DFileOsHandle::Truncate() {
    // ftruncate needs a length, so the current offset is read first; this matches SetEndOfFile,
    // which ends the file at the pointer.
    off_t now = ::lseek(fd, 0, SEEK_CUR);
    return now >= 0 && ::ftruncate(fd, now) == 0;
}

#endif

}  // namespace kevra
