/*
 * Wraps one OPENFILENAMEA record whose file field points into the object's own 261-byte buffer.
 * Init fills the record, ChooseOpenFile or ChooseSaveFile runs the common dialog, which writes the
 * chosen path into that buffer, and GetFileName copies the path out. Copying points the field at
 * the copy's own buffer, so two objects never share one.
 */
#include "framework/dfiledialog.h"

#include <cstring>

#include "base/dstr.h"
#include "framework/dwindow.h"

namespace kevra {

DFileDialog::DFileDialog() {
    // Until Init runs, the record is all zero, lStructSize included.
    std::memset(&record_, 0, sizeof(record_));
    std::memset(fileName_, 0, sizeof(fileName_));
}

DFileDialog::DFileDialog(DWindow* owner, const char* filter, DWORD filterIndex,
                         const char* fileName, const char* initialDir, const char* defExt,
                         DWORD flags)
    : DFileDialog() {
    Init(owner, filter, filterIndex, fileName, initialDir, defExt, flags);
}

DFileDialog::DFileDialog(const DFileDialog& other) : DFileDialog() {
    *this = other;
}

DFileDialog::~DFileDialog() = default;

OPENFILENAMEA* DFileDialog::GetRecord() { return &record_; }

const OPENFILENAMEA* DFileDialog::GetRecord() const { return &record_; }

DFileDialog& DFileDialog::operator=(const DFileDialog& other) {
    if (this != &other) {
        record_ = other.record_;
        std::memcpy(fileName_, other.fileName_, sizeof(fileName_));
        // Only a record that named a buffer is redirected; a copy of an object that was never
        // initialised keeps a null file field.
        if (record_.lpstrFile)
            record_.lpstrFile = fileName_;
    }
    return *this;
}

void DFileDialog::Init(DWindow* owner, const char* filter, DWORD filterIndex,
                       const char* fileName, const char* initialDir, const char* defExt,
                       DWORD flags) {
    std::memset(&record_, 0, sizeof(record_));
    record_.lStructSize = sizeof(record_);
    record_.hwndOwner = owner ? owner->GetHandle() : nullptr;
    record_.lpstrFilter = filter;
    record_.nFilterIndex = filterIndex;
    fileName_[0] = 0;
    if (fileName)
        DStrCopyN(fileName_, fileName, sizeof(fileName_));
    record_.lpstrFile = fileName_;
    // The size counts the terminator, so the dialog writes at most 260 characters.
    record_.nMaxFile = sizeof(fileName_);
    record_.lpstrInitialDir = initialDir;
    record_.Flags = flags;
    record_.lpstrDefExt = defExt;
}

bool DFileDialog::ChooseOpenFile() { return ::GetOpenFileNameA(&record_) != 0; }

bool DFileDialog::ChooseSaveFile() { return ::GetSaveFileNameA(&record_) != 0; }

DString DFileDialog::GetFileName() const {
    char copy[kFileNameSize];
    std::memcpy(copy, fileName_, sizeof(copy));
    // Terminated here in case the dialog filled the buffer to its last byte.
    copy[kFileNameSize - 1] = 0;
    return DString(copy);
}

}  // namespace kevra
