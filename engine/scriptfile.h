// Script files: the File unit's open files, read and written as text lines,
// NUL-terminated strings, 4-byte numbers and raw bytes.
//
// CFileManager opens files by name. A name is resolved against a script
// folder; while an archive is mounted, names opened for reading only come
// from the archive (never from the disk). Files opened on the same absolute
// path form a group: a write through one drops the read-ahead buffer of every
// file of the group, so all of them see the new bytes.
//
// A CScriptFile is counted: it closes (and leaves its group) when its last
// reference is released, or when the manager stops. Errors and the end of the
// file set a sticky flag that only Rewind clears.
#ifndef KS_ENGINE_SCRIPTFILE_H
#define KS_ENGINE_SCRIPTFILE_H

#include <cstdint>
#include <memory>
#include <vector>

#include "base/darchive.h"
#include "base/dfile.h"
#include "base/dobject.h"
#include "base/drefptr.h"

namespace kevra {

// Open modes (they combine).
enum : int32_t { SCRIPTFILE_READ = 1, SCRIPTFILE_WRITE = 2, SCRIPTFILE_TRUNCATE = 4 };
// Seek origins.
enum : int32_t { SCRIPTFILE_FROM_START = 0, SCRIPTFILE_FROM_CURRENT = 1, SCRIPTFILE_FROM_END = 2 };
// Flags of a file.
enum : int32_t { SCRIPTFILE_ERROR = 1, SCRIPTFILE_READABLE = 2, SCRIPTFILE_WRITABLE = 4 };

constexpr int32_t SCRIPTFILE_BUFFER = 1024;
constexpr int SCRIPTFILE_NAME_MAX = 260;

class CFileManager;
struct CScriptFileGroup;

class CScriptFile : public DObject {
public:
    CScriptFile() = default;
    ~CScriptFile() override;
    CScriptFile(const CScriptFile&) = delete;
    CScriptFile& operator=(const CScriptFile&) = delete;

    bool IsOpen() const { return group_ != nullptr; }
    bool Close();

    // The next text, lying in the file's buffer until the next operation on
    // this file; null at the end of the file or on an error. Line mode ends a
    // text at LF or NUL, string mode at NUL only; bytes below 0x20 other than
    // TAB and LF are dropped. A text holds at most 1023 bytes.
    const char* ReadString(bool lineMode);
    // Reads exactly count bytes; false (nothing consumed, the error flag set)
    // when the file holds fewer.
    bool ReadData(void* out, int32_t count);
    bool WriteString(const char* text, bool lineMode);
    bool WriteData(const void* bytes, int32_t count);

    bool Seek(int32_t offset, int32_t origin);
    int32_t Tell();
    int32_t GetSize();
    bool Chop();
    void Rewind();

    int32_t GetFlags() const { return flags_; }

private:
    friend class CFileManager;

    bool OpenInGroup(CScriptFileGroup* group, CFileManager* manager, const DFile& source, int32_t mode);
    void Resync();
    int32_t Fill();
    void ResyncGroup();
    void Fail() { flags_ |= SCRIPTFILE_ERROR; }

    int32_t flags_ = 0;
    CFileManager* manager_ = nullptr;
    CScriptFileGroup* group_ = nullptr;
    DFile view_;
    int32_t position_ = 0;
    char buffer_[SCRIPTFILE_BUFFER + 1] = {};
    int32_t unreadCount_ = 0;
    int32_t unreadOffset_ = 0;
};

// The open files of one absolute path ("/" form).
struct CScriptFileGroup {
    char name[SCRIPTFILE_NAME_MAX + 4] = {};
    std::vector<CScriptFile*> files;
};

class CFileManager {
public:
    CFileManager() = default;
    ~CFileManager();
    CFileManager(const CFileManager&) = delete;
    CFileManager& operator=(const CFileManager&) = delete;

    bool Initialize();
    void Finalize();
    bool IsInitialized() const { return initialised_; }

    // Opens the path, resolved against the folder ("/" form, ending in "/").
    // With an open archive and a mode without write or truncate, the path as
    // given ("\" turned into "/") names an archive entry instead. A missing
    // file opened without write fails and nothing is created; a name longer
    // than 260 bytes as given, or of 260 bytes or more resolved, fails. Empty on failure.
    DRefPtr<CScriptFile> Open(const char* path, const char* folder, DArchive* archive, int32_t mode);
    // Closes every file of every group.
    void CloseAll();

    int32_t GetGroupCount() const { return static_cast<int32_t>(groups_.size()); }

private:
    friend class CScriptFile;
    void RemoveGroup(CScriptFileGroup* group);

    bool initialised_ = false;
    std::vector<std::unique_ptr<CScriptFileGroup>> groups_;
};

// The engine's one File unit, and its start and stop (Windows build).
CFileManager& TheFileManager();
bool FileUnitStart();
void FileUnitStop();

}  // namespace kevra

#endif
