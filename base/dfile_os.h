// The operating-system side of DFile's disk files: a handle cell and the few
// calls DFile makes on it. Win32 handles in the product; POSIX descriptors in
// the native build, which runs the file logic under the sanitizers.
#ifndef KS_BASE_DFILE_OS_H
#define KS_BASE_DFILE_OS_H

#include <cstdint>

namespace kevra {

// The shared cell of a disk file and its views. Its destructor closes the
// handle, so the handle is closed exactly when the last file or view that
// shares the cell lets go of it.
struct DFileOsHandle {
    DFileOsHandle() = default;
    ~DFileOsHandle();
    DFileOsHandle(const DFileOsHandle&) = delete;
    DFileOsHandle& operator=(const DFileOsHandle&) = delete;

    bool IsValid() const;
    // Opens a file with DFile's mode bits (1 read, 2 write, 4 and 8 the
    // disposition); false when the system refuses.
    bool Open(const char* name, uint32_t mode);
    void Close();

    // Sets the file pointer to an absolute offset.
    bool SetPointer(int64_t offset);
    // Moves the file pointer by offset from the end; the new offset, or -1.
    int64_t SetPointerFromEnd(int64_t offset);
    // The file pointer, or -1.
    int64_t GetPointer();
    // Size of the file, or -1.
    int64_t GetSize();
    // Bytes transferred at the file pointer, or -1.
    int32_t Read(void* buffer, int32_t count);
    int32_t Write(const void* buffer, int32_t count);
    bool Flush();
    // Ends the file at the file pointer.
    bool Truncate();

#ifdef _WIN32
    void* handle = reinterpret_cast<void*>(static_cast<intptr_t>(-1));  // INVALID_HANDLE_VALUE
#else
    int fd = -1;
#endif
};

}  // namespace kevra

#endif
